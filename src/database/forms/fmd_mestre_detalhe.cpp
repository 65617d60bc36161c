/*
 * Edits one header row and its list of items over two datasets that the window shares with the
 * record form Ficha. The constructor builds the controls, and FormCreate finds and opens the
 * datasets at the first show. Adding posts the header first, then puts the detail into insert and
 * opens Ficha on that row; editing does the same with the current row but leaves the header alone.
 * Buttons and keys run the same handlers, so each handler tests for itself whether its button is
 * available. Both ways out end in FormClose, which cancels what is still unposted and then
 * commits.
 */
#include "database/forms/fmd_mestre_detalhe.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"

using namespace form_support;

namespace {

// Every handler's error travels on with the handler's name in front.
template <class F>
auto ComNome(const char* handler, F&& f) {
  try {
    // Returning the result lets FormKeyDown pass its bool through. Nested handlers stack their
    // names: an error raised by BtnEditClick after a double click reads
    // "TfmdMestreDetalhe.DBGridExDblClick\r", then "TfmdMestreDetalhe.BtnEditClick\r", then the
    // message.
    return f();
  } catch (...) {
    ReraiseWithPrefix(std::string("TfmdMestreDetalhe.") + handler + "\r");
  }
}

// Needs the global MDI registry. The dataset must already be in insert or edit when this is
// called, because the record form works on the current row as it finds it.
void AbrirFicha(const TFormClass& ficha) {
  if (!MDI) throw Exception("O registro de janelas não foi criado");
  MDI->CriaForm(ficha);
}

}  // namespace

TfmdMestreDetalhe::TfmdMestreDetalhe(QWidget* parent) : TFormBase(parent) {
  auto* principal = new QVBoxLayout(this);
  // Fills the four header members, so a descendant can add fields to layCampos as soon as this
  // constructor has returned.
  NovoCabecalho(*principal, lblNumReg, DBENumReg, pnlCampos, layCampos);

  DBGridEx = new ui::TDataGrid(this);
  DBGridEx->setObjectName("DBGridEx");
  QFont tahoma("Tahoma");
  tahoma.setPixelSize(13);
  DBGridEx->setFont(tahoma);
  // Odd rows in the pale tooltip colour, even rows in the grid's own.
  DBGridEx->SetRowStyle([](int recNo, QColor&, QColor& fundo) {
    if (recNo % 2 == 1) fundo = QColor(255, 255, 225);
  });
  principal->addWidget(DBGridEx, 1);

  auto* barra = new QHBoxLayout();
  BtnPrint = NovoBotao("BtnPrint", "Imprimir");
  BtnLocalizar = NovoBotao("BtnLocalizar", "Buscar", "Localizar");
  BtnAdd = NovoBotao("BtnAdd", "Adicionar");
  BtnDelete = NovoBotao("BtnDelete", "Apagar");
  BtnEdit = NovoBotao("BtnEdit", "Editar");
  BtnOk = NovoBotao("BtnOk", "Salvar", "Salvar e Sair");
  BtnCancel = NovoBotao("BtnCancel", "Cancelar", "Cancelar e Sair");
  for (QPushButton* b : {BtnPrint, BtnLocalizar, BtnAdd, BtnDelete, BtnEdit}) barra->addWidget(b);
  barra->addStretch(1);
  barra->addWidget(BtnOk);
  barra->addWidget(BtnCancel);
  principal->addLayout(barra);

  // The lambdas call virtual methods, so an override in a descendant runs from the button without
  // being wired again.
  Ligar(BtnAdd, [this] { BtnAddClick(); });
  Ligar(BtnEdit, [this] { BtnEditClick(); });
  Ligar(BtnDelete, [this] { BtnDeleteClick(); });
  Ligar(BtnOk, [this] { BtnOkClick(); });
  Ligar(BtnCancel, [this] { BtnCancelClick(); });
  // Read at the click, not here, because a descendant assigns it after this constructor has run.
  // While it is empty the click does nothing.
  Ligar(BtnLocalizar, [this] {
    if (OnLocalizarClick) OnLocalizarClick();
  });
  form_support::Ligar(DBGridEx, &QAbstractItemView::doubleClicked, this, [this] { DBGridExDblClick(); });
}

TfmdMestreDetalhe::~TfmdMestreDetalhe() = default;

// A missing or unopenable dataset is reported and the window still opens, which is why the other
// handlers test both pointers for null. FecharQuery is reset here, so a descendant has to set it
// after calling the inherited method.
void TfmdMestreDetalhe::FormCreate() {
  FecharQuery = false;
  try {
    if (!FDQMestre) FDQMestre = dynamic_cast<db::TQueryDataSet*>(DBENumReg->DataLink().DataSet());
    if (!FDQMestre) throw Exception("DBENumReg não tem uma consulta");
    if (!FDQMestre->Active()) FDQMestre->Open();
  } catch (const std::exception&) {
    DialogProvider().MensagemSimples("Falta o dataSource no DBEdit");
  }
  try {
    if (!FDQDetalhe) FDQDetalhe = dynamic_cast<db::TQueryDataSet*>(DBGridEx->DataSet());
    if (!FDQDetalhe) throw Exception("DBGridEx não tem uma consulta");
    // Reached with an empty grid only when a descendant assigned FDQDetalhe itself; otherwise the
    // pointer has just come from the grid.
    if (!DBGridEx->DataSet()) DBGridEx->SetDataSet(FDQDetalhe);
    if (!FDQDetalhe->Active()) FDQDetalhe->Open();
  } catch (const std::exception&) {
    DialogProvider().MensagemSimples("Falta o dataSource no DBGrid");
  }
  BtnPrint->setVisible(!Relatorio.ClassName.empty());
}

void TfmdMestreDetalhe::FormShow() {
  ComNome("FormShow", [this] { THelperControl::SetFocusSafe(BtnAdd); });
}

void TfmdMestreDetalhe::BtnAddClick() {
  ComNome("BtnAddClick", [this] {
    if (!Liberado(BtnAdd, "Não é possivel inserir registros")) return;
    if (!FDQMestre || !FDQDetalhe) return;
    // A header that fails its required fields gets no items.
    if (!sttSalvar(*FDQMestre)) return;
    FDQDetalhe->Append();
    AbrirFicha(Ficha);
  });
}

void TfmdMestreDetalhe::BtnEditClick() {
  ComNome("BtnEditClick", [this] {
    if (!Liberado(BtnEdit, "Não é possivel editar registros")) return;
    if (!FDQDetalhe) return;
    // Ficha edits the current row, so a closed or empty detail is refused before Edit() is called.
    if (!FDQDetalhe->Active() || FDQDetalhe->IsEmpty()) {
      Mensagem("Não existe registro para exibir.", "Erro", MB_ICONERROR);
      return;
    }
    FDQDetalhe->Edit();
    AbrirFicha(Ficha);
  });
}

void TfmdMestreDetalhe::BtnDeleteClick() {
  ComNome("BtnDeleteClick", [this] {
    if (!Liberado(BtnDelete, "Não é possivel Apagar registros")) return;
    if (!FDQDetalhe) return;
    sttApagar(*FDQDetalhe);
    // BtnOkClick posts the master only while it is being edited, so the header is put into edit
    // here for "Salvar" to save it after an item was deleted.
    if (FDQMestre && !FDQMestre->Editing()) FDQMestre->Edit();
  });
}

// A refused save keeps the window open with the edit intact. When "Salvar" is disabled or hidden,
// Enter still closes the window, and FormClose then cancels the header's edit.
void TfmdMestreDetalhe::BtnOkClick() {
  ComNome("BtnOkClick", [this] {
    if (Disponivel(BtnOk, *this)) {
      // Leaving the field being typed writes it into the header.
      THelperControl::SetFocusSafe(BtnOk);
      if (FDQMestre && FDQMestre->Editing() && !sttSalvar(*FDQMestre)) return;
    }
    Fechar(*this);
  });
}

void TfmdMestreDetalhe::BtnCancelClick() {
  ComNome("BtnCancelClick", [this] {
    // A header still in insert is dropped without a question. One in browse state is asked about
    // even when nothing was typed, since the test looks at the state and not at changes.
    if (Disponivel(BtnCancel, *this) && FDQMestre && FDQMestre->State() != db::TDataSetState::dsInsert &&
        Mensagem("Deseja sair sem salvar as alterações?", windowTitle().toStdString(), MB_ICONQUESTION + MB_YESNO) !=
            IDYES)
      return;
    try {
      if (FDQMestre) FDQMestre->Cancel();
    } catch (const std::exception&) {
      // Nothing to keep: the window goes.
    }
    Fechar(*this);
  });
}

void TfmdMestreDetalhe::DBGridExDblClick() {
  ComNome("DBGridExDblClick", [this] { BtnEditClick(); });
}

bool TfmdMestreDetalhe::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  // Keys call the handlers directly and not through the buttons. An empty OnLocalizarClick is
  // passed on as it is, which leaves F3 to the focused control.
  return ComNome("FormKeyDown", [&] {
    // Delete in the items' grid does nothing: it is not the program's own grid class.
    return ClicarPelaTecla(key, focado,
                           {[this] { BtnOkClick(); }, [this] { BtnCancelClick(); }, [this] { BtnAddClick(); },
                            [this] { BtnDeleteClick(); }, [this] { BtnEditClick(); }, OnLocalizarClick});
  });
}

// Pending edits are cancelled before the detail is closed and before the commit, so the commit
// covers only posted rows. The detail loses its dynamic filter and ordering on every close;
// FecharQuery decides this for the master alone, which stays open.
void TfmdMestreDetalhe::FormClose() {
  ComNome("FormClose", [this] {
    // The unposted changes go; the items that the item form saved stay.
    if (FDQDetalhe && FDQDetalhe->Editing()) FDQDetalhe->Cancel();
    if (FDQMestre && FDQMestre->Editing()) FDQMestre->Cancel();
    if (FDQDetalhe) {
      SQLRemoveWhereOrder(*FDQDetalhe);
      FDQDetalhe->Close();
    }
    if (FecharQuery && FDQMestre) SQLRemoveWhereOrder(*FDQMestre);
    if (FDQMestre) FDQMestre->Connection().Commit();
  });
}

/*
 * Gives list windows their common frame: a grid over the master query, a button bar and the steps
 * behind each button. Adding and editing first put the query into insert or edit state and then
 * open the record window through MDI. FormCreate pairs grid and query and must precede use of the
 * buttons. The operator's grid layout is read back in FormPaint and saved in FormClose, under the
 * window's object name.
 */
#include "database/forms/lst_base.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/db_controls_ex.h"
#include "database/connection_factory.h"
#include "database/forms/form_support.h"
#include "database/forms/grid_layout.h"
#include "database/sql_helpers.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/grid_printer.h"

using namespace form_support;

TlstBase::TlstBase(QWidget* parent) : TFormBase(parent) {
  auto* principal = new QVBoxLayout(this);
  cxGrid1DBTableView1 = new ui::TDataGrid(this);
  cxGrid1DBTableView1->setObjectName("cxGrid1DBTableView1");
  cxGrid1DBTableView1->SetGroupable(true);
  // The pale tooltip colour of every row.
  cxGrid1DBTableView1->SetRowStyle([](int, QColor&, QColor& fundo) { fundo = QColor(255, 255, 225); });
  principal->addWidget(cxGrid1DBTableView1, 1);

  auto* barra = new QHBoxLayout();
  BtnPrint = NovoBotao("BtnPrint", "Imprimir");
  BtnLocalizar = NovoBotao("BtnLocalizar", "Buscar", "Localizar");
  BtnAdd = NovoBotao("BtnAdd", "Adicionar", "Adicionar um Registro");
  BtnDelete = NovoBotao("BtnDelete", "Apagar", "Apagar um Registro");
  BtnEdit = NovoBotao("BtnEdit", "Editar", "Editar um Registro");
  BtnOk = NovoBotao("BtnOk", "Sair", "Sair da lista");
  for (QPushButton* b : {BtnPrint, BtnLocalizar, BtnAdd, BtnDelete, BtnEdit, BtnOk}) barra->addWidget(b);
  barra->addStretch(1);
  principal->addLayout(barra);

  Ligar(BtnPrint, [this] { BtnPrintClick(); });
  Ligar(BtnAdd, [this] { BtnAddClick(); });
  Ligar(BtnDelete, [this] { BtnDeleteClick(); });
  Ligar(BtnEdit, [this] { BtnEditClick(); });
  Ligar(BtnOk, [this] { BtnOkClick(); });
  // The handler is looked up at the click, so it may be assigned after construction.
  Ligar(BtnLocalizar, [this] {
    if (OnLocalizarClick) OnLocalizarClick();
  });
  form_support::Ligar(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this,
                      [this] { cxGrid1DBTableView1CellDblClick(); });
}

TlstBase::~TlstBase() = default;

// Either the query or the grid's data set is enough, and each fills in for the other. With
// neither, the operator gets a message and no exception leaves. OnLocalizarClick must be assigned
// before this runs, as the button's visibility is settled here.
void TlstBase::FormCreate() {
  try {
    if (!FDQMestre) FDQMestre = dynamic_cast<db::TQueryDataSet*>(cxGrid1DBTableView1->DataSet());
    if (!FDQMestre) throw Exception("A grid não tem uma consulta");
    if (!cxGrid1DBTableView1->DataSet()) cxGrid1DBTableView1->SetDataSet(FDQMestre);
    // The base binds no find handler.
    BtnLocalizar->setVisible(static_cast<bool>(OnLocalizarClick));
  } catch (const std::exception& e) {
    DialogProvider().MensagemSimples(std::string("Falta o dataSource no DBGrid") + "\r" + e.what());
  }
}

// The bar is recognised by holding BtnPrint. Each call inserts at position 0, so the last button
// added stands leftmost.
void TlstBase::InserirBotaoAEsquerda(QPushButton* botao) {
  for (int i = 0; i < layout()->count(); ++i)
    if (auto* barra = qobject_cast<QHBoxLayout*>(layout()->itemAt(i)->layout()); barra && barra->indexOf(BtnPrint) >= 0) {
      barra->insertWidget(0, botao);
      return;
    }
}

// The position advances only for fields the grid has: with a, b and c listed and b absent, a goes
// to 0 and c to 1. Columns not listed end up after these.
void TlstBase::OrdenarColunas(const std::vector<std::pair<const char*, const char*>>& campos) {
  QHeaderView* cabecalho = cxGrid1DBTableView1->horizontalHeader();
  int posicao = 0;
  for (const auto& [campo, rotulo] : campos)
    if (const int coluna = cxGrid1DBTableView1->Model().ColumnOfField(campo); coluna >= 0)
      cabecalho->moveSection(cabecalho->visualIndex(coluna), posicao++);
}

// Operator and object name form the key, so the name must be the same here and in FormClose.
void TlstBase::FormPaint() {
  TReturnBoolean retorno;
  RestaurarLayoutGrid(OperadorAtual(), objectName().toStdString(), cxGrid1DBTableView1, retorno,
                      TConnectionFactory::GetInstance());
  if (retorno.HasError) Mensagem(retorno.Mensage, windowTitle().toStdString(), MB_ICONERROR);
}

void TlstBase::BtnAddClick() {
  try {
    if (!Liberado(BtnAdd, "Não é possivel inserir registros")) return;
    if (!FDQMestre) throw Exception("A lista não tem uma consulta");
    // Append comes before the record window, which thus opens on a query already inserting.
    FDQMestre->Append();
    ChamaFicha();
  } catch (...) {
    ReraiseWithPrefix("TlstBase.BtnAddClick\r");
  }
}

void TlstBase::BtnEditClick() {
  try {
    if (!Liberado(BtnEdit, "Não é possivel editar registros")) return;
    if (!FDQMestre) throw Exception("A lista não tem uma consulta");
    // Checked before Edit, since a closed or empty query has no row to edit.
    if (!FDQMestre->Active() || FDQMestre->IsEmpty()) {
      Mensagem("Não existe registro para exibir.", "Erro", MB_ICONERROR);
      return;
    }
    FDQMestre->Edit();
    ChamaFicha();
  } catch (...) {
    ReraiseWithPrefix("TlstBase.BtnEditClick\r");
  }
}

void TlstBase::BtnDeleteClick() { ApagarRegistro(); }

// Returns false when the operator lacks permission, otherwise what sttApagar reported. The commit
// follows in either case; an exception from sttApagar skips it.
bool TlstBase::ApagarRegistro() {
  try {
    if (!Liberado(BtnDelete, "Não é possivel Apagar registros")) return false;
    if (!FDQMestre) throw Exception("A lista não tem uma consulta");
    bool apagado = false;
    sttApagar(*FDQMestre, apagado);
    TConnectionFactory::GetInstance().Commit();
    return apagado;
  } catch (...) {
    ReraiseWithPrefix("TlstBase.BtnDeleteClick\r");
  }
}

void TlstBase::BtnOkClick() {
  try {
    if (Disponivel(BtnOk, *this)) Fechar(*this);
  } catch (...) {
    ReraiseWithPrefix("TlstBase.BtnOkClick\r");
  }
}

void TlstBase::BtnPrintClick() {
  if (!Disponivel(BtnPrint, *this)) return;
  // An assigned OnImprimir takes the place of the standard preview.
  if (OnImprimir) OnImprimir(*cxGrid1DBTableView1, windowTitle());
  else ui::TGridPrinter::Preview(*cxGrid1DBTableView1, windowTitle(), this);
}

// Goes through BtnEditClick, so a double click meets the same permission and empty-list checks.
void TlstBase::cxGrid1DBTableView1CellDblClick() { BtnEditClick(); }

// A missing MDI is raised as an exception, which reaches the caller with this method's prefix and
// then gains the button's own.
void TlstBase::ChamaFicha() {
  try {
    if (!MDI) throw Exception("O registro de janelas não foi criado");
    MDI->CriaForm(Ficha);
  } catch (...) {
    ReraiseWithPrefix("TlstBase.ChamaFicha\r");
  }
}

bool TlstBase::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  try {
    // Delete in the list's grid does nothing: it is not the program's own grid class.
    return ClicarPelaTecla(key, focado,
                           {{}, [this] { BtnOkClick(); }, [this] { BtnAddClick(); }, [this] { BtnDeleteClick(); },
                            [this] { BtnEditClick(); }, OnLocalizarClick});
  } catch (...) {
    ReraiseWithPrefix("TlstBase.FormKeyDown\r");
  }
}

void TlstBase::FormClose() {
  db::TConnection& conexao = TConnectionFactory::GetInstance();
  TReturnBoolean retorno;
  SalvarLayoutGrid(OperadorAtual(), objectName().toStdString(), cxGrid1DBTableView1, retorno, conexao);
  // A failed save leaves what other windows posted in the transaction: only its own statement failed.
  if (retorno.HasError) Mensagem(retorno.Mensage, windowTitle().toStdString(), MB_ICONERROR);
  else conexao.Commit();
  // Runs whether or not the layout was saved.
  if (FDQMestre) SQLRemoveWhereOrder(*FDQMestre);
}

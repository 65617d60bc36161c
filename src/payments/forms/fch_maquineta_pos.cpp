/*
 * The form for a card machine and its fee table per card brand. The machine's fields are bound to
 * the query dataset, while the fees live twice: as objects in fTaxas and as rows of the in-memory
 * table fdmTaxas that the grid edits. Execute loads both, and the hidden index field ties each row
 * to its object. On OK the machine row is posted first, then Salvar copies the rows back into the
 * objects and posts them, and only then is the connection committed.
 */
#include "payments/forms/fch_maquineta_pos.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "payments/bandeiras_taxas.h"
#include "payments/forms/imagens_bandeiras.h"
#include "platform/rtl/text.h"

namespace {

// The part after the semicolon formats negative amounts.
constexpr const char* kFormatoTaxa = ",0.00;-,0.00";

// The Img column paints the brand's picture instead of its number.
class TDelegateImagemBandeira : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The base class draws the cell without text, so selection and background stay as in other
  // cells, and the picture goes on top, scaled to fit and centred. A brand without a picture
  // leaves the cell blank.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opcao(option);
    initStyleOption(&opcao, index);
    opcao.text.clear();
    QStyledItemDelegate::paint(painter, opcao, index);
    const QPixmap imagem = ImagemBandeira(index.data(Qt::EditRole).toInt());
    if (imagem.isNull()) return;
    const QPixmap ajustada = imagem.scaled(option.rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPoint canto = option.rect.center() - QPoint(ajustada.width() / 2, ajustada.height() / 2);
    painter->drawPixmap(canto, ajustada);
  }
  // Takes the first picture as the measure for all, plus 4 pixels each way; without pictures a
  // fixed size keeps the column usable.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    const std::vector<QPixmap>& imagens = ImagensBandeiras();
    return imagens.empty() ? QSize(40, 24) : imagens.front().size() + QSize(4, 4);
  }
};

// The brand's name; a code without one shows as its number.
std::string NomeBandeira(int codigo) {
  // The range is tested before the table is indexed, so a code of -1 safely ends as "Bandeira -1".
  if (codigo >= 0 && codigo < static_cast<int>(BandeirasCartao.size()) && !BandeirasCartao[codigo].empty())
    return std::string(BandeirasCartao[codigo]);
  return "Bandeira " + std::to_string(codigo);
}

// nome is the key by which loading and saving find the column; rotulo is just the heading.
void AdicionarTaxa(db::TMemTable& t, const char* nome, const std::string& rotulo) {
  db::TMemField& f = t.AddField({nome, db::TFieldType::ftBCD, 0, db::TFieldKind::fkData});
  f.SetDisplayLabel(rotulo);
  f.SetDisplayFormat(kFormatoTaxa);
  f.SetCurrency(false);
  f.SetDisplayWidth(8);
}

// Gives the field names shared by the constructor, CarregarTaxas and Salvar: 3 becomes "Cred03"
// and 12 becomes "Cred12". The last column, "Cred13", is spelled out in the constructor and must
// match what this returns for 13.
std::string NomeCred(int n) { return std::string(n < 10 ? "Cred0" : "Cred") + std::to_string(n); }

// The layout's label is a separate widget; without hiding it too, it would stand alone beside an
// empty place.
void MostrarComRotulo(QFormLayout& layout, QWidget* campo, bool visivel) {
  campo->setVisible(visivel);
  if (QWidget* rotulo = layout.labelForField(campo)) rotulo->setVisible(visivel);
}

}  // namespace

void RotularCamposMaquineta(db::TQueryDataSet& ds) {
  RotularCampos(ds, {{"idMaquinetaPOS", "ID"},
                     {"descricao", "Descrição"},
                     {"adquirente", "Adquirente"},
                     {"serial", "Serial"},
                     {"codigoEstabelecimento", "Cód. Estabelecimento"},
                     {"ChaveRequisicao", "Chave Requisição"},
                     {"financeira", "Financeira"}});
}

// The order matters in the second half: all fields are added before the table is created, and the
// grid gets the table before its columns are looked up.
TfchMaquinetaPOS::TfchMaquinetaPOS() : fdmTaxas("fdmTaxas") {
  setWindowTitle("Ficha de Maquineta");
  db::TQueryDataSet* ds = &DM1->zqMaquinetaPOS;
  DBENumReg->SetDataBinding(ds, "idMaquinetaPOS");

  auto edit = [this, ds](const char* nome, const char* campo, int tamanho) {
    auto* e = new TDBEditEx(pnlCampos);
    e->setObjectName(nome);
    e->SetDataBinding(ds, campo);
    e->setMaxLength(tamanho);
    return e;
  };
  edtDescricao = edit("edtDescricao", "descricao", 25);
  edtAdquirente = edit("edtAdquirente", "adquirente", 50);
  edtSerial = edit("edtSerial", "serial", 20);
  edtCodEstabelecimento = edit("edtCodEstabelecimento", "codigoEstabelecimento", 20);
  edtChaveRequisicao = edit("edtChaveRequisicao", "ChaveRequisicao", 50);
  rgTipo = new TDBRadioGroupEx(pnlCampos);
  rgTipo->setObjectName("rgTipo");
  rgTipo->AddItem("Manual", Variant(int32_t{0}));
  rgTipo->AddItem("Integrado", Variant(int32_t{1}));
  rgTipo->SetDataBinding(ds, "tpMaquineta");

  // This box is not bound to the dataset. It shows "[id] name", and BtnOkClick takes that text
  // apart again, so its format must be kept.
  auto* linhaFinanceira = new QWidget(pnlCampos);
  auto* layFinanceira = new QHBoxLayout(linhaFinanceira);
  layFinanceira->setContentsMargins(0, 0, 0, 0);
  edtFinanceira = new TEditEx(linhaFinanceira);
  edtFinanceira->setObjectName("edtFinanceira");
  edtFinanceira->SetReadOnlyEx(true);
  edtFinanceira->setFocusPolicy(Qt::NoFocus);
  btnFinanceira = new QPushButton("...", linhaFinanceira);
  btnFinanceira->setObjectName("btnFinanceira");
  layFinanceira->addWidget(edtFinanceira, 1);
  layFinanceira->addWidget(btnFinanceira);
  Ligar(btnFinanceira, [this] { btnFinanceiraClick(); });

  layCampos->addRow("Descrição", edtDescricao);
  layCampos->addRow("Adquirente", edtAdquirente);
  layCampos->addRow("Serial", edtSerial);
  layCampos->addRow("Cód. Estabelecimento", edtCodEstabelecimento);
  layCampos->addRow("Chave Requisição", edtChaveRequisicao);
  layCampos->addRow("Tipo", rgTipo);
  layCampos->addRow("Financeira", linhaFinanceira);

  // The row's position in fTaxas, hidden from the operator; Salvar needs it to find the object a
  // row belongs to.
  db::TMemField& indice = fdmTaxas.AddField({"index", db::TFieldType::ftInteger, 0, db::TFieldKind::fkData});
  indice.SetVisible(false);
  // Filled by the form, never typed: the grid keeps it read-only.
  db::TMemField& img = fdmTaxas.AddField({"Img", db::TFieldType::ftInteger, 0, db::TFieldKind::fkInternalCalc});
  img.SetDisplayLabel("");
  img.SetDisplayWidth(5);
  // The badge alone does not tell the brands apart: its name stands beside it.
  db::TMemField& bandeira =
      fdmTaxas.AddField({"Bandeira", db::TFieldType::ftString, 30, db::TFieldKind::fkInternalCalc});
  bandeira.SetDisplayLabel("Bandeira");
  bandeira.SetDisplayWidth(16);
  AdicionarTaxa(fdmTaxas, "Debito", "Débito");
  AdicionarTaxa(fdmTaxas, "Vales", "Vales");
  // Yields the headings "01 Par" to "12 Par"; longer plans share the one column added after the
  // loop.
  for (int n = 1; n <= 12; ++n)
    AdicionarTaxa(fdmTaxas, NomeCred(n).c_str(), Concat(n < 10 ? "0" : "", std::to_string(n), " Par"));
  AdicionarTaxa(fdmTaxas, "Cred13", "+ de 12 Par");
  fdmTaxas.CreateDataSet();

  grdTaxas = new TDBGridEx(pnlCampos);
  grdTaxas->setObjectName("grdTaxas");
  grdTaxas->SetDataSet(&fdmTaxas);
  grdTaxas->SetEditable(true);
  grdTaxas->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  grdTaxas->setSelectionBehavior(QAbstractItemView::SelectItems);
  // One fixed row per brand: no sorting, moving or dragging.
  grdTaxas->setSortingEnabled(false);
  grdTaxas->horizontalHeader()->setSectionsMovable(false);
  grdTaxas->setDragEnabled(false);
  // The view does not take ownership of a delegate, so the grid is given as its parent to free it.
  grdTaxas->setItemDelegateForColumn(grdTaxas->Model().ColumnOfField("Img"), new TDelegateImagemBandeira(grdTaxas));
  connect(grdTaxas, &ui::TDataGrid::EditFailed, this,
          [this](const QString& texto) { Mensagem(texto.toStdString(), windowTitle().toStdString(), MB_ICONERROR); });
  layCampos->addRow(grdTaxas);
}

TfchMaquinetaPOS::~TfchMaquinetaPOS() {
  // The grid goes with the widgets after this body: it must not see the table after it is gone.
  grdTaxas->SetDataSet(nullptr);
}

// Decides on the machine's kind and request key: whether they are shown and whether the key is
// mandatory. Case and outer blanks in the company's state do not matter.
bool TfchMaquinetaPOS::EstadoCE() const { return UpperCase(Trim(DadosEmpresa.UF)) == "CE"; }

void TfchMaquinetaPOS::FormCreate() {
  TfchBase::FormCreate();
  const bool ce = EstadoCE();
  MostrarComRotulo(*layCampos, rgTipo, ce);
  MostrarComRotulo(*layCampos, edtChaveRequisicao, ce);
}

void TfchMaquinetaPOS::FormShow() {
  TfchBase::FormShow();
  form_support::AplicarDireitos(*this, "Maquineta");
}

// Shows the record the dataset stands on and reloads its fees. It runs again after BtnOkClick
// appends another record, so it must leave nothing of the previous machine behind.
void TfchMaquinetaPOS::Execute() {
  if (!FDQMestre) FDQMestre = &DM1->zqMaquinetaPOS;
  db::TQueryDataSet& ds = *FDQMestre;
  const db::TDataField& id = ds.FieldByName("idFinanceira");
  // A missing company is written with code 0, so the text keeps the same bracketed shape that
  // saving takes apart.
  if (id.IsNull() || id.AsLargeInt() <= 0)
    edtFinanceira->setText("[0] Sem Financeira");
  else
    edtFinanceira->setText(QString::fromStdString("[" + id.AsString() + "] " + ds.FieldByName("financeira").AsString()));
  CarregarTaxas();
}

void TfchMaquinetaPOS::CarregarTaxas() {
  db::TQueryDataSet& ds = *FDQMestre;
  // A row still being edited is dropped before the table is emptied.
  if (fdmTaxas.Editing()) fdmTaxas.Cancel();
  fdmTaxas.EmptyDataSet();
  // Cleared before reading, so that after a failed read it stays null and Salvar skips the fees
  // instead of writing those of another machine.
  fTaxas.reset();
  const db::TDataField& idMaquineta = ds.FieldByName("idMaquinetaPOS");
  TBandeirasTaxasBlo blo(ds.Connection());
  // A new machine has no id yet and asks with 0; Salvar puts in the real id later.
  TReturnObjLstDto<TBandeirasTaxasDto> lidas =
      blo.SelectByMaquineta(idMaquineta.IsNull() ? 0 : idMaquineta.AsInteger());
  std::unique_ptr<TObjLstDto<TBandeirasTaxasDto>> lista = lidas.Take();
  if (lidas.HasError || !lista) {
    Mensagem(lidas.Mensage, windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  fTaxas = std::move(lista);
  for (int i = 0; i < fTaxas->Count(); ++i) {
    const TBandeirasTaxasDto& taxa = *fTaxas->Items(i);
    fdmTaxas.Append();
    fdmTaxas.FieldByName("index").SetValue(Variant(int32_t{i}));
    fdmTaxas.FieldByName("Img").SetValue(Variant(int32_t{NumeroImagemBandeira(taxa.IdBandeira->Value())}));
    fdmTaxas.FieldByName("Bandeira").SetValue(Variant(NomeBandeira(taxa.IdBandeira->Value())));
    fdmTaxas.FieldByName("Debito").SetValue(Variant(taxa.Debito->Value()));
    fdmTaxas.FieldByName("Vales").SetValue(Variant(taxa.Vale->Value()));
    // Field numbers start at 1 and the array at 0: "Cred01" is Cred[0] and "Cred13" is Cred[12].
    for (int n = 1; n <= 13; ++n) fdmTaxas.FieldByName(NomeCred(n)).SetValue(Variant(taxa.Cred[n - 1]->Value()));
    fdmTaxas.Post();
  }
  fdmTaxas.First();
}

// Only changes the text in the box; the dataset learns of the choice when OK is pressed. Leaving
// the search without accepting keeps the former company.
void TfchMaquinetaPOS::btnFinanceiraClick() {
  TlstAuxiliar busca(this, false, FDQMestre ? FDQMestre->Connection() : DM1->FDConnection);
  busca.setWindowTitle("Lista auxiliar de Financeiras");
  // The dialog binds the operator's filter to the marker, in both conditions.
  busca.zrqAuxiliar().SetSQLText(
      "SELECT\n"
      "  idPessoa AS ID,\n"
      "  razaoSocial AS Financeira\n"
      "FROM pessoas\n"
      "WHERE tpFinanceira = 'S'\n"
      "  AND (idPessoa LIKE \"%%\"\n"
      "   OR razaoSocial LIKE \"%%\")\n"
      "ORDER BY idPessoa");
  if (busca.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = busca.zrqAuxiliar();
  edtFinanceira->setText(QString::fromStdString("[" + q.FieldByName("ID").AsString() + "] " +
                                                q.FieldByName("Financeira").AsString()));
}

// Reads the dataset, not the edit boxes, and stops at the first empty field, so the operator sees
// one message at a time in the order of the table below. Text of blanks only counts as empty.
void TfchMaquinetaPOS::Validar(TReturnBoolean& retorno) {
  retorno.Clear();
  retorno.Value = false;
  db::TQueryDataSet& ds = FDQMestre ? *FDQMestre : DM1->zqMaquinetaPOS;
  auto vazio = [&ds](const char* campo) { return Trim(ds.FieldByName(campo).AsString()).empty(); };
  const struct {
    const char* campo;
    const char* recusa;
  } obrigatorios[] = {{"descricao", "Informe a Descrição."},
                      {"adquirente", "Informe a Adquirente."},
                      {"serial", "Informe o Serial."},
                      {"codigoEstabelecimento", "Informe o Cód. Estabelecimento."}};
  for (const auto& o : obrigatorios)
    if (vazio(o.campo)) {
      retorno.Mensage = o.recusa;
      return;
    }
  // The key is demanded only where FormCreate shows its box; elsewhere the operator could not fill
  // it in.
  if (EstadoCE() && vazio("ChaveRequisicao")) {
    retorno.Mensage = "Informe a Chave Requisição.";
    return;
  }
  retorno.HasError = false;
  retorno.Value = true;
}

// Needs the machine row already posted, because its id is read from the dataset and written into
// each fee object.
void TfchMaquinetaPOS::Salvar(TReturnBoolean& retorno) {
  retorno.Clear();
  retorno.Value = false;
  // A fee still being typed is posted first, as the loop below moves through the rows.
  if (fdmTaxas.Editing()) fdmTaxas.Post();
  db::TQueryDataSet& ds = *FDQMestre;
  const int32_t idMaquineta = ds.FieldByName("idMaquinetaPOS").AsInteger();
  // Null when the fees could not be loaded; the machine is then saved without touching them.
  if (fTaxas) {
    TBandeirasTaxasBlo blo(ds.Connection());
    // Record numbers start at 1, while the index field read inside counts from 0.
    for (int recNo = 1; recNo <= fdmTaxas.RecordCount(); ++recNo) {
      fdmTaxas.SetRecNo(recNo);
      TBandeirasTaxasDto& taxa = *fTaxas->Items(fdmTaxas.FieldByName("index").AsInteger());
      taxa.IdMaquinetaPOS->SetValue(idMaquineta);
      taxa.Debito->SetValue(fdmTaxas.FieldByName("Debito").AsCurrency());
      taxa.Vale->SetValue(fdmTaxas.FieldByName("Vales").AsCurrency());
      for (int n = 1; n <= 13; ++n) taxa.Cred[n - 1]->SetValue(fdmTaxas.FieldByName(NomeCred(n)).AsCurrency());
      blo.SetDto(&taxa);
      TReturnBoolean gravado = blo.Post();
      // Detaches the object, which fTaxas owns, before the loop goes on or returns with an error.
      blo.SetDto(nullptr);
      // Stops at the first fee that fails. BtnOkClick then leaves without committing, and the form
      // stays open for another try.
      if (gravado.HasError) {
        retorno = gravado;
        return;
      }
    }
  }
  retorno.HasError = false;
  retorno.Value = true;
}

// Each step returns early on failure and keeps the form open: validate, complete the record, post
// it, save the fees, commit. The commit comes last so that the machine and its fees are confirmed
// together.
void TfchMaquinetaPOS::BtnOkClick() {
  if (!form_support::Disponivel(BtnOk, *this) || !FDQMestre) return;
  db::TQueryDataSet& ds = *FDQMestre;
  const std::string titulo = windowTitle().toStdString();
  TReturnBoolean validado;
  Validar(validado);
  if (validado.HasError) {
    Mensagem(validado.Mensage, titulo, MB_ICONERROR);
    return;
  }

  // A machine already posted by an earlier OK whose fees failed is saved again.
  if (!ds.Editing()) ds.Edit();
  const std::string financeira = edtFinanceira->text().toStdString();
  // Takes the box text apart: "[7] Alfa" stands for code 7 and name "Alfa". A negative code is
  // stored as 0, the value for no company.
  const Variant codigo = THelperString::GetCode(financeira);
  const int32_t idFinanceira = THelperString::ToIntegerDef(codigo.AsString());
  ds.FieldByName("idFinanceira").SetValue(Variant(idFinanceira < 0 ? int32_t{0} : idFinanceira));
  ds.FieldByName("financeira").SetValue(Variant(THelperString::RemoveCode(financeira)));
  // The kind shows only in "CE"; elsewhere a new machine is manual.
  if (ds.FieldByName("tpMaquineta").IsNull()) ds.FieldByName("tpMaquineta").SetValue(Variant(int32_t{0}));

  RotularCamposMaquineta(ds);
  // FindField lets a dataset without this column pass. The flag must be set before the record is
  // posted by sttSalvar.
  if (db::TDataField* chave = ds.FindField("ChaveRequisicao")) chave->Required = EstadoCE();
  if (!sttSalvar(ds)) return;  // the row stays in edit, the message was shown

  TReturnBoolean salvo;
  Salvar(salvo);
  if (salvo.HasError) {
    Mensagem(salvo.Mensage, titulo, MB_ICONERROR);
    return;
  }
  // With AutoCommit off the changes stay pending on the dataset's connection.
  if (AutoCommit) ds.Connection().Commit();

  // State is the form's own note of how it was opened; the dataset itself has left insert mode by
  // now. The question appears only for a new record and when ContinuarFicha allows going on.
  if (State == db::TDataSetState::dsInsert && ContinuarFicha &&
      Mensagem("Deseja inserir outro registro?", titulo, MB_ICONQUESTION + MB_YESNO) == IDYES) {
    if (!ds.Active()) ds.Open();
    ds.Append();
    // The fees of the machine just saved must not be saved again under the next one.
    Execute();
    THelperControl::SetFocusSafe(PrimeiroControle());
    return;
  }
  // Past this point nothing is pending in the form, so it goes back to browsing before it closes.
  State = db::TDataSetState::dsBrowse;
  form_support::Fechar(*this);
}

/*
 * Lists products under a group and a status filter, with red text for low stock, and handles
 * deletion, search and the supplier codes of the current product. FormCreate fills the combos and
 * only then connects them; from there a change runs Filtrar, which applies Filtro to FDQMestre and
 * puts the columns back in order. FormShow filters first and labels afterwards, since labels
 * belong to the opened fields. The list and the search dialog share the same filter object, and
 * fDeixada makes FormActivate read the rows again after another window was active.
 */
#include "registry/forms/lst_protudos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/lst_fornecedor_produto.h"
#include "shell/forms/shell_windows.h"

namespace {

const char* const kFicha = "TfchProdutos";

// Header, field and display format of the visible columns, in their order.
struct TColuna {
  const char* campo;
  const char* titulo;
  const char* formato;
};
// The one source for header, order and number format: Colunas derives its pairs from it and
// RotularColunas reads the formats. With "0.000" a price of 12.5 shows three decimals.
const TColuna kColunas[] = {
    {"idProduto", "ID", ""},
    {"grupo", "Grupo", ""},
    {"nome", "Nome", ""},
    {"marca", "Marca", ""},
    {"localizacao", "Localização", ""},
    {"un", "Unid.", ""},
    {"valVenda", "Val. Venda", "0.000"},
    {"estoque", "Estoque", "0.000#,###"},
    {"referencia", "Referência", ""},
    {"codBarras", "Cód. Barras", ""},
    {"EstoqueMin", "Estoque Min.", "0.0000#,####"},
    {"cstICMS", "CST ICMS", ""},
    {"pRedICMS", "Red. ICMS %", "0.00#,##"},
    {"pICMS", "ICMS %", "0.00#,##"},
    {"pAgrICMSST", "Agr. ICMS ST %", "0.00#,##"},
    {"pRedICMSST", "Red. ICMS ST %", "0.00#,##"},
    {"pICMSST", "ICMS ST %", "0.00#,##"},
    {"cstIPI", "CST IPI", ""},
    {"pIPI", "IPI %", "0.00#,##"},
    {"cstPIS", "CST PIS", ""},
    {"pPIS", "PIS %", "0.00#,##"},
    {"cstCOFINS", "CST COFINS", ""},
    {"pCOFINS", "COFINS %", "0.00#,##"},
    {"idgrupoProduto", "idgrupoProduto", ""},
};

// Reduces kColunas to the field and header pairs the column helpers take. It is built once, at the
// first call, and the reference stays valid for the rest of the program.
const std::vector<std::pair<const char*, const char*>>& Colunas() {
  static const std::vector<std::pair<const char*, const char*>> colunas = [] {
    std::vector<std::pair<const char*, const char*>> v;
    for (const TColuna& c : kColunas) v.emplace_back(c.campo, c.titulo);
    return v;
  }();
  return colunas;
}

}  // namespace

TlstProtudos::TlstProtudos() {
  setWindowTitle("Lista de Produtos");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqProdutos);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  BitBtn1 = NovoBotao("BitBtn1", "Fornecedores", "Lista de fornecedores do produto");
  InserirBotaoAEsquerda(BitBtn1);
  Ligar(BitBtn1, [this] { BitBtn1Click(); });

  cbGrupo = new TComboBoxEx2(this);
  cbGrupo->setObjectName("cbGrupo");
  cbStatus = new TComboBoxEx2(this);
  cbStatus->setObjectName("cbStatus");
  for (TComboBoxEx2* cb : {cbGrupo, cbStatus}) cb->SetAutoDrop(false);
  auto* filtros = new QHBoxLayout();
  filtros->addWidget(new QLabel("Grupo:", this));
  filtros->addWidget(cbGrupo, 1);
  filtros->addWidget(new QLabel("Status:", this));
  filtros->addWidget(cbStatus);
  filtros->addStretch(1);
  static_cast<QVBoxLayout*>(layout())->insertLayout(0, filtros);

  // The grid calls back for each row's colours; the lambda holds this, so it relies on the list
  // outliving its grid.
  cxGrid1DBTableView1->SetRowStyle([this](int recNo, QColor& texto, QColor& fundo) { EstiloLinha(recNo, texto, fundo); });
}

void TlstProtudos::FormCreate() {
  TlstBase::FormCreate();
  Ficha = ClasseRegistrada(kFicha);
  db::TConnection& conn = DM1->FDConnection;
  for (const std::string& item :
       ListaCodigoDescricao(conn, "SELECT * FROM grupo_produtos ORDER BY descricao", "idgrupoProduto", "descricao", "Todos"))
    cbGrupo->addItem(QString::fromStdString(item));
  fOtimizar = GetConfig("InfoGeral", "OtimizarListaProdutos", Variant(false), conn).AsBoolean();
  cbGrupo->setCurrentIndex(fOtimizar && cbGrupo->count() > 1 ? 1 : 0);
  for (const char* item : {" - Todos", "[A] Ativo", "[I] Inativo"}) cbStatus->addItem(QString::fromUtf8(item));
  // The list starts with active products; inactive ones appear after the operator changes the
  // status.
  cbStatus->setCurrentIndex(1);
  // Only now: filling the combos runs no filter.
  for (TComboBoxEx2* cb : {cbGrupo, cbStatus})
    form_support::Ligar(cb, &QComboBox::currentIndexChanged, this, [this] { cbGrupoChange(); });
  fFiltroAtivo = true;
}

void TlstProtudos::FormShow() {
  // Opens the rows under the filter chosen in FormCreate; RotularColunas needs the resulting
  // fields.
  Filtrar();
  RotularColunas();
  TlstBase::FormShow();
  // Outside an MDI subwindow nothing is connected, so fDeixada stays false and FormActivate does
  // not refresh.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
    if (QMdiArea* area = frame->mdiArea())
      connect(area, &QMdiArea::subWindowActivated, this, [this, frame](QMdiSubWindow* ativa) {
        // Also set when no subwindow is active, as Qt then passes a null pointer, which differs
        // from frame.
        if (ativa != frame) fDeixada = true;
      });
}

void TlstProtudos::RotularColunas() {
  RotularCampos(*FDQMestre, Colunas());
  // Fields missing from the query are skipped, so a column here need not exist in the dataset.
  for (const TColuna& c : kColunas)
    if (db::TDataField* f = FDQMestre->FindField(c.campo)) f->DisplayFormat = c.formato;
  if (db::TDataField* f = FDQMestre->FindField("grupo")) f->DisplayWidth = 25;
  if (db::TDataField* f = FDQMestre->FindField("referencia")) f->DisplayWidth = 50;
  // Bound again after headers, formats and widths are set, and before the ordering, because
  // rebinding rebuilds the columns.
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  OrdenarColunas(Colunas());
}

void TlstProtudos::FormActivate() {
  TlstBase::FormActivate();
  // What the record form changed shows when the list comes back; opening has just read the rows.
  if (!fDeixada) return;
  // Cleared before the refresh, so one absence causes one reload, even if an edit in progress
  // makes the refresh be skipped.
  fDeixada = false;
  if (FDQMestre && FDQMestre->Active() && !FDQMestre->Editing()) FDQMestre->Refresh();
}

// A combo on its first item, or on none, leaves its criterion at the default; otherwise the code
// in the item's text is used.
TFiltroProtudos TlstProtudos::Filtro() const {
  TFiltroProtudos f;
  if (cbGrupo->currentIndex() > 0) f.Grupo = ExtrairCodigo(cbGrupo->currentText().toStdString());
  if (cbStatus->currentIndex() > 0) f.Status = ExtrairCodigo(cbStatus->currentText().toStdString());
  return f;
}

void TlstProtudos::cbGrupoChange() {
  // Stays silent until FormCreate has set up both combos.
  if (fFiltroAtivo) Filtrar();
}

void TlstProtudos::Filtrar() {
  if (!FDQMestre) return;
  // Shows the busy cursor until the function returns, also when applying the filter throws.
  const TBusyCursor ampulheta;
  Filtro().Aplicar(*FDQMestre);
  // Reopening rebuilt the grid's columns.
  OrdenarColunas(Colunas());
}

void TlstProtudos::EstiloLinha(int recNo, QColor& texto, QColor& fundo) const {
  // Set ahead of the early returns, so rows without usable stock data get the same background.
  fundo = QColor(255, 255, 225);
  const ui::TDataSetModel& modelo = cxGrid1DBTableView1->Model();
  if (!FDQMestre || !FDQMestre->Active() || modelo.columnCount() == 0) return;
  // Both columns have to be in the grid before their field indexes are used to read the row.
  if (modelo.ColumnOfField("estoque") < 0 || modelo.ColumnOfField("EstoqueMin") < 0) return;
  const Variant& estoque = FDQMestre->RowValue(recNo, FDQMestre->FieldIndex("estoque"));
  // Unknown stock is not painted as low.
  if (estoque.IsNull()) return;
  const Variant& minimo = FDQMestre->RowValue(recNo, FDQMestre->FieldIndex("EstoqueMin"));
  // A null minimum counts as zero. Stock 3 with minimum 5 turns red, 5 with 5 does not, and -1
  // with no minimum does.
  if (estoque.AsCurrency() < (minimo.IsNull() ? Currency() : minimo.AsCurrency())) texto = QColor(Qt::red);
}

void TlstProtudos::BtnAddClick() {
  // Until a product form is registered, adding opens nothing.
  Ficha = ClasseRegistrada(kFicha);
  if (Ficha.Create) TlstBase::BtnAddClick();
}

void TlstProtudos::BtnEditClick() {
  // A product form registered since the last click is picked up here; without one, editing opens
  // nothing.
  Ficha = ClasseRegistrada(kFicha);
  if (Ficha.Create) TlstBase::BtnEditClick();
}

void TlstProtudos::BtnDeleteClick() {
  try {
    // The right is checked before the dataset is touched, and a refusal ends the deletion.
    if (!Liberado(BtnDelete, "Não é possivel Apagar registros")) return;
    db::TQueryDataSet& m = *FDQMestre;
    if (!m.Active() || m.IsEmpty()) {
      Mensagem("A tabela não possui registros.", "Aviso", MB_ICONERROR);
      return;
    }
    if (Mensagem("Deseja apagar o registro atual?", "Apagar registro", MB_YESNO + MB_ICONQUESTION) != IDYES) return;
    try {
      m.Delete();
      m.Refresh();
    } catch (const std::exception&) {
      // The refused statement alone is undone; what other windows left pending stays uncommitted.
      Mensagem("Não é possível apagar o produto.\rJá existem movimentações com ele.", windowTitle().toStdString(),
               MB_ICONERROR);
      // Returning here keeps a refused delete from reaching the commit below.
      return;
    }
    // Reached only after both the delete and the refresh succeeded; it commits the whole
    // connection, not this statement alone.
    m.Connection().Commit();
  } catch (const std::exception&) {
    throw Exception("Não foi possível apagar o registro. Já existem movimentações com ele.");
  }
}

void TlstProtudos::BitBtn1Click() {
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty() || !MDI) return;
  auto* lista = MDI->CriaForm<TlstFornecedorProduto>();
  if (!lista) return;
  // Set before Execute, which uses it to choose the side, so the list shows the suppliers of the
  // current product.
  lista->Filtro = TTipoFiltro::tfProduto;
  lista->Execute();
}

void TlstProtudos::BtnLocalizarClick() {
  // idProduto comes first because field 0 of the chosen row is used to find it in the list. The
  // aliases match the joins in the query below.
  static const std::vector<std::pair<const char*, const char*>> kBusca = {
      {"p.idProduto", "ID"},
      {"gp.descricao", "Grupo"},
      {"p.nome", "Nome"},
      {"p.referencia", "Referência"},
      {"m.descricao", "Marca"},
      {"p.localizacao", "Localização"},
      {"p.codBarras", "Cód. Barras"},
      {"p.un", "Unid."},
      {"p.valVenda", "Val. Venda"},
      {"pe.estoque", "Estoque"},
      {"p.EstoqueMin", "Estoque Min."},
      {"p.cstICMS", "CST ICMS"},
      {"p.pRedICMS", "Red. ICMS %"},
      {"p.pICMS", "ICMS %"},
      {"p.pAgrICMSST", "Agr. ICMS ST %"},
      {"p.pRedICMSST", "Red. ICMS ST %"},
      {"p.pICMSST", "ICMS ST %"},
      {"p.cstPIS", "CST PIS"},
      {"p.pPIS", "PIS %"}};
  const TFiltroProtudos filtro = Filtro();
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  // Applies when the setting is on and no single group is chosen, the case in which the search
  // would run over all groups.
  if (fOtimizar && cbGrupo->currentIndex() <= 0) dialogo.SetEmBranco();
  // Left joins keep products without a group, brand or stock row in the result; an inner join
  // would hide them from the search.
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT\n" + ColunasBusca(kBusca) +
      "\nFROM produtos AS p\n"
      "LEFT JOIN grupo_produtos AS gp ON gp.idgrupoProduto = p.idgrupoProduto\n"
      "LEFT JOIN marcas AS m ON m.idMarca = p.idMarca\n"
      "LEFT JOIN produtos_estoque AS pe ON pe.idProduto = p.idProduto\n"
      "WHERE " + filtro.Condicao(false) + "\n  AND " + CondicaoBuscaColunas(kBusca) + "ORDER BY p.idProduto");
  // Binds the values the filter's condition names; the search text is handled by the dialog.
  for (const auto& [nome, valor] : filtro.Parametros()) dialogo.SetParametro(nome, valor);
  if (dialogo.exec() != QDialog::Accepted) return;
  LocalizarLinha(*FDQMestre, "idProduto", dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}

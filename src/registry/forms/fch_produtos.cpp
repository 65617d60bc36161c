/*
 * Builds and runs the product record form over the data module's current zqProdutos row. Most
 * editors are bound to that row and write to it directly, while the combos are not: CarregarCampos
 * selects their items from the row and ValidarCampos writes their codes back before checking it.
 * Situation codes pass through fAliquotas, which decides which rates are locked, and the pickers
 * fill the row from groups, NCM codes and other lists. The constructor must create all widgets
 * before FormCreate fills the combos and FormShow loads the row. Pictures go to the database at
 * once, apart from the OK button.
 */
#include "registry/forms/fch_produtos.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/forms/mdi.h"
#include "base/jpeg_image.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "sat/sat_config.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "registry/forms/fch_codigo_barras.h"
#include "registry/forms/frm_captura_camera.h"
#include "registry/forms/painel_impostos.h"
#include "registry/preco_venda_produto.h"
#include "entities/unidades_medida.h"

using namespace form_support;
using produtos_regras::TAba;
using produtos_regras::TFoco;

namespace {

using combo_ex2::Codigo;
using combo_ex2::Itens;

// Nothing selected afterwards, and no change handler runs.
void Preencher(TComboBoxEx2& cb, const std::vector<std::string>& itens) {
  cb.Clear();
  {
    // QComboBox makes its first item current as soon as one is added to an empty box, which would
    // emit a change. The block covers just the adding, and the inner braces end it before the
    // selection is reset below.
    const QSignalBlocker quieto(cb);
    for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
  }
  // Drops the first item that the adding made current, so a list with no matching code in the row
  // shows nothing instead of a wrong choice.
  cb.SetItemIndex(-1);
}

// Selects the item of the code, or none; no change handler runs.
void Selecionar(TComboBoxEx2& cb, const std::string& codigo) {
  // The code is trimmed, so blanks padded around a stored value don't stop a match. A blank code
  // gives -1 without searching.
  cb.SetItemIndex(Trim(codigo).empty() ? -1 : IndiceDoCodigo(Itens(cb), Trim(codigo), -1));
}

// Runs a handler once the edit has written what was typed into its field.
class TSaidaCampo : public QObject {
 public:
  // The edit is the parent, so Qt deletes this object with it. That is why callers create one with
  // new and keep no pointer.
  TSaidaCampo(QWidget* campo, std::function<void()> acao) : QObject(campo), fAcao(std::move(acao)) {
    campo->installEventFilter(this);
  }

 protected:
  // An event filter sees the event before the widget does, so at this moment the typed text is not
  // yet in the field. The zero timer puts the action off until the event loop runs again, after
  // the edit has handled the loss of focus. With this object as its context the timer is dropped
  // if the edit is destroyed first. Returning false lets the event go on to the edit.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) QTimer::singleShot(0, this, [this] { Protegido(fAcao); });
    return false;
  }

 private:
  std::function<void()> fAcao;
};

}  // namespace

// Creates and connects widgets only; lists are filled in FormCreate and row values in
// CarregarCampos. All the parts must exist before a situation-code handler runs, because
// AplicarSomenteLeitura touches editors of both tax tabs and of the price panel.
TfchProdutos::TfchProdutos() {
  setWindowTitle("Ficha de Produtos");
  TDM1& dm = *DM1;
  DBENumReg->SetDataBinding(&dm.zqProdutos, "idProduto");

  auto* corpo = new QGridLayout();
  layCampos->addRow(corpo);
  pgcProduto = new QTabWidget(pnlCampos);
  pgcProduto->setObjectName("pgcProduto");
  corpo->addWidget(pgcProduto, 0, 0);
  // With the stretch of 1 that CriarPainelPreco gives the other column, the tabs take three parts
  // of the spare width and the price panel one.
  corpo->setColumnStretch(0, 3);
  CriarGeral();
  CriarImpostos();
  CriarCodigoBarras();
  CriarImagens();
  CriarPainelPreco(corpo);
  // Must follow CriarGeral, which creates this button.
  Ligar(cxbDuplicarProduto, [this] { cxbDuplicarProdutoClick(); });
}

TfchProdutos::~TfchProdutos() = default;

// The row belongs to the data module, not to the form: whatever the form writes here is seen by
// other users of the same dataset.
db::TQueryDataSet& TfchProdutos::Prod() const { return DM1->zqProdutos; }
db::TConnection& TfchProdutos::Conexao() const { return DM1->zqProdutos.Connection(); }
std::string TfchProdutos::Caption() const { return windowTitle().toStdString(); }
// True while the row is being inserted. The picture handlers use it to refuse work that needs a
// saved product.
bool TfchProdutos::Novo() const { return Prod().State() == db::TDataSetState::dsInsert; }
// A null id is returned as 0, which CodigoBarrasExiste takes to mean that there is no product to
// leave out of its search.
int64_t TfchProdutos::IdProduto() const {
  db::TDataField& f = Prod().FieldByName("idProduto");
  return f.IsNull() ? 0 : f.AsLargeInt();
}

namespace {

// Creates an editor bound to a column of the product row. The default of -1 leaves the decimals
// alone, while 0 is a real setting: dbeQtdeDiasVenc passes it to take whole days.
template <class Editor>
Editor* NovoEditor(QWidget* pai, const char* nome, const char* campo, int decimais = -1) {
  auto* e = new Editor(pai);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqProdutos, campo);
  // The call is compiled for TDBEditEx alone, so the button edits can use this template without
  // having SetDecimais. For them a decimals argument has no effect.
  if constexpr (std::is_same_v<Editor, TDBEditEx>) {
    if (decimais >= 0) e->SetDecimais(decimais);
  }
  e->SetCharCase(TEditCharCase::ecUpperCase);
  return e;
}

// What the sale value column holds (nine digits, three of them decimals); a bound above zero also keeps the
// minus sign from being typed.
void LimitarValorVenda(TDBEditEx& editor) { editor.SetMaxValue(999999.999); }

// A combo made here is bound to no column. Whoever adds one must also load it in CarregarCampos or
// CarregarCombosImpostos and write it in ValidarCampos, or its choice is lost.
TComboBoxEx2* NovoCombo(QWidget* pai, const char* nome) {
  auto* cb = new TComboBoxEx2(pai);
  cb->setObjectName(nome);
  cb->SetAutoDrop(false);
  return cb;
}

// A tax rate of the product row: two decimals.
TDBEditEx* Taxa(QWidget* pai, const char* nome, const char* campo) {
  return NovoEditor<TDBEditEx>(pai, nome, campo, 2);
}

// The box is added to the given column layout and its inner form layout is returned, so the caller
// adds its rows straight to it.
QFormLayout* NovoGrupo(QWidget* pai, QLayout* onde, const char* titulo) {
  auto* g = new QGroupBox(QString::fromUtf8(titulo), pai);
  auto* f = new QFormLayout(g);
  onde->addWidget(g);
  return f;
}

}  // namespace

// Two form columns on top, then the fuel box and the description across both. The group, NCM, CEST
// and ANP edits are read-only because their values must come from a picker, which also sets the
// columns that go with them.
void TfchProdutos::CriarGeral() {
  tsGeral = new QWidget();
  tsGeral->setObjectName("tsGeral");
  pgcProduto->addTab(tsGeral, "Geral");
  auto* grade = new QGridLayout(tsGeral);
  auto* esq = new QFormLayout();
  auto* dir = new QFormLayout();
  grade->addLayout(esq, 0, 0);
  grade->addLayout(dir, 0, 1);

  rgStatus = new TDBRadioGroupEx(tsGeral);
  rgStatus->setObjectName("rgStatus");
  rgStatus->setTitle("Status");
  // The row stores the letter and the operator sees the word: "A" for Ativo, "I" for Inativo.
  rgStatus->AddItem("Ativo", Variant("A"));
  rgStatus->AddItem("Inativo", Variant("I"));
  rgStatus->SetDataBinding(&Prod(), "status");
  esq->addRow(rgStatus);
  DBEditExDescricao = NovoEditor<TDBEditEx>(tsGeral, "DBEditExDescricao", "nome");
  DBEditExDescricao->setMaxLength(50);
  esq->addRow("Nome", DBEditExDescricao);
  dbeGrupo = NovoEditor<TDBButtonEditEx>(tsGeral, "dbeGrupo", "grupo");
  dbeGrupo->SetReadOnlyEx(true);
  form_support::Ligar(dbeGrupo, &TButtonEditEx::ButtonClick, this, [this] { DBEditEx2PropertiesButtonClick(); });
  esq->addRow("Grupo", dbeGrupo);
  debCodBarras = NovoEditor<TDBButtonEditEx>(tsGeral, "debCodBarras", "codBarras");
  debCodBarras->setMaxLength(20);
  new TFiltroCodigoBarras(debCodBarras);
  form_support::Ligar(debCodBarras, &TButtonEditEx::ButtonClick, this, [this] { DBEditEx3PropertiesButtonClick(); });
  esq->addRow("Código de Barras", debCodBarras);
  dbeValCompra = NovoEditor<TDBEditEx>(tsGeral, "dbeValCompra", "valCompra", 3);
  esq->addRow("Val. Compra", dbeValCompra);
  DBEditExValVenda = NovoEditor<TDBEditEx>(tsGeral, "DBEditExValVenda", "valVenda", 3);
  LimitarValorVenda(*DBEditExValVenda);
  // This edit and DBEditEx16 of the price panel are bound to the same column, and leaving either
  // one runs the same handler, so the margin follows the sale value wherever it was typed.
  new TSaidaCampo(DBEditExValVenda, [this] { DBEditEx16Exit(); });
  esq->addRow("Val. Venda", DBEditExValVenda);
  dbeNcmCnae = NovoEditor<TDBButtonEditEx>(tsGeral, "dbeNcmCnae", "ncm");
  dbeNcmCnae->SetReadOnlyEx(true);
  form_support::Ligar(dbeNcmCnae, &TButtonEditEx::ButtonClick, this, [this] { dbeNcmCnaePropertiesButtonClick(); });
  // Kept as a member, like lblCestCps below, because AjustarTipoProduto changes the text to CNAE
  // or CPS for a service and binds the edit beside it to another column.
  lblNcmCnae = new QLabel("NCM", tsGeral);
  esq->addRow(lblNcmCnae, dbeNcmCnae);
  dbeCestCps = NovoEditor<TDBButtonEditEx>(tsGeral, "dbeCestCps", "cest");
  dbeCestCps->SetReadOnlyEx(true);
  form_support::Ligar(dbeCestCps, &TButtonEditEx::ButtonClick, this, [this] { dbeCestCpsPropertiesButtonClick(); });
  lblCestCps = new QLabel("CEST", tsGeral);
  esq->addRow(lblCestCps, dbeCestCps);
  cbUnidade = NovoCombo(tsGeral, "cbUnidade");
  cbUnidade->SetActiveChangeIndex(false);
  // Runs on the operator's choice. Loading selects the unit silently and calls the handler itself.
  form_support::Ligar(cbUnidade, &TComboBoxEx2::Change, this, [this] { cbUnidadePropertiesChange(); });
  esq->addRow("Unidade", cbUnidade);
  cbProducao = NovoCombo(tsGeral, "cbProducao");
  esq->addRow("Produção", cbProducao);

  dbeEstoqueMin = NovoEditor<TDBEditEx>(tsGeral, "dbeEstoqueMin", "EstoqueMin", 4);
  dir->addRow("Estoq. Min.", dbeEstoqueMin);
  dbePesoLiquido = NovoEditor<TDBEditEx>(tsGeral, "dbePesoLiquido", "pesoLiquido", 4);
  dir->addRow("Peso Líquido", dbePesoLiquido);
  dbePesoBruto = NovoEditor<TDBEditEx>(tsGeral, "dbePesoBruto", "pesoBruto", 4);
  dir->addRow("Peso Bruto", dbePesoBruto);
  dbeQtdeDiasVenc = NovoEditor<TDBEditEx>(tsGeral, "dbeQtdeDiasVenc", "qtdeDiasVenc", 0);
  dir->addRow("Prazo Validade", dbeQtdeDiasVenc);
  dbeLocalizacao = NovoEditor<TDBEditEx>(tsGeral, "dbeLocalizacao", "localizacao");
  dbeLocalizacao->setMaxLength(50);
  dir->addRow("Localização", dbeLocalizacao);
  dbeReferencia = NovoEditor<TDBEditEx>(tsGeral, "dbeReferencia", "referencia");
  dbeReferencia->setMaxLength(200);
  dir->addRow("Referência", dbeReferencia);
  dbeDtCadastro = NovoEditor<TDBEditEx>(tsGeral, "dbeDtCadastro", "dtCadastro");
  // Both dates are stamped by ValidarCampos, so the operator can only read them.
  dbeDtCadastro->SetReadOnlyEx(true);
  dir->addRow("Dt. Cadastro", dbeDtCadastro);
  dbeDtAtualizacao = NovoEditor<TDBEditEx>(tsGeral, "dbeDtAtualizacao", "dtAtualizacao");
  dbeDtAtualizacao->SetReadOnlyEx(true);
  dir->addRow("Dt. Atualização", dbeDtAtualizacao);
  cbCargaBalanca = new TDBCheckBoxEx(tsGeral);
  cbCargaBalanca->setObjectName("cbCargaBalanca");
  cbCargaBalanca->setText("Carga Balança");
  cbCargaBalanca->SetDataBinding(&Prod(), "cargaBalanca");
  // The box is in no layout and stays hidden; it serves to carry the cargaBalanca column, which
  // cbUnidadePropertiesChange sets for products sold by the kilogram.
  cbCargaBalanca->setVisible(false);
  cxbDuplicarProduto = NovoBotao("cxbDuplicarProduto", "Duplicar Produto");
  dir->addRow(cxbDuplicarProduto);

  lgCombustivel = new QGroupBox("Combustível", tsGeral);
  lgCombustivel->setObjectName("lgCombustivel");
  auto* comb = new QGridLayout(lgCombustivel);
  dbeANP = NovoEditor<TDBButtonEditEx>(lgCombustivel, "dbeANP", "comb_cProdANP");
  dbeANP->SetReadOnlyEx(true);
  form_support::Ligar(dbeANP, &TButtonEditEx::ButtonClick, this, [this] { dbeANPPropertiesButtonClick(); });
  dbeCODIF = NovoEditor<TDBEditEx>(lgCombustivel, "dbeCODIF", "comb_CODIF");
  dbeCODIF->setMaxLength(21);
  dbepGLP = NovoEditor<TDBEditEx>(lgCombustivel, "dbepGLP", "comb_pGLP", 4);
  dbepGNn = NovoEditor<TDBEditEx>(lgCombustivel, "dbepGNn", "comb_pGNn", 4);
  dbepGNi = NovoEditor<TDBEditEx>(lgCombustivel, "dbepGNi", "comb_pGNi", 4);
  // Each pair becomes one column of the fuel box, with the label in row 0 and its editor in row 1.
  // The column advances only after the editor is placed, so both land in the same one.
  const std::pair<const char*, QWidget*> itens[] = {
      {"Código ANP", dbeANP}, {"CODIF", dbeCODIF}, {"% GLP", dbepGLP}, {"% GLNn", dbepGNn}, {"% GLNi", dbepGNi}};
  int coluna = 0;
  for (const auto& [rotulo, editor] : itens) {
    comb->addWidget(new QLabel(QString::fromUtf8(rotulo), lgCombustivel), 0, coluna);
    comb->addWidget(editor, 1, coluna++);
  }
  // Row 1 over both columns. AjustarTipoProduto shows the box for fuel products and hides it for
  // the others.
  grade->addWidget(lgCombustivel, 1, 0, 1, 2);

  DBMemoDescricao = new TDBMemoEx(tsGeral);
  DBMemoDescricao->setObjectName("DBMemoDescricao");
  DBMemoDescricao->SetDataBinding(&Prod(), "descricao");
  grade->addWidget(new QLabel("Descrição", tsGeral), 2, 0);
  grade->addWidget(DBMemoDescricao, 3, 0, 1, 2);
}

// LigarSituacoes comes last because it copies the combo pointers, which the two tabs have to set
// first.
void TfchProdutos::CriarImpostos() {
  CriarImpostosEntrada();
  CriarImpostosSaida();
  LigarSituacoes();
}

// The rates are bound to the row's columns ending in Ent, while the origin, situation and
// contribution combos are unbound. A rate may be edited only when the situation code beside it
// allows it.
void TfchProdutos::CriarImpostosEntrada() {
  tsImpEntrada = new QWidget();
  tsImpEntrada->setObjectName("tsImpEntrada");
  pgcProduto->addTab(tsImpEntrada, "Imp. Entrada");
  auto* ent = new QGridLayout(tsImpEntrada);
  auto* colE1 = new QVBoxLayout();
  auto* colE2 = new QVBoxLayout();
  ent->addLayout(colE1, 0, 0);
  ent->addLayout(colE2, 0, 1);
  QFormLayout* geralE = NovoGrupo(tsImpEntrada, colE1, "Geral");
  cbOrigemEnt = NovoCombo(tsImpEntrada, "cbOrigemEnt");
  geralE->addRow("Origem Venda", cbOrigemEnt);
  QFormLayout* icmsE = NovoGrupo(tsImpEntrada, colE1, "ICMS");
  cbCstIcmsEntrada = NovoCombo(tsImpEntrada, "cbCstIcmsEntrada");
  icmsE->addRow("CST ICMS", cbCstIcmsEntrada);
  dbepRedICMSEnt = Taxa(tsImpEntrada, "dbepRedICMSEnt", "pRedICMSEnt");
  icmsE->addRow("% Redução", dbepRedICMSEnt);
  dbepICMSEnt = Taxa(tsImpEntrada, "dbepICMSEnt", "pICMSEnt");
  // A member because cbCstIcmsChange replaces its text according to the chosen code; lblIcmsSai
  // does the same on the other tab.
  lblIcmsEnt = new QLabel("% ICMS", tsImpEntrada);
  icmsE->addRow(lblIcmsEnt, dbepICMSEnt);
  dbepICMSSTEnt = Taxa(tsImpEntrada, "dbepICMSSTEnt", "pICMSSTEnt");
  icmsE->addRow("% ICMS ST", dbepICMSSTEnt);
  dbepAgrICMSSTEnt = Taxa(tsImpEntrada, "dbepAgrICMSSTEnt", "pAgrICMSSTEnt");
  icmsE->addRow("% Agreg. ST", dbepAgrICMSSTEnt);
  dbepRedICMSSTEnt = Taxa(tsImpEntrada, "dbepRedICMSSTEnt", "pRedICMSSTEnt");
  icmsE->addRow("% Redução ST", dbepRedICMSSTEnt);
  QFormLayout* pisE = NovoGrupo(tsImpEntrada, colE2, "PIS");
  cbCstPisEntrada = NovoCombo(tsImpEntrada, "cbCstPisEntrada");
  pisE->addRow("CST PIS", cbCstPisEntrada);
  dbepPISEnt = Taxa(tsImpEntrada, "dbepPISEnt", "pPISEnt");
  pisE->addRow("% PIS", dbepPISEnt);
  cbNatContribuicaoPIS = NovoCombo(tsImpEntrada, "cbNatContribuicaoPIS");
  pisE->addRow("Nat. Contribuição Est. PIS", cbNatContribuicaoPIS);
  QFormLayout* cofinsE = NovoGrupo(tsImpEntrada, colE2, "COFINS");
  cbCstCofinsEntrada = NovoCombo(tsImpEntrada, "cbCstCofinsEntrada");
  cofinsE->addRow("CST COFINS", cbCstCofinsEntrada);
  dbepCOFINSEnt = Taxa(tsImpEntrada, "dbepCOFINSEnt", "pCOFINSEnt");
  cofinsE->addRow("% COFINS", dbepCOFINSEnt);
  cbNatContribuicaoCOFINS = NovoCombo(tsImpEntrada, "cbNatContribuicaoCOFINS");
  cofinsE->addRow("Nat. Contribuição Est. COFINS", cbNatContribuicaoCOFINS);
  QFormLayout* ipiE = NovoGrupo(tsImpEntrada, colE2, "IPI");
  cbCstIpiEntrada = NovoCombo(tsImpEntrada, "cbCstIpiEntrada");
  ipiE->addRow("CST IPI", cbCstIpiEntrada);
  // The price panel has a second editor on this column, dbePIPIPreco. Both must be locked
  // together, which is why AplicarSomenteLeitura lists the column twice.
  dbepIPIEnt = Taxa(tsImpEntrada, "dbepIPIEnt", "pIPIEnt");
  ipiE->addRow("% IPI", dbepIPIEnt);
  colE1->addStretch(1);
  colE2->addStretch(1);
}

// The counterpart of the entry tab, with the extra fields that only a sale needs: CFOP, IPI
// exception and nature of revenue. The PIS and COFINS groups have the same shape and share one
// builder.
void TfchProdutos::CriarImpostosSaida() {
  tsImpSaida = new QWidget();
  tsImpSaida->setObjectName("tsImpSaida");
  pgcProduto->addTab(tsImpSaida, QString::fromUtf8("Imp. Saída"));
  auto* sai = new QGridLayout(tsImpSaida);
  auto* colS1 = new QVBoxLayout();
  auto* colS2 = new QVBoxLayout();
  sai->addLayout(colS1, 0, 0);
  sai->addLayout(colS2, 0, 1);
  QFormLayout* geralS = NovoGrupo(tsImpSaida, colS1, "Geral");
  cbOrigem = NovoCombo(tsImpSaida, "cbOrigem");
  geralS->addRow("Origem da Saida", cbOrigem);
  // For a service AjustarTipoProduto relabels this rate "Aliq. ISS", though the column stays pSN.
  // FormCreate disables it when fCRT is 3.
  DBEditExSN = Taxa(tsImpSaida, "DBEditExSN", "pSN");
  liSN = new QLabel("S. Nacional", tsImpSaida);
  liSN->setObjectName("liSN");
  geralS->addRow(liSN, DBEditExSN);
  DBEditEx24 = NovoEditor<TDBButtonEditEx>(tsImpSaida, "DBEditEx24", "codCfop");
  DBEditEx24->SetReadOnlyEx(true);
  form_support::Ligar(DBEditEx24, &TButtonEditEx::ButtonClick, this, [this] { DBEditEx24PropertiesButtonClick(); });
  geralS->addRow("CFOP", DBEditEx24);
  // Saved as the position in the list, not as a code; it is shown only when the company's
  // Decreto29560 flag is set.
  cbDecreto29560 = NovoCombo(tsImpSaida, "cbDecreto29560");
  liDecreto29560 = new QLabel("% ST Decreto 29.560/08", tsImpSaida);
  geralS->addRow(liDecreto29560, cbDecreto29560);
  QFormLayout* icmsS = NovoGrupo(tsImpSaida, colS1, "ICMS");
  cbCstIcmsSaida = NovoCombo(tsImpSaida, "cbCstIcmsSaida");
  icmsS->addRow("CST ICMS", cbCstIcmsSaida);
  dbepRedICMS = Taxa(tsImpSaida, "dbepRedICMS", "pRedICMS");
  icmsS->addRow("% Redução", dbepRedICMS);
  dbepICMS = Taxa(tsImpSaida, "dbepICMS", "pICMS");
  lblIcmsSai = new QLabel("% ICMS", tsImpSaida);
  icmsS->addRow(lblIcmsSai, dbepICMS);
  dbepICMSST = Taxa(tsImpSaida, "dbepICMSST", "pICMSST");
  icmsS->addRow("% ICMS ST", dbepICMSST);
  dbepAgrICMSST = Taxa(tsImpSaida, "dbepAgrICMSST", "pAgrICMSST");
  icmsS->addRow("% Agrega. ST", dbepAgrICMSST);
  dbepRedICMSST = Taxa(tsImpSaida, "dbepRedICMSST", "pRedICMSST");
  icmsS->addRow("% Redução ST", dbepRedICMSST);
  QFormLayout* ipiS = NovoGrupo(tsImpSaida, colS1, "IPI");
  cbCstIpiSaida = NovoCombo(tsImpSaida, "cbCstIpiSaida");
  ipiS->addRow("CST IPI", cbCstIpiSaida);
  dbepIPI = Taxa(tsImpSaida, "dbepIPI", "pIPI");
  ipiS->addRow("% IPI", dbepIPI);
  dbeExIPI = NovoEditor<TDBEditEx>(tsImpSaida, "dbeExIPI", "exIPI");
  dbeExIPI->setMaxLength(2);
  dbeExIPI->setToolTip(QString::fromUtf8("Código de exceção confome tabela do IPI"));
  ipiS->addRow("Ex. IPI", dbeExIPI);
  // Object names in the order CriarPisCofinsSaida reads them: situation, rate, fiscal code, nature
  // of revenue, credit. Changing the order here would name the wrong widgets.
  const char* nomesPis[6] = {"cbCstPisSaida", "dbepPIS", "dbeIdNatReceitaPIS", "dbeNatReceitaPISSaida",
                             "cbNatCreditoPIS", ""};
  const char* nomesCofins[6] = {"cbCstCofinsSaida", "dbepCOFINS", "dbeIdNatReceitaCOFINS", "dbeNatRecCofinsSaida",
                                "cbNatCreditoCOFINS", ""};
  CriarPisCofinsSaida(NovoGrupo(tsImpSaida, colS2, "PIS"), "PIS", cbCstPisSaida, dbepPIS, dbeIdNatReceitaPIS,
                      dbeNatReceitaPISSaida, cbNatCreditoPIS, nomesPis, true);
  CriarPisCofinsSaida(NovoGrupo(tsImpSaida, colS2, "COFINS"), "COFINS", cbCstCofinsSaida, dbepCOFINS,
                      dbeIdNatReceitaCOFINS, dbeNatRecCofinsSaida, cbNatCreditoCOFINS, nomesCofins, false);
  colS1->addStretch(1);
  colS2->addStretch(1);
}

// The letter tied into each handler tells it which side to read, so one method serves both the
// entry and the exit combo of a tax.
void TfchProdutos::LigarSituacoes() {
  // The situation-code combos run their handlers on the operator's choice; loading runs them itself.
  const std::pair<TComboBoxEx2*, std::function<void()>> handlers[] = {
      {cbCstIcmsEntrada, [this] { cbCstIcmsChange('E'); }}, {cbCstIcmsSaida, [this] { cbCstIcmsChange('S'); }},
      {cbCstIpiEntrada, [this] { cbCstIpiChange('E'); }},   {cbCstIpiSaida, [this] { cbCstIpiChange('S'); }},
      {cbCstPisEntrada, [this] { cbCstPisChange('E'); }},   {cbCstPisSaida, [this] { cbCstPisChange('S'); }},
      {cbCstCofinsEntrada, [this] { cbCstCofinsChange('E'); }},
      {cbCstCofinsSaida, [this] { cbCstCofinsChange('S'); }}};
  for (const auto& [cb, h] : handlers) form_support::Ligar(cb, &TComboBoxEx2::Change, this, h);
}

// The widget parameters are references to the form's own members, and this method sets them. The
// last flag picks the columns and the tax text is for labels only: with pis true the rate is bound
// to "pPIS" under the label "% PIS", otherwise to "pCOFINS".
void TfchProdutos::CriarPisCofinsSaida(QFormLayout* lay, const char* tax, TComboBoxEx2*& cst, TDBEditEx*& pct,
                                     TDBEditEx*& id, TDBButtonEditEx*& nat, TComboBoxEx2*& credito,
                                     const char* const nomes[6], bool pis) {
  cst = NovoCombo(tsImpSaida, nomes[0]);
  lay->addRow(QString("CST ") + tax, cst);
  pct = NovoEditor<TDBEditEx>(tsImpSaida, nomes[1], pis ? "pPIS" : "pCOFINS", 2);
  lay->addRow(QString("% ") + tax, pct);
  id = NovoEditor<TDBEditEx>(tsImpSaida, nomes[2], pis ? "idNatReceitaPIS" : "idNatReceitaCOFINS", 0);
  // Read-only because NaturezaReceita writes this id together with the nature code; editing one
  // alone would break the pair.
  id->SetReadOnlyEx(true);
  lay->addRow(QString::fromUtf8("Cód. Fiscal"), id);
  nat = NovoEditor<TDBButtonEditEx>(tsImpSaida, nomes[3], pis ? "natReceitaPIS" : "natReceitaCOFINS");
  nat->SetReadOnlyEx(true);
  // The flag is captured by value since the handler runs long after this method has returned.
  form_support::Ligar(nat, &TButtonEditEx::ButtonClick, this, [this, pis] { NaturezaReceita(pis); });
  lay->addRow(QString("Nat Rec ") + tax, nat);
  credito = NovoCombo(tsImpSaida, nomes[4]);
  lay->addRow(QString::fromUtf8("Nat. Crédito Estorno ") + tax, credito);
}

// The grid gets its dataset later, in CarregarCampos. A double click does the same as the Edit
// button, including its check of rights.
void TfchProdutos::CriarCodigoBarras() {
  tsCodigoBarras = new QWidget();
  tsCodigoBarras->setObjectName("tsCodigoBarras");
  pgcProduto->addTab(tsCodigoBarras, QString::fromUtf8("Código de Barras"));
  auto* lay = new QVBoxLayout(tsCodigoBarras);
  dbgCodigoBarras = new TDBGridEx(tsCodigoBarras);
  dbgCodigoBarras->setObjectName("dbgCodigoBarras");
  lay->addWidget(dbgCodigoBarras);
  auto* botoes = new QHBoxLayout();
  btnAddBarras = NovoBotao("btnAddBarras", "Adicionar");
  btnEditBarras = NovoBotao("btnEditBarras", "Editar");
  btnDeleteBarras = NovoBotao("btnDeleteBarras", "Apagar");
  for (QPushButton* b : {btnAddBarras, btnEditBarras, btnDeleteBarras}) botoes->addWidget(b);
  botoes->addStretch(1);
  lay->addLayout(botoes);
  Ligar(btnAddBarras, [this] { btnAddBarrasClick(); });
  Ligar(btnEditBarras, [this] { btnEditBarrasClick(); });
  Ligar(btnDeleteBarras, [this] { btnDeleteBarrasClick(); });
  form_support::Ligar(dbgCodigoBarras, &QAbstractItemView::doubleClicked, this, [this] { btnEditBarrasClick(); });
}

void TfchProdutos::CriarImagens() {
  tsImagens = new QWidget();
  tsImagens->setObjectName("tsImagens");
  pgcProduto->addTab(tsImagens, "Imagens");
  auto* lay = new QVBoxLayout(tsImagens);
  grdImagens = new QLabel(tsImagens);
  grdImagens->setObjectName("grdImagens");
  grdImagens->setAlignment(Qt::AlignCenter);
  grdImagens->setMinimumSize(200, 200);
  lay->addWidget(grdImagens, 1);
  auto* botoes = new QHBoxLayout();
  btnImagemAnterior = NovoBotao("btnImagemAnterior", "<");
  btnImagemProxima = NovoBotao("btnImagemProxima", ">");
  btnAddImagens = NovoBotao("btnAddImagens", "Adicionar");
  btnDelImagens = NovoBotao("btnDelImagens", "Apagar");
  for (QPushButton* b : {btnImagemAnterior, btnImagemProxima, btnAddImagens, btnDelImagens}) botoes->addWidget(b);
  botoes->addStretch(1);
  lay->addLayout(botoes);
  // Stops at the first picture. The picture is redrawn even when the index didn't move.
  Ligar(btnImagemAnterior, [this] {
    if (fImagemAtual > 0) --fImagemAtual;
    MostrarImagemGaleria();
  });
  // Stops at the last picture: with three loaded, index 2 stays 2. With an empty gallery the index
  // doesn't move either, and the redraw just clears the label.
  Ligar(btnImagemProxima, [this] {
    if (fImagemAtual + 1 < static_cast<int>(fImagens.size())) ++fImagemAtual;
    MostrarImagemGaleria();
  });
  Ligar(btnAddImagens, [this] { btnAddImagensClick(); });
  Ligar(btnDelImagens, [this] { btnDelImagensClick(); });
}

// Lays the price formula out as rows, from purchase value to real profit. The percentages are
// bound to the product row; the amounts beside them are plain boxes that stay empty until Calcular
// fills them.
void TfchProdutos::CriarPainelPreco(QGridLayout* corpo) {
  pnlPreco = new QGroupBox(QString::fromUtf8("Cálculo do Preço de Venda"), pnlCampos);
  pnlPreco->setObjectName("pnlPreco");
  // The scroll area takes over the panel, so on a low window the rows can be scrolled instead of
  // squeezed.
  auto* rolagem = new QScrollArea(pnlCampos);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setWidget(pnlPreco);
  rolagem->setMinimumWidth(400);
  corpo->addWidget(rolagem, 0, 1);
  corpo->setColumnStretch(1, 1);
  auto* g = new QGridLayout(pnlPreco);
  g->setVerticalSpacing(0);
  g->addWidget(new QLabel("Percent. %", pnlPreco), 0, 1);
  g->addWidget(new QLabel("Valor $", pnlPreco), 0, 2);
  // Row 0 holds the headings. The row helper and the check boxes below advance this same counter,
  // so a new line can be put in anywhere without renumbering.
  int linha = 1;
  // A result box for an amount. Besides being read-only it takes no focus, so Tab goes from one
  // percentage to the next.
  auto valor = [this](const char* nome) {
    auto* e = new TEditEx(pnlPreco);
    e->setObjectName(nome);
    e->SetReadOnlyEx(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
  };
  // Either widget may be null, which leaves its cell empty while the row still counts. The lambda
  // holds the counter by reference.
  auto row = [&](const char* rotulo, QWidget* editor, QWidget* montante) {
    g->addWidget(new QLabel(QString::fromUtf8(rotulo), pnlPreco), linha, 0);
    if (editor) g->addWidget(editor, linha, 1);
    if (montante) g->addWidget(montante, linha, 2);
    ++linha;
  };
  // Two decimals unless told otherwise; the money values and the profit margin ask for three.
  auto pct = [this](const char* nome, const char* campo, int decimais = 2) {
    return NovoEditor<TDBEditEx>(pnlPreco, nome, campo, decimais);
  };
  auto* compra = pct("dbeValCompraPreco", "valCompra", 3);
  row("Val. Compra", compra, nullptr);
  dbePDescontoComp = pct("dbePDescontoComp", "pDescontoComp");
  // The assignment inside the argument keeps the new box in its member and passes it to the row in
  // one step; the rows below do the same.
  row("- Desc. Compra", dbePDescontoComp, edtDescontoVal = valor("edtDescontoVal"));
  dbePFrete = pct("dbePFrete", "pFrete");
  row("+ Frete", dbePFrete, edtFreteVal = valor("edtFreteVal"));
  dbePSeguro = pct("dbePSeguro", "pSeguro");
  row("+ Seguro", dbePSeguro, edtSeguroVal = valor("edtSeguroVal"));
  dbePOutrDesp = pct("dbePOutrDesp", "pOutrDesp");
  row("+ Outras Despesas", dbePOutrDesp, edtOutrasDespVal = valor("edtOutrasDespVal"));
  // Bound to the entry IPI rate itself, so a change here also changes the entry tax tab, and the
  // entry IPI situation code can lock it.
  dbePIPIPreco = pct("dbePIPIPreco", "pIPIEnt");
  row("+ IPI", dbePIPIPreco, edtIPIVal = valor("edtIPIVal"));
  dbePAgregacao = pct("dbePAgregacao", "pAgregacao");
  row("+Agregação", dbePAgregacao, edtAgregacaoVal = valor("edtAgregacaoVal"));
  dbePImpCompra = pct("dbePImpCompra", "pImpCompra");
  row("+ Imposto Compra", dbePImpCompra, edtImpCompraVal = valor("edtImpCompraVal"));
  // Bound to no column: FormCreate reads its state from the settings and ValidarCampos stores it
  // there again.
  cbObterImpCompra = new QCheckBox(QString::fromUtf8("Obter impostos de compra apartir do cadastro"), pnlPreco);
  cbObterImpCompra->setObjectName("cbObterImpCompra");
  g->addWidget(cbObterImpCompra, linha++, 0, 1, 3);
  dbeValAquisicao = pct("dbeValAquisicao", "valAquisicao", 3);
  row("= Valor Aquisição", dbeValAquisicao, nullptr);
  dbePCusto = pct("dbePCusto", "pCusto");
  row("+ Custo Empresa", dbePCusto, edtCustoVal = valor("edtCustoVal"));
  dbePLucro = pct("dbePLucro", "pLucro", 3);
  row("+ Margem de Lucro", dbePLucro, edtLucroVal = valor("edtLucroVal"));
  dbePComissao = pct("dbePComissao", "pComissao");
  row("+ Comissão", dbePComissao, edtComissaoVal = valor("edtComissaoVal"));
  dbePImpVenda = pct("dbePImpVenda", "pImpVenda");
  row("+ Impostos Venda*", dbePImpVenda, edtImpVendaVal = valor("edtImpVendaVal"));
  cbObterImpVenda = new QCheckBox(QString::fromUtf8("Obter impostos de venda apartir do cadastro"), pnlPreco);
  cbObterImpVenda->setObjectName("cbObterImpVenda");
  g->addWidget(cbObterImpVenda, linha++, 0, 1, 3);
  DBEditEx16 = pct("DBEditEx16", "valVenda", 3);
  LimitarValorVenda(*DBEditEx16);
  new TSaidaCampo(DBEditEx16, [this] { DBEditEx16Exit(); });
  row("= Valor de Venda", DBEditEx16, nullptr);
  // No percentage belongs to this line, so the editor is null and only the amount is shown.
  row("Lucro Real**", nullptr, edtLucroReal = valor("edtLucroReal"));
  // The button and its note beside the main picture, so that the panel fits a 768-line screen.
  auto* rodape = new QHBoxLayout();
  auto* calculo = new QVBoxLayout();
  btnCalcular = NovoBotao("btnCalcular", "Calcular");
  calculo->addWidget(btnCalcular);
  auto* nota = new QLabel(QString::fromUtf8(
                              "* O imposto de venda é calculado sobre o valor de venda \nde forma inversa\n"
                              "** O lucro real é igual ao valor de venda menos os \nimpostos \nde venda"),
                          pnlPreco);
  QFont pequena = nota->font();
  // Four fifths of the normal size, for example 8 points from a 10-point font.
  pequena.setPointSizeF(pequena.pointSizeF() * 0.8);
  nota->setFont(pequena);
  nota->setWordWrap(true);
  calculo->addWidget(nota);
  calculo->addStretch(1);
  rodape->addLayout(calculo, 1);
  // Works forward, from costs and margin to the sale value. The opposite direction runs when the
  // operator leaves a sale value edit.
  Ligar(btnCalcular, [this] { Calcular(false); });
  // The clicked signal fires for the operator but not for setChecked, so FormCreate has to call
  // AtualizarObterImpostos itself after setting the boxes.
  connect(cbObterImpCompra, &QCheckBox::clicked, this, [this] { AtualizarObterImpostos(); });
  connect(cbObterImpVenda, &QCheckBox::clicked, this, [this] { AtualizarObterImpostos(); });

  auto* foto = new QGroupBox("Imagem", pnlPreco);
  auto* fl = new QVBoxLayout(foto);
  fl->setContentsMargins(4, 4, 4, 4);
  Image = new QLabel(foto);
  Image->setObjectName("Image");
  // 96 by 128 is the 3 x 4 proportion named in the button hints. Pictures are scaled to fit inside
  // without distortion, so a square one is shown at 96 by 96.
  Image->setFixedSize(96, 128);
  Image->setAlignment(Qt::AlignCenter);
  Image->setFrameShape(QFrame::Box);
  fl->addWidget(Image);
  auto* fb = new QHBoxLayout();
  BitBtn4 = NovoBotao("BitBtn4", "+", "Adicionar Foto 3 x 4");
  BitBtn5 = NovoBotao("BitBtn5", "-", "Remover Foto 3 x 4");
  for (QPushButton* b : {BitBtn4, BitBtn5}) {
    b->setFixedWidth(44);
    fb->addWidget(b);
  }
  fl->addLayout(fb);
  rodape->addWidget(foto);
  g->addLayout(rodape, linha++, 0, 1, 3);
  Ligar(BitBtn4, [this] { BitBtn4Click(); });
  Ligar(BitBtn5, [this] { BitBtn5Click(); });
  acCamera = new QAction("Capturar da Webcam", Image);
  acCamera->setObjectName("acCamera");
  // Asked once, while the form is being built; a camera plugged in later is not noticed until the
  // form is created again.
  acCamera->setEnabled(CameraDisponivel());
  Image->addAction(acCamera);
  // Makes a right click on the picture list the label's own actions, here the webcam capture.
  Image->setContextMenuPolicy(Qt::ActionsContextMenu);
  form_support::Ligar(acCamera, &QAction::triggered, this, [this] { acCameraClick(); }, Caption());
}

// ---- Creation, showing, loading

void TfchProdutos::FormCreate() {
  TfchBase::FormCreate();
  // Set before any row is loaded, since the stored ICMS codes are taken apart and put together
  // according to this regime code.
  fCRT = DadosEmpresa.CRT;
  Preencher(*cbUnidade, ItensUnidadesMedida());
  // A starting choice only; CarregarCampos replaces it with the row's unit.
  cbUnidade->SetItemIndex(kIndiceUnidadePadrao);
  // A product of another kind finds no item here and leaves the combo empty, which ValidarCampos
  // reads as an order to keep the stored value.
  Preencher(*cbProducao, {"[T] Terceiros"});
  liSN->setEnabled(fCRT != 3);
  DBEditExSN->setEnabled(fCRT != 3);
  Preencher(*cbOrigemEnt, TCst::Origem());
  Preencher(*cbOrigem, TCst::Origem());
  Preencher(*cbCstIcmsEntrada, TCst::Icms());
  Preencher(*cbCstIcmsSaida, TCst::Icms());
  Preencher(*cbCstPisSaida, TCst::CstPisCofinsSaida());
  Preencher(*cbCstCofinsSaida, TCst::CstPisCofinsSaida());
  Preencher(*cbCstPisEntrada, TCst::CstPisCofinsEntrada());
  Preencher(*cbCstCofinsEntrada, TCst::CstPisCofinsEntrada());
  Preencher(*cbNatContribuicaoPIS, TCst::CodigoContribuicao());
  Preencher(*cbNatContribuicaoCOFINS, TCst::CodigoContribuicao());
  Preencher(*cbNatCreditoPIS, TCst::CodigoCredito());
  Preencher(*cbNatCreditoCOFINS, TCst::CodigoCredito());
  Preencher(*cbCstIpiEntrada, TCst::CstIpiEntrada());
  Preencher(*cbCstIpiSaida, TCst::CstIpiSaida());
  // The position is what gets stored, so "[2] 2,50%" is saved as 2 and "Sem" as 0. Keep the order,
  // and widen the range test in CarregarCampos if an item is added.
  Preencher(*cbDecreto29560, {"Sem", "[1] 1,00%", "[2] 2,50%", "[3] 4,00%", "[4] 8,00%"});
  db::TConnection& c = Conexao();
  cbObterImpCompra->setChecked(GetConfig("InfoGeral", "ObterImpCompra", Variant(false), c).AsBoolean());
  cbObterImpVenda->setChecked(GetConfig("InfoGeral", "ObterImpVenda", Variant(false), c).AsBoolean());
  // Brings the two tax percentages into line with the boxes just set, because setting them from
  // code doesn't run their handlers.
  AtualizarObterImpostos();
  // Kept for ValidarCampos, which asks it whether SAT equipment is configured.
  Configuracoes = &TConfigSATBlo::GetInstance().Sat();
  // Blank rules to start from. AplicarImpostosGrupo applies both sides without a null test, even
  // when the group has a rule for just one of them, so neither pointer may be empty.
  dtoEntrada = std::make_unique<TImpostosDto>();
  dtoSaida = std::make_unique<TImpostosDto>();
  AplicarDireitos(*this, "Produtos");
}

void TfchProdutos::FormShow() {
  TfchBase::FormShow();
  // Bar codes are changed in their own form, so a double click must open that form and not a cell
  // editor.
  dbgCodigoBarras->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CarregarCampos();
}

void TfchProdutos::FormClose() {
  // CarregarCampos opens this dataset only when it is inactive; closing it here makes the next
  // showing read the bar codes afresh.
  DM1->zqProdutosBarras.Close();
  TfchBase::FormClose();
}

// Brings everything that isn't bound into line with the current row. It runs at each showing and
// again after a duplication, when the form moves to another product. The combos are selected
// silently, so the handlers that depend on them are called explicitly.
void TfchProdutos::CarregarCampos() {
  db::TQueryDataSet& p = Prod();
  cbUnidade->SetItemIndex(IndiceUnidadeMedida(p.FieldByName("un").AsString()));
  // For a product in kilograms this may already write to the row, marking it for the scale and
  // giving it a net weight.
  cbUnidadePropertiesChange();
  Selecionar(*cbProducao, p.FieldByName("tpManufatura").AsString());
  CarregarCombosImpostos();
  AjustarTipoProduto();
  // Only a saved product can have pictures; a row being inserted has none to look for.
  if (p.State() == db::TDataSetState::dsEdit) {
    TJPEGImage imagem = CarregarImagem(std::to_string(IdProduto()), false, Conexao());
    if (!imagem.Empty()) {
      QPixmap px;
      // Decodes the stored JPEG bytes in memory, without a temporary file.
      px.loadFromData(reinterpret_cast<const uchar*>(imagem.Bytes().data()), static_cast<uint>(imagem.Bytes().size()));
      Image->setPixmap(px.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    CarregarImagens(IdProduto());
  }
  const bool decreto = DadosEmpresa.Decreto29560;
  liDecreto29560->setVisible(decreto);
  cbDecreto29560->setVisible(decreto);
  const int indice = p.FieldByName("decreto29560").IsNull() ? 0 : p.FieldByName("decreto29560").AsInteger();
  // Null counts as 0, and so does a value outside the list: a stored 3 selects "[3] 4,00%" while a
  // 7 selects "Sem". With the company's flag off the hidden combo is set to 0, and saving then
  // stores 0.
  cbDecreto29560->SetItemIndex(decreto && indice >= 0 && indice <= 4 ? indice : 0);
  db::TQueryDataSet& barras = DM1->zqProdutosBarras;
  if (!barras.Active()) barras.Open();
  // Hides the two key columns, so the grid shows the operator the bar code without the internal
  // ids.
  barras.FieldByName("idProdutoBarra").Visible = false;
  barras.FieldByName("idProduto").Visible = false;
  barras.FieldByName("codBarras").DisplayLabel = "Cód. Barras";
  dbgCodigoBarras->SetDataSet(&barras);
}

// The ICMS columns hold origin and situation composed into one value, so CodigoIcmsDoCampo
// extracts the situation part for the regime before it is looked up. ValidarCampos does the
// reverse with ComporCstIcms; the two must stay matched.
void TfchProdutos::CarregarCombosImpostos() {
  db::TQueryDataSet& p = Prod();
  auto valor = [&p](const char* campo) { return p.FieldByName(campo).AsString(); };
  Selecionar(*cbOrigemEnt, valor("origemEnt"));
  Selecionar(*cbCstIcmsEntrada, produtos_regras::CodigoIcmsDoCampo(valor("cstICMSEnt"), fCRT));
  Selecionar(*cbOrigem, valor("origem"));
  Selecionar(*cbCstIcmsSaida, produtos_regras::CodigoIcmsDoCampo(valor("cstICMS"), fCRT));
  Selecionar(*cbCstPisSaida, valor("cstPIS"));
  Selecionar(*cbCstPisEntrada, valor("cstPISEnt"));
  Selecionar(*cbNatContribuicaoPIS, valor("natComtribuicaoEstPIS"));
  Selecionar(*cbNatCreditoPIS, valor("natCreditoEstPIS"));
  Selecionar(*cbCstCofinsSaida, valor("cstCOFINS"));
  Selecionar(*cbCstCofinsEntrada, valor("cstCOFINSEnt"));
  Selecionar(*cbNatContribuicaoCOFINS, valor("natComtribuicaoEstCOFINS"));
  Selecionar(*cbNatCreditoCOFINS, valor("natCreditoEstCOFINS"));
  Selecionar(*cbCstIpiEntrada, valor("cstIPIEnt"));
  Selecionar(*cbCstIpiSaida, valor("cstIPI"));
  // The silent selections above have told fAliquotas nothing, so without this the locks and labels
  // would still be those of the previous product.
  RodarHandlersCst();
}

// Passes all the situation codes to fAliquotas again. Call it after selecting those combos from
// code, once both sides are in place.
void TfchProdutos::RodarHandlersCst() {
  cbCstIcmsChange('E');
  cbCstIcmsChange('S');
  cbCstPisChange('S');
  cbCstPisChange('E');
  cbCstCofinsChange('S');
  cbCstCofinsChange('E');
  cbCstIpiChange('E');
  cbCstIpiChange('S');
}

// Adapts the form to the kind of product that came with the group. NCM and CNAE share one edit, as
// do CEST and CPS, so the binding is switched along with the labels. On an editable row the codes
// of the other kind are then cleared, to keep a service from being saved with an NCM left from
// before.
void TfchProdutos::AjustarTipoProduto() {
  db::TQueryDataSet& p = Prod();
  const std::string tipo = p.FieldByName("tipo").AsString();
  const bool servico = produtos_regras::Servico(tipo);
  lblNcmCnae->setText(servico ? "CNAE" : "NCM");
  lblCestCps->setText(servico ? "CPS" : "CEST");
  dbeNcmCnae->SetDataBinding(&p, servico ? "idCnae" : "ncm");
  dbeCestCps->SetDataBinding(&p, servico ? "codServico" : "cest");
  liSN->setText(servico ? "Aliq. ISS" : "S. Nacional");
  const bool combustivel = produtos_regras::Combustivel(tipo);
  lgCombustivel->setVisible(combustivel);
  // In a browsing state only the appearance changes; the row is not touched.
  if (!p.Editing()) return;
  for (const char* campo : servico ? std::vector<const char*>{"ncm", "cest"} : std::vector<const char*>{"idCnae", "codServico"})
    if (!p.FieldByName(campo).IsNull()) p.FieldByName(campo).Clear();
  // The fuel codes have to go when the product is no longer a fuel, since their box is now hidden
  // and the operator could not remove them.
  if (!combustivel) {
    for (const char* campo : {"comb_cProdANP", "comb_CODIF"})
      if (!p.FieldByName(campo).IsNull()) p.FieldByName(campo).Clear();
  }
}

// Selling by the kilogram implies the scale: the flag is set in both box and row. A net weight
// that is null, zero or negative becomes 1, while 2.5 is kept. Choosing another unit later
// re-enables the box but undoes neither value.
void TfchProdutos::cbUnidadePropertiesChange() {
  db::TQueryDataSet& p = Prod();
  const bool kg = Codigo(*cbUnidade) == "KG";
  cbCargaBalanca->setEnabled(!kg);
  // Loading also calls this method, so a row that isn't being edited must not be written.
  if (!kg || !p.Editing()) return;
  cbCargaBalanca->setChecked(true);
  p.FieldByName("cargaBalanca") = Variant("S");
  if (p.FieldByName("pesoLiquido").IsNull() || p.FieldByName("pesoLiquido").AsCurrency() <= Currency(0))
    p.FieldByName("pesoLiquido") = Variant(Currency(1));
}

// ---- Situation codes and rates

void TfchProdutos::cbCstIcmsChange(char lado) {
  TComboBoxEx2* cb = lado == 'E' ? cbCstIcmsEntrada : cbCstIcmsSaida;
  // With nothing selected the rules already in force stay, and the label keeps its text.
  if (cb->currentIndex() < 0) return;
  fAliquotas.IcmsAlterado(lado, Codigo(*cb));
  (lado == 'E' ? lblIcmsEnt : lblIcmsSai)->setText(QString::fromStdString(fAliquotas.RotuloIcms(lado)));
  AplicarSomenteLeitura();
}

// Works like the ICMS handler but has no label to change. Locking the entry rate also locks its
// twin in the price panel.
void TfchProdutos::cbCstIpiChange(char lado) {
  TComboBoxEx2* cb = lado == 'E' ? cbCstIpiEntrada : cbCstIpiSaida;
  if (cb->currentIndex() < 0) return;
  fAliquotas.IpiAlterado(lado, Codigo(*cb));
  AplicarSomenteLeitura();
}

// Unlike the ICMS and IPI handlers, this one and the COFINS one run even with nothing selected, so
// fAliquotas also learns that a combo was emptied.
void TfchProdutos::cbCstPisChange(char lado) {
  fAliquotas.PisAlterado(lado, Codigo(lado == 'E' ? *cbCstPisEntrada : *cbCstPisSaida));
  AplicarSomenteLeitura();
}

void TfchProdutos::cbCstCofinsChange(char lado) {
  fAliquotas.CofinsAlterado(lado, Codigo(lado == 'E' ? *cbCstCofinsEntrada : *cbCstCofinsSaida));
  AplicarSomenteLeitura();
}

// Sets every listed editor on each change, not just those of the tax that changed, so the screen
// depends only on the present state of fAliquotas. A new rate editor must be added here under its
// column name.
void TfchProdutos::AplicarSomenteLeitura() {
  const std::pair<const char*, TDBEditEx*> editores[] = {
      {"pRedICMSEnt", dbepRedICMSEnt}, {"pICMSEnt", dbepICMSEnt},   {"pRedICMSSTEnt", dbepRedICMSSTEnt},
      {"pAgrICMSSTEnt", dbepAgrICMSSTEnt}, {"pICMSSTEnt", dbepICMSSTEnt}, {"pRedICMS", dbepRedICMS},
      {"pICMS", dbepICMS},             {"pRedICMSST", dbepRedICMSST}, {"pAgrICMSST", dbepAgrICMSST},
      {"pICMSST", dbepICMSST},         {"pPIS", dbepPIS},           {"pCOFINS", dbepCOFINS},
      {"pPISEnt", dbepPISEnt},         {"pCOFINSEnt", dbepCOFINSEnt}, {"pIPI", dbepIPI},
      {"pIPIEnt", dbepIPIEnt},         {"pIPIEnt", dbePIPIPreco}};
  for (const auto& [campo, editor] : editores) editor->SetReadOnlyEx(fAliquotas.SomenteLeitura(campo));
  dbeNatReceitaPISSaida->setEnabled(fAliquotas.NaturezaPisHabilitada());
  dbeNatRecCofinsSaida->setEnabled(fAliquotas.NaturezaCofinsHabilitada());
}

// Writes 0 to the rates that the situation codes rule out. A locked editor may still hold a rate
// typed before the code changed, and it would otherwise be saved or enter the price. It puts the
// row into edit when needed.
void TfchProdutos::ZerarAliquotasBloqueadas() {
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  for (const std::string& campo : fAliquotas.AliquotasZeradas()) p.FieldByName(campo) = Variant(Currency(0));
}

// ---- The check before saving

bool TfchProdutos::ValidarCampos() {
  // Has two stages: first the unbound combos, dates and settings are written, then the row is read
  // back and checked. When the check fails the values written stay in the row, still unsaved, and
  // the form remains open on the field at fault.
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  auto gravar = [&p](const char* campo, const std::string& valor) { p.FieldByName(campo) = Variant(valor); };
  gravar("un", Codigo(*cbUnidade));
  // A kit or own production has no entry of its own here: the stored kind stays.
  if (cbProducao->currentIndex() >= 0) gravar("tpManufatura", Codigo(*cbProducao));
  gravar("origemEnt", Codigo(*cbOrigemEnt));
  // Origin and situation go into one column, composed according to the regime. The origin is also
  // stored on its own just above, so both come from the same combo.
  gravar("cstICMSEnt", produtos_regras::ComporCstIcms(Codigo(*cbOrigemEnt), Codigo(*cbCstIcmsEntrada), fCRT));
  gravar("cstIPIEnt", Codigo(*cbCstIpiEntrada));
  gravar("cstPISEnt", Codigo(*cbCstPisEntrada));
  gravar("cstCOFINSEnt", Codigo(*cbCstCofinsEntrada));
  gravar("origem", Codigo(*cbOrigem));
  gravar("cstICMS", produtos_regras::ComporCstIcms(Codigo(*cbOrigem), Codigo(*cbCstIcmsSaida), fCRT));
  gravar("cstIPI", Codigo(*cbCstIpiSaida));
  gravar("cstPIS", Codigo(*cbCstPisSaida));
  gravar("cstCOFINS", Codigo(*cbCstCofinsSaida));
  gravar("natComtribuicaoEstPIS", Codigo(*cbNatContribuicaoPIS));
  gravar("natComtribuicaoEstCOFINS", Codigo(*cbNatContribuicaoCOFINS));
  gravar("natCreditoEstPIS", Codigo(*cbNatCreditoPIS));
  gravar("natCreditoEstCOFINS", Codigo(*cbNatCreditoCOFINS));
  // An empty combo has index -1, which is stored as 0, the position of "Sem".
  p.FieldByName("decreto29560") = Variant(static_cast<int32_t>(std::max(0, cbDecreto29560->currentIndex())));
  // tipoProd keeps its stored value: a grade product stays one.
  const Variant hoje = Variant::Date(Date());
  // The registration date is set once, or filled in when it is missing; the update date below
  // changes each time. Both use the same value, so they are equal on a new product.
  if (Novo() || p.FieldByName("dtCadastro").IsNull()) p.FieldByName("dtCadastro") = hoje;
  p.FieldByName("dtAtualizacao") = hoje;
  db::TConnection& c = Conexao();
  // These two are settings kept under InfoGeral, not columns of the product: the choice made here
  // is also the starting one for the next product opened.
  SetConfig("InfoGeral", "ObterImpCompra", Variant(cbObterImpCompra->isChecked()), c, false);
  SetConfig("InfoGeral", "ObterImpVenda", Variant(cbObterImpVenda->isChecked()), c, false);

  auto texto = [&p](const char* campo) { return p.FieldByName(campo).AsString(); };
  // Null reads as zero, so the check has no third case to handle for amounts.
  auto valor = [&p](const char* campo) {
    return p.FieldByName(campo).IsNull() ? Currency(0) : p.FieldByName(campo).AsCurrency();
  };
  // The rules work on this plain copy and know neither the form nor the dataset. It is filled
  // after the writes above, so they judge what is about to be saved.
  produtos_regras::TProdutoVerificado v;
  v.Nome = texto("nome");
  v.CodBarras = texto("codBarras");
  v.Grupo = texto("grupo");
  v.Tipo = texto("tipo");
  v.Ncm = texto("ncm");
  v.Cest = texto("cest");
  v.Un = texto("un");
  v.CodCfop = texto("codCfop");
  v.CstICMSEnt = texto("cstICMSEnt");
  v.CstPISEnt = texto("cstPISEnt");
  v.CstCOFINSEnt = texto("cstCOFINSEnt");
  v.CstICMS = texto("cstICMS");
  v.CstPIS = texto("cstPIS");
  v.CstCOFINS = texto("cstCOFINS");
  v.Glp = valor("comb_pGLP");
  v.Gnn = valor("comb_pGNn");
  v.Gni = valor("comb_pGNi");
  v.ValCompra = valor("valCompra");
  v.ValVenda = valor("valVenda");
  v.ValAquisicao = valor("valAquisicao");
  produtos_regras::TAmbienteProduto ambiente;
  ambiente.CRT = fCRT;
  ambiente.ObrigadoSPEDA = GetConfig("InfoGeral", "ObrigadoSPEDA", Variant(true), c).AsBoolean();
  ambiente.NFCeAtivado = GetConfig("NFCe", "ativado", Variant(false), c).AsBoolean();
  // Counts as in use only when a configuration was obtained and its equipment code differs from 0.
  ambiente.SatEmUso = Configuracoes && Configuracoes->EquipamentoSAT() != 0;
  produtos_regras::TConsultasProduto consultas;
  // The database searches are handed over as functions, so the rules can call them when a check
  // needs one. The lambdas refer to local names and must not outlive this method.
  consultas.CodigoBarrasExiste = [this](const std::string& codigo) { return CodigoBarrasExiste(codigo); };
  consultas.ContarCest = [&c](const std::string& ncm) { return produtos_regras::ContarCest(c, ncm); };
  // Brings back a single failure at most, with its message, its tab and the field to go to; an
  // empty result means that the row passed.
  const std::optional<produtos_regras::TFalhaProduto> falha = produtos_regras::VerificarProduto(v, ambiente, consultas);
  if (!falha) return true;
  Mensagem(falha->Mensagem, Caption(), MB_ICONINFORMATION);
  // Stays null when the failure points to no field, and Focar then only changes the tab.
  QWidget* foco = nullptr;
  switch (falha->Foco) {
    case TFoco::Nenhum: break;
    case TFoco::Nome: foco = DBEditExDescricao; break;
    case TFoco::Grupo: foco = dbeGrupo; break;
    case TFoco::Ncm: foco = dbeNcmCnae; break;
    case TFoco::Glp: foco = dbepGLP; break;
    case TFoco::Cest: foco = dbeCestCps; break;
    case TFoco::ValCompra: foco = dbeValCompra; break;
    case TFoco::ValVenda: foco = DBEditExValVenda; break;
    case TFoco::Unidade: foco = cbUnidade; break;
    case TFoco::Cfop: foco = DBEditEx24; break;
    case TFoco::IcmsEntrada: foco = cbCstIcmsEntrada; break;
    case TFoco::PisEntrada: foco = cbCstPisEntrada; break;
    case TFoco::CofinsEntrada: foco = cbCstCofinsEntrada; break;
    case TFoco::IcmsSaida: foco = cbCstIcmsSaida; break;
    case TFoco::PisSaida: foco = cbCstPisSaida; break;
    case TFoco::CofinsSaida: foco = cbCstCofinsSaida; break;
  }
  Focar(falha->Aba, foco);
  return false;
}

// The tab is brought forward first because a control on a hidden page can't take the focus.
// Nenhuma leaves the current tab and a null editor leaves the focus where it is.
void TfchProdutos::Focar(TAba aba, QWidget* editor) {
  switch (aba) {
    case TAba::Nenhuma: break;
    case TAba::Geral: pgcProduto->setCurrentWidget(tsGeral); break;
    case TAba::ImpEntrada: pgcProduto->setCurrentWidget(tsImpEntrada); break;
    case TAba::ImpSaida: pgcProduto->setCurrentWidget(tsImpSaida); break;
  }
  if (editor) THelperControl::SetFocusSafe(editor);
}

// Takes a column name to its tab and editor, ignoring case. The group's id column leads to the
// edit that shows the group's name. A name not in the table does nothing.
void TfchProdutos::SelecionarCampo(const std::string& campo) {
  const std::pair<const char*, std::pair<TAba, QWidget*>> campos[] = {
      {"cest", {TAba::Geral, dbeCestCps}},
      {"idgrupoProduto", {TAba::Geral, dbeGrupo}},
      {"ncm", {TAba::Geral, dbeNcmCnae}},
      {"un", {TAba::Geral, cbUnidade}},
      {"cstCOFINSEnt", {TAba::ImpEntrada, cbCstCofinsEntrada}},
      {"cstPISEnt", {TAba::ImpEntrada, cbCstPisEntrada}},
      {"cstCOFINS", {TAba::ImpSaida, cbCstCofinsSaida}},
      {"cstPIS", {TAba::ImpSaida, cbCstPisSaida}},
      {"pRedICMS", {TAba::ImpSaida, dbepRedICMS}}};
  for (const auto& [nome, destino] : campos)
    if (SameText(campo, nome)) return Focar(destino.first, destino.second);
}

// ---- Saving and duplicating

void TfchProdutos::BtnOkClick() {
  // Moving the focus makes the edit being typed in write its text to the field. Without it, saving
  // by keyboard could check and store the old value.
  THelperControl::SetFocusSafe(BtnOk);
  if (!ValidarCampos()) return;
  // After the check and before the base class saves, so that no ruled-out rate reaches the
  // database.
  ZerarAliquotasBloqueadas();
  TfchBase::BtnOkClick();
}

void TfchProdutos::cxbDuplicarProdutoClick() {
  // The combos are written and checked first, as for saving. The copy itself is made in the
  // database from the product's id, so edits still pending in the row are not what it reads.
  if (!ValidarCampos()) return;
  if (Mensagem("Deseja duplicar esse cadastro?", Caption(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
  const TReturnInt64 copia = produtos_regras::DuplicarProduto(Conexao(), IdProduto(), Date());
  if (copia.HasError) {
    Mensagem(copia.Mensage, Caption(), MB_ICONERROR);
    return;
  }
  db::TQueryDataSet& p = Prod();
  Conexao().Commit();
  // Drops the pending edit of the original, then reads the rows again to bring in the copy. Last
  // relies on the query's order placing the copy at the end.
  p.Cancel();
  p.Refresh();
  p.Last();
  p.Edit();
  // Tells the base form that it is now editing an existing record, whatever state it was opened
  // in.
  State = db::TDataSetState::dsEdit;
  // The bound edits follow the dataset by themselves, but combos, locks and pictures still belong
  // to the original until they are loaded again.
  CarregarCampos();
  Mensagem("Produto duplicado com sucesso.", Caption(), MB_ICONINFORMATION);
  THelperControl::SetFocusSafe(DBEditExDescricao);
}

// ---- Pickers

void TfchProdutos::DBEditEx2PropertiesButtonClick() {
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de Grupos de Produtos");
  // The columns are read by position below: 0 is the id, 1 the kind and 2 the description.
  // CondicaoBusca must end in white space, since ORDER BY is joined straight onto it.
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT idGrupoProduto AS `Id. Grupo Prod.`, Tipo, descricao AS `Descrição`\nFROM grupo_produtos\nWHERE " +
      CondicaoBusca({"idGrupoProduto", "Tipo", "descricao"}) + "ORDER BY Tipo, descricao");
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  const int32_t id = r.Field(0).AsInteger();
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  // The group's id, name and kind are set together, because the kind decides whether the product
  // is treated as a service, a fuel or ordinary goods.
  p.FieldByName("idgrupoProduto") = Variant(id);
  p.FieldByName("grupo") = Variant(r.Field(2).AsString());
  p.FieldByName("tipo") = Variant(r.Field(1).AsString());
  r.Close();
  // The kind comes first so that the edits have their right columns, then the group's tax rules
  // are applied.
  AjustarTipoProduto();
  AplicarImpostosGrupo(id);
}

// Copies one tax rule to the entry or exit side. Rates go straight to the row, which the caller
// must already have in edit, while codes go to the combos and reach the row in ValidarCampos. The
// selection is silent, so the caller must run RodarHandlersCst afterwards.
void TfchProdutos::AplicarRegra(const TImpostosDto& regra, char lado) {
  db::TQueryDataSet& p = Prod();
  auto taxa = [&p](const char* campo, const Currency& v) { p.FieldByName(campo) = Variant(v); };
  const bool e = lado == 'E';
  Selecionar(e ? *cbOrigemEnt : *cbOrigem, regra.Origem->Value());
  Selecionar(e ? *cbCstIcmsEntrada : *cbCstIcmsSaida, produtos_regras::CodigoIcmsDoCampo(regra.CstICMS->Value(), fCRT));
  taxa(e ? "pRedICMSEnt" : "pRedICMS", regra.PRedICMS->Value());
  taxa(e ? "pICMSEnt" : "pICMS", regra.PICMS->Value());
  taxa(e ? "pAgrICMSSTEnt" : "pAgrICMSST", regra.PAgrICMSST->Value());
  taxa(e ? "pRedICMSSTEnt" : "pRedICMSST", regra.PRedICMSST->Value());
  taxa(e ? "pICMSSTEnt" : "pICMSST", regra.PICMSST->Value());
  Selecionar(e ? *cbCstPisEntrada : *cbCstPisSaida, regra.CstPIS->Value());
  taxa(e ? "pPISEnt" : "pPIS", regra.PPIS->Value());
  // The contribution and credit combos have no separate entry and exit version. Callers apply 'E'
  // before 'S', so when both rules exist the exit rule's values remain.
  Selecionar(*cbNatContribuicaoPIS, regra.NatComtribuicaoEstPIS->Value());
  Selecionar(*cbNatCreditoPIS, regra.NatCreditoEstPIS->Value());
  Selecionar(e ? *cbCstCofinsEntrada : *cbCstCofinsSaida, regra.CstCOFINS->Value());
  taxa(e ? "pCOFINSEnt" : "pCOFINS", regra.PCOFINS->Value());
  Selecionar(*cbNatContribuicaoCOFINS, regra.NatComtribuicaoEstCOFINS->Value());
  Selecionar(*cbNatCreditoCOFINS, regra.NatCreditoEstCOFINS->Value());
  Selecionar(e ? *cbCstIpiEntrada : *cbCstIpiSaida, regra.CstIPI->Value());
  taxa(e ? "pIPIEnt" : "pIPI", regra.PIPI->Value());
  // Nature of revenue and CFOP exist only on the exit side.
  if (e) return;
  // An id of 0 means none and is stored as null, so the column never points to a record 0.
  auto id = [&p](const char* campo, int32_t v) {
    p.FieldByName(campo) = v == 0 ? Variant() : Variant(v);
  };
  id("idNatReceitaPIS", regra.IdNatReceitaPIS->Value());
  p.FieldByName("natReceitaPIS") = Variant(regra.NatReceitaPIS->Value());
  id("idNatReceitaCOFINS", regra.IdNatReceitaCOFINS->Value());
  p.FieldByName("natReceitaCOFINS") = Variant(regra.NatReceitaCOFINS->Value());
  p.FieldByName("codCfop") = Variant(regra.CfopCupom->Value());
}

void TfchProdutos::AplicarImpostosGrupo(int32_t idGrupo) {
  TImpostosBlo blo(Conexao());
  TReturnObjLstDto<TImpostosDto> lidas = blo.SelectByGrupo(idGrupo);
  // Takes the list over from the result, so the rules live until the end of this method unless
  // they are extracted.
  std::unique_ptr<TObjLstDto<TImpostosDto>> regras = lidas.Take();
  if (lidas.HasError) {
    Mensagem(lidas.Mensage, Caption(), MB_ICONERROR);
    return;
  }
  // Extract removes rules from the list, which would upset a loop running over that same list; the
  // loop below runs over this copy of the pointers.
  std::vector<TImpostosDto*> lidasEmOrdem;
  for (TImpostosDto* regra : *regras) lidasEmOrdem.push_back(regra);
  // A later rule of the same side replaces an earlier one; a side without a rule keeps the earlier group's.
  for (TImpostosDto* regra : lidasEmOrdem) {
    const std::string operacao = regra->Operacao->Value();
    // The list must give the rule up before the member owns it, or it would be deleted twice.
    // Resetting also frees the rule kept from the earlier group.
    if (operacao == "E") dtoEntrada.reset(regras->Extract(regra));
    else if (operacao == "S") dtoSaida.reset(regras->Extract(regra));
  }
  AplicarRegra(*dtoEntrada, 'E');
  AplicarRegra(*dtoSaida, 'S');
  RodarHandlersCst();
}

void TfchProdutos::dbeNcmCnaePropertiesButtonClick() {
  // Goods go to the NCM search; the list that follows is for services only.
  if (!produtos_regras::Servico(Prod().FieldByName("tipo").AsString())) return SelecionarNCM();
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de CNAEs");
  dialogo.zrqAuxiliar().SetSQLText("SELECT idCnae AS `ID`, descricao AS `Descrição`\nFROM cnaes\nWHERE " +
                                   CondicaoBusca({"idCnae", "descricao"}) + "ORDER BY idCnae");
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  p.FieldByName("idCnae") = Variant(dialogo.zrqAuxiliar().Field(0).AsInteger());
}

void TfchProdutos::SelecionarNCM() {
  const char* titulo = "Lista auxiliar de NCM";
  const std::optional<std::string> escolhido = painel_impostos::BuscarNcm(this);
  if (!escolhido) return;
  const std::string ncm = *escolhido;
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  p.FieldByName("ncm") = Variant(ncm);
  // A CEST is searched by NCM, so the old one no longer fits once the NCM has changed.
  p.FieldByName("cest").Clear();
  TImpostosBlo blo(Conexao());
  TReturnObjLstDto<TImpostosDto> lidas = blo.SelectByNcm(ncm);
  std::unique_ptr<TObjLstDto<TImpostosDto>> regras = lidas.Take();
  if (lidas.HasError) {
    Mensagem(lidas.Mensage, titulo, MB_ICONERROR);
    return;
  }
  // These point into the list above and are valid only while it lives. A later rule of the same
  // side wins. Unlike the group's rules they are not kept in dtoEntrada or dtoSaida, and a side
  // without a rule is left as it is.
  const TImpostosDto* entrada = nullptr;
  const TImpostosDto* saida = nullptr;
  for (const TImpostosDto* regra : *regras) {
    if (regra->Operacao->Value() == "E") entrada = regra;
    if (regra->Operacao->Value() == "S") saida = regra;
  }
  if (entrada) AplicarRegra(*entrada, 'E');
  if (saida) AplicarRegra(*saida, 'S');
  RodarHandlersCst();
}

void TfchProdutos::dbeCestCpsPropertiesButtonClick() {
  // One button serves both kinds of product: a service picks its CPS code from the list, while
  // goods search for a CEST under their NCM.
  db::TQueryDataSet& p = Prod();
  TlstAuxiliar dialogo(this);
  if (produtos_regras::Servico(p.FieldByName("tipo").AsString())) {
    dialogo.setWindowTitle("Lista auxiliar de CPSs");
    dialogo.zrqAuxiliar().SetSQLText("SELECT codServico AS `Cód. Serviço`, descricao AS `Descrição`\nFROM cps\nWHERE " +
                                     CondicaoBusca({"codServico", "descricao"}) + "ORDER BY codServico");
    if (dialogo.exec() != QDialog::Accepted) return;
    if (!p.Editing()) p.Edit();
    p.FieldByName("codServico") = Variant(dialogo.zrqAuxiliar().Field(0).AsString());
    return;
  }
  const std::string ncm = Trim(p.FieldByName("ncm").AsString());
  // The CEST search starts from the NCM, so without one the operator is sent to that field first.
  if (ncm.empty()) {
    Mensagem("Selecione o NCM antes de selecionar o CEST.", Caption(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(dbeNcmCnae);
    return;
  }
  const std::optional<std::string> cest = painel_impostos::BuscarCest(this, ncm);
  if (!cest) return;
  if (!p.Editing()) p.Edit();
  p.FieldByName("cest") = Variant(*cest);
}

void TfchProdutos::dbeANPPropertiesButtonClick() {
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de Produtos ANP");
  dialogo.zrqAuxiliar().SetSQLText("SELECT comb_cProdANP AS `Cód. ANP`, produto AS `Produto`\nFROM simp\nWHERE " +
                                   CondicaoBusca({"comb_cProdANP", "produto"}) + "ORDER BY comb_cProdANP");
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  p.FieldByName("comb_cProdANP") = Variant(dialogo.zrqAuxiliar().Field(0).AsString());
}

void TfchProdutos::DBEditEx24PropertiesButtonClick() {
  db::TConnection& c = Conexao();
  const bool nfce = GetConfig("NFCe", "ativado", Variant(false), c).AsBoolean();
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de CFOPs");
  // Offers only CFOPs beginning with 5. When NFC-e is active the list is narrowed further to the
  // operation nature set for it.
  dialogo.zrqAuxiliar().SetSQLText(std::string("SELECT codCfop AS `CFOP`, descricao AS `Descrição`\nFROM cfops\n") +
                                   "WHERE codCFOP LIKE '5%'\n" + (nfce ? "  AND idNatOp = :natOp\n" : "") + "  AND " +
                                   CondicaoBusca({"codCfop", "descricao"}) + "ORDER BY codCfop");
  // Set under the same condition that put :natOp into the text; the two tests must change
  // together.
  if (nfce) dialogo.SetParametro("natOp", GetConfig("NFCe", "natOp", Variant(int32_t{0}), c));
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  p.FieldByName("codCfop") = Variant(dialogo.zrqAuxiliar().Field(0).AsString());
}

void TfchProdutos::NaturezaReceita(bool pis) {
  TlstAuxiliar dialogo(this);
  dialogo.setWindowTitle("Lista auxiliar de Natureza de Receita");
  dialogo.zrqAuxiliar().SetSQLText(
      "SELECT idNatReceita AS `Cód. Fiscal`, natReceita AS `Cód. Natureza da Receita`, descricao AS `Descrição`\n"
      "FROM nat_receita\nWHERE cst = :cst\n  AND " +
      CondicaoBusca({"idNatReceita", "natReceita", "descricao"}) + "ORDER BY idNatReceita");
  // The code comes from the combo and not from the row, which doesn't have the operator's latest
  // choice until ValidarCampos runs.
  dialogo.SetParametro("cst", Variant(Codigo(pis ? *cbCstPisSaida : *cbCstCofinsSaida)));
  if (dialogo.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& r = dialogo.zrqAuxiliar();
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  // The id and the nature code come from the same line of the list and are always written as a
  // pair.
  p.FieldByName(pis ? "idNatReceitaPIS" : "idNatReceitaCOFINS") = Variant(r.Field(0).AsInteger());
  p.FieldByName(pis ? "natReceitaPIS" : "natReceitaCOFINS") = Variant(r.Field(1).AsString());
}

// ---- The price panel

void TfchProdutos::AtualizarObterImpostos() {
  // A percentage obtained from the registered taxes is written by Calcular, so typing is allowed
  // only when its box is clear.
  dbePImpCompra->SetReadOnlyEx(cbObterImpCompra->isChecked());
  dbePImpVenda->SetReadOnlyEx(cbObterImpVenda->isChecked());
}

// Collects the row's values, lets CalcularPreco do the sums and spreads the result over row and
// panel. With inverso false the margin is an input and the sale value follows from it; with true
// the sale value is given and the margin is written back.
void TfchProdutos::Calcular(bool inverso) {
  // Ruled-out rates must be zero before they are read below. This call also puts the row into
  // edit, which the writes further down need.
  ZerarAliquotasBloqueadas();
  db::TQueryDataSet& p = Prod();
  auto v = [&p](const char* campo) {
    return p.FieldByName(campo).IsNull() ? Currency(0) : p.FieldByName(campo).AsCurrency();
  };
  preco_venda_produto::TPrecoProduto e;
  e.ValCompra = v("valCompra");
  e.PDescontoComp = v("pDescontoComp");
  e.PFrete = v("pFrete");
  e.PSeguro = v("pSeguro");
  e.POutrDesp = v("pOutrDesp");
  e.PIPIEnt = v("pIPIEnt");
  e.PAgregacao = v("pAgregacao");
  e.PImpCompra = v("pImpCompra");
  e.PImpVenda = v("pImpVenda");
  e.PCusto = v("pCusto");
  e.PComissao = v("pComissao");
  e.PLucro = v("pLucro");
  e.ValVenda = v("valVenda");
  e.ObterImpCompra = cbObterImpCompra->isChecked();
  e.ObterImpVenda = cbObterImpVenda->isChecked();
  e.PSN = v("pSN");
  e.PICMS = v("pICMS");
  e.PIPI = v("pIPI");
  e.PCOFINS = v("pCOFINS");
  e.PPIS = v("pPIS");
  e.PICMSEnt = v("pICMSEnt");
  e.PCOFINSEnt = v("pCOFINSEnt");
  e.PPISEnt = v("pPISEnt");
  const preco_venda_produto::TResultadoPreco r = preco_venda_produto::CalcularPreco(e, inverso);
  // The message doesn't stop the method: the result is still shown and stored.
  if (r.MargemRecusada) Mensagem(preco_venda_produto::kMensagemMargemNegativa, Caption(), MB_ICONINFORMATION);
  auto texto = [](TEditEx* caixa, Currency valor) {
    caixa->setText(QString::fromStdString(preco_venda_produto::TextoValor(valor)));
  };
  // Written only when the option asked for it; otherwise the percentage typed by the operator
  // stays untouched.
  if (e.ObterImpVenda) p.FieldByName("pImpVenda") = Variant(r.PImpVenda);
  if (e.ObterImpCompra) p.FieldByName("pImpCompra") = Variant(r.PImpCompra);
  p.FieldByName("valCompra") = Variant(r.ValCompra);
  texto(edtDescontoVal, r.DescontoVal);
  texto(edtFreteVal, r.FreteVal);
  texto(edtSeguroVal, r.SeguroVal);
  texto(edtOutrasDespVal, r.OutrasDespVal);
  texto(edtIPIVal, r.IPIVal);
  texto(edtAgregacaoVal, r.AgregacaoVal);
  texto(edtImpCompraVal, r.ImpCompraVal);
  p.FieldByName("valAquisicao") = Variant(r.ValAquisicao);
  texto(edtCustoVal, r.CustoVal);
  texto(edtComissaoVal, r.ComissaoVal);
  // Stored with the product although no edit of this form shows it.
  p.FieldByName("custo") = Variant(r.Custo);
  texto(edtLucroVal, r.LucroVal);
  texto(edtImpVendaVal, r.ImpVendaVal);
  p.FieldByName("valVenda") = Variant(r.ValVenda);
  texto(edtLucroReal, r.LucroReal);
  // Going forward the margin was the operator's input, so it is not overwritten.
  if (inverso) p.FieldByName("pLucro") = Variant(r.PLucro);
}

void TfchProdutos::DBEditEx16Exit() {
  // This runs a moment after the focus has left, when the row may already have been saved or
  // cancelled. Without the test Calcular would put it into edit again.
  if (!Prod().Editing()) return;
  Calcular(true);
}

// ---- Bar codes

bool TfchProdutos::CodigoBarrasExiste(const std::string& codigo) {
  // Leaves the product's own id out of the search, so a saved product doesn't clash with its own
  // code. A new one has id 0 and is compared with all products.
  const int64_t id = IdProduto();
  return codigo_barras_produto::CodigoBarrasExiste(Conexao(), codigo,
                                                   id > 0 ? std::optional<int64_t>(id) : std::nullopt);
}

void TfchProdutos::DBEditEx3PropertiesButtonClick() {
  if (Mensagem("Deseja gerar o código de barras a partir do produto?", Caption(), MB_ICONQUESTION + MB_YESNO) != IDYES)
    return;
  // The generator receives the duplicate test as a function, so it can reject a code that is
  // already taken.
  const std::string codigo = codigo_barras_produto::GerarCodigoInterno(
      [this](const std::string& c) { return CodigoBarrasExiste(c); }, Sorteio);
  db::TQueryDataSet& p = Prod();
  if (!p.Editing()) p.Edit();
  p.FieldByName("codBarras") = Variant(codigo);
}

void TfchProdutos::btnAddBarrasClick() {
  if (!Liberado(btnAddBarras, "Não é possivel inserir registros")) return;
  // The product is checked and saved before the bar code is appended, because a bar code needs a
  // stored product to belong to.
  if (!ValidarCampos()) return;
  if (!sttSalvar(Prod())) {
    Mensagem("Não é possivel inserir registros", "Erro", MB_ICONERROR);
    return;
  }
  db::TQueryDataSet& barras = DM1->zqProdutosBarras;
  if (!barras.Active()) barras.Open();
  // The new line is left in insert state for the bar code form, which opens next and works on the
  // same dataset.
  barras.Append();
  if (MDI) MDI->CriaForm<TfchCodigoBarras>();
}

void TfchProdutos::btnEditBarrasClick() {
  if (!Liberado(btnEditBarras, "Não é possivel editar registros")) return;
  db::TQueryDataSet& barras = DM1->zqProdutosBarras;
  // A dataset that isn't open and one without lines get the same answer, since there is nothing to
  // edit in either case.
  if (!barras.Active() || barras.IsEmpty()) {
    Mensagem("Não existe registro para exibir.", "Erro", MB_ICONERROR);
    return;
  }
  barras.Edit();
  if (MDI) MDI->CriaForm<TfchCodigoBarras>();
}

void TfchProdutos::btnDeleteBarrasClick() {
  if (!Liberado(btnDeleteBarras, "Não é possivel Apagar registros")) return;
  sttApagar(DM1->zqProdutosBarras);
}

// ---- Pictures

void TfchProdutos::CarregarImagens(int64_t id) {
  std::vector<imagens_produto::TImagemProduto> lidas = imagens_produto::CarregarImagens(Conexao(), id);
  if (lidas.empty()) return;
  fImagens = std::move(lidas);
  // Starts again at the first picture, because an old index may not exist in the new list.
  fImagemAtual = 0;
  MostrarImagemGaleria();
}

void TfchProdutos::MostrarImagemGaleria() {
  // Covers an index of -1, left after the last picture is deleted, as well as an empty list; the
  // label is then cleared.
  if (fImagemAtual < 0 || fImagemAtual >= static_cast<int>(fImagens.size())) {
    grdImagens->clear();
    return;
  }
  const std::string& jpeg = fImagens[fImagemAtual].Jpeg;
  QPixmap px;
  px.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), static_cast<uint>(jpeg.size()));
  grdImagens->setPixmap(px.scaled(grdImagens->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The file choice shared by the main picture and the gallery. False means that nothing was chosen,
// and the caller stops.
bool TfchProdutos::EscolherJpeg(std::string& arquivo) {
  return EscolherArquivo(TTipoDialogoArquivo::Abrir, "Carregar Imagem",
                         "All (*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg",
                         "jpg", arquivo);
}

void TfchProdutos::BitBtn4Click() {
  // The picture is stored under the product's id at once, so the product must have been saved
  // before.
  if (Novo()) {
    Mensagem("Salve o produto antes de inserir uma imagem.", Caption(), MB_ICONINFORMATION);
    return;
  }
  std::string arquivo;
  if (!EscolherJpeg(arquivo)) return;
  TJPEGImage imagem;
  imagem.LoadFromFile(arquivo);
  // A file that yields no picture is ignored, and the present one stays.
  if (!imagem.Empty()) ImagePropertiesAssignPicture(imagem, arquivo);
}

void TfchProdutos::acCameraClick() {
  if (Novo()) {
    Mensagem("Salve o produto antes de inserir uma imagem.", Caption(), MB_ICONINFORMATION);
    return;
  }
  std::string jpeg = CapturarImagemCamera(this);
  // Empty when the capture brought no picture; nothing is changed then.
  if (jpeg.empty()) return;
  TJPEGImage imagem;
  imagem.LoadFromBytes(std::move(jpeg));
  ImagemDaCamera(imagem);
}

void TfchProdutos::ImagemDaCamera(const TJPEGImage& imagem) {
  // The empty file name sends the picture down the camera path below. Protegido surrounds the
  // work, so a failure while storing is handled under the form's title.
  Protegido([&] { ImagePropertiesAssignPicture(imagem, std::string()); }, Caption());
}

// Shows the picture and stores it immediately, without waiting for the OK button, so cancelling
// the form doesn't undo it. A file name selects storing from the file; an empty one stores the
// picture held in memory.
void TfchProdutos::ImagePropertiesAssignPicture(const TJPEGImage& imagem, const std::string& arquivo) {
  QPixmap px;
  px.loadFromData(reinterpret_cast<const uchar*>(imagem.Bytes().data()), static_cast<uint>(imagem.Bytes().size()));
  Image->setPixmap(px.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  if (!arquivo.empty())
    imagens_produto::SalvarImagemArquivo(Conexao(), IdProduto(), arquivo);
  else
    imagens_produto::SalvarImagemCamera(Conexao(), IdProduto(), imagem);
}

void TfchProdutos::BitBtn5Click() {
  imagens_produto::RemoverImagens(Conexao(), IdProduto());
  Image->clear();
}

void TfchProdutos::btnAddImagensClick() {
  if (Novo()) {
    Mensagem("Salve o produto antes de inserir uma imagem.", Caption(), MB_ICONINFORMATION);
    return;
  }
  // The limit is asked of the database and not of the loaded list, and it is tested before the
  // operator has to choose a file.
  if (imagens_produto::LimiteImagensAtingido(Conexao(), IdProduto())) {
    Mensagem("Só é possivel adicionar no máximo 3 imagens", Caption(), MB_ICONINFORMATION);
    return;
  }
  std::string arquivo;
  if (!EscolherJpeg(arquivo)) return;
  TJPEGImage imagem;
  imagem.LoadFromFile(arquivo);
  if (imagem.Empty()) return;
  imagens_produto::AdicionarImagemGaleria(Conexao(), IdProduto(), imagem);
  // Reading the gallery again gives the new picture its stored id, which deleting needs, and
  // returns the view to the first picture.
  CarregarImagens(IdProduto());
}

void TfchProdutos::btnDelImagensClick() {
  // Nothing is shown when the index is out of range, so there is nothing to delete.
  if (fImagemAtual < 0 || fImagemAtual >= static_cast<int>(fImagens.size())) return;
  // Deletes the stored picture first, while its id is still in the list, and only then the entry
  // in memory.
  imagens_produto::ApagarImagemGaleria(Conexao(), fImagens[fImagemAtual].Id);
  fImagens.erase(fImagens.begin() + fImagemAtual);
  // Keeps the index on an existing picture: deleting the last of three moves it from 2 to 1, while
  // deleting one in the middle shows the next. After the only picture it becomes -1, which clears
  // the label.
  if (fImagemAtual >= static_cast<int>(fImagens.size())) fImagemAtual = static_cast<int>(fImagens.size()) - 1;
  MostrarImagemGaleria();
}

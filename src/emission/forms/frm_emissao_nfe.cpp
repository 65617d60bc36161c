/*
 * Drives the issuing of an NF-e as a wizard of five pages bound to the data module's shared
 * movement and item datasets. The constructor builds the pages and FormCreate then fills the
 * combos and puts the movement in edit. Moving forward validates the current page; moving back
 * does not. Look-ups and derived values are left to the assistant object, while this window shows
 * the results and locks or frees fields. Issuing writes the header, checks the items, saves and
 * commits, then runs the emission and closes. Leaving by any route cancels what is still in edit
 * in the shared datasets.
 */
#include "emission/forms/frm_emissao_nfe.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "database/forms/campos_lista.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "emission/assistente_nfe_blo.h"
#include "emission/builder/abertura_emissao_nfe.h"
#include "emission/builder/emissao_nfe_blo.h"
#include "emission/forms/forms_nfe_comum.h"
#include "emission/forms/servicos_emissao_nfe.h"
#include "entities/contas_origem.h"
#include "entities/instante_saida.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace {

// The item grid's columns and their headings.
const std::vector<std::pair<const char*, const char*>> kColunasItens = {
    {"idItem", "Item"},          {"codCfop", "CFOP"},       {"idProduto", "ID Produto"},
    {"nome", "Nome"},            {"un", "Un."},             {"ncm", "NCM"},
    {"qtde", "Qtde."},           {"valUn", "Val. Un"},      {"subTotal", "SubTotal"},
    {"cstICMS", "CST ICMS"},     {"pICMS", "% ICMS"},       {"cstPIS", "CST PIS"},
    {"pPIS", "% PIS"},           {"cstCOFINS", "CST COFINS"}, {"pCOFINS", "% COFINS"},
    {"pesoLiquidoTotal", "Peso Líq. Total"}, {"pesoBrutoTotal", "Peso Bruto Total"}};

using nfeforms::Botao;
using nfeforms::DataModule;

const char* const kCaption = nfe::kTituloAssistenteNFe;
const char* const kTitulo = "Emissão de NF-e";
const char* const kCaptionEmissao = "Data de Emissão";

// Step highlights, as RGB: the first four steps and "Itens".
const QColor kCorEtapa(0x00, 0x4B, 0xCC);
const QColor kCorItens(0x00, 0x00, 0xFF);
const QColor kCorBloqueado(0xD7, 0xE4, 0xF2);

// The values are page indexes in cardPanel, so they must follow the order in which the constructor
// calls the page builders. Vizinha relies on this to recognise the carrier page.
enum TPasso { pCabecalho, pRemetente, pTransportador, pInfoGeral, pItens };

// Returns the button pressed, which the yes/no questions compare with IDNO.
int Aviso(const std::string& texto, int flags = MB_ICONINFORMATION) { return Mensagem(texto, kCaption, flags); }

QString Q(const char* texto) { return QString::fromUtf8(texto); }

// Builds an upper-case edit bound to a field of the dataset. A null dataset or field leaves it
// unbound, and a length of 0 sets no limit.
TDBEditEx* Campo(QWidget* parent, db::TDataSet* ds, const char* campo, bool somenteLeitura = false, int tamanho = 0) {
  auto* e = new TDBEditEx(parent);
  e->SetCharCase(TEditCharCase::ecUpperCase);
  if (ds && campo) e->SetDataBinding(ds, campo);
  if (somenteLeitura) e->SetReadOnlyEx(true);
  if (tamanho > 0) e->setMaxLength(tamanho);
  return e;
}

// An empty list is valid: the header combos are created that way and receive their items in
// FormCreate.
TComboBoxEx2* Combo(QWidget* parent, std::initializer_list<const char*> itens) {
  auto* c = new TComboBoxEx2(parent);
  for (const char* i : itens) c->addItem(Q(i));
  return c;
}

// The code is what stands between the brackets of an item: "[9] Sem frete" gives "9". With nothing
// chosen the answer is empty.
std::string Codigo(const TComboBoxEx2& c) { return c.currentIndex() < 0 ? std::string() : c.GetCode().AsString(); }

std::string Texto(db::TQueryDataSet& ds, const char* campo) { return ds.FieldByName(campo).AsString(); }

// Compares with the plain digits because QChar::isDigit would also accept digits of other scripts.
bool Digito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The symbols the volume, plate and RNTC fields refuse.
bool SimboloRecusado(QChar c) {
  // Letters, digits and the space are not in the list and pass. Typing "ABC-1234" therefore leaves
  // "ABC1234".
  static const QString recusados = QStringLiteral("!#$%()*+,-./:=?@[\\]_{}");
  return c.unicode() >= 32 && c.unicode() <= 127 && recusados.contains(c.toUpper());
}

// The nature's code of the combo, when one is chosen.
std::optional<int64_t> IdNatOp(const TComboBoxEx2& c) {
  const Variant codigo = c.GetCode();
  // No choice, or a code that is not text, gives no nature at all rather than 0; a code that does
  // not convert to a number ends the same way below.
  if (c.currentIndex() < 0 || codigo.Kind() != TVarKind::vkString) return std::nullopt;
  bool ok = false;
  const qlonglong id = QString::fromStdString(codigo.AsString()).toLongLong(&ok);
  return ok ? std::optional<int64_t>(id) : std::nullopt;
}

// A row holding a layout gets a label without a buddy: the label names the row's field.
void NomearPeloRotulo(QFormLayout& grade, QLayout* linha, QWidget* campo) {
  if (auto* rotulo = qobject_cast<QLabel*>(grade.labelForField(linha))) rotulo->setBuddy(campo);
}

// A lookup list of the business object in the lookup-list dialog.
void Preparar(TlstAuxiliar& lista, const nfe::TListaAuxiliarNFe& definicao) {
  // To be called before exec(). After the dialog is accepted, the callers read the chosen row from
  // this same query.
  lista.setWindowTitle(QString::fromStdString(definicao.Titulo));
  lista.zrqAuxiliar().SetSQLText(definicao.SQL);
  for (const auto& [nome, valor] : definicao.Parametros) lista.SetParametro(nome, valor);
  for (const std::string& campo : definicao.Ocultos) lista.SetOcultarCampo(campo);
}

}  // namespace

// The order matters. The data module comes first and raises when it does not exist; cardPanel must
// exist before the pages that are its children; and FormCreate runs last because it uses the
// controls of every page and the step bar.
TfrmEmissaoNFe::TfrmEmissaoNFe(QWidget* parent) : QDialog(parent), fDM(DataModule()) {
  fAssistente = std::make_unique<nfe::TAssistenteNFeBlo>(fDM.zqMovimentacao, fDM.zqItens);
  setWindowTitle(Q(kCaption));
  setObjectName(QStringLiteral("frmEmissaoNFe"));
  cardPanel = new QStackedWidget(this);
  MontarCabecalho();
  MontarRemetente();
  MontarTransportador();
  MontarInfoGeral();
  MontarItens();
  auto* principal = new QVBoxLayout(this);
  auto* titulo = new QLabel(Q(kTitulo), this);
  QFont fonte = titulo->font();
  fonte.setBold(true);
  fonte.setPointSize(fonte.pointSize() + 4);
  titulo->setFont(fonte);
  principal->addWidget(titulo);
  // Called only once the dialog has its main layout, since it adds the step bar to it. Its place
  // in the sequence puts the bar between the title and the pages.
  MontarEtapas();
  principal->addWidget(cardPanel, 1);
  resize(900, 560);
  FormCreate();
}

TfrmEmissaoNFe::~TfrmEmissaoNFe() = default;

// Joins a button to a method without arguments, dropping the checked flag of the click signal. The
// window's caption goes along to the shared helper.
void TfrmEmissaoNFe::Ligar(QPushButton* botao, void (TfrmEmissaoNFe::*acao)()) {
  form_support::Ligar(
      botao, &QPushButton::clicked, this, [this, acao] { (this->*acao)(); }, kCaption);
}

// Lays the fields above a row of buttons and adds the page to the stack. The two navigation
// buttons are recognised by their exact text, so changing a caption here or in a caller would
// leave the button without its action. Any other button must be connected by the caller.
void TfrmEmissaoNFe::AdicionarPagina(QWidget* card, QLayout* campos, std::initializer_list<QPushButton*> botoes) {
  auto* rodape = new QHBoxLayout;
  rodape->addStretch();
  for (QPushButton* b : botoes) {
    rodape->addWidget(b);
    if (b->text() == QStringLiteral("VOLTAR")) Ligar(b, &TfrmEmissaoNFe::cxButton2Click);
    if (b->text() == QStringLiteral("PROSSEGUIR")) Ligar(b, &TfrmEmissaoNFe::cxButton1Click);
  }
  auto* v = new QVBoxLayout(card);
  v->addLayout(campos, 1);
  v->addLayout(rodape);
  cardPanel->addWidget(card);
}

void TfrmEmissaoNFe::MontarEtapas() {
  auto* linha = new QHBoxLayout;
  // Label and bar are references to the form's members, which the lambda fills, so one call makes
  // a step and keeps its two widgets for DestacarEtapa.
  auto etapa = [this, linha](const char* texto, QLabel*& rotulo, QFrame*& barra) {
    auto* coluna = new QVBoxLayout;
    rotulo = new QLabel(Q(texto), this);
    rotulo->setAlignment(Qt::AlignCenter);
    barra = new QFrame(this);
    barra->setFixedHeight(4);
    // DestacarEtapa colours the bar through its palette, and a plain frame would not paint that
    // background without this.
    barra->setAutoFillBackground(true);
    coluna->addWidget(rotulo);
    coluna->addWidget(barra);
    linha->addLayout(coluna);
  };
  etapa("Cabeçalho", lblCabecalho, barCabecalho);
  etapa("Destinatário", lblDestinatario, barDestinatario);
  etapa("Transportador", lblTransportador, barTransportador);
  etapa("Informações Gerais", lblInfoGeral, barInfoGeral);
  etapa("Itens", lblItens, barItens);
  btnInfo = Botao("?", this);
  linha->addWidget(btnInfo);
  Ligar(btnInfo, &TfrmEmissaoNFe::btnInfoClick);
  // The cast holds because the constructor installed a QVBoxLayout on the dialog just before.
  static_cast<QVBoxLayout*>(layout())->addLayout(linha);
}

// Builds the header page. The combos stay empty at this stage, because their items and their
// starting choice depend on the record and are set in FormCreate.
void TfrmEmissaoNFe::MontarCabecalho() {
  db::TQueryDataSet* mov = &fDM.zqMovimentacao;
  crdCabecalho = new QWidget(cardPanel);
  crdCabecalho->setObjectName(QStringLiteral("crdCabecalho"));
  dbeNumReg = Campo(crdCabecalho, mov, "idMovimentacao", true);
  dbeChaveNfe = Campo(crdCabecalho, mov, "chaveNFe", true);
  cbDocProprio = Combo(crdCabecalho, {});
  cbSituacao = Combo(crdCabecalho, {});
  // Both combos start disabled; AplicarControlesAidf may enable them later, after a choice of AIDF
  // or on leaving the nature combo.
  cbDocProprio->setEnabled(false);
  cbSituacao->setEnabled(false);
  dbeNumNf = Campo(crdCabecalho, mov, "numNF", true);
  cbNatOp = new TComboBoxEx2(crdCabecalho);
  cbFinalidade = Combo(crdCabecalho, {});
  dbeEspecie = Campo(crdCabecalho, mov, "especie", true);
  dbeSerie = Campo(crdCabecalho, mov, "serie", true);
  dbeAidf = Campo(crdCabecalho, mov, "aidf", true);
  dbeDtEmissao = new TDBDateEditEx(crdCabecalho);
  dbeDtEmissao->SetDataBinding(mov, "dtEmissao");
  DBEditEx5 = Campo(crdCabecalho, mov, "hrMovimentacao");
  DBEditEx4 = Campo(crdCabecalho, mov, "iest");
  cbFrete = Combo(crdCabecalho, {});
  btnAIDF = Botao("+", crdCabecalho);
  btnProsseguirCabecalho = Botao("PROSSEGUIR", crdCabecalho);
  btnCancelar = Botao("CANCELAR", crdCabecalho);

  auto* grade = new QFormLayout;
  grade->addRow(Q("Registro Nº"), dbeNumReg);
  grade->addRow(Q("Chave da NF-e"), dbeChaveNfe);
  grade->addRow(Q("Doc. Próprio"), cbDocProprio);
  grade->addRow(Q("Situação"), cbSituacao);
  grade->addRow(Q("Número NF-e"), dbeNumNf);
  grade->addRow(Q("Natureza da Operação"), cbNatOp);
  grade->addRow(Q("Finalidade"), cbFinalidade);
  grade->addRow(Q("Espécie"), dbeEspecie);
  grade->addRow(Q("Série"), dbeSerie);
  auto* aidf = new QHBoxLayout;
  aidf->addWidget(dbeAidf);
  aidf->addWidget(btnAIDF);
  grade->addRow(Q("AIDF"), aidf);
  NomearPeloRotulo(*grade, aidf, dbeAidf);
  grade->addRow(Q(kCaptionEmissao), dbeDtEmissao);
  grade->addRow(Q("Horário da Emissão"), DBEditEx5);
  grade->addRow(Q("IE Sub. Tributário"), DBEditEx4);
  grade->addRow(Q("Frete"), cbFrete);
  AdicionarPagina(crdCabecalho, grade, {btnCancelar, btnProsseguirCabecalho});

  Ligar(btnCancelar, &TfrmEmissaoNFe::cxButton12Click);
  Ligar(btnAIDF, &TfrmEmissaoNFe::btnAIDFClick);
  // This combo needs its focus events watched for cbNatOpEnter and cbNatOpExit. FormCreate leaves
  // it out when it installs the filter on the other controls.
  cbNatOp->installEventFilter(this);
}

// Builds the recipient page. The state and city are read-only and change through the look-ups, so
// they stay consistent with the city row that was picked.
void TfrmEmissaoNFe::MontarRemetente() {
  db::TQueryDataSet* mov = &fDM.zqMovimentacao;
  crdRemetente = new QWidget(cardPanel);
  crdRemetente->setObjectName(QStringLiteral("crdRemetente"));
  dbEditEx20 = Campo(crdRemetente, mov, "cpfCnpj");
  dbeNome = Campo(crdRemetente, mov, "nomePessoa");
  dbeRgIe = Campo(crdRemetente, mov, "rgIe");
  DBEditEx14 = Campo(crdRemetente, mov, "telefone");
  // The field name is spelled this way in the dataset, and ValidarRemetente reads it by the same
  // spelling.
  dbeEmail = Campo(crdRemetente, mov, "emial");
  // Campo sets upper case for every edit, and an e-mail address must keep the case it was typed
  // in.
  dbeEmail->SetCharCase(TEditCharCase::ecNormal);
  dbeCEP = Campo(crdRemetente, mov, "cep");
  dbeEndereco = Campo(crdRemetente, mov, "logradouro");
  dbeBairro = Campo(crdRemetente, mov, "bairro");
  dbeNumero = Campo(crdRemetente, mov, "numero");
  DBEditEx13 = Campo(crdRemetente, mov, "uf", true);
  DBEditEx12 = Campo(crdRemetente, mov, "cidade", true);
  // The country is bound to no field of the movement. MostrarPais writes it after a look-up.
  DBEditEx6 = new TEditEx(crdRemetente);
  DBEditEx6->SetReadOnlyEx(true);
  DBEditEx10 = Campo(crdRemetente, mov, "complemento");
  btnPessoas = Botao("+", crdRemetente);
  btnCidadeReme = Botao("+", crdRemetente);
  btnVoltarRemetente = Botao("VOLTAR", crdRemetente);
  btnProsseguirRemetente = Botao("PROSSEGUIR", crdRemetente);

  auto* grade = new QFormLayout;
  grade->addRow(Q("CPF/CNPJ"), dbEditEx20);
  auto* nome = new QHBoxLayout;
  nome->addWidget(dbeNome);
  nome->addWidget(btnPessoas);
  grade->addRow(Q("Nome"), nome);
  NomearPeloRotulo(*grade, nome, dbeNome);
  grade->addRow(Q("RG/IE"), dbeRgIe);
  grade->addRow(Q("Telefone"), DBEditEx14);
  grade->addRow(Q("Email"), dbeEmail);
  grade->addRow(Q("CEP"), dbeCEP);
  grade->addRow(Q("Logradouro"), dbeEndereco);
  grade->addRow(Q("Bairro"), dbeBairro);
  grade->addRow(Q("Número"), dbeNumero);
  grade->addRow(Q("UF"), DBEditEx13);
  auto* cidade = new QHBoxLayout;
  cidade->addWidget(DBEditEx12);
  cidade->addWidget(btnCidadeReme);
  grade->addRow(Q("Cidade"), cidade);
  NomearPeloRotulo(*grade, cidade, DBEditEx12);
  grade->addRow(Q("País"), DBEditEx6);
  grade->addRow(Q("Complemento"), DBEditEx10);
  AdicionarPagina(crdRemetente, grade, {btnVoltarRemetente, btnProsseguirRemetente});

  Ligar(btnPessoas, &TfrmEmissaoNFe::btnPessoasClick);
  Ligar(btnCidadeReme, &TfrmEmissaoNFe::btnCidadeRemeClick);
}

// Builds the carrier page as a grid of field pairs. The city and state are read-only here too and
// are filled from a look-up.
void TfrmEmissaoNFe::MontarTransportador() {
  db::TQueryDataSet* mov = &fDM.zqMovimentacao;
  QWidget* p = crdTransportador = new QWidget(cardPanel);
  crdTransportador->setObjectName(QStringLiteral("crdTransportador"));
  // The carrier's name and documents are the query's joined columns of the carrier row.
  dbeCpfCnpjTransp = Campo(p, mov, "cpfCnpjTransportador");
  dbeTransportador = Campo(p, mov, "nomeTransportador");
  DBEditEx28 = Campo(p, mov, "rgIeTransportador");
  DBEditEx26 = Campo(p, mov, "enderecoTransp");
  DBEditEx30 = Campo(p, mov, "cidadeTransp", true);
  DBEditEx31 = Campo(p, mov, "UfTransp", true);
  dbeVolQtde = Campo(p, mov, "qtdeVolumes");
  dbeVolEspecie = Campo(p, mov, "especieVolumes", false, 14);
  dbeVolMarca = Campo(p, mov, "marcaVolumes", false, 14);
  dbeVolNumeracao = Campo(p, mov, "numeracaoVolumes");
  dbeVolPesoLiquido = Campo(p, mov, "pesoL", false, 14);
  dbeVolPesoBruto = Campo(p, mov, "pesoB", false, 14);
  dbePlaca = Campo(p, mov, "placaVeicTransp", false, 14);
  dbeUfTransp = Campo(p, mov, "ufVeicTrans", false, 14);
  dbeRntc = Campo(p, mov, "RNTC", false, 14);
  btnAddTransp = Botao("+", p);
  btnCidadeTransp = Botao("+", p);
  btnVoltarTransportador = Botao("VOLTAR", p);
  btnProsseguirTransportador = Botao("PROSSEGUIR", p);

  auto* grade = new QGridLayout;
  int linha = 0;
  // Each pair takes three cells: label, field and optional button. Column 0 uses cells 0 to 2 and
  // column 1 uses cells 3 to 5. Only column 1 moves on to the next row, so the calls must
  // alternate 0 and 1. Two calls for column 0 in a row would put both fields in the same cells;
  // RNTC may stand alone because it is the last.
  auto par = [&grade, &linha, p](const char* rotulo, QWidget* campo, int coluna, QWidget* botao = nullptr) {
    // The label names its field, for the keyboard and for screen readers.
    auto* texto = new QLabel(Q(rotulo), p);
    texto->setBuddy(campo);
    grade->addWidget(texto, linha, coluna * 3);
    grade->addWidget(campo, linha, coluna * 3 + 1);
    if (botao) grade->addWidget(botao, linha, coluna * 3 + 2);
    if (coluna == 1) ++linha;
  };
  par("CNPJ / CPF", dbeCpfCnpjTransp, 0);
  par("Transportador", dbeTransportador, 1, btnAddTransp);
  par("RG / IE", DBEditEx28, 0);
  par("Endereço", DBEditEx26, 1);
  par("Cidade", DBEditEx30, 0, btnCidadeTransp);
  par("UF", DBEditEx31, 1);
  par("Quantidade", dbeVolQtde, 0);
  par("Espécie", dbeVolEspecie, 1);
  par("Marca", dbeVolMarca, 0);
  par("Numeração", dbeVolNumeracao, 1);
  par("Peso Líquido", dbeVolPesoLiquido, 0);
  par("Peso Bruto", dbeVolPesoBruto, 1);
  par("Placa", dbePlaca, 0);
  par("UF", dbeUfTransp, 1);
  par("RNTC", dbeRntc, 0);
  AdicionarPagina(p, grade, {btnVoltarTransportador, btnProsseguirTransportador});

  Ligar(btnAddTransp, &TfrmEmissaoNFe::btnAddTranspClick);
  Ligar(btnCidadeTransp, &TfrmEmissaoNFe::btnCidadeTranspClick);
}

// Builds the page of the two free texts, for the tax authority and for the taxpayer. Both are
// optional: ValidarEtapa lets this page pass unchecked.
void TfrmEmissaoNFe::MontarInfoGeral() {
  db::TQueryDataSet* mov = &fDM.zqMovimentacao;
  crdInfoGeral = new QWidget(cardPanel);
  crdInfoGeral->setObjectName(QStringLiteral("crdInfoGeral"));
  mmoInfAdFisco = new TDBMemoEx(crdInfoGeral);
  mmoInfAdFisco->SetDataBinding(mov, "infAdFisco");
  mmoInfCpl = new TDBMemoEx(crdInfoGeral);
  mmoInfCpl->SetDataBinding(mov, "infCpl");
  btnVoltarInfoGeral = Botao("VOLTAR", crdInfoGeral);
  btnProsseguirInfoGeral = Botao("PROSSEGUIR", crdInfoGeral);
  auto* campos = new QVBoxLayout;
  for (const auto& [rotulo, memo] : {std::pair<const char*, TDBMemoEx*>{"Para o Fisco", mmoInfAdFisco},
                                     std::pair<const char*, TDBMemoEx*>{"Para o Contribuinte", mmoInfCpl}}) {
    auto* texto = new QLabel(Q(rotulo), crdInfoGeral);
    texto->setBuddy(memo);
    campos->addWidget(texto);
    campos->addWidget(memo);
  }
  AdicionarPagina(crdInfoGeral, campos, {btnVoltarInfoGeral, btnProsseguirInfoGeral});
}

// Lays out its own page instead of using AdicionarPagina, since its buttons are split between the
// two sides and there is no next page. For that reason it also connects its own VOLTAR button.
void TfrmEmissaoNFe::MontarItens() {
  crdItens = new QWidget(cardPanel);
  crdItens->setObjectName(QStringLiteral("crdItens"));
  grdItens = new TDBGridEx(crdItens);
  // Items are changed only through the item form, after which the totals are recomputed.
  grdItens->SetEditable(false);
  dbeTotal = Campo(crdItens, &fDM.zqMovimentacao, "totalLiquido", true);
  btnVoltarItens = Botao("VOLTAR", crdItens);
  btnAddItem = Botao("ADICIONAR ITEM", crdItens);
  btnEditar = Botao("EDITAR", crdItens);
  btnRemover = Botao("REMOVER", crdItens);
  btnEmitir = Botao("EMITIR", crdItens);
  auto* v = new QVBoxLayout(crdItens);
  v->addWidget(grdItens, 1);
  auto* total = new QHBoxLayout;
  total->addStretch();
  auto* rotuloTotal = new QLabel(Q("Total da NFe:"), crdItens);
  rotuloTotal->setBuddy(dbeTotal);
  total->addWidget(rotuloTotal);
  total->addWidget(dbeTotal);
  v->addLayout(total);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnVoltarItens);
  botoes->addStretch();
  for (QPushButton* b : {btnAddItem, btnEditar, btnRemover, btnEmitir}) botoes->addWidget(b);
  v->addLayout(botoes);
  cardPanel->addWidget(crdItens);
  Ligar(btnVoltarItens, &TfrmEmissaoNFe::cxButton2Click);
  Ligar(btnAddItem, &TfrmEmissaoNFe::btnAddItemClick);
  Ligar(btnEditar, &TfrmEmissaoNFe::btnEditarClick);
  Ligar(btnRemover, &TfrmEmissaoNFe::btnRemoverClick);
  Ligar(btnEmitir, &TfrmEmissaoNFe::btnEmitirClick);
}

// Runs once, at the end of the constructor, and in a fixed order: fill the combos, select from the
// record, connect the change handlers, put the movement in edit with its fixed values, then show
// the items and the first page.
void TfrmEmissaoNFe::FormCreate() {
  db::TQueryDataSet& mov = fDM.zqMovimentacao;
  // The natures of exit, and the one of the settings (or the first) written into the record.
  for (const auto& [id, descricao] : nfe::NaturezasDeSaida(mov.Connection()))
    cbNatOp->addItem(QString::fromStdString(Concat("[", std::to_string(id), "] ", descricao)));
  cbNatOp->SetIndexByCode(GetConfig("InfoGeral", "NatOpSai", Variant("0"), mov.Connection()), 0);
  // The nature goes into the record here, because the selection further down reads idNatOp back
  // from it.
  fAssistente->CarregarNaturezaOperacao(IdNatOp(*cbNatOp));

  for (const char* i : {"[S] Sim", "[N] Não"}) cbDocProprio->addItem(Q(i));
  for (const char* i : {"[1] Normal", "[2] Complementar", "[3] Ajuste", "[4] Devolução"}) cbFinalidade->addItem(Q(i));
  for (const auto& [letra, texto] : std::vector<std::pair<const char*, const char*>>{
           {"M", "Montando"}, {"E", "Normal"}, {"C", "Cancelado"}})
    cbSituacao->addItem(Q("[") + Q(letra) + Q("] ") + Q(texto));
  for (const char* i : {"[0] Contratação por conta do Emitente (CIF)", "[1] Contratação por conta do Destinatário (FOB)",
                        "[2] Contratação por conta de Terceiros", "[3] Transporte Próprio por conta do Emitente",
                        "[4] Transporte Próprio por conta do Destinatário", "[9] Sem frete"})
    cbFrete->addItem(Q(i));
  // The first entry, "[S] Sim". btnAIDFClick passes this choice on to the assistant.
  cbDocProprio->SetItemIndex(0);

  // The combos now follow the record. The last argument is the index used when the code is not
  // found: 0 is the first entry, and 5 for the freight is "[9] Sem frete".
  cbNatOp->SetIndexByCode(mov.FieldByName("idNatOp").Value(), 0);
  cbFinalidade->SetIndexByCode(mov.FieldByName("finNFe").Value(), 0);
  cbFrete->SetIndexByCode(mov.FieldByName("modFrete").Value(), 5);
  cbSituacao->SetIndexByCode(mov.FieldByName("stMov").Value(), 0);
  // Only changes from now on re-derive the items.
  cbNatOp->SetActiveChangeIndex(true);
  // Connected after the selections above, so that setting up the combos does not run the handlers
  // as if the operator had made a change.
  form_support::Ligar(
      cbNatOp, &TComboBoxEx2::Change, this, [this] { cbNatOpPropertiesChange(); }, kCaption);
  form_support::Ligar(
      cbFrete, &TComboBoxEx2::Change, this, [this] { cbFretePropertiesChange(); }, kCaption);
  // Called by hand because the starting freight was selected before the handler was connected.
  // Without it the carrier step would not match the record.
  cbFretePropertiesChange();

  // A new record is already in edit state and must stay an insertion, which cxButton12Click tests
  // for.
  if (!mov.Editing()) mov.Edit();
  mov.FieldByName("modoMov") = Variant("S");
  mov.FieldByName("tpNota") = Variant("NFe");
  // Read once, so that the date and the time stored below come from the same instant even around
  // midnight.
  const TDateTime saida = InstanteSaidaEstoque();
  mov.FieldByName("dtEmissao") = Variant::Date(Date());
  mov.FieldByName("dtMovimentacao") = Variant::Date(DateOf(saida));
  mov.FieldByName("hrMovimentacao") = Variant::Time(TimeOf(saida));
  mov.FieldByName("somaICMSST") = Variant("S");
  if (!fDM.zqItens.Active()) fDM.zqItens.Open();
  // The headings are the fields' captions from the first open on, not their names.
  RotularCampos(fDM.zqItens, kColunasItens);
  grdItens->SetDataSet(&fDM.zqItens);
  // Needed once by hand, since the connections below only react to later changes of the model.
  OcultarColunas();
  // A refreshed item list keeps the columns of the wizard.
  connect(grdItens->model(), &QAbstractItemModel::modelReset, this, [this] { OcultarColunas(); });
  connect(grdItens->model(), &QAbstractItemModel::layoutChanged, this, [this] { OcultarColunas(); });
  cardPanel->setCurrentWidget(crdCabecalho);
  // Runs while the window is still hidden, which is how DestacarEtapa recognises the opening and
  // greys out all the other steps.
  DestacarEtapa(crdCabecalho);
  // The form's key preview; a combo's own popup keeps its keys.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w == cbNatOp) continue;
    // Walks up the parents as far as the dialog. The inner widgets of a combo are skipped, while
    // the combo itself still gets the filter.
    bool dentroDeCombo = false;
    for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget())
      dentroDeCombo = dentroDeCombo || qobject_cast<QComboBox*>(p) != nullptr;
    if (!dentroDeCombo) w->installEventFilter(this);
  }
}

// Shows just the columns listed in kColunasItens and hides all others. A column without a field
// has an index below zero, gets an empty name and is therefore hidden. Names are compared without
// regard to case.
void TfrmEmissaoNFe::OcultarColunas() {
  for (int c = 0; c < grdItens->Model().columnCount(); ++c) {
    const int campo = grdItens->Model().FieldOfColumn(c);
    const std::string nome = campo < 0 ? std::string() : fDM.zqItens.Field(campo).FieldName();
    bool visivel = false;
    for (const auto& [v, rotulo] : kColunasItens) visivel = visivel || SameText(v, nome);
    grdItens->setColumnHidden(c, !visivel);
  }
}

void TfrmEmissaoNFe::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  form_support::Protegido([this] { FormShow(); }, kCaption);
}

void TfrmEmissaoNFe::FormShow() {
  // The AIDF is copied into the movement each time the window is shown; only a failure to do so
  // leads to the warning below.
  if (nfe::CopiarAidfNFe(fDM.zqMovimentacao)) return;
  Aviso("Foi detectado que não existe uma AIDF do tipo NFE.\rPor favor, cadastre a AIDF antes de prosseguir com a "
        "operação.");
  // Queued because this runs inside the show event, before exec() has entered its event loop. A
  // direct reject would end the dialog before there was a loop to leave.
  QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
}

void TfrmEmissaoNFe::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The run's status window takes the activation and gives it back: no recompute may leave the record in
  // edit under the run.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !fFechando && !fEmitindo)
    form_support::Protegido([this] { FormActivate(); }, kCaption);
}

// Runs whenever the window becomes active again, for instance after a look-up dialog closes, so
// the total reflects what changed meanwhile.
void TfrmEmissaoNFe::FormActivate() { fAssistente->TotalizarMovimento(); }

// Escape would make QDialog reject at once. It goes through cxButton12Click instead, so that the
// question about unsaved changes is asked.
void TfrmEmissaoNFe::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    form_support::Protegido([this] { cxButton12Click(); }, kCaption);
    return;
  }
  QDialog::keyPressEvent(event);
}

// Sees the keys of the controls before they do: Escape leaves the wizard, Enter and F3 start
// look-ups, and some fields refuse characters. Returning true consumes the key, so neither the
// control nor the dialog receives it.
bool TfrmEmissaoNFe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cbNatOp) {
    if (event->type() == QEvent::FocusIn) form_support::Protegido([this] { cbNatOpEnter(); }, kCaption);
    if (event->type() == QEvent::FocusOut) form_support::Protegido([this] { cbNatOpExit(); }, kCaption);
    // The nature combo leaves the filter here. Its keys are handled by the combo, so none of the
    // rules below apply to it.
    return QDialog::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* tecla = static_cast<QKeyEvent*>(event);
  const int key = tecla->key();
  if (key == Qt::Key_Escape) {
    form_support::Protegido([this] { cxButton12Click(); }, kCaption);
    return true;
  }
  // The main Enter key and the one on the numeric keypad count as the same key.
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // In the two document fields Enter means search, so it is consumed here. These tests come before
  // the general F3 rule, because F3 in these fields has to pass through their own handlers.
  if (watched == dbEditEx20 && (enter || key == Qt::Key_F3)) {
    form_support::Protegido([this, key] { dbEditEx20KeyDown(key == Qt::Key_F3 ? Qt::Key_F3 : Qt::Key_Return); },
                            kCaption);
    return true;
  }
  if (watched == dbeCpfCnpjTransp && (enter || key == Qt::Key_F3)) {
    form_support::Protegido([this, key] { dbeCpfCnpjTranspKeyDown(key == Qt::Key_F3 ? Qt::Key_F3 : Qt::Key_Return); },
                            kCaption);
    return true;
  }
  if (key == Qt::Key_F3) {
    // From any other field, F3 opens the look-up of the page it belongs to. The field must be
    // inside that page and the page must be the one on display.
    QWidget* w = qobject_cast<QWidget*>(watched);
    if (w && crdRemetente->isAncestorOf(w) && cardPanel->currentWidget() == crdRemetente) {
      form_support::Protegido([this] { btnPessoasClick(); }, kCaption);
      return true;
    }
    if (w && crdTransportador->isAncestorOf(w) && cardPanel->currentWidget() == crdTransportador) {
      form_support::Protegido([this] { btnAddTranspClick(); }, kCaption);
      return true;
    }
  }
  const QString texto = tecla->text();
  // Arrows and function keys carry no text and pass. Backspace and Tab are control characters
  // below 32, so the digit rule lets them through as well: "5" is accepted, while "a" is dropped.
  if (texto.size() == 1) {
    const QChar c = texto.at(0);
    // Digits and backspace only; every other character is dropped (focus keys still move on).
    if ((watched == dbEditEx20 || watched == DBEditEx14 || watched == dbeCEP) && c.unicode() >= 32 && !Digito(c))
      return true;
    if ((watched == dbeVolEspecie || watched == dbeVolMarca || watched == dbePlaca || watched == dbeUfTransp ||
         watched == dbeRntc) &&
        SimboloRecusado(c))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The page one step forward (+1) or back (-1), skipping the carrier page while it is hidden. From
// the recipient, index 1, one step forward gives 2 and, when skipped, 3; from 3 one step back
// gives 1. The result is kept within the first and last page.
int TfrmEmissaoNFe::Vizinha(int passo) const {
  int i = cardPanel->currentIndex() + passo;
  if (i == pTransportador && !fTransportadorVisivel) i += passo;
  return std::clamp(i, 0, cardPanel->count() - 1);
}

// The single place where the page changes after the opening. The recipient page is locked again on
// each entry, so its fields open only after a look-up made during that visit.
void TfrmEmissaoNFe::IrPara(int indice) {
  cardPanel->setCurrentIndex(indice);
  QWidget* card = cardPanel->currentWidget();
  if (card == crdRemetente) crdRemetenteEnter();
  DestacarEtapa(card);
}

void TfrmEmissaoNFe::cxButton1Click() {
  // A refused page has already shown its message, so the wizard simply stays where it is.
  if (!ValidarEtapa(cardPanel->currentWidget())) return;
  IrPara(Vizinha(+1));
}

// Going back checks nothing, so an incomplete page never traps the operator.
void TfrmEmissaoNFe::cxButton2Click() { IrPara(Vizinha(-1)); }

void TfrmEmissaoNFe::cxButton12Click() {
  // A record still being inserted is dropped without a question; for one that existed before, the
  // operator must confirm.
  if (fDM.zqMovimentacao.State() == db::TDataSetState::dsInsert) {
    reject();
    return;
  }
  if (Aviso("Deseja sair sem salvar as alterações?", MB_YESNO + MB_ICONQUESTION) == IDNO) return;
  reject();
}

// Both accept and reject pass through here, so the clean-up happens on every way out. The flag is
// set before FormClose runs, which keeps the clean-up to one time and stops changeEvent from
// recomputing the totals from then on.
void TfrmEmissaoNFe::done(int r) {
  if (!fFechando) {
    fFechando = true;
    form_support::Protegido([this] { FormClose(); }, kCaption);
  }
  QDialog::done(r);
}

void TfrmEmissaoNFe::FormClose() {
  // What is still pending in the shared records goes; what was posted stays for the next screen.
  if (fDM.zqItens.Editing()) fDM.zqItens.Cancel();
  if (fDM.zqMovimentacao.Editing()) fDM.zqMovimentacao.Cancel();
  std::vector<std::string>& sql = fDM.zqMovimentacao.SQL();
  // Keeps the first eight lines of the query text: one of 11 lines loses the last three, while one
  // of eight or fewer is left alone. The dataset is shared, so the next screen finds the shortened
  // text.
  if (sql.size() >= 9) sql.erase(sql.begin() + 8);
}

// Explains the page on display. The last branch has no test and serves the items page, so a new
// page would need a branch of its own before it.
void TfrmEmissaoNFe::btnInfoClick() {
  QWidget* card = cardPanel->currentWidget();
  std::string texto;
  if (card == crdCabecalho)
    texto = std::string("Esses são os dados referentes ao cabeçalho da NFe, onde irá conter, ") +
            "chave da NFe, natureza de operação, tipo e horários. Nela será " +
            "preciso selecionar natureza de operação , finalidade e tipo de frete.";
  else if (card == crdRemetente)
    texto = std::string("Esses são os dados referentes ao destinatário da NFe, onde irá conter, ") +
            "as informações do seu destinatário. Nela será preciso selecionar " +
            "quem irá receber a nota. Clique no botão + e adicione seu destinatário";
  else if (card == crdTransportador)
    texto = std::string("Esses são os dados referentes ao transportador da NFe, onde irá conter, ") +
            "as informações do seu transportador. Nela será preciso selecionar " +
            "quem irá levar a carga. Clique no botão + e adicione seu transportador";
  else if (card == crdInfoGeral)
    texto = std::string("Esses são os dados referentes ao informações gerais da NFe, onde irá conter, ") +
            "as informações destinadas ao fisco ou contribuinte. Nela só será necessário " +
            "informar caso não tenha sido pré-definido antes.";
  else
    texto = std::string("Esses são os dados referentes ao itens da NFe, onde irá conter, seus itens da NFe") +
            "onde será colocado os itens que foram vendidos. Nela você irá adicionar os produtos " +
            "que irão conter na nota.";
  Aviso(texto);
}

void TfrmEmissaoNFe::cbFretePropertiesChange() {
  // Freight code 9, "Sem frete", takes the carrier step out of the wizard. Vizinha reads this same
  // flag to skip the page, so the step bar and the navigation always agree.
  fTransportadorVisivel = Codigo(*cbFrete) != "9";
  lblTransportador->setVisible(fTransportadorVisivel);
  barTransportador->setVisible(fTransportadorVisivel);
}

// Lights the step of the page just entered and puts out the ones next to it. That is enough
// because the wizard moves to a neighbouring page, so the step lit before is one of them. When the
// carrier is hidden, the recipient and the general information are neighbours, and each puts the
// other out.
void TfrmEmissaoNFe::DestacarEtapa(QWidget* card) {
  const QColor sombra = palette().color(QPalette::Shadow);
  // The colours are set through each widget's own palette: WindowText for the label and Window for
  // the bar. A step that is off has a shadow-coloured title over a white bar.
  auto pintar = [](QLabel* rotulo, QFrame* barra, const QColor& cor, const QColor& corBarra) {
    QPalette p = rotulo->palette();
    p.setColor(QPalette::WindowText, cor);
    rotulo->setPalette(p);
    QPalette b = barra->palette();
    b.setColor(QPalette::Window, corBarra);
    barra->setPalette(b);
  };
  auto destacar = [&](QLabel* rotulo, QFrame* barra, const QColor& cor) { pintar(rotulo, barra, cor, cor); };
  auto apagar = [&](QLabel* rotulo, QFrame* barra) { pintar(rotulo, barra, sombra, Qt::white); };
  if (card == crdCabecalho) {
    destacar(lblCabecalho, barCabecalho, kCorEtapa);
    apagar(lblDestinatario, barDestinatario);
    if (!fTransportadorVisivel) apagar(lblTransportador, barTransportador);
  } else if (card == crdRemetente) {
    destacar(lblDestinatario, barDestinatario, kCorEtapa);
    apagar(lblCabecalho, barCabecalho);
    if (fTransportadorVisivel) apagar(lblTransportador, barTransportador);
    apagar(lblInfoGeral, barInfoGeral);
  } else if (card == crdTransportador) {
    destacar(lblTransportador, barTransportador, kCorEtapa);
    apagar(lblDestinatario, barDestinatario);
    apagar(lblInfoGeral, barInfoGeral);
  } else if (card == crdInfoGeral) {
    destacar(lblInfoGeral, barInfoGeral, kCorEtapa);
    apagar(lblDestinatario, barDestinatario);
    if (fTransportadorVisivel) apagar(lblTransportador, barTransportador);
    apagar(lblItens, barItens);
  } else if (card == crdItens) {
    destacar(lblItens, barItens, kCorItens);
    apagar(lblInfoGeral, barInfoGeral);
  }
  // At the opening every other title shows the shadow.
  if (card == crdCabecalho && !isVisible()) {
    apagar(lblTransportador, barTransportador);
    apagar(lblInfoGeral, barInfoGeral);
    apagar(lblItens, barItens);
  }
}

// The general information and the items have no check at this point. The items are verified when
// the note is issued.
bool TfrmEmissaoNFe::ValidarEtapa(QWidget* card) {
  if (card == crdCabecalho) return ValidarCabecalho();
  if (card == crdRemetente) return ValidarRemetente();
  if (card == crdTransportador) return ValidarTransportador();
  return true;
}

// Checks the header in order and stops at the first refusal, so the operator sees one message at a
// time. Missing choices and dates out of range refuse the page, while an old date within the limit
// only asks for confirmation.
bool TfrmEmissaoNFe::ValidarCabecalho() {
  db::TQueryDataSet& mov = fDM.zqMovimentacao;
  auto recusa = [](const std::string& texto) {
    Aviso(texto);
    return false;
  };
  // Only an explicit No stops the page.
  auto continuar = [](const std::string& texto) {
    return Aviso(texto + "Deseja continuar?", MB_YESNO + MB_ICONQUESTION) != IDNO;
  };
  if (Texto(mov, "idAidf").empty()) return recusa("Selecione a AIDF.");
  if (cbFinalidade->currentIndex() < 0) return recusa("Informe a finalidade da nota.");
  if (cbFrete->currentIndex() < 0) return recusa("Selecione a modalidade do frete.");
  if (cbNatOp->currentIndex() < 0) return recusa("Selecione uma Natureza de Operação.");

  const nfe::TLimitesData l = nfe::LimitesDeData();
  const std::string limite = FormatarDataBR(l.Limite);
  // The time of day is cut off, so that a note issued today is not taken as later than the start
  // of today.
  const TDateTime emissao = DateOf(mov.FieldByName("dtEmissao").AsDateTime());
  if (emissao > l.Hoje) return recusa("A data de emissão não pode ser superior a data atual.");
  if (emissao < l.Limite) return recusa("A data de emissão não pode ser inferior a " + limite);
  // Reached only by dates that passed the hard limit above, so an old date is either refused or
  // questioned, never both.
  if (emissao < l.DoisMeses &&
      !continuar("A data de emissão é " + nfe::DiasAtras(emissao) + " Dia(s) inferior a data atual."))
    return false;

  // The messages about the movement date below use this label too, so they name the field the
  // operator sees on the page.
  const std::string caption = kCaptionEmissao;
  const TDateTime movimento = DateOf(mov.FieldByName("dtMovimentacao").AsDateTime());
  // FormCreate sets this to "S", so in this wizard it is the seven-day rule that applies.
  const std::string modo = Texto(mov, "modoMov");
  if (modo == "E" && movimento > l.Hoje) return recusa("A " + caption + " não pode ser superior a data atual.");
  // Day seven itself is accepted: on the 10th, the 17th passes and the 18th is refused.
  if (modo == "S" && movimento > l.Hoje + 7)
    return recusa("A " + caption + " não pode ser superior a " + FormatarDataBR(l.Hoje + 7));
  if (movimento < l.Limite) return recusa("A " + caption + " não pode ser inferior a " + limite);
  if (movimento < l.DoisMeses &&
      !continuar("A " + caption + " emissão é " + nfe::DiasAtras(movimento) + " Dia(s) inferior a data atual."))
    return false;
  // Both values are whole days, so issue and movement on the same day pass whatever their hours.
  if (movimento < emissao) return recusa("A data da emissão não pode ser superior a data de movimentação");
  return true;
}

// Checks the issuer first and then the recipient, from the most general condition to the single
// fields. It reads the record, not the edits, and stops at the first problem.
bool TfrmEmissaoNFe::ValidarRemetente() {
  db::TQueryDataSet& mov = fDM.zqMovimentacao;
  auto recusa = [](const std::string& texto, int flags = MB_ICONINFORMATION) {
    Aviso(texto, flags);
    return false;
  };
  // The issuer's own registration is checked before the kind of document, so an invalid one blocks
  // the wizard for any kind.
  if (!ValidarIE(DadosEmpresa.IE, DadosEmpresa.UF)) return recusa("IE do emitente Inválida.", MB_ICONERROR);
  if (UpperCase(Texto(mov, "especie")) != "NFE") return true;
  if (Texto(mov, "idPessoa").empty()) return recusa("Selecione o Destinatário.");
  // With this city code only the presence of a recipient is required; the document, address,
  // e-mail and postal code checks below are all skipped.
  if (Texto(mov, "codcidade") == "9999999") return true;
  const std::string documento = Texto(mov, "cpfCnpj");
  // The state registration is checked only when the document is a valid CNPJ, against the
  // recipient's state. With a valid CPF it is not looked at.
  if (ValidarCNPJ(documento)) {
    if (!ValidarIE(Texto(mov, "rgIe"), Texto(mov, "uf"))) return recusa("IE do Destinatário Inválida.", MB_ICONERROR);
  } else if (!ValidarCPF(documento)) {
    return recusa("CPF/CNPJ do Destinatário Inválido.", MB_ICONERROR);
  }
  if (Texto(mov, "cep").empty()) return recusa("Informe o CEP Destinatário.");
  if (Texto(mov, "bairro").empty()) return recusa("Informe o bairro.");
  if (Texto(mov, "logradouro").empty()) return recusa("Informe o logradouro.");
  const std::string numero = Texto(mov, "numero");
  if (numero.empty()) return recusa("Informe o número.");
  bool inteiro = false;
  // The whole text must be a number: "120" passes, also with blanks around it, while "120A" and
  // "S/N" are refused.
  const qlonglong valor = QString::fromStdString(numero).trimmed().toLongLong(&inteiro);
  if (!inteiro || valor == -1) return recusa("O campo número NÃO deve conter letras.");
  if (!ValidarEmail(Texto(mov, "emial"), true)) return recusa("Email inválido.");
  // Punctuation is removed first, so "01310-100" is checked as "01310100".
  if (!ValidarCEP(SomenteNumeros(Texto(mov, "cep")))) return recusa("CEP inválido.");
  return true;
}

bool TfrmEmissaoNFe::ValidarTransportador() {
  db::TQueryDataSet& mov = fDM.zqMovimentacao;
  // These tests use the position in the list, which equals the freight code for 0 to 4; "[9] Sem
  // frete" is at position 5. Reordering the items in FormCreate would change which rules apply.
  const int frete = cbFrete->currentIndex();
  // Positions 0 to 2 need a carrier's document. The two kinds of own transport, 3 and 4, do
  // without it but still need the volume data below.
  if (frete >= 0 && frete <= 2 && Texto(mov, "cpfCnpjTransportador").empty()) {
    Aviso("Informe o CPF/CNPJ do transportador.");
    return false;
  }
  if (frete < 0 || frete > 4) return true;
  // Checked in this order, and only the first empty field is reported.
  for (const auto& [campo, texto] : std::vector<std::pair<const char*, const char*>>{
           {"qtdeVolumes", "Informe a quantidade de volumes."},
           {"especieVolumes", "Informe a espécie do(s) volume(s)."},
           {"marcaVolumes", "Informe a marca do(s) volume(s)."},
           {"numeracaoVolumes", "Informe a numeração do(s) volume(s)."},
           {"pesoB", "Informe peso bruto."},
           {"pesoL", "Informe peso liquido."}}) {
    if (Texto(mov, campo).empty()) {
      Aviso(texto);
      return false;
    }
  }
  return true;
}

// ---- Look-ups

void TfrmEmissaoNFe::crdRemetenteEnter() { BloquearDestinatario(); }

// The fields that BloquearDestinatario and LiberarDestinatario switch together. The state, city
// and country are left out because they are always read-only, and the document because it must
// stay open for the search.
QList<TDBEditEx*> TfrmEmissaoNFe::CamposDestinatario() const {
  return {dbeNome, dbeRgIe, DBEditEx14, dbeEmail, dbeCEP, dbeEndereco, dbeBairro, dbeNumero, DBEditEx10};
}

// Locks the recipient's fields with a tinted background, so that the data is reached through a
// look-up instead of being typed first.
void TfrmEmissaoNFe::BloquearDestinatario() {
  for (TDBEditEx* e : CamposDestinatario()) {
    e->SetColorReadOnly(kCorBloqueado);
    e->SetReadOnlyEx(true);
  }
}

void TfrmEmissaoNFe::LiberarDestinatario() {
  for (TDBEditEx* e : CamposDestinatario()) {
    e->SetReadOnlyEx(false);
    e->SetColor(Qt::white);
  }
}

void TfrmEmissaoNFe::MostrarPais(const std::string& pais) {
  // The business object leaves the display as it is for "EXTERIOR".
  if (!pais.empty()) DBEditEx6->setText(QString::fromStdString(pais));
}

void TfrmEmissaoNFe::btnPessoasClick() {
  // The text in the name field is tried as an id first. Only when that finds nobody does the list
  // open, so a known id saves a dialog.
  if (auto tomado = fAssistente->DestinatarioPorId(dbeNome->text().toStdString(), IdNatOp(*cbNatOp))) {
    MostrarPais(tomado->Pais);
    LiberarDestinatario();
    return;
  }
  TlstAuxiliar lista(this);
  Preparar(lista, nfe::TAssistenteNFeBlo::ListaPessoas(TipoListaMovimentacao));
  // Closing the list without a choice leaves the record and the locks as they were.
  if (lista.exec() != QDialog::Accepted) return;
  MostrarPais(fAssistente->TomarDestinatario(lista.zrqAuxiliar(), IdNatOp(*cbNatOp)).Pais);
  // With a person taken, the fields open so that the data can be adjusted for this note.
  LiberarDestinatario();
}

void TfrmEmissaoNFe::dbEditEx20KeyDown(int key) {
  if (key == Qt::Key_F3) return btnPessoasClick();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  db::TConnection& conexao = fDM.FDConnection;
  // Handed to the assistant as a function, so the assistant decides whether an outside query is
  // needed. Only the digits of the CNPJ are passed on.
  const auto consultar = [&conexao](const std::string& cnpj) {
    return nfe::ConsultarCNPJ(SomenteNumeros(cnpj), conexao);
  };
  // Each outcome decides whether the fields can be typed in. Localizado locks them and Cadastrado
  // opens them, both after showing the country of the city now in the record.
  switch (fAssistente->DestinatarioPorCnpj(dbEditEx20->text().toStdString(), consultar, IdNatOp(*cbNatOp))) {
    case nfe::TResultadoCnpj::Localizado:
      MostrarPais(nfe::TAssistenteNFeBlo::PaisDaCidade(Texto(fDM.zqMovimentacao, "cidade")));
      BloquearDestinatario();
      break;
    case nfe::TResultadoCnpj::Cadastrado:
      MostrarPais(nfe::TAssistenteNFeBlo::PaisDaCidade(Texto(fDM.zqMovimentacao, "cidade")));
      LiberarDestinatario();
      break;
    // Opens the fields so that the operator can go on by hand.
    case nfe::TResultadoCnpj::CnpjInvalido:
    case nfe::TResultadoCnpj::CpfNaoCadastrado:
      LiberarDestinatario();
      break;
    // The locks stay as they were and the cursor moves on to the RG/IE field.
    case nfe::TResultadoCnpj::ConsultaFalhou:
      THelperControl::SetFocusSafe(dbeRgIe);
      break;
    case nfe::TResultadoCnpj::NaoLocalizado:
      break;
  }
}

void TfrmEmissaoNFe::btnAddTranspClick() {
  // As with the recipient, the typed text is tried as an id before the list opens. Either way that
  // finds a carrier ends on the plate field; a cancelled list leaves the focus alone.
  if (!fAssistente->TransportadorPorId(dbeTransportador->text().toStdString())) {
    TlstAuxiliar lista(this);
    Preparar(lista, nfe::TAssistenteNFeBlo::ListaTransportadores());
    if (lista.exec() != QDialog::Accepted) return;
    fAssistente->TomarTransportador(lista.zrqAuxiliar());
  }
  THelperControl::SetFocusSafe(dbePlaca);
}

// Searches the carrier by the typed document. When none is found, the focus stays, so that the
// document can be corrected.
void TfrmEmissaoNFe::dbeCpfCnpjTranspKeyDown(int key) {
  if (key == Qt::Key_F3) return btnAddTranspClick();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  // The city comes with the carrier from here on, found or not.
  btnCidadeTransp->setEnabled(false);
  if (fAssistente->TransportadorPorDocumento(dbeCpfCnpjTransp->text().trimmed().toStdString()))
    THelperControl::SetFocusSafe(dbePlaca);
}

// Replaces only the city data of the recipient and refreshes the country. The locks of the other
// fields are not touched.
void TfrmEmissaoNFe::btnCidadeRemeClick() {
  TlstAuxiliar lista(this);
  Preparar(lista, nfe::TAssistenteNFeBlo::ListaCidades());
  if (lista.exec() != QDialog::Accepted) return;
  MostrarPais(fAssistente->TomarCidadeDestinatario(lista.zrqAuxiliar()));
}

void TfrmEmissaoNFe::btnCidadeTranspClick() {
  TlstAuxiliar lista(this);
  Preparar(lista, nfe::TAssistenteNFeBlo::ListaCidades());
  if (lista.exec() != QDialog::Accepted) return;
  fAssistente->TomarCidadeTransportador(lista.zrqAuxiliar());
}

void TfrmEmissaoNFe::AplicarControlesAidf(const nfe::TControlesAidf& c) {
  // The value is optional: when it is not set, both combos keep their present state, which is
  // different from being told to disable them.
  if (c.Habilitar) {
    cbSituacao->setEnabled(*c.Habilitar);
    cbDocProprio->setEnabled(*c.Habilitar);
  }
  // Position 0 is "[M] Montando".
  if (c.VoltarSituacao) cbSituacao->SetItemIndex(0);
}

void TfrmEmissaoNFe::btnAIDFClick() {
  TlstAuxiliar lista(this);
  Preparar(lista, nfe::TAssistenteNFeBlo::ListaAidfs());
  if (lista.exec() == QDialog::Accepted)
    AplicarControlesAidf(fAssistente->TomarAidf(lista.zrqAuxiliar(), Codigo(*cbDocProprio) == "S"));
  // Closed only after TomarAidf has read the chosen row from this query.
  lista.zrqAuxiliar().Close();
  lista.zrqAuxiliar().SetSQLText("");
}

// ---- Nature of operation, items and totals

void TfrmEmissaoNFe::cbNatOpEnter() { fIndiceNatOpEntrada = cbNatOp->currentIndex(); }

// Compares the position on leaving with the one noted on entry. Entering at 2, browsing to 4 and
// returning to 2 counts as unchanged, although cbNatOpPropertiesChange ran on the way.
void TfrmEmissaoNFe::cbNatOpExit() {
  AplicarControlesAidf(
      fAssistente->SairNaturezaOperacao(IdNatOp(*cbNatOp), cbNatOp->currentIndex() != fIndiceNatOpEntrada));
}

void TfrmEmissaoNFe::cbNatOpPropertiesChange() {
  // The tooltip carries the whole description, which may be wider than the combo.
  cbNatOp->setToolTip(cbNatOp->currentText());
  fAssistente->AlterarNaturezaOperacao(IdNatOp(*cbNatOp));
}

// Passes the items as displayed, code included, such as "[9] Sem frete". Nothing chosen gives an
// empty text.
nfe::TEscolhasCabecalho TfrmEmissaoNFe::Escolhas() const {
  nfe::TEscolhasCabecalho c;
  c.NaturezaOperacao = cbNatOp->currentText().toStdString();
  c.DocProprio = cbDocProprio->currentText().toStdString();
  c.Finalidade = cbFinalidade->currentText().toStdString();
  c.Situacao = cbSituacao->currentText().toStdString();
  c.ModFrete = cbFrete->currentText().toStdString();
  return c;
}

void TfrmEmissaoNFe::btnAddItemClick() {
  // The header choices go along with the new item, so it is created under what the page shows now.
  // The totals follow once the item form returns.
  fAssistente->AdicionarItem(Escolhas());
  nfe::AbrirFichaItemNFe();
  fAssistente->TotalizarMovimento();
}

void TfrmEmissaoNFe::btnEditarClick() {
  // The assistant is told whether the button could be used at all, and a negative answer ends the
  // action before the form opens.
  if (!fAssistente->EditarItem(btnEditar->isEnabled() && btnEditar->isVisible())) return;
  try {
    nfe::AbrirFichaItemNFe();
  } catch (const std::exception& e) {
    // The totals are recomputed on failure as well, since the item may have changed before the
    // error. The error then goes on with the assistant's wording.
    fAssistente->TotalizarMovimento();
    throw Exception(nfe::TAssistenteNFeBlo::ErroEdicaoItem(e.what()));
  }
  fAssistente->TotalizarMovimento();
}

void TfrmEmissaoNFe::btnRemoverClick() { fAssistente->RemoverItem(); }

// ---- Emission

void TfrmEmissaoNFe::btnEmitirClick() {
  db::TQueryDataSet& mov = fDM.zqMovimentacao;
  // While this is set, regaining the activation does not recompute the totals. The guard below
  // clears it on every way out, early returns and exceptions included.
  fEmitindo = true;
  struct TEmitindo {
    bool& emitindo;
    ~TEmitindo() { emitindo = false; }
  } emitindo{fEmitindo};
  // Written before the checks, so that they and the save both work on the choices now on the page.
  fAssistente->GravarCabecalho(Escolhas());
  nfe::TEmissaoNFeBlo emissao(mov, fDM.zqItens);
  nfe::TFalhaItem falha;
  {
    // The grid stays still while the checks walk the items.
    grdItens->setUpdatesEnabled(false);
    const QSignalBlocker congelado(grdItens);
    try {
      falha = emissao.VerificarItens();
    } catch (...) {
      // The window stays open after a failed check, so the grid must be painting again before the
      // error travels on.
      grdItens->setUpdatesEnabled(true);
      throw;
    }
    grdItens->setUpdatesEnabled(true);
  }
  // Nothing has been saved by this method yet, and the wizard stays open for the item to be
  // corrected.
  if (!falha.Mensagem.empty()) {
    Aviso(falha.Mensagem, falha.Flags);
    return;
  }
  // Position 2 is "[C] Cancelado".
  if (cbSituacao->currentIndex() == 2)
    CancelarContasOrigem(toMovimentacao, true, mov.FieldByName("idMovimentacao").AsLargeInt());
  try {
    // A record whose required fields were just reported missing is not issued.
    if (!sttSalvar(mov)) return;
    // Committed before the run, so the saved record stands whatever happens while the note is
    // being issued.
    mov.Connection().Commit();
  } catch (const EAbort&) {
    // A silent abort must pass unchanged. This handler comes before the general one, which would
    // wrap it in a message.
    throw;
  } catch (const std::exception& e) {
    throw Exception(std::string("TfmdMestreDetalhe.BtnOkClick\r") + e.what());
  }
  // The wizard closes once the save went through, whatever the run did.
  struct TFechar {
    // Declared after the save on purpose: a failed save returns earlier and keeps the wizard open.
    // From here on the window closes even if the run raises. This guard is destroyed before the
    // earlier one, so the window is accepted while fEmitindo is still set.
    TfrmEmissaoNFe& janela;
    ~TFechar() { janela.accept(); }
  } fechar{*this};
  emissao.EmitirNFe();
}

/*
 * Builds the system settings window and moves its values between the widgets and four stores: the
 * company row in DM1->zqEmpresa, the group/key settings reached through GetConfig and SetConfig,
 * TConfigIni, and the SAT configuration. The constructor makes the tabs and then connects the
 * events; FormCreate fills the lists, and FormShow puts the row in edit state and loads the
 * values, so the lists must be filled first. Bound editors write straight into the row, while the
 * other widgets are copied by hand on load and again in BtnOkClick, which validates before it
 * writes. FormClose drops a row edit still pending and commits the connection.
 */
#include "registry/forms/frm_configuracoes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <optional>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <map>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/validation.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/support_code.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/schema_environment.h"
#include "database/sql_helpers.h"
#include "devices/miniprinter/mini_impressora.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "registry/configuracoes_sistema.h"
#include "sat/sat_config.h"
#include "shell/main_window_steps.h"
#include "shell/shell_services.h"

namespace {

// The captions here are UTF-8 literals with accents, so they are converted explicitly as UTF-8; S
// makes the way back for values read from the widgets.
QString Q(const char* t) { return QString::fromUtf8(t); }
std::string S(const QString& t) { return t.toStdString(); }

// The text in brackets is the code the rest of the window works with: cbCRTChange and SalvarSat
// compare it with "3", and BtnOkClick stores it in "crt". Changing a bracketed digit changes the
// stored data, changing the words after it does not.
const char* const kItensCRT[] = {"[1] Simples Nacional", "[2] Simples Nacional – excesso", "[3] Regime Normal"};

// Editors of the company row: caption, column, read-only.
struct TCampoEmpresa {
  // Shown to the left of the editor.
  const char* rotulo;
  // Serves three purposes: the field of the company row the editor is bound to, the key under
  // which Editor finds it, and, after "dbe", the widget's object name.
  const char* coluna;
  // True for the state and city columns, which btnCidadeClick fills together with the city code;
  // typing over them would leave the code pointing to another city.
  bool somenteLeitura;
};

// The order of the entries is the order of the rows on the tab. The city code has no editor here,
// which is why Focar sends "codCidade" to the city button instead.
const TCampoEmpresa kCamposEmpresa[] = {
    {"Razão Social", "razaoSocial", false}, {"Nome Fantasia", "nomeFantasia", false}, {"CNPJ", "cnpj", false},
    {"Ins. Estadual", "ie", false},        {"Ins. Municipal", "im", false},          {"CPF", "cpf", false},
    {"SULFRAMA", "Suframa", false},        {"Telefone", "tel", false},               {"UF", "uf", true},
    {"Cidade", "cidade", true},            {"Bairro", "bairro", false},              {"Logradouro", "logradouro", false},
    {"Numero", "numero", false},           {"Complemento", "complemento", false},    {"CEP", "cep", false},
    {"E-mail", "email", false},            {"Home Page", "homePage", false},         {"Dia Pg ICMS", "diaPagamentoICMS", false},
    {"Cód. da Receita", "codigoReceita", false}};

// Same layout as the company table, for the accountant's columns of the same row. "contadoruf" and
// "contadorcidade" are written in lower case here and in btnCidadeClick; keep both places alike.
const TCampoEmpresa kCamposContador[] = {
    {"Nome", "contadorNome", false},          {"CPF", "contadorCpf", false},
    {"CRC", "contadorCrc", false},            {"CNPJ do Escritório", "contadorCnpj", false},
    {"Telefone", "contadorTel", false},       {"Fax", "contadorFax", false},
    {"E-mail", "contadorEMail", false},       {"UF", "contadoruf", true},
    {"Cidade", "contadorcidade", true},       {"Bairro", "contadorBairro", false},
    {"Logradouro", "contadorLogradouro", false}, {"Número", "contadorNumero", false},
    {"Complemento", "contadorComplemento", false}, {"CEP", "contadorCep", false}};

// The folders of the NF-e tab: caption, column, picker title.
const struct {
  // MontarPastasNFe pairs these entries with its buttons by position, so a folder added, removed
  // or moved here needs the same change in its list of buttons.
  const char* rotulo;
  // Column of the company row; PrepararPastas also walks these to check and create the folders on
  // saving.
  const char* coluna;
  // The button's handler keeps this pointer for as long as the window lives, which works because
  // it points to a string literal.
  const char* titulo;
} kPastas[] = {{"Aguardando", "aguardando", "Selecionar pasta para NFEs aguardando envio."},
               {"Enviar", "enviar", "Selecionar pasta para NFEs a enviar."},
               {"Enviadas", "enviadas", "Selecionar pasta para NFEs enviadas."},
               {"Retorno", "retorno", "Selecionar pasta retorno."},
               {"Recusadas", "recusadas", "Selecionar pasta para recusa de NFEs."}};

// The editors of each open window, by column. The pointers do not own the widgets, which belong to
// their Qt parents. The window's destructor removes its entry, since a later window may be created
// at the same address and would otherwise find dead editors.
std::map<const TfrmConfiguracoes*, std::map<std::string, TDBEditEx*>>& Editores() {
  static std::map<const TfrmConfiguracoes*, std::map<std::string, TDBEditEx*>> editores;
  return editores;
}

// The default travels as a boolean Variant and the answer is converted back, so callers need not
// know how the setting is written in the store.
bool Booleano(db::TConnection& c, const char* grupo, const char* chave, bool padrao) {
  return GetConfig(grupo, chave, Variant(padrao), c).AsBoolean();
}
// Inteiro builds on this one, so that a number stored as text can be checked before use.
std::string Texto(db::TConnection& c, const char* grupo, const char* chave, const std::string& padrao) {
  return GetConfig(grupo, chave, Variant(padrao), c).AsString();
}
// Reads the setting as text and accepts it only if the whole trimmed text is one integer. With
// default 1, "12" gives 12, while "12a" gives 1 because stoi stops after two of three characters.
// Empty text and a number too large for int make stoi throw, and also end in the default.
int Inteiro(db::TConnection& c, const char* grupo, const char* chave, int padrao) {
  const std::string t = Trim(Texto(c, grupo, chave, std::to_string(padrao)));
  try {
    size_t n = 0;
    const int v = std::stoi(t, &n);
    // n is the count of characters stoi used; comparing it with the length rejects trailing text
    // that stoi alone would ignore.
    return n == t.size() ? v : padrao;
  } catch (const std::exception&) {
    return padrao;
  }
}

// Folders on this system end in "/".
std::string ComBarraFinal(std::string pasta) {
  // "/dados" becomes "/dados/" and "/dados/" stays as it is. An empty text becomes "/", so callers
  // use this only after a folder has been picked.
  if (pasta.empty() || pasta.back() != '/') pasta += '/';
  return pasta;
}

}  // namespace

// The window's own widget makers: each adds its widget as a row of the form layout it is given.
namespace {

// A scrolled tab of the window with its form layout.
QFormLayout* Aba(QTabWidget* abas, const char* titulo, QWidget*& w) {
  // Returns the form layout and hands the inner page back in w, not the scroll area that the tab
  // widget holds. setWidget moves the page under the scroll area's viewport, so the tab itself is
  // two parents above w; FormCreate climbs those two steps to find its index.
  auto* rolagem = new QScrollArea(abas);
  // Without this the page would keep its own preferred size instead of following the width of the
  // tab.
  rolagem->setWidgetResizable(true);
  w = new QWidget(rolagem);
  rolagem->setWidget(w);
  abas->addTab(rolagem, Q(titulo));
  return new QFormLayout(w);
}

// An editor of the company row, kept among the window's editors by its column.
TDBEditEx* Editar(const TfrmConfiguracoes* janela, QWidget* pai, QFormLayout* f, const TCampoEmpresa& c) {
  // Binds the editor to the company row, so typed text reaches the row without any load or save
  // code in FormShow and BtnOkClick. It also registers the editor, which is what lets Focar,
  // rgEmissorNFeClick and the length limits in FormShow find it.
  auto* e = new TDBEditEx(pai);
  e->setObjectName(QString("dbe") + c.coluna);
  e->SetDataBinding(&DM1->zqEmpresa, c.coluna);
  e->setReadOnly(c.somenteLeitura);
  // Addresses are kept as typed: a mail server may tell the cases apart.
  for (const char* endereco : {"email", "homePage", "contadorEMail"})
    if (std::string_view(c.coluna) == endereco) e->SetCharCase(TEditCharCase::ecNormal);
  f->addRow(Q(c.rotulo), e);
  // A second editor for the same column would replace the first one here, and Editor would then
  // return the later one only.
  Editores()[janela][c.coluna] = e;
  return e;
}

// Not added to a layout: the caller places it.
TComboBoxEx2* Combo(QWidget* pai, const char* nome, std::initializer_list<const char*> itens) {
  // The items come as "[code] text"; the code is later read with combo_ex2::Codigo and chosen with
  // SetIndexByCode, so the position in the list is free to change.
  auto* cb = new TComboBoxEx2(pai);
  cb->setObjectName(nome);
  for (const char* i : itens) cb->addItem(Q(i));
  return cb;
}

// The box carries its own caption, so the row is added without a label and spans both columns of
// the form.
QCheckBox* Caixa(QWidget* pai, QFormLayout* f, const char* nome, const char* texto) {
  auto* c = new QCheckBox(Q(texto), pai);
  c->setObjectName(nome);
  f->addRow(c);
  return c;
}

// addRow with a text creates the label itself and ties it to the field; cbTefClick relies on this
// to find the label of a field it hides.
QLineEdit* Linha(QWidget* pai, QFormLayout* f, const char* nome, const char* rotulo) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(nome);
  f->addRow(Q(rotulo), e);
  return e;
}

// Password mode masks the display only: text() still returns the real content, which is what the
// saving methods store.
QLineEdit* Secreto(QWidget* pai, QFormLayout* f, const char* nome, const char* rotulo) {
  QLineEdit* e = Linha(pai, f, nome, rotulo);
  e->setEchoMode(QLineEdit::Password);
  return e;
}

// A titled group as a row of f, with its own form layout.
QFormLayout* Grupo(QWidget* pai, QFormLayout* f, const char* titulo, QGroupBox** g = nullptr) {
  // g is for groups the window must show or hide later. Callers that need the box just once, as
  // the parent of its fields, leave it out and take parentWidget() of the returned layout.
  auto* caixaGrupo = new QGroupBox(Q(titulo), pai);
  f->addRow(caixaGrupo);
  if (g) *g = caixaGrupo;
  return new QFormLayout(caixaGrupo);
}

// A titled row of radio buttons numbered from 0; the window owns the button group.
QButtonGroup* Radios(QObject* janela, QWidget* pai, QFormLayout* f, const char* nome, const char* titulo,
                     std::initializer_list<const char*> itens) {
  // The ids follow the order of the captions: {"Nenhum", "SAT", "MFe"} gives 0, 1 and 2. Those ids
  // are what gets loaded, saved and compared in the click handlers, so reordering the captions
  // changes the meaning of stored values.
  auto* g = new QGroupBox(Q(titulo), pai);
  auto* l = new QHBoxLayout(g);
  auto* botoes = new QButtonGroup(janela);
  botoes->setObjectName(nome);
  int n = 0;
  for (const char* t : itens) {
    auto* r = new QRadioButton(Q(t), g);
    l->addWidget(r);
    botoes->addButton(r, n++);
  }
  f->addRow(g);
  return botoes;
}

// The range also applies to values set from code: setValue outside it is brought to the nearest
// limit, so a stored number beyond the range appears as that limit.
QSpinBox* Numero(QWidget* pai, QFormLayout* f, const char* nome, const char* rotulo, int minimo, int maximo) {
  auto* s = new QSpinBox(pai);
  s->setObjectName(nome);
  s->setRange(minimo, maximo);
  f->addRow(Q(rotulo), s);
  return s;
}

// A path field with its "..." button; the button is returned.
QPushButton* Escolha(QWidget* pai, QFormLayout* f, const char* nome, const char* rotulo, QLineEdit*& campo) {
  // Creates the field and returns it through campo, because the caller has to keep both widgets.
  // The button does nothing until LigarEventos connects it to a picker.
  campo = new QLineEdit(pai);
  campo->setObjectName(nome);
  auto* b = new QPushButton("...", pai);
  auto* l = new QHBoxLayout;
  l->addWidget(campo, 1);
  l->addWidget(b);
  f->addRow(Q(rotulo), l);
  return b;
}

// Without a caption the combo takes the whole row.
QComboBox* Lista(QWidget* pai, QFormLayout* f, const char* nome, const char* rotulo,
                 std::initializer_list<const char*> itens) {
  // For these lists the position itself is the stored value, not a bracketed code, so new items
  // belong at the end.
  auto* cb = new QComboBox(pai);
  cb->setObjectName(nome);
  for (const char* i : itens) cb->addItem(Q(i));
  if (rotulo) f->addRow(Q(rotulo), cb);
  else f->addRow(cb);
  return cb;
}

}  // namespace

// LigarEventos comes last for two reasons: it connects through the widget pointers that the tab
// builders set, and adding the first item to a combo box already changes its current index, which
// would run handlers while other tabs do not exist yet.
TfrmConfiguracoes::TfrmConfiguracoes(QWidget* parent) : TFormBase(parent) {
  setObjectName("frmConfiguracoes");
  setWindowTitle(Q("Configurações"));
  auto* principal = new QVBoxLayout(this);
  pgcConfig = new QTabWidget(this);
  principal->addWidget(pgcConfig, 1);
  // The tabs in the order they are shown and tabbed through.
  MontarAbaEmpresa();
  MontarAbaContador();
  MontarAbaConexao();
  MontarAbaNFe();
  MontarAbaSat();
  MontarAbaMiniImpressora();
  MontarAbaTef();
  MontarAbaGeral();
  MontarAbaAjusteBD();
  MontarRodape(*principal);
  LigarEventos();
}

// The combo boxes on this tab are not bound to the row. FormShow and CarregarSat choose their
// entries and BtnOkClick and SalvarSat read them back, so a combo added here needs a line on both
// sides.
void TfrmConfiguracoes::MontarAbaEmpresa() {
  QFormLayout* fe = Aba(pgcConfig, "Cadastro da Empresa", tsEmpresa);
  for (const TCampoEmpresa& c : kCamposEmpresa) Editar(this, tsEmpresa, fe, c);
  btnCidade = new QPushButton(Q("Selecionar cidade"), tsEmpresa);
  btnCidade->setObjectName("btnCidade");
  fe->addRow(QString(), btnCidade);
  cbCRT = Combo(tsEmpresa, "cbCRT", {kItensCRT[0], kItensCRT[1], kItensCRT[2]});
  cbLucro = Combo(tsEmpresa, "cbLucro", {"[R] Real", "[P] Presumido"});
  cbPerfil = Combo(tsEmpresa, "cbPerfil", {"[A] Perfil A", "[B] Perfil B"});
  cbTpAtividade = Combo(tsEmpresa, "cbTpAtividade", {"[0] Industrial ou equiparado a industrial", "[1] Outros"});
  fe->addRow(Q("Código de Regime Tributário"), cbCRT);
  fe->addRow(Q("Lucro"), cbLucro);
  fe->addRow(Q("Perfil SPED"), cbPerfil);
  fe->addRow(Q("Tipo de atividade (SPED)"), cbTpAtividade);
  cbRegTribISSQN = new QComboBox(tsEmpresa);
  cbRegTribISSQN->setObjectName("cbRegTribISSQN");
  // The position is the value exchanged with the SAT configuration, converted to and from its
  // enumeration. The empty sixth entry is position 5 and matches the upper limit that CarregarSat
  // clamps to.
  cbRegTribISSQN->addItems({Q("Microempresa Municipal"), Q("Estimativa"), Q("Sociedade Profissionais"),
                            Q("Cooperativa"), Q("MEI"), QString()});
  fe->addRow(Q("Regime Tributário ISSQN"), cbRegTribISSQN);
  cbIndRatISSQN = Combo(tsEmpresa, "cbIndRatISSQN", {"[N] Não", "[S] Sim"});
  fe->addRow(Q("Indicador Rateio ISSQN"), cbIndRatISSQN);
  cbDecreto29560 = new TDBCheckBoxEx(tsEmpresa);
  cbDecreto29560->setObjectName("cbDecreto29560");
  cbDecreto29560->setText(Q("Inserido no Decreto 29.560/08"));
  // Bound directly to the row, so unlike its neighbours this box needs no code for loading or
  // saving.
  cbDecreto29560->SetDataBinding(&Empresa(), "Decreto29560");
  fe->addRow(cbDecreto29560);
}

// The city button here shares btnCidadeClick with the company tab; the argument true makes it
// write the accountant's columns.
void TfrmConfiguracoes::MontarAbaContador() {
  QFormLayout* fc = Aba(pgcConfig, "Contador", tsContador);
  for (const TCampoEmpresa& c : kCamposContador) Editar(this, tsContador, fc, c);
  btnContCidade = new QPushButton(Q("Selecionar cidade"), tsContador);
  btnContCidade->setObjectName("btnContCidade");
  fc->addRow(QString(), btnContCidade);
}

// FormCreate may hide this tab according to the program's version, yet its fields are still filled
// in FormShow and written back in BtnOkClick. They must therefore be created even when nobody sees
// them.
void TfrmConfiguracoes::MontarAbaConexao() {
  QFormLayout* fx = Aba(pgcConfig, "Conexão", tsConexao);
  edtHostName = Linha(tsConexao, fx, "edtHostName", "Host Name");
  edtDatabase = Linha(tsConexao, fx, "edtDatabase", "Data Base");
  edtUser = Linha(tsConexao, fx, "edtUser", "User");
  edtPort = Linha(tsConexao, fx, "edtPort", "Port");
  edtPassword = Linha(tsConexao, fx, "edtPassword", "Password");
  edtPassword->setEchoMode(QLineEdit::Password);
  edtQtdeServ = Linha(tsConexao, fx, "edtQtdeServ", "Qtde. Servidores");
  edtIdServ = Linha(tsConexao, fx, "edtIdServ", "ID do Servidor");
}

// The radio ids are 0 for "Próprio", 1 for "UniNFe" and 2 for "Monitor". rgEmissorNFeClick opens
// and closes most of the other fields of this tab from that number, which is also the stored
// setting.
void TfrmConfiguracoes::MontarAbaNFe() {
  QFormLayout* fn = Aba(pgcConfig, "NF-e/ NFC-e/ MDF-e", tsNFe);
  auto* emissor = new QGroupBox(Q("Emissor NFe"), tsNFe);
  auto* le = new QHBoxLayout(emissor);
  rgEmissorNFe = new QButtonGroup(this);
  int id = 0;
  for (const char* t : {"Próprio", "UniNFe", "Monitor"}) {
    auto* r = new QRadioButton(Q(t), emissor);
    le->addWidget(r);
    rgEmissorNFe->addButton(r, id++);
  }
  fn->addRow(emissor);
  auto* cnae = new TDBEditEx(tsNFe);
  cnae->setObjectName("dbecnae");
  cnae->SetDataBinding(&Empresa(), "cnae");
  // The code comes from the list opened by BitBtn9Click, so that it is one of the registered ones.
  cnae->setReadOnly(true);
  // This editor is placed beside a button and so is not made by Editar; it has to be registered by
  // hand to get its length limit and to be found by Editor.
  Editores()[this]["cnae"] = cnae;
  BitBtn9 = new QPushButton("...", tsNFe);
  BitBtn9->setObjectName("BitBtn9");
  auto* lc = new QHBoxLayout;
  lc->addWidget(cnae, 1);
  lc->addWidget(BitBtn9);
  fn->addRow(Q("CNAE Principal"), lc);
  cbAmbiente = Combo(tsNFe, "cbAmbiente", {"[1] Produção", "[2] Homologação"});
  fn->addRow(Q("Ambiente"), cbAmbiente);
  MontarPastasNFe(*fn);
  edtPrazoCancelamento = Linha(tsNFe, fn, "edtPrazoCancelamento", "Prazo cancel. (hs)");
  edtFormatoPasta = Linha(tsNFe, fn, "edtFormatoPasta", "Formato Pasta");
  btnImportarConfigUniNfe = new QPushButton(Q("Importar configuração do UniNFe"), tsNFe);
  btnImportarConfigUniNfe->setObjectName("btnImportarConfigUniNfe");
  fn->addRow(QString(), btnImportarConfigUniNfe);
  auto* manual = new QGroupBox(Q("Informar impostos de saída manualmente para:"), tsNFe);
  auto* lm = new QHBoxLayout(manual);
  // Addresses of the member pointers, in step with the captions of the loop: position 0 is "ICMS"
  // and fills cbImpSaidaIcms, position 7 is "IPI" and fills cbSaidaIpi. Both lists have eight
  // entries and must stay in the same order. The index moves on only in the addWidget call, after
  // the box has been created.
  QCheckBox** manuais[] = {&cbImpSaidaIcms, &cbImpSaidaIcmsSt, &cbImpSaidaFcp, &cbImpSaidaFcpSt,
                           &cbImpSaidaFcpStRet, &cbSaidaPis, &cbSaidaCofins, &cbSaidaIpi};
  int i = 0;
  for (const char* t : {"ICMS", "ICMS ST", "FCP", "FCP ST", "FCP ST Ret", "PIS", "COFINS", "IPI"}) {
    *manuais[i] = new QCheckBox(Q(t), manual);
    lm->addWidget(*manuais[i++]);
  }
  fn->addRow(manual);
  cbNFCe = Caixa(tsNFe, fn, "cbNFCe", "Usar NFC-e");
  MontarGrupoNFCe(*fn);
  cbAjustarAguardar = Caixa(tsNFe, fn, "cbAjustarAguardar", "Ajustar Automaticamente prop. \"Aguardar\"");
  edtAguardar = Linha(tsNFe, fn, "edtAguardar", "Aguardar");
  edtTentativas = Linha(tsNFe, fn, "edtTentativas", "Tentativas");
  edtIntervalo = Linha(tsNFe, fn, "edtIntervalo", "Intervalo");
  edtTimeOut = Linha(tsNFe, fn, "edtTimeOut", "TimeOut");
  cbVersaoNFe = new QComboBox(tsNFe);
  // The position is stored, not the text: 0 means "3.10" and 1, the default in FormShow, means
  // "4.00".
  cbVersaoNFe->addItems({"3.10", "4.00"});
  fn->addRow(Q("Versão NFCe"), cbVersaoNFe);
  cbSSLType = new QComboBox(tsNFe);
  // Stored by position as well. FormShow falls back to 5, which is "LT_TLSv1_2", and clamps to 0
  // to 7, the eight entries here; an item inserted in the middle would shift what is already
  // stored.
  cbSSLType->addItems({"LT_all", "LT_SSLv2", "LT_SSLv3", "LT_TLSv1", "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3",
                       "LT_SSHv2"});
  fn->addRow("SSL Type", cbSSLType);
}

// Each folder gets a bound editor, a "..." button and a label. The label is made by hand rather
// than by addRow, because one of them has to be kept for later changes.
void TfrmConfiguracoes::MontarPastasNFe(QFormLayout& fn) {
  QPushButton** botoes[] = {&btnAgardando, &btnEnviar, &btnEnviadas, &btnRetorno, &btnRecusadas};
  int i = 0;
  for (const auto& p : kPastas) {
    auto* e = new TDBEditEx(tsNFe);
    e->setObjectName(QString("dbe") + p.coluna);
    e->SetDataBinding(&Empresa(), p.coluna);
    // Paths are case-sensitive on this system, so the folder must stay as it was typed or picked.
    e->SetCharCase(TEditCharCase::ecNormal);
    Editores()[this][p.coluna] = e;
    QPushButton* b = *botoes[i++] = new QPushButton("...", tsNFe);
    auto* l = new QHBoxLayout;
    l->addWidget(e, 1);
    l->addWidget(b);
    auto* rotulo = new QLabel(Q(p.rotulo), tsNFe);
    // rgEmissorNFeClick renames this label to "XML Temporário" when the emitter is "Monitor".
    if (std::string(p.coluna) == "aguardando") lblAguardando = rotulo;
    fn.addRow(rotulo, l);
    // The two pointers are copied for the handler, which runs long after the loop variable p is
    // gone.
    const char* coluna = p.coluna;
    const char* titulo = p.titulo;
    Ligar(b, [this, coluna, titulo] { EscolherPastaEmpresa(coluna, titulo); });
  }
}

// The CSC field is neither bound to the row nor filled in FormShow: it always starts empty. The
// placeholder tells the user that leaving it so keeps the stored code, and BtnOkClick acts
// accordingly.
void TfrmConfiguracoes::MontarGrupoNFCe(QFormLayout& fn) {
  gbNFCe = new QGroupBox("NFC-e", tsNFe);
  auto* lg = new QFormLayout(gbNFCe);
  edtCSC = new QLineEdit(gbNFCe);
  edtCSC->setObjectName("edtCSC");
  edtCSC->setEchoMode(QLineEdit::Password);
  edtCSC->setPlaceholderText(Q("(inalterado)"));
  lg->addRow("CSC", edtCSC);
  auto* token = new TDBEditEx(gbNFCe);
  token->setObjectName("dbeidToken");
  token->SetDataBinding(&Empresa(), "idToken");
  Editores()[this]["idToken"] = token;
  lg->addRow("Id Token", token);
  // Left empty here; FormCreate fills it from the database and puts the "none" entry first.
  cbNatOp = new TComboBoxEx2(gbNFCe);
  cbNatOp->setObjectName("cbNatOp");
  lg->addRow(Q("Natureza de Operação"), cbNatOp);
  fn.addRow(gbNFCe);
}

// Each builder receives a group's layout and takes the group box from it as parent for the fields,
// which keeps the fields inside the right frame.
void TfrmConfiguracoes::MontarAbaSat() {
  QFormLayout* fs = Aba(pgcConfig, "SAT/MFe", tsSat);
  MontarSatDados(*Grupo(tsSat, fs, "Dados"));
  MontarSatRede(*Grupo(tsSat, fs, "Rede"));
  QFormLayout* fm = Grupo(tsSat, fs, "Impressão");
  cbImprimir1Linha = Caixa(fm->parentWidget(), fm, "cbImprimir1Linha", "Imprimir Item em 1 Linha");
}

void TfrmConfiguracoes::MontarSatDados(QFormLayout& grupo) {
  QFormLayout* fd = &grupo;
  QWidget* dados = fd->parentWidget();
  rgEquipamentoSAT = Radios(this, dados, fd, "rgEquipamentoSAT", "Equipamento", {"Nenhum", "SAT", "MFe"});
  cbModeloSat = Lista(dados, fd, "cbModeloSat", "Modelo",
                      {"Nenhum", "Dinâmico cdecl", "Dinâmico stdcall", "MFe Integrador XML"});
  cbAmbienteSAT = Lista(dados, fd, "cbAmbienteSAT", "Ambiente", {"Produção", "Homologação"});
  seNumeroCaixa = Numero(dados, fd, "seNumeroCaixa", "Num. Caixa", 0, 999);
  btnDiretorioXML = Escolha(dados, fd, "edtDiretorioXML", "Diretório XML:", edtDiretorioXML);
  btnIntegradorInput = Escolha(dados, fd, "edtIntegradorInput", "Integrador Input - MFe:", edtIntegradorInput);
  btnIntegradorOutput = Escolha(dados, fd, "edtIntegradorOutput", "Integrador Output - MFe:", edtIntegradorOutput);
  btnArqLog = Escolha(dados, fd, "edtLog", "Arq. Log", edtLog);
  btnNomeDLL = Escolha(dados, fd, "edtNomeDLL", "Nome DLL - SAT", edtNomeDLL);
  edtCodigoAtivacao = Secreto(dados, fd, "edtCodigoAtivacao", "Código de Ativação");
  sePagCod = Numero(dados, fd, "sePagCod", "Pág. Código:", 0, 65535);
  edtVersaoEnt = Linha(dados, fd, "edtVersaoEnt", "Versão");
  // Limits typing to digits and dots, and also accepts an empty field. It does not filter text set
  // from code, so a stored version is shown as it is. The field owns the validator.
  edtVersaoEnt->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), edtVersaoEnt));
  edtAssinatura = Linha(dados, fd, "edtAssinatura", "Assinatura");
  edtChaveAcessoValidador = Linha(dados, fd, "edtChaveAcessoValidador", "Chave de Acesso do Validador - MFe");
  edtCNPJSoftwareHouse = Linha(dados, fd, "edtCNPJSoftwareHouse", "CNPJ da Software House");
  edtCNPJSoftwareHousePorEmitente =
      Linha(dados, fd, "edtCNPJSoftwareHousePorEmitente", "CNPJ da Software House por emitente");
  // Shows the format that SoftwareHousePorEmitente reads: pairs joined by "=", separated by ";".
  edtCNPJSoftwareHousePorEmitente->setPlaceholderText(Q("CNPJ do emitente=CNPJ da software house; …"));
  cbTransmitirVFPePosteriormente =
      Caixa(dados, fd, "cbTransmitirVFPePosteriormente", "Transmitir VFPe Posteriormente");
  cbDeliveryVFPe = Caixa(dados, fd, "cbDeliveryVFPe", "Liberar Delivery VFPe");
}

// The boxes for WiFi, PPPoE and fixed IP are kept as members since the radio handlers show one or
// another. The proxy group stays visible; only its fields are opened and closed, by
// cbRedeProxyChange.
void TfrmConfiguracoes::MontarSatRede(QFormLayout& grupo) {
  QFormLayout* fr = &grupo;
  QWidget* rede = fr->parentWidget();
  rgRedeTipoInter = Radios(this, rede, fr, "rgRedeTipoInter", "Tipo Rede", {"ETHE", "WIFI"});
  rgRedeTipoLan = Radios(this, rede, fr, "rgRedeTipoLan", "Tipo Lan", {"DHCP", "PPPoE", "IPFIX"});
  QFormLayout* fw = Grupo(rede, fr, "WiFi", &gbWifi);
  edtRedeSSID = Linha(gbWifi, fw, "edtRedeSSID", "SSID:");
  // Stored by position, 0 to 3; the empty first entry stands for position 0, so the list can show
  // that no type was chosen.
  cbRedeSeg = Lista(gbWifi, fw, "cbRedeSeg", "Seg:", {"", "WEP", "WPA PERSONAL", "WPA ENTERPRISE"});
  edtRedeCodigo = Secreto(gbWifi, fw, "edtRedeCodigo", "Senha");
  QFormLayout* fp = Grupo(rede, fr, "PPPoE", &gbPPPoE);
  edtRedeUsuario = Linha(gbPPPoE, fp, "edtRedeUsuario", "Usuario");
  edtRedeSenha = Secreto(gbPPPoE, fp, "edtRedeSenha", "Senha");
  QFormLayout* fi = Grupo(rede, fr, "IP Fixo", &gbIPFixo);
  edtRedeIP = Linha(gbIPFixo, fi, "edtRedeIP", "IP");
  edtRedeMask = Linha(gbIPFixo, fi, "edtRedeMask", "Mask");
  edtRedeGW = Linha(gbIPFixo, fi, "edtRedeGW", "Gateway");
  edtRedeDNS1 = Linha(gbIPFixo, fi, "edtRedeDNS1", "DNS1");
  edtRedeDNS2 = Linha(gbIPFixo, fi, "edtRedeDNS2", "DNS2");
  QFormLayout* fy = Grupo(rede, fr, "Proxy");
  QWidget* proxy = fy->parentWidget();
  cbRedeProxy = Lista(proxy, fy, "cbRedeProxy", nullptr,
                      {"[0] Não usa proxy", "[1] Proxy com configuração", "[2] Proxy transparente"});
  edtRedeProxyIP = Linha(proxy, fy, "edtRedeProxyIP", "IP");
  seRedeProxyPorta = Numero(proxy, fy, "seRedeProxyPorta", "Porta", 0, 65535);
  edtRedeProxyUser = Linha(proxy, fy, "edtRedeProxyUser", "Usuario");
  edtRedeProxySenha = Secreto(proxy, fy, "edtRedeProxySenha", "Senha");
}

// Manufacturer, port and baud rate get their items in FormCreate. The printer list is refilled by
// cbFabricanteChange each time the manufacturer changes.
void TfrmConfiguracoes::MontarAbaMiniImpressora() {
  QFormLayout* fmi = Aba(pgcConfig, "MINI-IMPRESSORA", tsMiniImpressora);
  cbFabricante = new TComboBoxEx2(tsMiniImpressora);
  cbFabricante->setObjectName("cbFabricante");
  cbFabricante->SetAutoDrop(false);
  fmi->addRow(Q("Fabricante"), cbFabricante);
  cbImpressora = Lista(tsMiniImpressora, fmi, "cbImpressora", "Impressora", {});
  cbPorta = Lista(tsMiniImpressora, fmi, "cbPorta", "Porta", {});
  // Lets the user type a port that the system did not list; BtnOkClick turns the typed text into
  // an item, and CarregarImpressora adds a stored port that is missing from the list.
  cbPorta->setEditable(true);
  cbBaudRate = Lista(tsMiniImpressora, fmi, "cbBaudRate", "Baud Rate", {});
  seLogoKC1 = Numero(tsMiniImpressora, fmi, "seLogoKC1", "KC1", -1, 255);
  seLogoKC2 = Numero(tsMiniImpressora, fmi, "seLogoKC2", "KC2", -1, 255);
  cbLogoLateral = Caixa(tsMiniImpressora, fmi, "cbLogoLateral", "Logo Lateral");
  cbQRCodeLateral = Caixa(tsMiniImpressora, fmi, "cbQRCodeLateral", "QRCode Lateral");
  edtMensagem = Linha(tsMiniImpressora, fmi, "edtMensagem", "Mensagem promocional");
  cbBaixaAutomatica = Caixa(tsMiniImpressora, fmi, "cbBaixaAutomatica", "Baixa automática");
  cbComprovante = Caixa(tsMiniImpressora, fmi, "cbComprovante", "Imprimir Comprovante sem Confirmação");
  cbPreVisualizarImpressao =
      Caixa(tsMiniImpressora, fmi, "cbPreVisualizarImpressao", "Pré-Visualizar Impressão de CF-e/NFC-e");
}

// D-POS has id 0 and SITEF id 1. Each has its own group with its own store code field, but both
// fields stand for the single setting "CodigoLoja".
void TfrmConfiguracoes::MontarAbaTef() {
  QFormLayout* ft = Aba(pgcConfig, "TEF", tsTef);
  cbTef = Caixa(tsTef, ft, "cbTef", "Empresa Habilitada para TEF");
  gbTipoTef = new QGroupBox("TEF", tsTef);
  auto* lt = new QHBoxLayout(gbTipoTef);
  rgTEF = new QButtonGroup(this);
  rgTEF->setObjectName("rgTEF");
  int id = 0;
  for (const char* t : {"D-POS", "SITEF"}) {
    auto* r = new QRadioButton(Q(t), gbTipoTef);
    lt->addWidget(r);
    rgTEF->addButton(r, id++);
  }
  ft->addRow(gbTipoTef);
  QFormLayout* fdp = Grupo(tsTef, ft, "D-POS", &gbDPos);
  btnSelecionarCaminhoTef = Escolha(gbDPos, fdp, "edtCaminhoComprovante", "Caminho Comprovante", edtCaminhoComprovante);
  seNumPDV = Numero(gbDPos, fdp, "seNumPDV", "Num. PDV", 0, 9999);
  edtCodigoLojaDTEF = Linha(gbDPos, fdp, "edtCodigoLojaDTEF", "Código Loja");
  QFormLayout* fsi = Grupo(tsTef, ft, "SITEF", &gbSitef);
  edtCodigoLojaSITEF = Linha(gbSitef, fsi, "edtCodigoLojaSITEF", "Código Loja");
  edtEnderecoIP = Linha(gbSitef, fsi, "edtEnderecoIP", "Endereço IP");
  edtNumeroTerminal = Linha(gbSitef, fsi, "edtNumeroTerminal", "Número Terminal");
  sePortaPinpad = Numero(gbSitef, fsi, "sePortaPinpad", "Porta Pinpad", 0, 99);
  cbMaquinetaTef = new TComboBoxEx2(tsTef);
  cbMaquinetaTef->setObjectName("cbMaquinetaTef");
  cbMaquinetaTef->SetAutoDrop(false);
  ft->addRow(Q("Maquineta TEF"), cbMaquinetaTef);
  edtChaveRequisicaoTEF = Linha(tsTef, ft, "edtChaveRequisicaoTEF", "Chave Requisição");
}

void TfrmConfiguracoes::MontarAbaGeral() {
  QFormLayout* fg = Aba(pgcConfig, "Geral", tsGeral);
  lblSerial = new QLabel(tsGeral);
  lblSerial->setObjectName("lblSerial");
  fg->addRow(Q("Serial da maquina:"), lblSerial);
  cbRecalcPrecoVenda = Caixa(tsGeral, fg, "cbRecalcPrecoVenda", "Recalcular preço de venda nas compras");
  cbBloquearEstoqueNegativo = Caixa(tsGeral, fg, "cbBloquearEstoqueNegativo", "Bloquear estoque negativo");
  cbObrigadoSped = Caixa(tsGeral, fg, "cbObrigadoSped", "Obrigado ao SPED");
  cbBackupAutomatico = Caixa(tsGeral, fg, "cbBackupAutomatico", "Fazer backup apartir desse Terminal");
  cbEstoqueProducao = Caixa(tsGeral, fg, "cbEstoqueProducao", "Calcular estoque da composição");
  cbModuloProducao = Caixa(tsGeral, fg, "cbModuloProducao", "Ativar módulo de produção");
  cbScanntech = Caixa(tsGeral, fg, "cbScanntech", "Ativar módulo de promoção Scanntech");
  cbSpedAutomatico = Caixa(tsGeral, fg, "cbSpedAutomatico", "Geração Automática do SPED");
  edtHorarioFechamento = Linha(tsGeral, fg, "edtHorarioFechamento", "Horário de fechamento do último caixa");
  edtHorarioFechamento->setInputMask("99:99");
  edtWhatsApp = Linha(tsGeral, fg, "edtWhatsApp", "Whatsapp suporte:");
  // With an input mask, text() includes the fixed characters such as the parentheses and the dash;
  // BtnOkClick removes them before storing the number.
  edtWhatsApp->setInputMask("(99) 9 9999-9999");
  cbEmitirSomenteImprimirVenda = Caixa(tsGeral, fg, "cbEmitirSomenteImprimirVenda", "Emitir Somente ao Imprimir Venda");
  // Hidden until FormKeyDown sees Shift+I. Its value is loaded and saved whether it is visible or
  // not.
  cbEmitirSomenteImprimirVenda->setVisible(false);
}

// The three buttons act on the database as soon as they are clicked; they do not wait for
// "Salvar", and "Cancelar" does not undo them.
void TfrmConfiguracoes::MontarAbaAjusteBD() {
  QFormLayout* fa = Aba(pgcConfig, "Ajuste BD", tsAjusteBD);
  btnLimpeza = new QPushButton(Q("Limpeza de Versão"), tsAjusteBD);
  cxButton1 = new QPushButton(Q("Recalc. de Estoque"), tsAjusteBD);
  cxButton2 = new QPushButton(Q("Rec. de M Estoque"), tsAjusteBD);
  for (QPushButton* b : {btnLimpeza, cxButton1, cxButton2}) fa->addRow(b);
}

void TfrmConfiguracoes::MontarRodape(QVBoxLayout& principal) {
  auto* rodape = new QHBoxLayout;
  rodape->addStretch(1);
  BtnOk = NovoBotao("BtnOk", "Salvar");
  BtnCancel = NovoBotao("BtnCancel", "Cancelar");
  rodape->addWidget(BtnOk);
  rodape->addWidget(BtnCancel);
  principal.addLayout(rodape);
}

// The kind of signal matters. idClicked and clicked come only from the user, so loading a value
// does not run those handlers and the loaders call them by hand. toggled and currentIndexChanged
// also fire from code, but only on a real change, so the loaders call these handlers too in case
// the loaded value equals the one already shown.
void TfrmConfiguracoes::LigarEventos() {
  Ligar(BtnOk, [this] { BtnOkClick(); });
  Ligar(BtnCancel, [this] { BtnCancelClick(); });
  Ligar(btnCidade, [this] { btnCidadeClick(false); });
  Ligar(btnContCidade, [this] { btnCidadeClick(true); });
  Ligar(BitBtn9, [this] { BitBtn9Click(); });
  Ligar(btnImportarConfigUniNfe, [this] { btnImportarConfigUniNfeClick(); });
  Ligar(btnLimpeza, [this] { btnLimpezaClick(); });
  Ligar(cxButton1, [this] { cxButton1Click(); });
  Ligar(cxButton2, [this] { cxButton2Click(); });
  connect(cbCRT, &QComboBox::currentIndexChanged, this, [this] { cbCRTChange(); });
  connect(cbNFCe, &QCheckBox::toggled, this, [this] { cbNFCeClick(); });
  connect(rgEmissorNFe, &QButtonGroup::idClicked, this, [this] { rgEmissorNFeClick(); });
  // Uses clicked, not toggled: when FormShow loads both boxes, loading this one must not clear the
  // other. A click by the user clears the production module box whichever way this box went.
  connect(cbEstoqueProducao, &QCheckBox::clicked, this, [this] { cbModuloProducao->setChecked(false); });
  connect(rgRedeTipoInter, &QButtonGroup::idClicked, this, [this] { rgRedeTipoInterClick(); });
  connect(rgRedeTipoLan, &QButtonGroup::idClicked, this, [this] { rgRedeTipoLanClick(); });
  connect(cbRedeProxy, &QComboBox::currentIndexChanged, this, [this] { cbRedeProxyChange(); });
  connect(cbFabricante, &QComboBox::currentIndexChanged, this, [this] { cbFabricanteChange(); });
  connect(cbTef, &QCheckBox::toggled, this, [this] { cbTefClick(); });
  connect(rgTEF, &QButtonGroup::idClicked, this, [this] { rgTEFClick(); });
  connect(edtHorarioFechamento, &QLineEdit::editingFinished, this, [this] { edtHorarioFechamentoExit(); });
  Ligar(btnDiretorioXML, [this] { EscolherPastaSat(edtDiretorioXML, "Selecionar pasta para XML do CFe."); });
  Ligar(btnIntegradorInput,
        [this] { EscolherPastaSat(edtIntegradorInput, "Selecionar pasta Input do Integrador."); });
  Ligar(btnIntegradorOutput,
        [this] { EscolherPastaSat(edtIntegradorOutput, "Selecionar pasta Output do Integrador."); });
  Ligar(btnArqLog, [this] { btnArqLogClick(); });
  Ligar(btnNomeDLL, [this] { btnNomeDLLClick(); });
  Ligar(btnSelecionarCaminhoTef, [this] { btnSelecionarCaminhoTefClick(); });
}

// Only the registry entry needs removing; the widgets go with their Qt parents.
TfrmConfiguracoes::~TfrmConfiguracoes() { Editores().erase(this); }

// Returns null for a column without an editor. Focar tests for that, while rgEmissorNFeClick uses
// the result directly, so the columns named there must stay registered by the tab builders.
TDBEditEx* TfrmConfiguracoes::Editor(const std::string& coluna) const {
  auto& e = Editores()[this];
  auto it = e.find(coluna);
  return it == e.end() ? nullptr : it->second;
}

// The dataset belongs to the data module, not to this window, so what is left in edit state here
// is visible to other code; FormClose takes care of that.
db::TQueryDataSet& TfrmConfiguracoes::Empresa() const { return DM1->zqEmpresa; }
std::string TfrmConfiguracoes::Caption() const { return S(windowTitle()); }

// Writes to the row's buffer only, opening the edit if needed; the value is kept once BtnOkClick
// posts the row and is lost if the window is cancelled. The bound editors show the same field.
void TfrmConfiguracoes::Definir(const std::string& coluna, const std::string& valor) {
  db::TQueryDataSet& e = Empresa();
  if (!e.Editing()) e.Edit();
  e.FieldByName(coluna) = Variant(valor);
}

void TfrmConfiguracoes::FormCreate() {
  const std::string versao = GetFileVersion(ApplicationFile());
  // Looks only at the first character of the file version: "3.2" shows the connection tab and
  // "4.0" hides it. An empty version, or one not starting with a digit, hides it too.
  const bool antiga = !versao.empty() && versao[0] >= '0' && versao[0] < '4';
  // tsConexao is the page inside the scroll area, so two parents up, past the viewport, is the
  // widget that the tab widget knows.
  pgcConfig->setTabVisible(pgcConfig->indexOf(tsConexao->parentWidget()->parentWidget()), antiga);
  cbNatOp->clear();
  // Must stay the first entry: BtnOkClick stores "0" for position 0 or for no choice, and FormShow
  // reads "0" as the default.
  cbNatOp->addItem(Q("- Sem Nat. Op."));
  for (const std::string& item : ListaCodigoDescricao(DM1->FDConnection,
                                                      "SELECT idNatOp, descricao FROM nat_op WHERE tipo = 'S' "
                                                      "ORDER BY descricao",
                                                      "idNatOp", "descricao"))
    cbNatOp->addItem(QString::fromStdString(item));
  // LigarEventos has already connected this list, so filling it may run cbFabricanteChange; the
  // printer is therefore chosen later, in CarregarImpressora.
  for (const std::string& m : AMiniImpressora::GetModeloImpressoras()) cbFabricante->addItem(QString::fromStdString(m));
  for (const std::string& p : AMiniImpressora::GetPortas(false)) cbPorta->addItem(QString::fromStdString(p));
  for (const std::string& b : AMiniImpressora::GetBaud()) cbBaudRate->addItem(QString::fromStdString(b));
  cbMaquinetaTef->Clear();
  for (const std::string& item : ListaCodigoDescricao(DM1->FDConnection,
                                                      "SELECT idMaquinetaPOS, descricao FROM maquineta_pos "
                                                      "ORDER BY idMaquinetaPOS",
                                                      "idMaquinetaPOS", "descricao"))
    cbMaquinetaTef->addItem(QString::fromStdString(item));
}

// Runs after FormCreate, whose lists must be complete before codes can be selected in them. The
// row is put in edit state first, since the defaults below are written into it.
void TfrmConfiguracoes::FormShow() {
  db::TConnection& c = DM1->FDConnection;
  db::TQueryDataSet& e = Empresa();
  if (!e.Active()) e.Open();
  // An empty table gets a new row, so that the bound editors have something to write to; otherwise
  // the existing row is edited.
  if (e.IsEmpty()) e.Append();
  else e.Edit();
  // A text longer than its column would be cut when stored: the field takes no more and says how much it takes.
  for (const auto& [coluna, editor] : Editores()[this])
    if (const db::TDataField* campo = e.FindField(coluna);
        campo && campo->Info().type == db::TFieldType::ftString && campo->Info().size > 0) {
      editor->setMaxLength(static_cast<int>(campo->Info().size));
      editor->setToolTip(Q("Até ") + QString::number(campo->Info().size) + Q(" caracteres"));
    }
  cbPerfil->SetIndexByCode(e.FieldByName("perfil").Value(), 1);
  cbTpAtividade->SetIndexByCode(e.FieldByName("tpAtividade").Value(), 1);
  // A blank code gets this proposal in the row's buffer only: the user sees it and can change it,
  // and it is stored with "Salvar" and dropped with "Cancelar".
  if (Trim(e.FieldByName("codigoReceita").AsString()).empty()) e.FieldByName("codigoReceita") = Variant("1210");
  // These two folders get a proposed path when blank. PrepararPastas recognises the same path on
  // saving and creates it without asking.
  for (const char* coluna : {"enviadas", "retorno"})
    if (Trim(e.FieldByName(coluna).AsString()).empty())
      e.FieldByName(coluna) = Variant(configuracoes_sistema::PastaProposta(coluna));

  TConectorZeos& con = TConfigIni::GetInstance().ConectorServidor();
  edtHostName->setText(QString::fromStdString(con.HostName()));
  edtDatabase->setText(QString::fromStdString(con.Database()));
  edtUser->setText(QString::fromStdString(con.User()));
  edtPort->setText(QString::number(con.Port()));
  edtPassword->setText(QString::fromStdString(con.Password()));
  // Inteiro turns a missing or unreadable value into 1, so the field does not show broken text.
  edtQtdeServ->setText(QString::number(Inteiro(c, "MYSQL", "QTDESERV", 1)));
  edtIdServ->setText(QString::number(Inteiro(c, "MYSQL", "IDSERV", 1)));

  // button() returns null for an id it does not know, and the next line uses the result at once.
  // The clamp prevents that: a stored 7 becomes 2 and a stored -1 becomes 0.
  const int emissor = std::clamp(Inteiro(c, "NFe", "EmissorNFe", 1), 0, 2);
  rgEmissorNFe->button(emissor)->setChecked(true);
  // setChecked does not emit idClicked, so the fields are opened and closed for the loaded emitter
  // here.
  rgEmissorNFeClick();
  cbCRT->SetIndexByCode(e.FieldByName("crt").Value(), -1);
  cbLucro->SetIndexByCode(e.FieldByName("lucro").Value(), -1);
  cbAmbiente->SetIndexByCode(e.FieldByName("ambiente").Value(), -1);

  edtPrazoCancelamento->setText(QString::fromStdString(Texto(c, "InfoGeral", "PrasoCancelamento", "120")));
  edtFormatoPasta->setText(QString::fromStdString(Texto(c, "InfoGeral", "FormatoSubPastas", "yyyymm")));
  // The keys are paired with their boxes, and BtnOkClick holds the same list; a key spelled
  // differently in one of them, including "ImpSaidaICmsSt", would be saved but not read back.
  const std::pair<QCheckBox*, const char*> manuais[] = {
      {cbImpSaidaIcms, "ImpSaidaIcms"}, {cbImpSaidaIcmsSt, "ImpSaidaICmsSt"}, {cbImpSaidaFcp, "ImpSaidaFcp"},
      {cbImpSaidaFcpSt, "ImpSaidaFcpSt"}, {cbImpSaidaFcpStRet, "ImpSaidaFcpStRet"}, {cbSaidaPis, "SaidaPis"},
      {cbSaidaCofins, "SaidaCofins"}, {cbSaidaIpi, "SaidaIpi"}};
  for (const auto& [caixa, chave] : manuais) caixa->setChecked(Booleano(c, "NFe", chave, false));
  // Has to follow the choice in cbLucro: for a regime other than "3" it clears and locks that
  // list, whatever was just selected there.
  cbCRTChange();
  cbNFCe->setChecked(Booleano(c, "NFCe", "ativado", false));
  // Needed even though toggled is connected: if the stored value equals the box's present state no
  // signal comes, and the group would keep the wrong state.
  cbNFCeClick();
  cbNatOp->SetIndexByCode(Variant(Texto(c, "NFCe", "natOp", "0")), 0);
  cbAjustarAguardar->setChecked(Booleano(c, "NFe", "AjustarAguardarEmissao", true));
  edtAguardar->setText(QString::fromStdString(Texto(c, "NFe", "AguardarEmissao", "1500")));
  edtTentativas->setText(QString::fromStdString(Texto(c, "NFe", "TentativaEmissao", "4")));
  edtIntervalo->setText(QString::fromStdString(Texto(c, "NFe", "IntervaloEmissao", "1500")));
  edtTimeOut->setText(QString::fromStdString(Texto(c, "NFe", "TimeOut", "30000")));
  cbVersaoNFe->setCurrentIndex(std::clamp(Inteiro(c, "NFe", "VersaoNFe", 1), 0, 1));
  cbSSLType->setCurrentIndex(std::clamp(Inteiro(c, "NFe", "SSLType", 5), 0, 7));
  CarregarSat();
  CarregarImpressora();
  cbEmitirSomenteImprimirVenda->setChecked(Booleano(c, "InfoGeral", "EmitirSomenteImprimirVenda", false));
  CarregarTef();

  lblSerial->setText(QString::fromStdString(GetSerialMaquina()));
  cbRecalcPrecoVenda->setChecked(Booleano(c, "InfoGeral", "RecalcPrecoVenda", false));
  cbBloquearEstoqueNegativo->setChecked(Booleano(c, "InfoGeral", "BloquearEstoqueNegativo", true));
  cbObrigadoSped->setChecked(Booleano(c, "InfoGeral", "ObrigadoSPEDA", true));
  cbScanntech->setChecked(Booleano(c, "Scanntech", "Ativado", false));
  cbBackupAutomatico->setChecked(TConfigIni::GetInstance().BackupAutomatico());
  // These two settings are kept as the texts "S" and "N" rather than as booleans, and BtnOkClick
  // writes them the same way.
  cbEstoqueProducao->setChecked(Texto(c, "Estoque", "CALCULAR_PRODUCAO_PROPRIA", "N") == "S");
  cbModuloProducao->setChecked(Texto(c, "Estoque", "MODULO_PRODUCAO", "N") == "S");
  // The support number has three levels: the value stored in the database wins, then the one in
  // the ini configuration, then the constant built into the program.
  const std::string padrao =
      TConfigIni::GetInstance().LerValor(kSecaoSuporte, "WhatsAppSuporte", std::string(kWhatsAppSuportePadrao));
  edtWhatsApp->setText(QString::fromStdString(Texto(c, "InfoGeral", "WhatsApp", padrao)));
  pgcConfig->setCurrentIndex(0);
}

// The profit type applies only to code "3". For the others the choice is removed as well as
// locked, and BtnOkClick then stores no value in "lucro". Going back to "3" does not restore the
// earlier choice.
void TfrmConfiguracoes::cbCRTChange() {
  const bool normal = combo_ex2::Codigo(*cbCRT) == "3";
  if (!normal) cbLucro->setCurrentIndex(-1);
  cbLucro->setEnabled(normal);
}

void TfrmConfiguracoes::cbNFCeClick() { gbNFCe->setEnabled(cbNFCe->isChecked()); }

// Opens and closes fields by emitter. For 0 ("Próprio") the CSC, the token and the sending times
// are open and the folders "aguardando" and "enviar" are closed. For 1 ("UniNFe") those two
// folders, the refused folder, the folder format and the import button are open. For 2 ("Monitor")
// just the first two folders remain open among these.
void TfrmConfiguracoes::rgEmissorNFeClick() {
  const int e = rgEmissorNFe->checkedId();
  for (const char* coluna : {"aguardando", "enviar"}) Editor(coluna)->setReadOnly(e == 0);
  btnAgardando->setEnabled(e != 0);
  btnEnviar->setEnabled(e != 0);
  Editor("recusadas")->setReadOnly(e != 1);
  btnRecusadas->setEnabled(e == 1);
  edtFormatoPasta->setEnabled(e == 1);
  btnImportarConfigUniNfe->setEnabled(e == 1);
  edtCSC->setEnabled(e == 0);
  Editor("idToken")->setReadOnly(e != 0);
  lblAguardando->setText(Q(e == 2 ? "XML Temporário" : "Aguardando"));
  // These govern sending done by the program itself, so they are closed when another emitter does
  // the work.
  for (QWidget* w : std::initializer_list<QWidget*>{cbAjustarAguardar, edtAguardar, edtTentativas, edtIntervalo,
                                                     edtTimeOut, cbSSLType})
    w->setEnabled(e == 0);
}

bool TfrmConfiguracoes::FormKeyDown(QKeyEvent& key, QWidget* focado) {
  // The key goes on to the field it was typed into: a capital I is text as well.
  if ((key.modifiers() & Qt::ShiftModifier) && key.key() == Qt::Key_I) cbEmitirSomenteImprimirVenda->setVisible(true);
  return TFormBase::FormKeyDown(key, focado);
}

// One picker for two sets of columns: contador chooses the accountant's. Code, state and city are
// written together from the same record, so that they agree with each other. Cancelling the list
// leaves the three untouched.
void TfrmConfiguracoes::btnCidadeClick(bool contador) {
  TlstAuxiliar lista(this);
  lista.setWindowTitle(Q("Lista auxiliar de Cidades"));
  // The aliases are both the headings of the list and the names read back below, so "Cod. Cidade"
  // must match there. ORDER BY is joined directly to the search condition, which therefore has to
  // end in white space.
  lista.zrqAuxiliar().SetSQLText("SELECT uf AS UF, cidade AS Cidade, codCidade AS `Cod. Cidade`\nFROM cidades\nWHERE " +
                                 CondicaoBusca({"uf", "cidade", "codCidade"}) + "ORDER BY uf, cidade");
  if (lista.exec() != QDialog::Accepted) return;
  db::TQueryDataSet& q = lista.zrqAuxiliar();
  Definir(contador ? "contadorCodCidade" : "codCidade", q.FieldByName("Cod. Cidade").AsString());
  Definir(contador ? "contadoruf" : "uf", q.FieldByName("UF").AsString());
  Definir(contador ? "contadorcidade" : "cidade", q.FieldByName("Cidade").AsString());
}

// Works as the city picker does, but only the code is kept; the description serves the search.
void TfrmConfiguracoes::BitBtn9Click() {
  TlstAuxiliar lista(this);
  lista.setWindowTitle(Q("Lista auxiliar de CNAEs"));
  lista.zrqAuxiliar().SetSQLText("SELECT idCnae AS ID, descricao AS `Descrição`\nFROM cnaes\nWHERE " +
                                 CondicaoBusca({"idCnae", "descricao"}) + "ORDER BY idCnae");
  if (lista.exec() != QDialog::Accepted) return;
  Definir("cnae", lista.zrqAuxiliar().FieldByName("ID").AsString());
}

// The current folder goes in as the starting point and comes back replaced if one was picked.
// Cancelling returns before the row is touched.
void TfrmConfiguracoes::EscolherPastaEmpresa(const char* coluna, const char* titulo) {
  std::string pasta = Empresa().FieldByName(coluna).AsString();
  if (!EscolherPasta(titulo, pasta)) return;
  Definir(coluna, ComBarraFinal(pasta));
}

// Reads the folders from a UniNFe configuration file, looking up the company by its CNPJ without
// punctuation. When reading fails the message is shown and nothing has been changed yet, as the
// values are written only after the test.
void TfrmConfiguracoes::btnImportarConfigUniNfeClick() {
  std::string arquivo = "UniNfeConfig.xml";
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Arquivo de configuração do UNI NFe",
                       "UniNfeConfig|UniNfeConfig.xml", "xml", arquivo))
    return;
  const TReturn<configuracoes_sistema::TConfigUniNfe> r =
      configuracoes_sistema::LerConfigUniNfe(arquivo, RemoverCaracteresEspeciais(Empresa().FieldByName("cnpj").AsString()));
  if (r.HasError) {
    Mensagem(r.Mensage, Caption(), MB_ICONINFORMATION);
    return;
  }
  Definir("aguardando", r.Value.Aguardando);
  // This column has no editor in the window, so the imported value reaches the row unseen and is
  // stored with the rest.
  Definir("arquivadas", r.Value.Arquivadas);
  Definir("enviadas", r.Value.Enviadas);
  Definir("enviar", r.Value.Enviar);
  Definir("retorno", r.Value.Retorno);
  Definir("recusadas", r.Value.Recusadas);
  // The folder format is a setting and not a column of the row, so it goes to its field and is
  // saved from there.
  edtFormatoPasta->setText(QString::fromStdString(r.Value.FormatoPasta));
}

// Asks first because the other terminals must be closed. The cleaning runs before this window
// closes, and the restart comes last.
void TfrmConfiguracoes::btnLimpezaClick() {
  if (Mensagem("Para fazer esse procedimento é necessario fechar todos os terminais (outras máquinas que utilizam o "
               "sistema).\rDeseja continuar?",
               Caption(), MB_YESNO + MB_ICONQUESTION) != IDYES)
    return;
  configuracoes_sistema::LimpezaDeVersao(DM1->FDConnection);
  // The main window ends only without open windows: this one closes first and the restart follows its close.
  form_support::Fechar(*this);
  // A zero timer runs once control is back in the event loop, after this handler has finished. The
  // function captures nothing, so it does not matter whether the window still exists by then.
  QTimer::singleShot(0, [] { ReiniciarPrograma(); });
}

// The message comes only after the recalculation has returned, and the form's own fields take no
// part in it.
void TfrmConfiguracoes::cxButton1Click() {
  configuracoes_sistema::RecalcularEstoque(DM1->FDConnection);
  Mensagem("Estoque Recalculado.", Caption(), MB_ICONINFORMATION);
}

void TfrmConfiguracoes::cxButton2Click() {
  configuracoes_sistema::RecalcularEstoqueMultiplo(DM1->FDConnection);
  Mensagem("Estoque Recalculado.", Caption(), MB_ICONINFORMATION);
}

// Takes the name of the field that validation or folder creation complained about and brings the
// user to it, whatever tab it is on. A name without a widget is ignored.
void TfrmConfiguracoes::Focar(const std::string& campo) {
  // "WhatsApp" is a setting and so is missing from the registry of editors. The city codes have no
  // field of their own, so the button that fills them gets the focus instead.
  QWidget* w = campo == "WhatsApp" ? static_cast<QWidget*>(edtWhatsApp) : static_cast<QWidget*>(Editor(campo));
  if (campo == "codCidade") w = btnCidade;
  if (campo == "contadorCodCidade") w = btnContCidade;
  if (!w) return;
  // The tab must be shown before the focus is set, since a widget on a hidden tab cannot take it.
  // The widget lies several levels below the tab, hence isAncestorOf rather than a comparison of
  // parents.
  for (int i = 0; i < pgcConfig->count(); ++i)
    if (pgcConfig->widget(i)->isAncestorOf(w)) pgcConfig->setCurrentIndex(i);
  THelperControl::SetFocusSafe(w);
}

// Returns false only when a folder could not be created, which stops the save. A blank folder is
// accepted, and so is one the user declines to create: the path is kept and the save goes on.
bool TfrmConfiguracoes::PrepararPastas() {
  for (const auto& p : kPastas) {
    const std::string escrita = Empresa().FieldByName(p.coluna).AsString();
    const std::string pasta = configuracoes_sistema::PastaNoPrograma(escrita);
    // The path in the form given by PastaNoPrograma goes back to the row, so the folder that is
    // checked is also the one that gets stored.
    if (pasta != escrita) Definir(p.coluna, pasta);
    std::error_code ec;
    // The overload with an error code returns false for a path it cannot examine instead of
    // throwing in the middle of a save.
    if (pasta.empty() || std::filesystem::is_directory(pasta, ec)) continue;
    // The program's own proposed folder is created without a question; a folder the user chose is
    // confirmed first, since a missing one may be a typing mistake.
    if (pasta != configuracoes_sistema::PastaProposta(p.coluna) &&
        Mensagem("A pasta " + pasta + " não existe.\rDeseja criá-la?", Caption(), MB_YESNO + MB_ICONQUESTION) != IDYES)
      continue;
    const TReturnBoolean criada = configuracoes_sistema::CriarPasta(pasta);
    if (criada.HasError) {
      Mensagem(criada.Mensage, Caption(), MB_ICONINFORMATION);
      Focar(p.coluna);
      return false;
    }
  }
  return true;
}

namespace {

// The pairs as stored (digits only, "emitter=software house" joined by ";"); none when a pair does not read.
std::optional<std::string> SoftwareHousePorEmitente(const std::string& digitado) {
  // Tells two cases apart: an empty text gives an empty string, meaning that there are no pairs,
  // and a bad pair gives no value at all. With valid numbers, "A=B; ;C=D;" becomes "A=B;C=D":
  // blanks are trimmed, punctuation is removed and empty pieces are skipped.
  std::string guardado, resto = digitado;
  while (!resto.empty()) {
    const size_t fim = resto.find(';');
    const std::string par = Trim(resto.substr(0, fim));
    // Without another ";" the rest becomes empty and the loop ends; substr above has then taken
    // everything up to the end.
    resto = fim == std::string::npos ? "" : resto.substr(fim + 1);
    if (par.empty()) continue;
    const size_t igual = par.find('=');
    if (igual == std::string::npos) return std::nullopt;
    const std::string emitente = RemoverCaracteresEspeciais(par.substr(0, igual));
    const std::string softwareHouse = RemoverCaracteresEspeciais(par.substr(igual + 1));
    // One invalid number rejects the whole text rather than dropping its pair, so the user learns
    // of the mistake before anything is stored.
    if (!ValidarCNPJ(emitente) || !ValidarCNPJ(softwareHouse)) return std::nullopt;
    guardado += (guardado.empty() ? "" : ";") + emitente + "=" + softwareHouse;
  }
  return guardado;
}

}  // namespace

// The checks come first and each leaves the window open with the focus on the field at fault. Only
// after PrepararPastas succeeds are the settings written, then the company row, then the CSC. A
// new check belongs before that point, otherwise a refused save would already have changed
// settings.
void TfrmConfiguracoes::BtnOkClick() {
  // Leaving the field being typed writes it; an editable list takes its typed text as its choice, as Enter does.
  BtnOk->setFocus();
  for (QComboBox* cb : findChildren<QComboBox*>())
    if (cb->isEditable() && !cb->currentText().isEmpty() && cb->itemText(cb->currentIndex()) != cb->currentText()) {
      const QString digitado = cb->currentText();
      // The typed text is added when the list lacks it, so that setCurrentIndex has a position to
      // select; otherwise the current index would still point to the earlier choice.
      if (cb->findText(digitado) < 0) cb->addItem(digitado);
      cb->setCurrentIndex(cb->findText(digitado));
    }
  db::TConnection& c = DM1->FDConnection;
  db::TQueryDataSet& e = Empresa();
  configuracoes_sistema::TDadosValidacao dados;
  // Validation reads the columns through this function, so it sees the row as edited in the window
  // and not the stored one. The dataset is held by reference, which is enough because dados is
  // used only within this method.
  dados.Empresa = [&e](const std::string& coluna) { return e.FieldByName(coluna).AsString(); };
  // Taken from the box because the setting itself is written only further down.
  dados.ObrigadoSped = cbObrigadoSped->isChecked();
  dados.WhatsApp = S(edtWhatsApp->text());
  const configuracoes_sistema::TValidacao v = configuracoes_sistema::ValidarConfiguracoes(dados);
  if (v.Resultado.HasError) {
    Mensagem(v.Resultado.Mensage, Caption(), MB_ICONINFORMATION);
    Focar(v.Campo);
    return;
  }
  // Blank is allowed; only a number that was given must be valid.
  const std::string softwareHouse = RemoverCaracteresEspeciais(S(edtCNPJSoftwareHouse->text()));
  if (!softwareHouse.empty() && !ValidarCNPJ(softwareHouse)) {
    Mensagem("CNPJ da Software House inválido.", Caption(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(edtCNPJSoftwareHouse);
    return;
  }
  // Here the result is only tested. SalvarSat converts the same text again to store it, so the two
  // calls must see the same field.
  if (!SoftwareHousePorEmitente(S(edtCNPJSoftwareHousePorEmitente->text()))) {
    Mensagem("Informe o CNPJ da Software House por emitente como CNPJ do emitente=CNPJ da software house, os pares "
             "separados por \";\", cada CNPJ válido.",
             Caption(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(edtCNPJSoftwareHousePorEmitente);
    return;
  }
  // Comes after the other checks because it can create folders on disk, which should not happen
  // for a save that is going to be refused.
  if (!PrepararPastas()) return;
  // Unbound lists, so their codes are copied into the row by hand before it is posted.
  e.FieldByName("perfil") = Variant(combo_ex2::Codigo(*cbPerfil));
  e.FieldByName("tpAtividade") = Variant(combo_ex2::Codigo(*cbTpAtividade));
  TConectorZeos& con = TConfigIni::GetInstance().ConectorServidor();
  con.SetHostName(S(edtHostName->text()));
  con.SetDatabase(S(edtDatabase->text()));
  con.SetUser(S(edtUser->text()));
  // A file without a port of its own reaches the installation's server: an unchanged port is not written.
  if (edtPort->text() != QString::number(con.Port())) con.SetPort(edtPort->text().toInt());
  con.SetPassword(S(edtPassword->text()));
  // The server numbering is this server's own: the triggers that pass writes on to the others stay out.
  c.ExecDirect("SET @exec_trigger = 0");
  // Must go through the same connection as the two ExecDirect calls around it, as a MySQL user
  // variable exists only within its own session. Setting it back to NULL lets the triggers work
  // for the settings that follow.
  SetConfig("MYSQL", "QTDESERV", Variant(S(edtQtdeServ->text())), c, false);
  SetConfig("MYSQL", "IDSERV", Variant(S(edtIdServ->text())), c, false);
  c.ExecDirect("SET @exec_trigger = NULL");
  SetConfig("NFe", "EmissorNFe", Variant(rgEmissorNFe->checkedId()), c, false);
  // The question appears only when a regime is chosen and differs from the stored one. Answering
  // no keeps the stored "crt" in the row while the rest of the save goes on; answering yes also
  // sets the "TrocadoCRT" mark.
  const std::string crt = combo_ex2::Codigo(*cbCRT);
  if (!crt.empty() && crt != Trim(e.FieldByName("crt").AsString()) &&
      Mensagem("Ao trocar o CRT da empresa, uma atualização nos impostos deverá ser feita.\rDeseja Continuar?",
               Caption(), MB_YESNO + MB_ICONQUESTION) == IDYES) {
    e.FieldByName("crt") = Variant(crt);
    SetConfig("InfoGeral", "TrocadoCRT", Variant(true), c, false);
  }
  // Nothing chosen (a new company) is stored as no value: "ambiente" is a number.
  for (const auto& [coluna, combo] : {std::pair{"lucro", cbLucro}, std::pair{"ambiente", cbAmbiente}}) {
    const std::string codigo = combo_ex2::Codigo(*combo);
    e.FieldByName(coluna) = codigo.empty() ? Variant() : Variant(codigo);
  }
  const std::pair<QCheckBox*, const char*> manuais[] = {
      {cbImpSaidaIcms, "ImpSaidaIcms"}, {cbImpSaidaIcmsSt, "ImpSaidaICmsSt"}, {cbImpSaidaFcp, "ImpSaidaFcp"},
      {cbImpSaidaFcpSt, "ImpSaidaFcpSt"}, {cbImpSaidaFcpStRet, "ImpSaidaFcpStRet"}, {cbSaidaPis, "SaidaPis"},
      {cbSaidaCofins, "SaidaCofins"}, {cbSaidaIpi, "SaidaIpi"}};
  for (const auto& [caixa, chave] : manuais) SetConfig("NFe", chave, Variant(caixa->isChecked()), c, false);
  // The key is spelled "PrasoCancelamento" here and in FormShow, and stored values depend on it.
  // Text that is not a number becomes 0 through toInt.
  SetConfig("InfoGeral", "PrasoCancelamento", Variant(edtPrazoCancelamento->text().toInt()), c, false);
  SetConfig("InfoGeral", "FormatoSubPastas", Variant(S(edtFormatoPasta->text())), c, false);
  SetConfig("NFCe", "ativado", Variant(cbNFCe->isChecked()), c, false);
  // Position 0 is the "- Sem Nat. Op." entry, which has no code, and -1 means nothing is selected;
  // both are stored as "0".
  const std::string natOp = cbNatOp->currentIndex() <= 0 ? "0" : combo_ex2::Codigo(*cbNatOp);
  SetConfig("NFCe", "natOp", Variant(natOp), c, false);
  SetConfig("NFe", "AjustarAguardarEmissao", Variant(cbAjustarAguardar->isChecked()), c, false);
  SetConfig("NFe", "AguardarEmissao", Variant(S(edtAguardar->text())), c, false);
  SetConfig("NFe", "TentativaEmissao", Variant(S(edtTentativas->text())), c, false);
  SetConfig("NFe", "IntervaloEmissao", Variant(S(edtIntervalo->text())), c, false);
  SetConfig("NFe", "TimeOut", Variant(S(edtTimeOut->text())), c, false);
  SetConfig("NFe", "VersaoNFe", Variant(cbVersaoNFe->currentIndex()), c, false);
  SetConfig("NFe", "SSLType", Variant(cbSSLType->currentIndex()), c, false);
  SalvarSat();
  SalvarImpressora();
  SetConfig("InfoGeral", "EmitirSomenteImprimirVenda", Variant(cbEmitirSomenteImprimirVenda->isChecked()), c, false);
  SalvarTef();
  SetConfig("InfoGeral", "RecalcPrecoVenda", Variant(cbRecalcPrecoVenda->isChecked()), c, false);
  SetConfig("InfoGeral", "BloquearEstoqueNegativo", Variant(cbBloquearEstoqueNegativo->isChecked()), c, false);
  SetConfig("InfoGeral", "ObrigadoSPEDA", Variant(cbObrigadoSped->isChecked()), c, false);
  SetConfig("InfoGeral", "SPEDAutomatico", Variant(cbSpedAutomatico->isChecked()), c, false);
  SetConfig("Scanntech", "Ativado", Variant(cbScanntech->isChecked()), c, false);
  TConfigIni::GetInstance().SetBackupAutomatico(cbBackupAutomatico->isChecked());
  SetConfig("Estoque", "CALCULAR_PRODUCAO_PROPRIA", Variant(cbEstoqueProducao->isChecked() ? "S" : "N"), c, false);
  SetConfig("Estoque", "MODULO_PRODUCAO", Variant(cbModuloProducao->isChecked() ? "S" : "N"), c, false);
  // Punctuation is removed just before posting, so the number is stored in one form however it was
  // typed.
  e.FieldByName("cnpj") = Variant(RemoverCaracteresEspeciais(e.FieldByName("cnpj").AsString()));
  SetConfig("InfoGeral", "WhatsApp", Variant(RemoverCaracteresEspeciais(S(edtWhatsApp->text()), true)), c, false);
  // When the post reports failure the window stays open for another try, and neither the CSC nor
  // the company data in memory is touched.
  if (!sttSalvar(e)) return;
  // The CSC is kept protected by its own routine; an empty field leaves the stored one.
  if (!edtCSC->text().isEmpty()) GravarCSCEmpresa(c, S(edtCSC->text()));
  // Refreshes the company data that the program keeps in DadosEmpresa from the saved row, so the
  // changes apply without a restart.
  CarregarEmpresa(e, DadosEmpresa);
  form_support::Fechar(*this);
}

void TfrmConfiguracoes::BtnCancelClick() { form_support::Fechar(*this); }

// May be called more than once while the window closes; fFechando makes it act the first time
// only. After "Salvar" the row is already posted and there is nothing to cancel; after "Cancelar"
// this is where the typed changes are dropped, so that the shared dataset is not left in edit
// state.
void TfrmConfiguracoes::FormClose() {
  if (fFechando) return;
  fFechando = true;
  db::TQueryDataSet& e = Empresa();
  if (e.Active() && e.Editing()) e.Cancel();
  DM1->FDConnection.Commit();
}

// The device tabs: SAT/MFe (TSatConfig), the receipt printer and TEF (TConfigIni), their configuracoes flags.

void TfrmConfiguracoes::CarregarSat() {
  // Positions taken from the stored values are clamped to the number of entries in each list, so
  // an unexpected value selects the nearest entry instead of none: a model of 9 shows as position
  // 3.
  db::TConnection& c = DM1->FDConnection;
  TSatConfig& sat = TConfigSATBlo::GetInstance().Sat();
  cbRegTribISSQN->setCurrentIndex(std::clamp(static_cast<int>(sat.RegTribIssqn()), 0, 5));
  cbIndRatISSQN->SetIndexByCode(Variant(sat.IndRateioIssqn() ? "S" : "N"), 0);
  cbModeloSat->setCurrentIndex(std::clamp(static_cast<int>(sat.Modelo()), 0, 3));
  // An id without a button gives null, and then no button is marked. The same test guards the
  // network radios below.
  if (QAbstractButton* b = rgEquipamentoSAT->button(sat.EquipamentoSAT())) b->setChecked(true);
  edtDiretorioXML->setText(QString::fromStdString(sat.DiretorioXML()));
  edtIntegradorInput->setText(QString::fromStdString(sat.IntegradorInput()));
  edtIntegradorOutput->setText(QString::fromStdString(sat.IntegradorOutput()));
  edtLog->setText(QString::fromStdString(sat.ArqLog()));
  edtNomeDLL->setText(QString::fromStdString(sat.NomeDLL()));
  edtCodigoAtivacao->setText(QString::fromStdString(sat.CodigoAtivacao()));
  seNumeroCaixa->setValue(sat.NumeroCaixa());
  cbAmbienteSAT->setCurrentIndex(std::clamp(static_cast<int>(sat.TpAmb()), 0, 1));
  sePagCod->setValue(sat.PaginaDeCodigo());
  edtVersaoEnt->setText(QString::fromStdString(sat.versaoDadosEnt()));
  edtAssinatura->setText(QString::fromStdString(sat.Assinatura()));
  edtChaveAcessoValidador->setText(QString::fromStdString(sat.ChaveAcessoValidador()));
  // The software house numbers are shown on the SAT tab but are kept with the TEF configuration,
  // so SalvarSat writes them back there too.
  const TTEF& tef = TConfigIni::GetInstance().TEF();
  edtCNPJSoftwareHouse->setText(QString::fromStdString(tef.CNPJSoftwareHouse()));
  edtCNPJSoftwareHousePorEmitente->setText(QString::fromStdString(tef.CNPJSoftwareHousePorEmitente()));
  satconfig::TRede& rede = sat.Rede();
  if (QAbstractButton* b = rgRedeTipoInter->button(rede.tipoInter())) b->setChecked(true);
  if (QAbstractButton* b = rgRedeTipoLan->button(rede.Lan().Tipo())) b->setChecked(true);
  edtRedeSSID->setText(QString::fromStdString(rede.SSID()));
  cbRedeSeg->setCurrentIndex(std::clamp(static_cast<int>(rede.Criptografia()), 0, 3));
  edtRedeCodigo->setText(QString::fromStdString(rede.codigo()));
  edtRedeIP->setText(QString::fromStdString(rede.Lan().IP()));
  edtRedeMask->setText(QString::fromStdString(rede.Lan().Mask()));
  edtRedeGW->setText(QString::fromStdString(rede.Lan().GW()));
  edtRedeDNS1->setText(QString::fromStdString(rede.Lan().DNS1()));
  edtRedeDNS2->setText(QString::fromStdString(rede.Lan().DNS2()));
  edtRedeUsuario->setText(QString::fromStdString(rede.usuario()));
  edtRedeSenha->setText(QString::fromStdString(rede.senha()));
  satconfig::TProxy& proxy = rede.Proxy();
  cbRedeProxy->setCurrentIndex(std::clamp(proxy.Proxy(), 0, 2));
  edtRedeProxyIP->setText(QString::fromStdString(proxy.Ip()));
  seRedeProxyPorta->setValue(proxy.Porta());
  edtRedeProxyUser->setText(QString::fromStdString(proxy.Usuario()));
  edtRedeProxySenha->setText(QString::fromStdString(proxy.Senha()));
  cbImprimir1Linha->setChecked(sat.Impressao().ImprimeEmUmaLinha());
  // The three handlers are called by hand once the network values are in: setChecked emits no
  // idClicked, and the proxy list sends no signal when it was already at the loaded position.
  rgRedeTipoInterClick();
  rgRedeTipoLanClick();
  cbRedeProxyChange();
  cbTransmitirVFPePosteriormente->setChecked(Booleano(c, "SAT", "TransmitirVFPePosteriormente", true));
  cbDeliveryVFPe->setChecked(Booleano(c, "SAT", "DeliveryVFPe", false));
}

void TfrmConfiguracoes::CarregarImpressora() {
  TConfigIni& ini = TConfigIni::GetInstance();
  TMiniImpressora& mini = ini.MiniImpressora();
  const QString porta = QString::fromStdString(mini.Porta());
  // A stored port may be absent from the list, for example one that was typed by hand. It is added
  // so that opening and saving the window does not lose it.
  if (!porta.isEmpty() && cbPorta->findText(porta) < 0) cbPorta->addItem(porta);
  cbPorta->setCurrentIndex(cbPorta->findText(porta));
  cbFabricante->SetIndexByCode(Variant(std::to_string(mini.Fabricante())), 0);
  // Has to come between the manufacturer and the printer: it rebuilds the printer list and clears
  // its choice, so a printer selected earlier would be lost.
  cbFabricanteChange();
  // A printer that is no longer in the list gives -1, which leaves the list without a choice.
  cbImpressora->setCurrentIndex(cbImpressora->findText(QString::fromStdString(mini.Impressora())));
  cbBaudRate->setCurrentIndex(cbBaudRate->findText(QString::number(mini.BaudRate())));
  seLogoKC1->setValue(mini.KeyCode1());
  seLogoKC2->setValue(mini.KeyCode2());
  cbLogoLateral->setChecked(mini.LogoLateral());
  cbQRCodeLateral->setChecked(mini.QRCodeLateral());
  edtMensagem->setText(QString::fromStdString(mini.Mensagem()));
  cbBaixaAutomatica->setChecked(ini.BaixaAutomatica());
  cbComprovante->setChecked(ini.ImpComprovante());
  cbPreVisualizarImpressao->setChecked(ini.PreVisualizarCFeNFCe());
}

void TfrmConfiguracoes::CarregarTef() {
  db::TConnection& c = DM1->FDConnection;
  TTEF& tef = TConfigIni::GetInstance().TEF();
  cbTef->setChecked(tef.AtivarTEF());
  if (QAbstractButton* b = rgTEF->button(tef.Tipo())) b->setChecked(true);
  edtCaminhoComprovante->setText(QString::fromStdString(tef.CaminhoCupom()));
  seNumPDV->setValue(tef.PDV());
  // A single stored code fills both fields, whichever type is active; SalvarTef later reads only
  // the field of the type that is marked.
  const QString loja = QString::fromStdString(Texto(c, "TEF", "CodigoLoja", "00000000"));
  edtCodigoLojaDTEF->setText(loja);
  edtCodigoLojaSITEF->setText(loja);
  edtEnderecoIP->setText(QString::fromStdString(tef.EnderecoIP()));
  edtNumeroTerminal->setText(QString::fromStdString(tef.NumeroTerminal()));
  sePortaPinpad->setValue(tef.PortaPinPad());
  cbMaquinetaTef->SetIndexByCode(Variant(std::to_string(Inteiro(c, "TEF", "IdMaquinetaTef", 0))), 0);
  edtChaveRequisicaoTEF->setText(QString::fromStdString(Texto(c, "TEF", "ChaveRequisicao", "")));
  // Called after the type has been marked, since it decides which of the two groups to show from
  // both the box and the radio.
  cbTefClick();
  rgTEFClick();
}

// Mirrors CarregarSat field by field. A list or radio group without a choice reports -1; max turns
// that into 0, the first entry, before the conversion to an enumeration.
void TfrmConfiguracoes::SalvarSat() {
  db::TConnection& c = DM1->FDConnection;
  TSatConfig& sat = TConfigSATBlo::GetInstance().Sat();
  const std::string crt = combo_ex2::Codigo(*cbCRT);
  // Codes "1" and "2" are both passed on as Simples Nacional and only "3" as the normal regime.
  // Without a choice the stored regime stays.
  if (!crt.empty()) sat.SetRegTrib(crt == "3" ? sat::rtNormal : sat::rtSimplesNacional);
  sat.SetRegTribIssqn(static_cast<sat::TRegimeTributarioISSQN>(std::max(cbRegTribISSQN->currentIndex(), 0)));
  sat.SetIndRateioIssqn(combo_ex2::Codigo(*cbIndRatISSQN) == "S");
  sat.SetEquipamentoSAT(std::max(rgEquipamentoSAT->checkedId(), 0));
  sat.SetModelo(static_cast<sat::TSatModelo>(std::max(cbModeloSat->currentIndex(), 0)));
  sat.SetDiretorioXML(S(edtDiretorioXML->text()));
  sat.SetIntegradorInput(S(edtIntegradorInput->text()));
  sat.SetIntegradorOutput(S(edtIntegradorOutput->text()));
  sat.SetArqLog(S(edtLog->text()));
  sat.SetNomeDLL(S(edtNomeDLL->text()));
  sat.SetCodigoAtivacao(S(edtCodigoAtivacao->text()));
  sat.SetNumeroCaixa(seNumeroCaixa->value());
  sat.SetTpAmb(static_cast<sat::TTipoAmbiente>(std::max(cbAmbienteSAT->currentIndex(), 0)));
  sat.SetPaginaDeCodigo(sePagCod->value());
  sat.SetversaoDadosEnt(S(edtVersaoEnt->text()));
  sat.SetAssinatura(S(edtAssinatura->text()));
  sat.SetChaveAcessoValidador(S(edtChaveAcessoValidador->text()));
  TTEF& tef = TConfigIni::GetInstance().TEF();
  tef.SetCNPJSoftwareHouse(RemoverCaracteresEspeciais(S(edtCNPJSoftwareHouse->text())));
  // BtnOkClick has already refused a text with a bad pair, so on that path the empty fallback is
  // not reached.
  tef.SetCNPJSoftwareHousePorEmitente(SoftwareHousePorEmitente(S(edtCNPJSoftwareHousePorEmitente->text())).value_or(""));
  satconfig::TRede& rede = sat.Rede();
  rede.SettipoInter(static_cast<sat::TSatTipoInterface>(std::max(rgRedeTipoInter->checkedId(), 0)));
  rede.Lan().SetTipo(static_cast<sat::TSatTipoLan>(std::max(rgRedeTipoLan->checkedId(), 0)));
  rede.SetSSID(S(edtRedeSSID->text()));
  rede.SetCriptografia(static_cast<sat::TCriptWiFi>(std::max(cbRedeSeg->currentIndex(), 0)));
  rede.Setcodigo(S(edtRedeCodigo->text()));
  rede.Lan().SetIP(S(edtRedeIP->text()));
  rede.Lan().SetMask(S(edtRedeMask->text()));
  rede.Lan().SetGW(S(edtRedeGW->text()));
  rede.Lan().SetDNS1(S(edtRedeDNS1->text()));
  rede.Lan().SetDNS2(S(edtRedeDNS2->text()));
  rede.Setusuario(S(edtRedeUsuario->text()));
  rede.Setsenha(S(edtRedeSenha->text()));
  satconfig::TProxy& proxy = rede.Proxy();
  proxy.SetProxy(std::max(cbRedeProxy->currentIndex(), 0));
  proxy.SetIp(S(edtRedeProxyIP->text()));
  proxy.SetPorta(seRedeProxyPorta->value());
  proxy.SetUsuario(S(edtRedeProxyUser->text()));
  proxy.SetSenha(S(edtRedeProxySenha->text()));
  sat.Impressao().SetImprimeEmUmaLinha(cbImprimir1Linha->isChecked());
  SetConfig("SAT", "TransmitirVFPePosteriormente", Variant(cbTransmitirVFPePosteriormente->isChecked()), c, false);
  SetConfig("SAT", "DeliveryVFPe", Variant(cbDeliveryVFPe->isChecked()), c, false);
}

void TfrmConfiguracoes::SalvarImpressora() {
  TConfigIni& ini = TConfigIni::GetInstance();
  TMiniImpressora& mini = ini.MiniImpressora();
  mini.SetPorta(S(cbPorta->currentText()));
  const std::string modelo = combo_ex2::Codigo(*cbFabricante);
  // Without a choice the model is 3, the same fallback as in cbFabricanteChange, so the stored
  // model agrees with the fields that were open. The codes in the list must be numeric, as stoi
  // throws on other text.
  mini.SetFabricante(modelo.empty() ? 3 : std::stoi(modelo));
  mini.SetImpressora(S(cbImpressora->currentText()));
  // An empty choice becomes 0 through toInt.
  mini.SetBaudRate(cbBaudRate->currentText().toInt());
  mini.SetMensagem(S(edtMensagem->text()));
  mini.SetKeyCode1(seLogoKC1->value());
  mini.SetKeyCode2(seLogoKC2->value());
  mini.SetLogoLateral(cbLogoLateral->isChecked());
  mini.SetQRCodeLateral(cbQRCodeLateral->isChecked());
  ini.SetBaixaAutomatica(cbBaixaAutomatica->isChecked());
  ini.SetImpComprovante(cbComprovante->isChecked());
  ini.SetPreVisualizarCFeNFCe(cbPreVisualizarImpressao->isChecked());
}

void TfrmConfiguracoes::SalvarTef() {
  db::TConnection& c = DM1->FDConnection;
  TTEF& tef = TConfigIni::GetInstance().TEF();
  tef.SetAtivarTEF(cbTef->isChecked());
  tef.SetTipo(rgTEF->checkedId());
  tef.SetCaminhoCupom(S(edtCaminhoComprovante->text()));
  tef.SetPDV(seNumPDV->value());
  tef.SetEnderecoIP(S(edtEnderecoIP->text()));
  tef.SetNumeroTerminal(S(edtNumeroTerminal->text()));
  tef.SetPortaPinPad(sePortaPinpad->value());
  // Only the field of the marked type is stored. The other one may still hold the old code, and
  // writing both would let it overwrite the new one. With no type marked the stored code stays.
  if (rgTEF->checkedId() == 0) SetConfig("TEF", "CodigoLoja", Variant(S(edtCodigoLojaDTEF->text())), c, false);
  if (rgTEF->checkedId() == 1) SetConfig("TEF", "CodigoLoja", Variant(S(edtCodigoLojaSITEF->text())), c, false);
  const std::string maquineta = combo_ex2::Codigo(*cbMaquinetaTef);
  // No choice is stored as -1, apart from the codes that the list can give.
  SetConfig("TEF", "IdMaquinetaTef", Variant(maquineta.empty() ? -1 : std::stoi(maquineta)), c, false);
  SetConfig("TEF", "ChaveRequisicao", Variant(S(edtChaveRequisicaoTEF->text())), c, false);
}

// Id 1 is "WIFI"; for "ETHE" the box with the network name and password is hidden.
void TfrmConfiguracoes::rgRedeTipoInterClick() { gbWifi->setVisible(rgRedeTipoInter->checkedId() == 1); }

// Id 0, "DHCP", needs no further data and hides both boxes; 1 shows the PPPoE user and 2 the fixed
// addresses. Hidden fields keep their text and are saved all the same.
void TfrmConfiguracoes::rgRedeTipoLanClick() {
  gbPPPoE->setVisible(rgRedeTipoLan->checkedId() == 1);
  gbIPFixo->setVisible(rgRedeTipoLan->checkedId() == 2);
}

// Only position 0, "[0] Não usa proxy", closes the fields; both kinds of proxy open them.
void TfrmConfiguracoes::cbRedeProxyChange() {
  const bool usa = cbRedeProxy->currentIndex() != 0;
  for (QWidget* w : std::initializer_list<QWidget*>{edtRedeProxyIP, seRedeProxyPorta, edtRedeProxyUser,
                                                     edtRedeProxySenha})
    w->setEnabled(usa);
}

// Opens what the chosen model needs. Model 1, for instance, opens port, baud rate and the two logo
// codes and closes the printer list; model 2 opens the printer list and the preview and closes the
// port. Without a choice it works as model 3, which opens none of these.
void TfrmConfiguracoes::cbFabricanteChange() {
  const std::string codigo = combo_ex2::Codigo(*cbFabricante);
  const int m = codigo.empty() ? 3 : std::stoi(codigo);
  auto em = [m](std::initializer_list<int> modelos) { return std::find(modelos.begin(), modelos.end(), m) != modelos.end(); };
  cbPorta->setEnabled(em({0, 1, 4, 5, 7, 8}));
  cbImpressora->clear();
  // When no printer list is returned for the model, an empty one takes its place and the combo
  // simply stays empty.
  for (const std::string& i : AMiniImpressora::GetImpressoras(m).value_or(std::vector<std::string>{}))
    cbImpressora->addItem(QString::fromStdString(i));
  // Adding the first item selects it by itself; this removes that choice, so that a printer is
  // taken only when the user or CarregarImpressora selects one.
  cbImpressora->setCurrentIndex(-1);
  cbImpressora->setEnabled(em({2, 6}));
  cbBaudRate->setEnabled(em({1, 5}));
  cbPreVisualizarImpressao->setEnabled(em({2, 6}));
  // A closed box that stayed checked would still be saved as on by SalvarImpressora, so it is
  // cleared as well.
  if (!cbPreVisualizarImpressao->isEnabled()) cbPreVisualizarImpressao->setChecked(false);
  seLogoKC1->setEnabled(em({1, 4, 5, 7, 8}));
  seLogoKC2->setEnabled(em({1, 4, 5, 7, 8}));
}

// The request key belongs to both types, so it depends only on the box, while each group also
// needs its own type to be marked.
void TfrmConfiguracoes::cbTefClick() {
  const bool ativo = cbTef->isChecked();
  gbTipoTef->setVisible(ativo);
  edtChaveRequisicaoTEF->setVisible(ativo);
  // Hiding a field does not hide the label that the form layout made for it, so the label is
  // looked up and treated the same way.
  if (auto* rotulo = qobject_cast<QFormLayout*>(tsTef->layout())->labelForField(edtChaveRequisicaoTEF))
    rotulo->setVisible(ativo);
  gbDPos->setVisible(ativo && rgTEF->checkedId() == 0);
  gbSitef->setVisible(ativo && rgTEF->checkedId() == 1);
}

// With TEF off the two groups must stay hidden, whichever type is marked. CarregarTef can call
// this in that state, right after cbTefClick.
void TfrmConfiguracoes::rgTEFClick() {
  if (!cbTef->isChecked()) return;
  gbDPos->setVisible(rgTEF->checkedId() == 0);
  gbSitef->setVisible(rgTEF->checkedId() == 1);
}

// Shared by the three SAT folder buttons. It writes to the field and not to the company row;
// SalvarSat stores the text.
void TfrmConfiguracoes::EscolherPastaSat(QLineEdit* campo, const char* titulo) {
  std::string pasta = S(campo->text());
  if (!EscolherPasta(titulo, pasta)) return;
  campo->setText(QString::fromStdString(ComBarraFinal(pasta)));
}

void TfrmConfiguracoes::btnArqLogClick() {
  try {
    // The field holds a file but the picker wants a folder: from "/logs/Sat.txt" it starts at
    // "/logs". After "/novo" is picked the field becomes "/novo/Sat.txt", so the file name is
    // fixed and another name typed earlier is replaced.
    std::string pasta = std::filesystem::path(S(edtLog->text())).parent_path().string();
    if (!EscolherPasta("Selecionar pasta para gravação do arquivo de log.", pasta)) return;
    edtLog->setText(QString::fromStdString(ComBarraFinal(pasta) + "Sat.txt"));
  } catch (const std::exception& e) {
    GravarErro(std::string("TfrmConfiguracoes.BitBtn3Click: ") + e.what(), true);
  }
}

void TfrmConfiguracoes::btnNomeDLLClick() {
  try {
    std::string arquivo = S(edtNomeDLL->text());
    // The label says DLL, but on this system the filter looks for shared libraries, "*.so".
    // Cancelling leaves the field as it was.
    if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "DLL do SAT", "DLL|*.so", "so", arquivo)) return;
    edtNomeDLL->setText(QString::fromStdString(arquivo));
  } catch (const std::exception& e) {
    GravarErro(std::string("TfrmConfiguracoes.BitBtn2Click: ") + e.what(), true);
  }
}

// Keeps the folder without its final slash, unlike the SAT folders, which go through
// ComBarraFinal: "/tef/cupom//" becomes "/tef/cupom". The length test keeps the root folder "/"
// from becoming empty.
void TfrmConfiguracoes::btnSelecionarCaminhoTefClick() {
  std::string pasta = S(edtCaminhoComprovante->text());
  if (!EscolherPasta("Selecionar pasta do Comprovante de Operação do TEF.", pasta)) return;
  while (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
  edtCaminhoComprovante->setText(QString::fromStdString(pasta));
}

// Replaces what was typed with the time as limited by HorarioFechamentoLimitado. Setting the text
// from code does not emit editingFinished, so this does not call itself again.
void TfrmConfiguracoes::edtHorarioFechamentoExit() {
  edtHorarioFechamento->setText(
      QString::fromStdString(configuracoes_sistema::HorarioFechamentoLimitado(S(edtHorarioFechamento->text()))));
}

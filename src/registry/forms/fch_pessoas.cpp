/*
 * Edits one person in the data module's zqPessoas. The constructor builds the bound controls and
 * wires their events, FormCreate fills the unbound combos from the row, and FormShow settles which
 * tabs are seen. Handlers read the row through Campo and write it through Definir, after making
 * sure it is being edited. The CNPJ, CPF and postal-code look-ups write their answers into the
 * same fields, so the bound editors and the validation work on one shared state. BtnOkClick copies
 * the unbound combos into the row and lets the base form save only after ValidarCampos accepts it.
 */
#include "registry/forms/fch_pessoas.h"

#include <QApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "base/dialogs.h"
#include "base/forms/choice_controls_ex.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "platform/db/query.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "registry/consulta_cnpj.h"
#include "registry/consulta_cpf.h"
#include "registry/dazo_consulta_cnpj.h"
#include "registry/forms/frm_consulta_cnpj.h"
#include "registry/forms/frm_consulta_cpf.h"

namespace {

const char* const kCaption = "Ficha de Pessoas";
// In these Qt masks a 0 takes an optional digit, the character after the semicolon stands for a
// blank, and the dots, slash and dash are literals that come back as part of the text.
const char* const kMascaraCpf = "000.000.000-00;_";
const char* const kMascaraCnpj = "00.000.000/0000-00;_";
const char* const kMascaraCep = "00.000-000;_";

// Drops the typed characters the rule refuses; control keys pass.
class TFiltroTeclas : public QObject {
 public:
  // The filter is a child of the object it is given, so it is freed together with the widget it
  // watches.
  TFiltroTeclas(QObject* pai, std::function<bool(QChar)> aceita) : QObject(pai), fAceita(std::move(aceita)) {}

 protected:
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    if (evento->type() == QEvent::KeyPress) {
      const QString texto = static_cast<QKeyEvent*>(evento)->text();
      // Backspace, Tab and similar keys carry no text or an unprintable character, so they go on
      // to the editor. Returning true swallows the key press.
      if (!texto.isEmpty() && texto[0].isPrint() && !fAceita(texto[0])) return true;
    }
    return QObject::eventFilter(alvo, evento);
  }

 private:
  std::function<bool(QChar)> fAceita;
};

void SoDigitos(QWidget* w) {
  w->installEventFilter(new TFiltroTeclas(w, [](QChar c) { return c >= '0' && c <= '9'; }));
}

void Preencher(QComboBox& cb, const std::vector<std::string>& itens) {
  for (const std::string& item : itens) cb.addItem(QString::fromStdString(item));
}

// The items start with a code in brackets, as in "[A] Ativo", and the row stores the code, not the
// label.
std::string CodigoTexto(const QComboBox& cb) { return ExtrairCodigo(cb.currentText().toStdString()); }

// The whole text has to be a number: "12" gives 12, while "12a" gives 0 because stoi stops after
// two of three characters. Empty and out-of-range texts make stoi throw and also end as 0.
int32_t InteiroOuZero(const std::string& texto) {
  try {
    size_t fim = 0;
    const int valor = std::stoi(texto, &fim);
    return fim == texto.size() ? valor : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// A caption over its editor in one cell of the grid.
void Linha(QGridLayout& grade, int linha, int coluna, const char* rotulo, QWidget* editor, int largura = 1) {
  auto* celula = new QWidget();
  auto* pilha = new QVBoxLayout(celula);
  pilha->setContentsMargins(0, 0, 0, 0);
  pilha->setSpacing(1);
  auto* l = new QLabel(QString::fromUtf8(rotulo), celula);
  l->setBuddy(editor);
  pilha->addWidget(l);
  // Adding the editor to this layout makes the cell its parent. Callers rely on that: hiding the
  // editor's parentWidget() hides the caption with it.
  pilha->addWidget(editor);
  grade.addWidget(celula, linha, coluna, 1, largura, Qt::AlignTop);
}

// Editors of the persons row, made on the fields panel; the layouts move them where they are shown.
TDBEditEx* Editor(QWidget* pai, const char* nome, const char* campo, int tamanho, bool maiusculas = true) {
  auto* e = new TDBEditEx(pai);
  e->setObjectName(nome);
  e->SetDataBinding(&DM1->zqPessoas, campo);
  // A size of 0 sets no limit; the date and value columns use it.
  if (tamanho > 0) e->setMaxLength(tamanho);
  e->SetCharCase(maiusculas ? TEditCharCase::ecUpperCase : TEditCharCase::ecNormal);
  return e;
}

TDBCheckBoxEx* Papel(QWidget* pai, const char* nome, const char* texto, const char* campo) {
  auto* c = new TDBCheckBoxEx(pai);
  c->setObjectName(nome);
  c->setText(QString::fromUtf8(texto));
  c->SetDataBinding(&DM1->zqPessoas, campo);
  return c;
}

TComboBoxEx2* Combo(QWidget* pai, const char* nome) {
  auto* c = new TComboBoxEx2(pai);
  c->setObjectName(nome);
  return c;
}

}  // namespace

// ---- TDBEditDigitos

TDBEditDigitos::TDBEditDigitos(QWidget* parent) : TCustomEditEx(parent) {}

void TDBEditDigitos::SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName) {
  LigarCampo(fLink, *this, dataSet, fieldName);
}

// The row is written when the field is left, not at each key. A postal code shown as 12.345-678 is
// stored as 12345678.
void TDBEditDigitos::focusOutEvent(QFocusEvent* e) {
  TCustomEditEx::focusOutEvent(e);
  // The mask's literals are not stored.
  MostrarErroCampo(*this, GravarCampo(fLink, QString::fromStdString(ApenasDigitos(text().toStdString()))));
  // Sent after the write, so that handlers such as dbeCPFCNPJExit and dbeCEPExit find the new
  // value in the row.
  emit Exit();
}

// ---- TfchPessoas

TfchPessoas::TfchPessoas() {
  setWindowTitle(QString::fromUtf8(kCaption));
  setObjectName("fchPessoas");
  DBENumReg->SetDataBinding(&Pessoas(), "idPessoa");
  // Made in the order they are tabbed through.
  MontarGrupo();
  MontarDados();
  DisporDados();
  MontarAbas();
  MontarOcultos();
  PrepararConsultas();
  // Comes last because it connects the controls and the timer that the steps above create.
  LigarEventos();
}

void TfchPessoas::MontarGrupo() {
  lgGrupo = new QGroupBox(QString::fromUtf8("Grupo"), pnlCampos);
  lgGrupo->setObjectName("lgGrupo");
  auto* grupo = new QHBoxLayout(lgGrupo);
  dbcbCliente = Papel(pnlCampos, "dbcbCliente", "Cliente", "tpCliente");
  dbcbFornecedor = Papel(pnlCampos, "dbcbFornecedor", "Fornecedor", "tpFornecedor");
  dbcbTransportador = Papel(pnlCampos, "dbcbTransportador", "Transportador", "tpTransportador");
  dbcbFuncionario = Papel(pnlCampos, "dbcbFuncionario", "Funcionário", "tpFuncionario");
  dbcbCredenciado = Papel(pnlCampos, "dbcbCredenciado", "Contador/Credenciado", "tpCredenciada");
  dbcbBeneficiario = Papel(pnlCampos, "dbcbBeneficiario", "Beneficiário", "tpBeneficiario");
  dbcbFinanceira = Papel(pnlCampos, "dbcbFinanceira", "Financeira", "tpFinanceira");
  // The seven roles share one handler, since the visible tabs depend on the combination of roles
  // and not on the box just clicked. The clicked signal is not sent when a box is set by code, so
  // FormShow adjusts the tabs once itself.
  for (TDBCheckBoxEx* c : {dbcbCliente, dbcbFornecedor, dbcbTransportador, dbcbFuncionario, dbcbCredenciado,
                           dbcbBeneficiario, dbcbFinanceira}) {
    grupo->addWidget(c);
    form_support::Ligar(c, &QCheckBox::clicked, this, [this] { dbcbClienteClick(); }, kCaption);
  }
  grupo->addStretch(1);
  grupo->setContentsMargins(6, 2, 6, 2);

  cbStatus = Combo(pnlCampos, "cbStatus");
  dbrgTipo = new TDBRadioGroupEx(pnlCampos);
  dbrgTipo->setObjectName("dbrgTipo");
  dbrgTipo->setTitle(QString::fromUtf8("Tipo de Pessoa"));
  // The order matters: dbrgTipoChange takes index 0 as "F".
  dbrgTipo->AddItem(QString::fromUtf8("Física"), Variant("F"));
  dbrgTipo->AddItem(QString::fromUtf8("Jurídica"), Variant("J"));
  dbrgTipo->SetDataBinding(&Pessoas(), "tipo");
}

void TfchPessoas::MontarDados() {
  db::TQueryDataSet* ds = &Pessoas();
  // No mask is set here, because it depends on the kind of person; dbrgTipoChange chooses it.
  dbeCPFCNPJ = new TDBEditDigitos(pnlCampos);
  dbeCPFCNPJ->setObjectName("dbeCPFCNPJ");
  dbeCPFCNPJ->SetDataBinding(ds, "cpfCnpj");
  dbeRGIE = Editor(pnlCampos, "dbeRGIE", "rgIe", 13);
  btnAtualizarDados = new QPushButton(QString::fromUtf8("Atualizar Dados Cadastrais"), pnlCampos);
  btnAtualizarDados->setObjectName("btnAtualizarDados");
  btnAtualizarDados->setAutoDefault(false);
  dbeRazaoSocial = Editor(pnlCampos, "dbeRazaoSocial", "razaoSocial", 45);
  dbeNomeFantasia = Editor(pnlCampos, "dbeNomeFantasia", "nomeFantasia", 45);
  dbeFone = Editor(pnlCampos, "dbeFone", "tel", 10);
  dbeCelular = Editor(pnlCampos, "dbeCelular", "cel", 11);
  dbeCEP = new TDBEditDigitos(pnlCampos);
  dbeCEP->setObjectName("dbeCEP");
  dbeCEP->setInputMask(kMascaraCep);
  dbeCEP->SetDataBinding(ds, "cep");
  Button1 = new QPushButton(QString::fromUtf8("Atualizar Endereço"), pnlCampos);
  Button1->setObjectName("Button1");
  Button1->setAutoDefault(false);
  dbePais = new TDBButtonEditEx(pnlCampos);
  dbePais->setObjectName("dbePais");
  dbePais->SetDataBinding(ds, "pais");
  // Country, state and city cannot be typed. The look-ups and the auxiliary lists fill them
  // together with codPais and codCidade, which have no editor here, so that name and code stay a
  // pair.
  dbePais->SetReadOnlyEx(true);
  dbeUf = Editor(pnlCampos, "dbeUf", "uf", 2);
  dbeUf->SetReadOnlyEx(true);
  dbeCidade = new TDBButtonEditEx(pnlCampos);
  dbeCidade->setObjectName("dbeCidade");
  dbeCidade->SetDataBinding(ds, "cidade");
  dbeCidade->SetReadOnlyEx(true);
  dbeBairro = Editor(pnlCampos, "dbeBairro", "bairro", 30);
  dbeLogradouro = Editor(pnlCampos, "dbeLogradouro", "logradouro", 40);
  dbeNumero = Editor(pnlCampos, "dbeNumero", "numero", 5);
  dbeComplemento = Editor(pnlCampos, "dbeComplemento", "complemento", 100);
  // The last argument keeps the e-mail as typed, while the other editors made by Editor turn the
  // text into upper case.
  dbeEmail = Editor(pnlCampos, "dbeEmail", "email", 100, false);
  dbmObservacoes = new TDBMemoEx(pnlCampos);
  dbmObservacoes->setObjectName("dbmObservacoes");
  dbmObservacoes->SetDataBinding(ds, "obs");
  dbmObservacoes->setMaximumHeight(52);
  // The casts give the braced list a single element type. The filter only limits typing: a CNPJ
  // look-up can still write other text into numero, which is why ValidarCampos tests it again.
  for (QWidget* w : {static_cast<QWidget*>(dbeCPFCNPJ), static_cast<QWidget*>(dbeCEP),
                     static_cast<QWidget*>(dbeFone), static_cast<QWidget*>(dbeCelular),
                     static_cast<QWidget*>(dbeNumero)})
    SoDigitos(w);
}

// Lays the controls out in four columns. The numbers given to Linha are row, column and columns
// spanned: Razão Social at column 0 and Nome Fantasia at column 2 both span two, so together they
// fill row 1.
void TfchPessoas::DisporDados() {
  auto* dados = new QGridLayout();
  dados->setVerticalSpacing(4);
  auto* topo = new QHBoxLayout();
  topo->addWidget(lgGrupo, 1);
  auto* status = new QVBoxLayout();
  status->addWidget(new QLabel(QString::fromUtf8("Status")));
  status->addWidget(cbStatus);
  topo->addLayout(status);
  topo->addWidget(dbrgTipo);
  layCampos->addRow(topo);
  Linha(*dados, 0, 0, "CPF / CNPJ", dbeCPFCNPJ);
  Linha(*dados, 0, 1, "RG / IE", dbeRGIE);
  dados->addWidget(btnAtualizarDados, 0, 2, Qt::AlignBottom);
  Linha(*dados, 1, 0, "Razão Social", dbeRazaoSocial, 2);
  Linha(*dados, 1, 2, "Nome Fantasia", dbeNomeFantasia, 2);
  Linha(*dados, 2, 0, "Fone", dbeFone);
  Linha(*dados, 2, 1, "Celular", dbeCelular);
  Linha(*dados, 2, 2, "CEP", dbeCEP);
  dados->addWidget(Button1, 2, 3, Qt::AlignBottom);
  Linha(*dados, 3, 0, "País", dbePais);
  Linha(*dados, 3, 1, "UF", dbeUf);
  Linha(*dados, 3, 2, "Cidade", dbeCidade, 2);
  Linha(*dados, 4, 0, "Bairro", dbeBairro);
  Linha(*dados, 4, 1, "Logradouro", dbeLogradouro, 2);
  Linha(*dados, 4, 3, "Número", dbeNumero);
  Linha(*dados, 5, 0, "Complemento", dbeComplemento, 2);
  Linha(*dados, 5, 2, "E-Mail", dbeEmail, 2);
  Linha(*dados, 6, 0, "Observações", dbmObservacoes, 4);
  layCampos->addRow(dados);
}

void TfchPessoas::MontarAbas() {
  lgAbas = new QTabWidget(pnlCampos);
  lgAbas->setObjectName("lgAbas");
  MontarAbaCliente();
  lgAbas->addTab(tabCliente, QString::fromUtf8("Cliente"));

  tabTransportador = new QWidget();
  tabTransportador->setObjectName("tabTransportador");
  lgAbas->addTab(tabTransportador, QString::fromUtf8("Transportador"));
  tabFuncionario = new QWidget();
  tabFuncionario->setObjectName("tabFuncionario");
  // Its enabled state is what counts: FormShow and dbcbClienteClick read it into Func, and they do
  // the same with lgCreditos and Credt.
  lgFuncionario = new QGroupBox(tabFuncionario);
  lgFuncionario->setObjectName("tsFuncionario");
  lgAbas->addTab(tabFuncionario, QString::fromUtf8("Funcionário"));
  tabContador = new QWidget();
  tabContador->setObjectName("tabContador");
  lgCreditos = new QGroupBox(tabContador);
  lgCreditos->setObjectName("tsCreditos");
  lgAbas->addTab(tabContador, QString::fromUtf8("Contador"));
  // The buttons of the base form stay on a 768-pixel screen.
  lgAbas->setMaximumHeight(170);
  layCampos->addRow(lgAbas);
}

void TfchPessoas::MontarAbaCliente() {
  tabCliente = new QWidget();
  tabCliente->setObjectName("tabCliente");
  auto* cliente = new QGridLayout(tabCliente);
  dbeSuframa = Editor(pnlCampos, "dbeSuframa", "suframa", 9);
  dbeProfissao = Editor(pnlCampos, "dbeProfissao", "profissao", 45);
  dbeMae = Editor(pnlCampos, "dbeMae", "nomeMae", 45);
  // The reverse of SoDigitos: digits are refused and everything else passes.
  dbeMae->installEventFilter(new TFiltroTeclas(dbeMae, [](QChar c) { return !(c >= '0' && c <= '9'); }));
  dbeDtNascimento = new TDBDateEditEx(tabCliente);
  dbeDtNascimento->setObjectName("dbeDtNascimento");
  dbeDtNascimento->SetDataBinding(&Pessoas(), "dtNascimento");
  cbEstadoCivil = Combo(pnlCampos, "cbEstadoCivil");
  // Bound to a column the persons dataset does not carry: it shows and stores nothing.
  dbePontosValorPago = Editor(pnlCampos, "dbePontosValorPago", "PontosPorValorPago", 0);
  cbBancoBoleto = new QComboBox(tabCliente);
  cbBancoBoleto->setObjectName("cbBancoBoleto");
  dbeDtCadastro = Editor(pnlCampos, "dbeDtCadastro", "dtCadastro", 0);
  // FormCreate dates a new row, so the user only reads this field.
  dbeDtCadastro->SetReadOnlyEx(true);
  Linha(*cliente, 0, 0, "SUFRAMA", dbeSuframa);
  Linha(*cliente, 0, 1, "Profissão", dbeProfissao);
  Linha(*cliente, 0, 2, "Mãe", dbeMae);
  Linha(*cliente, 1, 0, "Dt. Nascimento", dbeDtNascimento);
  Linha(*cliente, 1, 1, "Estado Civil", cbEstadoCivil);
  Linha(*cliente, 1, 2, "Data de Cadastro", dbeDtCadastro);
  Linha(*cliente, 2, 0, "Pontos por Valor Pago", dbePontosValorPago);
  Linha(*cliente, 2, 1, "Banco Boleto", cbBancoBoleto);
  // Linha has moved the combo into a cell of its own, so hiding the parent takes the caption away
  // too.
  cbBancoBoleto->parentWidget()->setVisible(false);
  MontarContrato(*cliente);
  // The empty row 3 takes the spare height and keeps the rows above it together at the top.
  cliente->setRowStretch(3, 1);
}

// The whole contract group is always built and bound; dbrgMensalistaChange later decides whether
// it is seen.
void TfchPessoas::MontarContrato(QGridLayout& cliente) {
  db::TQueryDataSet* ds = &Pessoas();
  lgContrato = new QGroupBox(tabCliente);
  lgContrato->setObjectName("lgContrato");
  auto* contrato = new QGridLayout(lgContrato);
  dbeContrato = Editor(pnlCampos, "dbeContrato", "contratoNumero", 15);
  dbeValorContrato = Editor(pnlCampos, "dbeValorContrato", "contratoValor", 0);
  dbeDtContrato = new TDBDateEditEx(lgContrato);
  dbeDtContrato->setObjectName("dbeDtContrato");
  dbeDtContrato->SetDataBinding(ds, "contratoData");
  dbrgPlanoMensalidade = new TDBRadioGroupEx(lgContrato);
  dbrgPlanoMensalidade->setObjectName("dbrgPlanoMensalidade");
  dbrgPlanoMensalidade->setTitle(QString::fromUtf8("Plano Mensalidade"));
  dbrgPlanoMensalidade->AddItem(QString::fromUtf8("Mensal"), Variant("M"));
  dbrgPlanoMensalidade->AddItem(QString::fromUtf8("Anual"), Variant("A"));
  dbrgPlanoMensalidade->SetDataBinding(ds, "tipoMensalidade");
  dbrgAdicional = new TDBRadioGroupEx(lgContrato);
  dbrgAdicional->setObjectName("dbrgAdicional");
  dbrgAdicional->setTitle(QString::fromUtf8("Tem Adicional?"));
  dbrgAdicional->AddItem(QString::fromUtf8("Sim"), Variant("S"));
  dbrgAdicional->AddItem(QString::fromUtf8("Não"), Variant("N"));
  dbrgAdicional->SetDataBinding(ds, "adicional");
  cbFaixaPreco = Combo(pnlCampos, "cbFaixaPreco");
  Linha(*contrato, 0, 0, "Contrato", dbeContrato);
  Linha(*contrato, 0, 1, "Valor Contrato", dbeValorContrato);
  Linha(*contrato, 0, 2, "Dt. Contrato", dbeDtContrato);
  Linha(*contrato, 0, 3, "Faixa de Preço", cbFaixaPreco);
  contrato->addWidget(dbrgPlanoMensalidade, 0, 4, 2, 1);
  contrato->addWidget(dbrgAdicional, 0, 5, 2, 1);
  cliente.addWidget(lgContrato, 2, 0, 1, 3);
}

// These combos are not shown but still take part in the save: FormCreate fills cbVeicEstado and
// cbDiaVencimento from the row, and BtnOkClick reads all four. Removing one means changing those
// methods as well.
void TfchPessoas::MontarOcultos() {
  cbDiaVencimento = Combo(pnlCampos, "cbDiaVencimento");
  cbVeicEstado = Combo(pnlCampos, "cbVeicEstado");
  cbClassificacao = Combo(pnlCampos, "cbClassificacao");
  cbRota = Combo(pnlCampos, "cbRota");
  for (QWidget* w : {static_cast<QWidget*>(cbDiaVencimento), static_cast<QWidget*>(cbVeicEstado),
                     static_cast<QWidget*>(cbClassificacao), static_cast<QWidget*>(cbRota)})
    w->setVisible(false);
}

void TfchPessoas::PrepararConsultas() {
  timeConsultaCnpj = new QTimer(this);
  timeConsultaCnpj->setObjectName("timeConsultaCnpj");
  // One shot after 100 ms lets the focus change or click that started the look-up finish first;
  // the query and its dialogs then run from the event loop.
  timeConsultaCnpj->setSingleShot(true);
  timeConsultaCnpj->setInterval(100);
  DAZoCEP1.SetWebService(TDAZoCEPWebService::wsByJG);
  DAZoCEP1.PesquisarIBGE = true;
  DAZoCEP1.SetProxyPort("8080");
  // Both callers of BuscarPorCEP get their answer through this callback, so the address is written
  // in one place.
  DAZoCEP1.OnBuscaEfetuada = [this](TDAZoCEPWSClass&) { DAZoCEP1BuscaEfetuada(); };
}

void TfchPessoas::LigarEventos() {
  using form_support::Ligar;
  Ligar(dbrgTipo, &TRadioGroupEx::Changed, this, [this] { dbrgTipoChange(); }, kCaption);
  Ligar(dbeCPFCNPJ, &TDBEditDigitos::Exit, this, [this] { dbeCPFCNPJExit(); }, kCaption);
  Ligar(btnAtualizarDados, &QPushButton::clicked, this, [this] { btnAtualizarDadosClick(); }, kCaption);
  Ligar(timeConsultaCnpj, &QTimer::timeout, this, [this] { timeConsultaCnpjTimer(); }, kCaption);
  Ligar(dbeCEP, &TDBEditDigitos::Exit, this, [this] { dbeCEPExit(); }, kCaption);
  Ligar(Button1, &QPushButton::clicked, this, [this] { Button1Click(); }, kCaption);
  Ligar(dbeCidade, &TButtonEditEx::ButtonClick, this, [this] { dbeCidadePropertiesButtonClick(); }, kCaption);
  Ligar(dbePais, &TButtonEditEx::ButtonClick, this, [this] { dbePaisPropertiesButtonClick(); }, kCaption);
  Ligar(dbrgPlanoMensalidade, &TRadioGroupEx::Changed, this, [this] { dbrgMensalistaChange(); }, kCaption);
}

TfchPessoas::~TfchPessoas() = default;

db::TQueryDataSet& TfchPessoas::Pessoas() const { return DM1->zqPessoas; }

std::string TfchPessoas::Campo(const char* nome) const { return Pessoas().FieldByName(nome).AsString(); }

void TfchPessoas::Definir(const char* nome, const Variant& valor) { Pessoas().FieldByName(nome).SetValue(valor); }

// May be called repeatedly: a dataset that is already being edited is left as it is, along with
// its pending values.
void TfchPessoas::Editar() {
  if (!Pessoas().Editing()) Pessoas().Edit();
}

// The result is always false, so a check can show its message, move the focus and fail in one
// return statement. The message comes first, so the focus is set once the user has answered it.
bool TfchPessoas::Recusar(const std::string& texto, int flags, QWidget* foco) {
  Mensagem(texto, kCaption, flags);
  THelperControl::SetFocusSafe(foco);
  return false;
}

void TfchPessoas::FormCreate() {
  TfchBase::FormCreate();
  db::TQueryDataSet& ds = Pessoas();
  // Reset on each call, so a caller that wants it true has to set it after FormCreate. BtnOkClick
  // turns it into ContinuarFicha.
  CadastroVenda = false;

  cbVeicEstado->Clear();
  db::TQuery ufs(ds.Connection(), "SELECT DISTINCT uf FROM cidades ORDER BY uf");
  ufs.Open();
  for (; !ufs.Eof(); ufs.Next())
    cbVeicEstado->addItem(QString::fromStdString(Concat("[", ufs.Field(0).AsString(), "] ")));
  cbVeicEstado->SetIndexByCode(Variant(Campo("ufVeiculo")), -1);

  Preencher(*cbEstadoCivil, {"[So] Solteiro", "[C] Casado", "[Se] Separado", "[D] Divorciado", "[V] Viúvo"});
  cbEstadoCivil->SetIndexByCode(Variant(Campo("estadoCivil")), 0);

  // Only a new row gets today's date; an existing one keeps the date it was registered with.
  if (ds.State() == db::TDataSetState::dsInsert) Definir("dtCadastro", Variant::Date(Date()));

  // Position and day are the same number: "Sem" is 0, "01" is 1 and "28" is 28. The stored day can
  // therefore serve as the index, and BtnOkClick stores the index back. An item added in front
  // would shift each day.
  cbDiaVencimento->addItem("Sem");
  for (int dia = 1; dia <= 28; ++dia) cbDiaVencimento->addItem(QString::asprintf("%02d", dia));
  cbDiaVencimento->setCurrentIndex(ds.FieldByName("diaVencimento").IsNull() ? 0
                                                                            : ds.FieldByName("diaVencimento").AsInteger());

  Preencher(*cbStatus, {"[A] Ativo", "[I] Inativo", "[B] Baixada", "[D] Desvinculada"});
  cbStatus->SetIndexByCode(Variant(Campo("status")), 0);

  // Hides the whole cell made by Linha, caption included, unless the loyalty card is switched on
  // in the configuration; without a setting it counts as off.
  dbePontosValorPago->parentWidget()->setVisible(
      GetConfig("CartaoFidelidade", "Ativado", false, ds.Connection()).AsBoolean());
  // Puts the mask that suits the loaded type on the document field; it does nothing when the row
  // is not being edited.
  dbrgTipoChange();
}

void TfchPessoas::FormShow() {
  TfchBase::FormShow();
  // Both flags are read before AjustarAbas, which uses Func to choose the tab.
  Credt = lgCreditos->isEnabled();
  Func = lgFuncionario->isEnabled();
  dbcbBeneficiario->setVisible(false);
  AjustarAbas();
  dbrgMensalistaChange();
}

void TfchPessoas::dbrgTipoChange() {
  db::TQueryDataSet& ds = Pessoas();
  // Writing "tipo" below can change the bound radio group and bring the control back here; the
  // flag ends that second pass at once.
  if (fAjustandoTipo || !ds.Active() || !ds.Editing()) return;
  fAjustandoTipo = true;
  // Only index 0 is a natural person. Any other index, no choice included, goes on as "J" with the
  // CNPJ mask.
  const bool fisica = dbrgTipo->ItemIndex() == 0;
  if (Campo("tipo") != (fisica ? "F" : "J")) Definir("tipo", Variant(fisica ? "F" : "J"));
  dbeCPFCNPJ->setInputMask(fisica ? kMascaraCpf : kMascaraCnpj);
  // The bare digits are taken from the row again and laid under the new mask: 12345678901 appears
  // as 123.456.789-01.
  dbeCPFCNPJ->setText(QString::fromStdString(Campo("cpfCnpj")));
  fAjustandoTipo = false;
}

void TfchPessoas::dbeCPFCNPJExit() {
  const std::string cpfCnpj = Campo("cpfCnpj");
  // The automatic look-ups run only while the name is blank, so passing through the field of a
  // completed record does not overwrite it.
  const bool semNome = Trim(Campo("razaoSocial")).empty();
  if (Campo("tipo") == "J" && semNome && ValidarCNPJ(cpfCnpj)) timeConsultaCnpj->start();
  // The CPF search has to be switched on in the configuration and runs directly, while the CNPJ
  // search above waits for the timer.
  if (GetConfig("InfoGeral", "UsarBuscaCpf", false, Pessoas().Connection()).AsBoolean() && Campo("tipo") == "F" &&
      semNome && ValidarCPF(cpfCnpj))
    ConsultarCPF();
}

void TfchPessoas::btnAtualizarDadosClick() {
  if (Campo("tipo") != "J") {
    Mensagem("Recurso disponível apenas para Pessoas juridicas", kCaption, MB_ICONINFORMATION);
    return;
  }
  if (!ValidarCNPJ(Campo("cpfCnpj"))) {
    Recusar("CNPJ inválido.", MB_ICONERROR, dbeCPFCNPJ);
    return;
  }
  const std::string nome = Campo("razaoSocial");
  // With a blank name the question is skipped, as the first test already decides. Otherwise any
  // answer but No starts the look-up.
  if (Trim(nome).empty() ||
      Mensagem("Deseja atualizar os dados cadastrais de " + nome + "?", kCaption, MB_ICONQUESTION + MB_YESNO) != IDNO)
    timeConsultaCnpj->start();
}

void TfchPessoas::timeConsultaCnpjTimer() {
  TBusyCursor espera;
  timeConsultaCnpj->stop();
  TResultadoConsultaCnpj resultado;
  resultado.Clear();
  TConsultaCNPJ consulta(Pessoas().Connection());
  consulta.DialogoCaptcha = DialogoCaptchaCnpj(this);
  consulta.Conectividade = Conectividade;
  consulta.TimeOut = TimeOutConsultaCnpj;
  consulta.SetCNPJ(Campo("cpfCnpj"));
  consulta.GetDados(resultado);
  if (resultado.HasError) {
    // Only the time-limit text is replaced by a readable one; other messages are shown as they
    // come.
    Recusar(resultado.Mensage == kTempoLimiteConsultaCnpj ? "Não foi possível realizar a consulta do CNPJ"
                                                          : resultado.Mensage,
            MB_ICONERROR, dbeRGIE);
    return;
  }
  // Reached only with an answer in hand, so a failed look-up neither starts an edit nor changes a
  // field. From here each listed field is overwritten, also by a blank value.
  Editar();
  const TDadosCnpj& d = resultado.Value;
  Definir("razaoSocial", Variant(d.RazaoSocial));
  Definir("nomeFantasia", Variant(d.NomeFantasia));
  // Stored as digits only, the same form that the masked editors write.
  Definir("tel", Variant(ApenasDigitos(d.Telefone)));
  Definir("cep", Variant(ApenasDigitos(d.Cep)));
  Definir("codPais", Variant(d.CodPais));
  Definir("pais", Variant(d.Pais));
  Definir("uf", Variant(d.Uf));
  Definir("codCidade", Variant(d.CodCidade));
  Definir("cidade", Variant(d.Municipio));
  Definir("bairro", Variant(d.Bairro));
  Definir("logradouro", Variant(d.Logradouro));
  Definir("numero", Variant(d.Numero));
  Definir("complemento", Variant(d.Complemento));
  Definir("email", Variant(d.Email));
}

void TfchPessoas::ConsultarCPF() {
  TBusyCursor espera;
  // Cancels a CNPJ look-up that is still waiting, so it cannot run after this one.
  timeConsultaCnpj->stop();
  TReturnCustom<TDadosCPF> resultado;
  resultado.Clear();
  TConsultaCPF consulta;
  consulta.Dialogo = DialogoConsultaCPF(this);
  consulta.SetCPF(Campo("cpfCnpj"));
  TConsultaWebConfig config;
  // The configuration is read under its own try: when that fails, the reason is shown and the
  // service is not called.
  try {
    config = LerConsultaWebConfig(Pessoas().Connection());
  } catch (const std::exception& e) {
    Recusar(e.what(), MB_ICONERROR, dbeRGIE);
    return;
  }
  consulta.GetDados(config, resultado);
  if (resultado.HasError) {
    Recusar(resultado.Mensage, MB_ICONERROR, dbeRGIE);
    return;
  }
  Editar();
  Definir("razaoSocial", Variant(resultado.Value.RazaoSocial));
  // The answer carries one name, which fills both name columns.
  Definir("nomeFantasia", Variant(resultado.Value.RazaoSocial));
  const TDateTime nascimento = DataDdMmAaaa(resultado.Value.DataNasc);
  // A birth date of 0 is stored as null, so the row does not get the calendar's zero day.
  Definir("dtNascimento", nascimento == 0 ? Variant() : Variant::Date(nascimento));
}

// Called before each search, so a changed address, login or certificate file applies without
// reopening the form.
void TfchPessoas::ConfigurarCEP() {
  const TConsultaWebConfig config = LerConsultaWebConfig(Pessoas().Connection());
  DAZoCEP1.EnderecoServico = config.UrlCep;
  DAZoCEP1.Usuario = config.UsuarioCep;
  DAZoCEP1.Senha = config.SenhaCep;
  DAZoCEP1.HTTPSend().Settings().caFile = config.ArquivoCA;
}

void TfchPessoas::dbeCEPExit() {
  // The automatic search is for a row that has a postal code but no city yet; a city already
  // chosen is not replaced on leaving the field.
  if (!Trim(Campo("codCidade")).empty() || Trim(Campo("cep")).empty()) return;
  try {
    ConfigurarCEP();
    DAZoCEP1.BuscarPorCEP(Campo("cep"));
  } catch (const std::exception&) {
    // Leaving the field never reports a failed look-up; "Atualizar Endereço" does.
  }
}

void TfchPessoas::Button1Click() {
  // An empty masked field still returns its dot and dash, so the text is reduced to digits before
  // it is tested.
  if (ApenasDigitos(dbeCEP->text().toStdString()).empty()) {
    Mensagem("Por favor, insira um CEP para continuar.", kCaption, MB_ICONERROR);
    return;
  }
  ConfigurarCEP();
  DAZoCEP1.BuscarPorCEP(Campo("cep"));
}

void TfchPessoas::DAZoCEP1BuscaEfetuada() {
  TDAZoCEPEnderecos& enderecos = DAZoCEP1.Enderecos();
  for (int i = 0; i < enderecos.Count(); ++i) {
    const TDAZoCEPEndereco& e = enderecos.Objects(i);
    // An address without a municipality code is passed over, since codCidade is required on
    // saving. When several can be used, the last one stays in the row.
    if (Trim(e.IBGE_Municipio).empty()) continue;
    Editar();
    Definir("codPais", Variant("1058"));
    Definir("pais", Variant("Brasil"));
    Definir("codCidade", Variant(e.IBGE_Municipio));
    Definir("cidade", Variant(e.Municipio));
    Definir("uf", Variant(e.UF));
    Definir("logradouro", Variant(e.Logradouro));
    Definir("bairro", Variant(e.Bairro));
    // The search does not fill the house number, so the user goes on from there.
    THelperControl::SetFocusSafe(dbeNumero);
  }
}

void TfchPessoas::dbeCidadePropertiesButtonClick() {
  TlstAuxiliar lista(this);
  lista.setWindowTitle(QString::fromUtf8("Lista auxiliar de Cidades"));
  // The column aliases are also the field names read after the dialog closes, so an alias and its
  // FieldByName call must change together.
  lista.zrqAuxiliar().SetSQLText(
      "SELECT uf AS UF, cidade AS Cidade, codCidade AS `Cod. Cidade`\nFROM cidades\nWHERE " +
      CondicaoBusca({"uf", "cidade"}) + "ORDER BY uf, cidade");
  // Cancelling leaves before Editar, so the row is not touched.
  if (lista.exec() != QDialog::Accepted) return;
  Editar();
  db::TQueryDataSet& q = lista.zrqAuxiliar();
  Definir("codCidade", q.FieldByName("Cod. Cidade").Value());
  Definir("uf", q.FieldByName("UF").Value());
  Definir("cidade", q.FieldByName("Cidade").Value());
}

void TfchPessoas::dbePaisPropertiesButtonClick() {
  TlstAuxiliar lista(this);
  lista.setWindowTitle(QString::fromUtf8("Lista auxiliar de Paises"));
  lista.zrqAuxiliar().SetSQLText(
      "SELECT pais AS `País`, codPais AS `Cod. País`\nFROM paises\nWHERE " + CondicaoBusca({"pais", "codPais"}) +
      "ORDER BY pais");
  if (lista.exec() != QDialog::Accepted) return;
  Editar();
  db::TQueryDataSet& q = lista.zrqAuxiliar();
  const std::string codigo = q.FieldByName("Cod. País").AsString();
  Definir("codPais", Variant(codigo));
  Definir("pais", q.FieldByName("País").Value());
  // A country other than 1058, the code stored with Brasil, gets one fixed city outside the
  // country. ValidarCampos recognises its code 9999999 and then asks for neither a valid CPF/CNPJ
  // nor a postal code.
  if (codigo != "1058") {
    Definir("codCidade", Variant("9999999"));
    Definir("uf", Variant("EX"));
    Definir("cidade", Variant("EXTERIOR"));
  }
}

void TfchPessoas::dbcbClienteClick() {
  Func = dbcbFuncionario->isChecked() && lgFuncionario->isEnabled();
  Credt = dbcbCliente->isChecked() && lgCreditos->isEnabled();
  AjustarAbas();
}

void TfchPessoas::AjustarAbas() {
  const bool C = dbcbCliente->isChecked(), T = dbcbTransportador->isChecked(), F = dbcbFuncionario->isChecked(),
             A = dbcbCredenciado->isChecked(), B = dbcbBeneficiario->isChecked();
  // Hiding a tab keeps its page and index, unlike removing it, so indexOf goes on finding each
  // page.
  lgAbas->setTabVisible(lgAbas->indexOf(tabCliente), C);
  lgAbas->setTabVisible(lgAbas->indexOf(tabTransportador), T);
  lgAbas->setTabVisible(lgAbas->indexOf(tabFuncionario), false);
  lgAbas->setTabVisible(lgAbas->indexOf(tabContador), false);
  for (QWidget* w : {static_cast<QWidget*>(dbcbFuncionario), static_cast<QWidget*>(dbcbCredenciado),
                     static_cast<QWidget*>(dbcbBeneficiario)})
    w->setVisible(false);
  // With several roles the first match wins: a customer who is also a carrier opens on the
  // customer page.
  if (C) lgAbas->setCurrentWidget(tabCliente);
  else if (T) lgAbas->setCurrentWidget(tabTransportador);
  else if (F && Func) lgAbas->setCurrentWidget(tabFuncionario);
  else if (A) lgAbas->setCurrentWidget(tabContador);
  // Fornecedor and Financeira have no page. A person with only those roles makes the second group
  // false and the tabs disappear; ticking Cliente makes both groups true and brings them back.
  lgAbas->setVisible((C || T || F || A || B) && (C || T || (F && Func) || A));
}

void TfchPessoas::dbrgMensalistaChange() {
  // The dataset is tested first, because a closed one has no row to read the field from.
  const bool mensalista = Pessoas().Active() && Campo("mensalista") == "S";
  lgContrato->setVisible(mensalista);
}

bool TfchPessoas::CpfCnpjDuplicado() {
  db::TQueryDataSet& ds = Pessoas();
  const std::string cpfCnpj = Campo("cpfCnpj");
  // A missing document never counts as repeated, so several people without one can be stored.
  if (ds.FieldByName("cpfCnpj").IsNull() || cpfCnpj.empty()) return false;
  db::TQuery q(ds.Connection(), "SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = :cpfCnpj AND idPessoa <> :idPessoa");
  q.ParamByName("cpfCnpj") = Variant(cpfCnpj);
  // A row not saved yet has no key: every stored person counts.
  q.ParamByName("idPessoa") =
      ds.FieldByName("idPessoa").IsNull() ? Variant(int64_t{-1}) : Variant(ds.FieldByName("idPessoa").AsLargeInt());
  q.Open();
  return !q.Eof() && q.Field(0).AsInt64() > 0;
}

// Checks the row and stops at the first failure, whose control gets the focus, so the order here
// is the order in which the user sees messages. It runs after BtnOkClick has moved the focus, when
// the last typed value is already in the row.
bool TfchPessoas::ValidarCampos() {
  db::TConnection& conexao = Pessoas().Connection();
  bool algumPapel = false;
  for (const char* papel : {"tpCliente", "tpFornecedor", "tpTransportador", "tpFuncionario", "tpCredenciada",
                            "tpBeneficiario", "tpFinanceira"})
    algumPapel = algumPapel || Campo(papel) == "S";
  if (!algumPapel) return Recusar("Selecione um grupo de pessoas.", MB_ICONERROR, dbcbCliente);
  if (dbrgTipo->ItemIndex() < 0) return Recusar("Selecione um tipo de pessoa.", MB_ICONERROR, dbrgTipo);

  const bool exterior = Campo("codCidade") == "9999999";
  const std::string cpfCnpj = Campo("cpfCnpj");
  // The document check is skipped for the outside city and when the configuration does not require
  // it. Otherwise type "F" is tested as CPF and any other type as CNPJ.
  if (!exterior && !GetConfig("InfoGeral", "NaoExigirCpfCnpj", false, conexao).AsBoolean()) {
    const bool valido = Campo("tipo") == "F" ? ValidarCPF(cpfCnpj) : ValidarCNPJ(cpfCnpj);
    if (!valido) return Recusar("CPF/CNPJ inválido.", MB_ICONERROR, dbeCPFCNPJ);
  }
  // The setting is tested first, so the counting query runs only where repeated documents are
  // blocked.
  if (GetConfig("InfoGeral", "BloquearCpfCnpjRepetido", false, conexao).AsBoolean() && CpfCnpjDuplicado())
    return Recusar("CPF/CNPJ já Cadastrado.", MB_ICONERROR, dbeCPFCNPJ);
  // The state goes along because each state has its own format for this registration.
  if (Campo("tipo") == "J" && !ValidarIE(Campo("rgIe"), Campo("uf")))
    return Recusar("IE Inválido.", MB_ICONERROR, dbeRGIE);
  if (Trim(Campo("razaoSocial")).empty()) return Recusar("Informe a Razão Social.", MB_ICONINFORMATION, dbeRazaoSocial);
  if (!exterior && !ValidarCEP(ApenasDigitos(Campo("cep"))))
    return Recusar("CEP inválido.", MB_ICONINFORMATION, dbeCEP);
  // The outside city passes here too, because its code is not blank.
  if (Trim(Campo("codCidade")).empty()) return Recusar("Selecione a Cidade.", MB_ICONINFORMATION, dbeCidade);
  // Without a setting the address is required; it has to be switched off explicitly.
  if (GetConfig("InfoGeral", "ObrigadoSPEDA", true, conexao).AsBoolean()) {
    if (Trim(Campo("bairro")).empty()) return Recusar("Informe o bairro.", MB_ICONINFORMATION, dbeBairro);
    if (Trim(Campo("logradouro")).empty()) return Recusar("Informe o logradouro.", MB_ICONINFORMATION, dbeLogradouro);
    const std::string numero = Trim(Campo("numero"));
    if (numero.empty()) return Recusar("Informe o número.", MB_ICONINFORMATION, dbeNumero);
    if (!TextoNumerico(numero) || numero == "-1")
      return Recusar("O campo número NÃO deve conter letras.", MB_ICONINFORMATION, dbeNumero);
  }
  if (!ValidarEmail(Campo("email"), true)) return Recusar("Email inválido.", MB_ICONINFORMATION, dbeEmail);
  if (!ValidarSuframa(Campo("suframa"))) {
    // The field sits on the customer page, and a control on a page that is not in front cannot
    // take the focus, so that page is brought forward first.
    if (lgAbas->isVisible() && lgAbas->isTabVisible(lgAbas->indexOf(tabCliente))) lgAbas->setCurrentWidget(tabCliente);
    return Recusar("Suframa inválido.", MB_ICONINFORMATION, dbeSuframa);
  }
  return true;
}

void TfchPessoas::BtnOkClick() {
  Editar();
  // Leaving the field being typed writes it into the row.
  THelperControl::SetFocusSafe(BtnOk);
  // These combos are not bound to the dataset, so their choices are copied by hand.
  Definir("ufVeiculo", Variant(CodigoTexto(*cbVeicEstado)));
  Definir("estadoCivil", Variant(CodigoTexto(*cbEstadoCivil)));
  // No choice gives index -1, which is raised to 0, the same value as "Sem".
  Definir("diaVencimento", Variant(static_cast<int32_t>(std::max(0, cbDiaVencimento->currentIndex()))));
  // A refusal leaves the row in edit with what was typed, so the user can correct it and press OK
  // again.
  if (!ValidarCampos()) return;
  // The entry "- Nenhum" and a code that is not a whole number are both stored as 0; a code of 7
  // is stored as 7.
  Definir("idClassificacao",
          Variant(cbClassificacao->currentText() == "- Nenhum" ? 0 : InteiroOuZero(CodigoTexto(*cbClassificacao))));
  // Position 0 and no choice both clear the price range to null; only a later item stores its
  // code.
  if (cbFaixaPreco->currentIndex() <= 0) Definir("idFaixaPreco", Variant());
  else Definir("idFaixaPreco", Variant(CodigoTexto(*cbFaixaPreco)));
  // Someone who is not an employee cannot stay marked as a seller.
  if (!dbcbFuncionario->isChecked()) Definir("tpVendedor", Variant("N"));
  Definir("status", Variant(CodigoTexto(*cbStatus)));
  Definir("idRota", Variant(cbRota->currentText() == "- Nenhum" ? 0 : InteiroOuZero(CodigoTexto(*cbRota))));
  // Set before the base method runs, so that the value is in place when it takes over the save.
  ContinuarFicha = !CadastroVenda;
  TfchBase::BtnOkClick();
}

#pragma once
// TfchPessoas: the record form of one person (customer, supplier, carrier, finance company…) on the data
// module's zqPessoas, whose row the caller has appended or put into edit. Besides editing, it fills the row from
// the CNPJ look-up (a legal person), the CPF look-up (a natural person, when the setting asks for it) and the
// postal-code look-up, offers city and country pickers, and checks the whole row before saving it.
#include <string>

#include "base/forms/edit_ex.h"
#include "database/forms/fch_base.h"
#include "platform/net/connectivity.h"
#include "platform/ui/field_data_link.h"
#include "registry/dazo_cep.h"

class QGridLayout;
class QGroupBox;
class QPushButton;
class QComboBox;
class QTabWidget;
class QTimer;
class TComboBoxEx2;
class TDBButtonEditEx;
class TDBCheckBoxEx;
class TDBDateEditEx;
class TDBMemoEx;
class TDBRadioGroupEx;

// A masked edit of digits bound to a field: it shows the field through the mask and writes the digits alone.
class TDBEditDigitos : public TCustomEditEx {
  Q_OBJECT

 public:
  explicit TDBEditDigitos(QWidget* parent = nullptr);
  void SetDataBinding(db::TDataSet* dataSet, const std::string& fieldName);

 signals:
  void Exit();

 protected:
  void focusOutEvent(QFocusEvent* e) override;

 private:
  ui::TFieldDataLink fLink;
};

class TfchPessoas : public TfchBase {
  Q_OBJECT

 public:
  TfchPessoas();
  ~TfchPessoas() override;

  // A new person of the counter sale: no offer to insert another after saving.
  bool CadastroVenda = false;
  // The network probe of the CNPJ look-up; the system's when none is set.
  const net::IConnectivity* Conectividade = nullptr;
  // Milliseconds the CNPJ service may stay silent.
  int TimeOutConsultaCnpj = 30000;

  QGroupBox* lgGrupo;
  TDBCheckBoxEx *dbcbCliente, *dbcbFornecedor, *dbcbTransportador, *dbcbFinanceira, *dbcbFuncionario,
      *dbcbCredenciado, *dbcbBeneficiario;
  TComboBoxEx2* cbStatus;
  TDBRadioGroupEx* dbrgTipo;
  TDBEditDigitos* dbeCPFCNPJ;
  TDBEditEx* dbeRGIE;
  QPushButton* btnAtualizarDados;
  TDBEditEx *dbeRazaoSocial, *dbeNomeFantasia, *dbeFone, *dbeCelular;
  TDBEditDigitos* dbeCEP;
  QPushButton* Button1;
  TDBButtonEditEx* dbePais;
  TDBEditEx* dbeUf;
  TDBButtonEditEx* dbeCidade;
  TDBEditEx *dbeBairro, *dbeLogradouro, *dbeNumero, *dbeComplemento, *dbeEmail;
  TDBMemoEx* dbmObservacoes;
  QTabWidget* lgAbas;
  QWidget *tabCliente, *tabTransportador, *tabFuncionario, *tabContador;
  TDBEditEx *dbeSuframa, *dbeProfissao, *dbeMae, *dbeDtCadastro, *dbePontosValorPago;
  // Kept hidden on this form.
  QComboBox* cbBancoBoleto;
  TDBDateEditEx* dbeDtNascimento;
  TComboBoxEx2* cbEstadoCivil;
  QGroupBox* lgContrato;
  TDBEditEx *dbeContrato, *dbeValorContrato;
  TDBDateEditEx* dbeDtContrato;
  TDBRadioGroupEx *dbrgPlanoMensalidade, *dbrgAdicional;
  // Never shown on this form; their values are written on save.
  TComboBoxEx2 *cbDiaVencimento, *cbVeicEstado, *cbClassificacao, *cbRota, *cbFaixaPreco;
  // The employee and credit groups (rights "tsFuncionario", "tsCreditos" of the group "Pessoas").
  QGroupBox *lgFuncionario, *lgCreditos;
  QTimer* timeConsultaCnpj;
  TDAZoCEP DAZoCEP1;

  void FormCreate() override;
  void FormShow() override;
  void BtnOkClick() override;

  void dbrgTipoChange();
  void dbeCPFCNPJExit();
  void btnAtualizarDadosClick();
  void timeConsultaCnpjTimer();
  void dbeCEPExit();
  void Button1Click();
  void DAZoCEP1BuscaEfetuada();
  void dbeCidadePropertiesButtonClick();
  void dbePaisPropertiesButtonClick();
  void dbcbClienteClick();
  void dbrgMensalistaChange();

  bool ValidarCampos();
  bool CpfCnpjDuplicado();
  void ConsultarCPF();
  void AjustarAbas();

 private:
  // The parts of the form, built in the order they are tabbed through: the roles, type and status; the
  // person's data and their grid; the role tabs (the customer's, with its contract); the hidden combos; the
  // look-ups' timer and postal-code service; then the handlers.
  void MontarGrupo();
  void MontarDados();
  void DisporDados();
  void MontarAbas();
  void MontarAbaCliente();
  void MontarContrato(QGridLayout& cliente);
  void MontarOcultos();
  void PrepararConsultas();
  void LigarEventos();
  db::TQueryDataSet& Pessoas() const;
  std::string Campo(const char* nome) const;
  void Definir(const char* nome, const Variant& valor);
  void Editar();
  // The message with the form's caption, then the focus on the control; false for ValidarCampos.
  bool Recusar(const std::string& texto, int flags, QWidget* foco);
  void ConfigurarCEP();

  bool Credt = false;
  bool Func = false;
  bool fAjustandoTipo = false;
};

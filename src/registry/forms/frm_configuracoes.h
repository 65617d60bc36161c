#pragma once
// TfrmConfiguracoes ("Configurações"): the window of the company's fiscal data, the NF-e emitter, this machine's
// devices (SAT/MFe, receipt printer, TEF) and the general switches, over the company row (zqEmpresa),
// configuracoes, the machine settings file and the SAT settings. The company row is in edit from the show to the
// close; "Salvar" checks, stores and closes, the close commits (the SAT settings' database values commit at once).
#include <string>

#include "database/forms/form_support.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TComboBoxEx2;
class TDBCheckBoxEx;
class TDBEditEx;

namespace db {
class TQueryDataSet;
}

class TfrmConfiguracoes : public form_support::TFormBase {
  Q_OBJECT

 public:
  explicit TfrmConfiguracoes(QWidget* parent = nullptr);
  ~TfrmConfiguracoes() override;

  QTabWidget* pgcConfig;
  QWidget *tsEmpresa, *tsContador, *tsConexao, *tsNFe, *tsSat, *tsMiniImpressora, *tsTef, *tsGeral, *tsAjusteBD;
  // "Cadastro da Empresa" and "Contador": editors bound to the company row, found by column.
  TDBEditEx* Editor(const std::string& coluna) const;
  TComboBoxEx2 *cbCRT, *cbLucro, *cbPerfil, *cbTpAtividade, *cbAmbiente, *cbNatOp;
  TDBCheckBoxEx* cbDecreto29560;
  QPushButton *btnCidade, *btnContCidade, *BitBtn9;
  // The company tab's ISSQN fields, kept by the SAT settings.
  QComboBox* cbRegTribISSQN;
  TComboBoxEx2* cbIndRatISSQN;
  // "Conexão".
  QLineEdit *edtHostName, *edtDatabase, *edtUser, *edtPort, *edtPassword, *edtQtdeServ, *edtIdServ;
  // "NF-e/ NFC-e/ MDF-e".
  QButtonGroup* rgEmissorNFe;
  QLabel* lblAguardando;
  QPushButton *btnAgardando, *btnEnviar, *btnEnviadas, *btnRetorno, *btnRecusadas, *btnImportarConfigUniNfe;
  QLineEdit *edtPrazoCancelamento, *edtFormatoPasta, *edtAguardar, *edtTentativas, *edtIntervalo, *edtTimeOut;
  QLineEdit* edtCSC;
  QCheckBox *cbImpSaidaIcms, *cbImpSaidaIcmsSt, *cbImpSaidaFcp, *cbImpSaidaFcpSt, *cbImpSaidaFcpStRet,
      *cbSaidaPis, *cbSaidaCofins, *cbSaidaIpi;
  QCheckBox *cbNFCe, *cbAjustarAguardar;
  QGroupBox* gbNFCe;
  QComboBox *cbVersaoNFe, *cbSSLType;
  // "SAT/MFe": "Dados", "Rede" and "Impressão".
  QButtonGroup* rgEquipamentoSAT;
  QComboBox *cbModeloSat, *cbAmbienteSAT;
  QSpinBox *seNumeroCaixa, *sePagCod;
  QLineEdit *edtDiretorioXML, *edtIntegradorInput, *edtIntegradorOutput, *edtLog, *edtNomeDLL, *edtCodigoAtivacao,
      *edtVersaoEnt, *edtAssinatura, *edtChaveAcessoValidador;
  // The software house's CNPJ ([TEF] CNPJSoftwareHouse) and its CNPJ per emitter, typed as
  // "emitter CNPJ=software-house CNPJ" pairs joined by ";" ([TEF] CNPJSoftwareHousePorEmitente).
  QLineEdit *edtCNPJSoftwareHouse, *edtCNPJSoftwareHousePorEmitente;
  QPushButton *btnDiretorioXML, *btnIntegradorInput, *btnIntegradorOutput, *btnArqLog, *btnNomeDLL;
  QCheckBox *cbTransmitirVFPePosteriormente, *cbDeliveryVFPe;
  QButtonGroup *rgRedeTipoInter, *rgRedeTipoLan;
  QGroupBox *gbWifi, *gbPPPoE, *gbIPFixo;
  QLineEdit *edtRedeSSID, *edtRedeCodigo, *edtRedeUsuario, *edtRedeSenha, *edtRedeIP, *edtRedeMask, *edtRedeGW,
      *edtRedeDNS1, *edtRedeDNS2;
  QComboBox *cbRedeSeg, *cbRedeProxy;
  QLineEdit *edtRedeProxyIP, *edtRedeProxyUser, *edtRedeProxySenha;
  QSpinBox* seRedeProxyPorta;
  QCheckBox* cbImprimir1Linha;
  // "MINI-IMPRESSORA".
  TComboBoxEx2* cbFabricante;
  QComboBox *cbImpressora, *cbPorta, *cbBaudRate;
  QSpinBox *seLogoKC1, *seLogoKC2;
  QCheckBox *cbLogoLateral, *cbQRCodeLateral, *cbBaixaAutomatica, *cbComprovante, *cbPreVisualizarImpressao;
  QLineEdit* edtMensagem;
  // "TEF".
  QCheckBox* cbTef;
  QGroupBox *gbTipoTef, *gbDPos, *gbSitef;
  QButtonGroup* rgTEF;
  QLineEdit *edtCaminhoComprovante, *edtCodigoLojaDTEF, *edtCodigoLojaSITEF, *edtEnderecoIP, *edtNumeroTerminal,
      *edtChaveRequisicaoTEF;
  QPushButton* btnSelecionarCaminhoTef;
  QSpinBox *seNumPDV, *sePortaPinpad;
  TComboBoxEx2* cbMaquinetaTef;
  // "Geral".
  QLabel* lblSerial;
  QCheckBox *cbRecalcPrecoVenda, *cbBloquearEstoqueNegativo, *cbObrigadoSped, *cbBackupAutomatico,
      *cbEstoqueProducao, *cbModuloProducao, *cbScanntech, *cbSpedAutomatico, *cbEmitirSomenteImprimirVenda;
  QLineEdit *edtWhatsApp, *edtHorarioFechamento;
  // "Ajuste BD".
  QPushButton *btnLimpeza, *cxButton1, *cxButton2;
  QPushButton *BtnOk, *BtnCancel;

  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(QKeyEvent& key, QWidget* focado) override;
  void BtnOkClick();
  void BtnCancelClick();
  void cbCRTChange();
  void cbNFCeClick();
  void rgEmissorNFeClick();
  void btnCidadeClick(bool contador);
  void BitBtn9Click();
  void EscolherPastaEmpresa(const char* coluna, const char* titulo);
  void btnImportarConfigUniNfeClick();
  void btnLimpezaClick();
  void cxButton1Click();
  void cxButton2Click();
  // The device tabs.
  void rgRedeTipoInterClick();
  void rgRedeTipoLanClick();
  void cbRedeProxyChange();
  void cbFabricanteChange();
  void cbTefClick();
  void rgTEFClick();
  // The folder pickers of the SAT tab: the chosen folder ending in "/".
  void EscolherPastaSat(QLineEdit* campo, const char* titulo);
  void btnArqLogClick();
  void btnNomeDLLClick();
  void btnSelecionarCaminhoTefClick();
  // "Horário de fechamento do último caixa" held between 18:00 and 23:00.
  void edtHorarioFechamentoExit();

 private:
  // The tabs, built in the order they are shown and tabbed through, then the buttons below them.
  void MontarAbaEmpresa();
  void MontarAbaContador();
  void MontarAbaConexao();
  void MontarAbaNFe();
  // The NF-e tab's exchange folders, each with its picker, and its NFC-e group.
  void MontarPastasNFe(QFormLayout& aba);
  void MontarGrupoNFCe(QFormLayout& aba);
  void MontarAbaSat();
  // The SAT tab's "Dados" and "Rede" groups, filling the group's layout.
  void MontarSatDados(QFormLayout& grupo);
  void MontarSatRede(QFormLayout& grupo);
  void MontarAbaMiniImpressora();
  void MontarAbaTef();
  void MontarAbaGeral();
  void MontarAbaAjusteBD();
  void MontarRodape(QVBoxLayout& principal);
  // The handlers of the tabs' controls, once every tab is built.
  void LigarEventos();
  db::TQueryDataSet& Empresa() const;
  void Definir(const std::string& coluna, const std::string& valor);
  // The tab that holds the column's editor, shown, and the editor focused.
  void Focar(const std::string& campo);
  // The exchange folders stored as full paths (a relative one under the program folder); a missing one is made
  // when the operator agrees, a proposed one without asking. False, the reason shown, when one cannot be made.
  bool PrepararPastas();
  std::string Caption() const;
  // Load and save steps of the device tabs, at their places in the show and save orders.
  void CarregarSat();
  void CarregarImpressora();
  void CarregarTef();
  void SalvarSat();
  void SalvarImpressora();
  void SalvarTef();

  bool fFechando = false;
};

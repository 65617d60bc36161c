#pragma once
// TfrmConfiguracoes ("Configurações"): the window of the company's fiscal data, the NF-e emitter and the general
// switches, over the company row (zqEmpresa), configuracoes and the machine settings file. The company row is
// in edit from the show to the close; "Salvar" checks, stores and closes, the close commits.
#include <string>

#include "database/forms/form_support.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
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
  QWidget *tsEmpresa, *tsContador, *tsConexao, *tsNFe, *tsGeral, *tsAjusteBD;
  // "Cadastro da Empresa" and "Contador": editors bound to the company row, found by column.
  TDBEditEx* Editor(const std::string& coluna) const;
  TComboBoxEx2 *cbCRT, *cbLucro, *cbPerfil, *cbTpAtividade, *cbAmbiente, *cbNatOp;
  TDBCheckBoxEx* cbDecreto29560;
  QPushButton *btnCidade, *btnContCidade, *BitBtn9;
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

 private:
  db::TQueryDataSet& Empresa() const;
  void Definir(const std::string& coluna, const std::string& valor);
  // The tab that holds the column's editor, shown, and the editor focused.
  void Focar(const std::string& campo);
  std::string Caption() const;

  bool fFechando = false;
};

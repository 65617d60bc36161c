#pragma once
// The quick issue wizard: one new outbound movement, the pending insert of DM1's zqMovimentacao, filled page by
// page (header, recipient, carrier, general information, items), each page checked before the next opens, and
// issued from the items page by "EMITIR". Every field shown is a field of the shared movement or items query,
// so that what the operator types is what is saved and issued. Closing cancels what is still pending in the
// shared record; what was posted stays.
#include <QDialog>
#include <memory>
#include <string>

#include <QList>

#include "emission/assistente_nfe_blo.h"

class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QStackedWidget;
class TComboBoxEx2;
class TDBDateEditEx;
class TDBEditEx;
class TDBGridEx;
class TDBMemoEx;
class TEditEx;
class TDM1;

class TfrmEmissaoNFe : public QDialog {
  Q_OBJECT

 public:
  // On DM1's shared queries, with the movement's pending insert; without the data module it raises.
  explicit TfrmEmissaoNFe(QWidget* parent = nullptr);
  ~TfrmEmissaoNFe() override;

  // The pages, in order, and the step titles with their underline bars.
  QStackedWidget* cardPanel;
  QWidget* crdCabecalho;
  QWidget* crdRemetente;
  QWidget* crdTransportador;
  QWidget* crdInfoGeral;
  QWidget* crdItens;
  QLabel* lblCabecalho;
  QLabel* lblDestinatario;
  QLabel* lblTransportador;
  QLabel* lblInfoGeral;
  QLabel* lblItens;
  QFrame* barCabecalho;
  QFrame* barDestinatario;
  QFrame* barTransportador;
  QFrame* barInfoGeral;
  QFrame* barItens;
  QPushButton* btnInfo;

  // Header page.
  TDBEditEx* dbeNumReg;
  TDBEditEx* dbeChaveNfe;
  TComboBoxEx2* cbDocProprio;
  TComboBoxEx2* cbSituacao;
  TDBEditEx* dbeNumNf;
  TComboBoxEx2* cbNatOp;
  TComboBoxEx2* cbFinalidade;
  TDBEditEx* dbeEspecie;
  TDBEditEx* dbeSerie;
  TDBEditEx* dbeAidf;
  TDBDateEditEx* dbeDtEmissao;
  TDBEditEx* DBEditEx5;
  TDBEditEx* DBEditEx4;
  TComboBoxEx2* cbFrete;
  QPushButton* btnAIDF;
  QPushButton* btnProsseguirCabecalho;
  QPushButton* btnCancelar;

  // Recipient page.
  TDBEditEx* dbEditEx20;
  TDBEditEx* dbeNome;
  TDBEditEx* dbeRgIe;
  TDBEditEx* DBEditEx14;
  TDBEditEx* dbeEmail;
  TDBEditEx* dbeCEP;
  TDBEditEx* dbeEndereco;
  TDBEditEx* dbeBairro;
  TDBEditEx* dbeNumero;
  TDBEditEx* DBEditEx13;
  TDBEditEx* DBEditEx12;
  TEditEx* DBEditEx6;
  TDBEditEx* DBEditEx10;
  QPushButton* btnPessoas;
  QPushButton* btnCidadeReme;
  QPushButton* btnVoltarRemetente;
  QPushButton* btnProsseguirRemetente;

  // Carrier page.
  TDBEditEx* dbeCpfCnpjTransp;
  TDBEditEx* dbeTransportador;
  TDBEditEx* DBEditEx28;
  TDBEditEx* DBEditEx26;
  TDBEditEx* DBEditEx30;
  TDBEditEx* DBEditEx31;
  TDBEditEx* dbeVolQtde;
  TDBEditEx* dbeVolEspecie;
  TDBEditEx* dbeVolMarca;
  TDBEditEx* dbeVolNumeracao;
  TDBEditEx* dbeVolPesoLiquido;
  TDBEditEx* dbeVolPesoBruto;
  TDBEditEx* dbePlaca;
  TDBEditEx* dbeUfTransp;
  TDBEditEx* dbeRntc;
  QPushButton* btnAddTransp;
  QPushButton* btnCidadeTransp;
  QPushButton* btnVoltarTransportador;
  QPushButton* btnProsseguirTransportador;

  // General-information page.
  TDBMemoEx* mmoInfAdFisco;
  TDBMemoEx* mmoInfCpl;
  QPushButton* btnVoltarInfoGeral;
  QPushButton* btnProsseguirInfoGeral;

  // Items page.
  TDBGridEx* grdItens;
  TDBEditEx* dbeTotal;
  QPushButton* btnVoltarItens;
  QPushButton* btnAddItem;
  QPushButton* btnEditar;
  QPushButton* btnRemover;
  QPushButton* btnEmitir;

  // Every "PROSSEGUIR": the check of the active page, then the next page.
  void cxButton1Click();
  // Every "VOLTAR": the previous page, unchecked.
  void cxButton2Click();
  // "CANCELAR" (and Esc): closes at once while inserting, otherwise after the question.
  void cxButton12Click();
  void btnInfoClick();
  void cbFretePropertiesChange();

  void crdRemetenteEnter();
  void btnPessoasClick();
  void btnAddTranspClick();
  void btnCidadeRemeClick();
  void btnCidadeTranspClick();
  void btnAIDFClick();
  // Enter: the recipient by CNPJ; F3: the person list.
  void dbEditEx20KeyDown(int key);
  // Enter: the carrier by document; F3: the carrier list.
  void dbeCpfCnpjTranspKeyDown(int key);

  void cbNatOpEnter();
  void cbNatOpExit();
  void cbNatOpPropertiesChange();
  void btnAddItemClick();
  void btnEditarClick();
  void btnRemoverClick();
  void btnEmitirClick();

  // The check of one page; false when it failed (its message shown).
  bool ValidarEtapa(QWidget* card);
  // The highlight of the step titles for the active card.
  void DestacarEtapa(QWidget* card);
  // The carrier step is shown (while the chosen freight is not "[9] Sem frete").
  bool TransportadorVisivel() const { return fTransportadorVisivel; }

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormClose();
  void MontarCabecalho();
  void MontarRemetente();
  void MontarTransportador();
  void MontarInfoGeral();
  void MontarItens();
  void MontarEtapas();
  // Only the item columns of the wizard stay visible.
  void OcultarColunas();
  // A card with its fields above and its buttons in one row below; "VOLTAR" and "PROSSEGUIR" wired.
  void AdicionarPagina(QWidget* card, QLayout* campos, std::initializer_list<QPushButton*> botoes);
  void Ligar(QPushButton* botao, void (TfrmEmissaoNFe::*acao)());

  bool ValidarCabecalho();
  bool ValidarRemetente();
  bool ValidarTransportador();
  // The page that "PROSSEGUIR" or "VOLTAR" leads to, skipping the hidden carrier page.
  int Vizinha(int passo) const;
  void IrPara(int indice);

  QList<TDBEditEx*> CamposDestinatario() const;
  void BloquearDestinatario();
  void LiberarDestinatario();
  // The "País" display; an empty text leaves it as it is.
  void MostrarPais(const std::string& pais);
  void AplicarControlesAidf(const nfe::TControlesAidf& controles);
  // The header combos as they show.
  nfe::TEscolhasCabecalho Escolhas() const;

  TDM1& fDM;
  std::unique_ptr<nfe::TAssistenteNFeBlo> fAssistente;
  bool fTransportadorVisivel = false;
  bool fFechando = false;
  // EMITIR's run is going: the record is saved and numbered, and the run edits and posts it itself.
  bool fEmitindo = false;
  int fIndiceNatOpEntrada = -1;
};

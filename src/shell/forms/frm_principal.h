#pragma once
// The program's main window: the MDI parent of every other window, with the main menu, the category buttons,
// the start-up and periodic timers, the operator login and the closing rules.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class TCategoryButtonsEx;
class TMainMenuEx;
class TMenuItemEx;

class TfrmPrincipal : public QMainWindow {
  Q_OBJECT

 public:
  // FormCreate: the company record, the default settings, the secondary-server flag and the approximate-tax
  // refresh; an error there is reported and the window is still built.
  explicit TfrmPrincipal(QWidget* parent = nullptr);
  ~TfrmPrincipal() override;

  QMdiArea* MdiArea() const { return mdiArea_; }
  TMainMenuEx* MainMenu() const { return menu_; }
  TCategoryButtonsEx* CategoryButtonsEx() const { return barra_; }
  QLabel* StatusPanel() const { return status_; }
  QLabel* ImgWhats() const { return imgWhats_; }
  QTimer* TimerInicio() const { return timerInicio_; }
  QTimer* Timer1() const { return timer1_; }
  QTimer* TimerMFe() const { return timerMFe_; }
  QTimer* TimerSPED() const { return timerSPED_; }
  // The program's action of a menu item, by the item's stored name; nothing for an unknown name.
  QAction* Acao(const std::string& item) const;
  TMenuItemEx* Item(const std::string& item) const;
  bool ServidorSecundario() const { return servidorSecundario_; }
  bool FundoCarregado() const { return fundoCarregado_; }
  bool VerificandoSat() const { return verificandoSat_; }
  // Shows a form as an MDI child; the child is freed when it closes.
  QMdiSubWindow* AbrirFilho(QWidget* form);
  int QuantidadeFilhos() const;

  // The file dialogs of the SAT commands: true and the chosen name, or false when cancelled.
  std::function<bool(bool salvar, const QString& filtro, QString& arquivo)> EscolherArquivo;

  void TimerInicioTimer();
  void Timer1Timer();
  void TimerMFeTimer();
  void TimerVerificarNotasTimer();

  // Raises "CriaBotoes" + the message.
  void MontaBotao();
  void ControleMenu();
  // Raises "Email" + the message.
  void Email();

  // True when no MDI child but the login window is open.
  bool SoJanelaDeLogin() const;
  void AvisarJanelasAbertas();
  // Closing: true when the window may close (FormCloseQuery); FormClose runs the closing steps.
  bool FormCloseQuery();
  void FormClose();

  // Commands. The SAT ones raise their texts; the menu reports what they raise.
  void LoginLogout1Click();
  void VendaBalco1Click();
  void EntradanoEstoque1Click();
  void SadanoEstoqu1Click();
  void EmissodeNFe1Click();
  void ExportaoparaoFortes1Click();
  void EfdSontegra1Click();
  void AtualizarSistema1Click();
  void Configuraes1Click();
  void imgWhatsClick();
  void AtualizarSATMFe1Click();
  void ExtrairLogs1Click();
  void ComunicarCertificado1Click();
  void Bloquear1Click();
  void Desbloquear1Click();
  void ConsultarStatusOperacional1Click();
  void ConsultarSATMFe1Click();
  void esteFimaFim1Click();

  // Opens the registered window of that class through the MDI registry: the window and whether it is new.
  std::pair<QWidget*, bool> AbrirJanela(const std::string& classe);
  // Runs the registered modal window of that class; false when none is registered.
  bool AbrirModal(const std::string& classe);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TItem {
    const char* Nome;
    const char* Caption;
    int Imagem;
    std::function<void()> Acao;
    // The registered window the item needs; empty when none.
    std::string Classe;
  };
  void CriarMenu();
  TMenuItemEx* AdicionarMenu(const char* nome, const char* caption, const std::vector<TItem>& itens,
                             TMenuItemEx* pai = nullptr);
  void AdicionarItem(TMenuItemEx* menu, const TItem& item);
  void CarregarDados();
  void LerOperador();
  void AplicarDireitos();
  bool ItemDisponivel(const std::string& item) const;
  // True for the entries of the SAT/MFe menu.
  bool ItemSat(const std::string& item) const;
  void StatusTexto(const std::string& texto);
  // Runs a command; whatever it raises is reported as the window framework does.
  void Executar(const std::function<void()>& comando);
  void ExecutarSat(const char* nome, const std::function<void()>& comando);
  void Abrir(const std::string& classe);
  void Modal(const std::string& classe);
  void AbrirEstoque(const char* modo);

  QMdiArea* mdiArea_;
  QHBoxLayout* layout_;
  TMainMenuEx* menu_;
  TCategoryButtonsEx* barra_ = nullptr;
  QLabel* status_;
  QLabel* imgWhats_;
  QTimer* timerInicio_;
  QTimer* timer1_;
  QTimer* timerMFe_;
  QTimer* timerSPED_;
  QAction* suporte_;
  std::map<std::string, QAction*> acoes_;
  std::map<std::string, TMenuItemEx*> itens_;
  std::map<std::string, std::string> classes_;
  // Every menu and submenu by name, in the order made (parents before their submenus).
  std::vector<std::string> menus_;
  bool servidorSecundario_ = false;
  bool fundoCarregado_ = false;
  bool verificandoSat_ = false;
  bool mostrado_ = false;
};

/*
 * Runs the main window: it builds the menu, keeps actions, items and window classes in maps keyed
 * by item name, and opens the windows registered under those classes. Rights go from
 * AplicarDireitos to the menu items, and MontaBotao then copies the enabled ones to the side bar,
 * so the rights must be set first. The first show starts a one-shot timer that creates the
 * services and logs off; Timer1 then waits for the login window to go before it refreshes
 * operator, menu and bar. Closing is decided by FormCloseQuery and carried out by FormClose.
 */
#include "shell/forms/frm_principal.h"

#include "shell/backup.h"

#include <algorithm>
#include <QAction>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/category_buttons_ex.h"
#include "base/forms/main_menu_ex.h"
#include "base/forms/mdi.h"
#include "base/support_code.h"
#include "database/data_module.h"
#include "database/forms/form_support.h"
#include "database/schema/def_vlmr.h"
#include "database/schema_environment.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/utf8_text.h"
#include "platform/ui/qt_text.h"
#include "shell/forms/shell_windows.h"
#include "shell/main_window_steps.h"
#include "shell/shell_services.h"

namespace {

constexpr const char* kSatNaoIniciado = "SAT/MFe não inicializado";
// Settings-file key of the vendor's support telephone.
constexpr const char* kChaveWhatsApp = "WhatsAppSuporte";

// Red is the low byte: 0xF0CAA6 becomes red 0xA6, green 0xCA and blue 0xF0, a light blue.
QColor CorBGR(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

db::TConnection& Conexao() { return TConnectionFactory::GetInstance(); }

// Turns a missing service into an exception, so the SAT commands can use the result without a null
// test and report it like any other failure.
ISat& Sat() {
  if (!ServicoSat) throw Exception("Nenhum serviço SAT/MFe configurado");
  return *ServicoSat;
}

using ui::Q;

}  // namespace

TfrmPrincipal::TfrmPrincipal(QWidget* parent)
    : QMainWindow(parent),
      mdiArea_(new QMdiArea),
      layout_(nullptr),
      menu_(new TMainMenuEx(this)),
      status_(new QLabel),
      imgWhats_(new QLabel),
      timerInicio_(new QTimer(this)),
      timer1_(new QTimer(this)),
      timerMFe_(new QTimer(this)),
      timerSPED_(new QTimer(this)),
      suporte_(new QAction("Suporte", this)) {
  setObjectName("frmPrincipal");
  setWindowTitle("Velmora");
  resize(1011, 595);
  setMinimumSize(1027, 634);
  mdiArea_->setObjectName("mdiArea");
  // Children open maximised: when one closes, the one the operator came from must come back, not the oldest.
  mdiArea_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  auto* centro = new QWidget(this);
  layout_ = new QHBoxLayout(centro);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addWidget(mdiArea_, 1);
  setCentralWidget(centro);
  setMenuBar(menu_);
  menu_->setObjectName("MainMenu");
  status_->setObjectName("StatusBar1");
  status_->setMinimumWidth(50);
  statusBar()->addWidget(status_, 1);
  imgWhats_->setObjectName("imgWhats");
  imgWhats_->setCursor(Qt::PointingHandCursor);
  imgWhats_->setToolTip("Suporte");
  // A QLabel has no clicked signal, so eventFilter watches it for the mouse release.
  imgWhats_->installEventFilter(this);
  statusBar()->insertWidget(0, imgWhats_);
  suporte_->setObjectName("actSuporte");
  form_support::Ligar(suporte_, &QAction::triggered, this, [this] { imgWhatsClick(); });

  timerInicio_->setObjectName("TimerInicio");
  timerInicio_->setSingleShot(true);
  // With one millisecond the start-up runs from the event loop, after showEvent has returned, and
  // not inside the show.
  timerInicio_->setInterval(1);
  connect(timerInicio_, &QTimer::timeout, this, [this] { TimerInicioTimer(); });
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(1000);
  connect(timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timerMFe_->setObjectName("TimerMFe");
  // 1,800,000 milliseconds are thirty minutes. The timer is started later, and only when a SAT
  // service exists.
  timerMFe_->setInterval(1800000);
  connect(timerMFe_, &QTimer::timeout, this, [this] { TimerMFeTimer(); });
  timerSPED_->setObjectName("TimerSPED");
  timerSPED_->setInterval(1800000);
  connect(timerSPED_, &QTimer::timeout, this, [] {
    if (DM1) DM1->TimerSPEDTimer();
  });

  // Held in a member so that it can be replaced; the SAT commands test it before use. An empty
  // name means the operator cancelled and gives false.
  EscolherArquivo = [this](bool salvar, const QString& filtro, QString& arquivo) {
    arquivo = salvar ? QFileDialog::getSaveFileName(this, QString(), Q(ApplicationFolderFile("SAT_LOG.txt")), filtro)
                     : QFileDialog::getOpenFileName(this, QString(), Q(ApplicationFolder()), filtro);
    return !arquivo.isEmpty();
  };

  // The order matters: ControleMenu looks up names that CriarMenu registers, and MontaBotao copies
  // the items that ControleMenu left enabled.
  CriarMenu();
  ControleMenu();
  form_support::Protegido([this] { MontaBotao(); });
  CarregarDados();
}

TfrmPrincipal::~TfrmPrincipal() = default;

void TfrmPrincipal::CarregarDados() {
  // One guard holds all the steps, so a failure skips those after it. DadosEmpresa is filled
  // first, as the status bar, the contingency check and the check of the day's notes use it later.
  form_support::Protegido([this] {
    if (!DM1) return;
    CarregarEmpresa(DM1->zqEmpresa, DadosEmpresa);
    TDefVLMR::ConfigInicial(Conexao());
    AtualizarStatus("Criando: " + windowTitle().toStdString());
    servidorSecundario_ = ::ServidorSecundario(Conexao());
    if (ServicosShell().AtualizarIBPT) ServicosShell().AtualizarIBPT();
  });
}

// ---- Menu

TMenuItemEx* TfrmPrincipal::AdicionarMenu(const char* nome, const char* caption, const std::vector<TItem>& itens,
                                         TMenuItemEx* pai) {
  // Without pai the menu goes on the bar, otherwise below pai, which must have been created
  // before.
  TMenuItemEx* menu = pai ? pai->AddItem(this, caption, true) : menu_->AddItem(caption, true);
  menu->setObjectName(nome);
  menu->MenuAction()->setObjectName(nome);
  itens_[nome] = menu;
  // menus_ keeps the order of creation, a parent ahead of its submenus. AplicarDireitos depends on
  // that order.
  menus_.emplace_back(nome);
  for (const TItem& i : itens) AdicionarItem(menu, i);
  return menu;
}

void TfrmPrincipal::AdicionarItem(TMenuItemEx* menu, const TItem& i) {
  auto* acao = new QAction(QString::fromUtf8(i.Caption), this);
  acao->setObjectName(i.Nome);
  // A copy, because i belongs to a temporary list that is gone when the AdicionarMenu call ends.
  std::function<void()> comando = i.Acao;
  form_support::Ligar(acao, &QAction::triggered, this, comando);
  TMenuItemEx* item = menu->AddItem(this, acao, true);
  item->setObjectName(i.Nome);
  item->MenuAction()->setObjectName(i.Nome);
  acoes_[i.Nome] = acao;
  itens_[i.Nome] = item;
  // An entry without a class stays out of classes_, which ItemDisponivel reads as a plain command
  // that needs no registered window.
  if (!i.Classe.empty()) classes_[i.Nome] = i.Classe;
}

void TfrmPrincipal::CriarMenu() {
  // The closures keep the bare pointer to the class name. That holds because the names are string
  // literals, which live as long as the program; a temporary string's text would not.
  auto abrir = [this](const char* classe) { return [this, classe] { Abrir(classe); }; };
  auto modal = [this](const char* classe) { return [this, classe] { Modal(classe); }; };
  // The access service is looked up at the click, not while the menu is built, so it may be
  // registered or replaced after this window is created.
  auto acesso = [](bool trocar) {
    return [trocar] {
      if (IControleAcesso* a = JanelasShell().Acesso) trocar ? a->TrocarSenha() : a->AbrirAcesso();
    };
  };
  AdicionarMenu("Acesso1", "Acesso",
                {{"Acesso", "Acesso", 15, acesso(false), ""},
                 {"TrocarSenha", "Trocar Senha", 17, acesso(true), ""},
                 {"LoginLogout1", "Login / Logout", 7, [this] { LoginLogout1Click(); }, ""},
                 {"Sair", "Fechar", 16, [this] { close(); }, ""}});
  // Each class appears twice: the one given to abrir is opened, the last one lets ItemDisponivel
  // turn the entry off when nothing is registered under it. The two must agree, and match the
  // registered key letter by letter.
  TMenuItemEx* cadastro =
      AdicionarMenu("Cadastro1", "Cadastro",
                    {{"Pessoas1", "Pessoas", 8, abrir("TlstPessoas"), "TlstPessoas"},
                     {"GrupodeProdutos1", "Grupo de Produtos", 4, abrir("TlstGrupoProdutos"), "TlstGrupoProdutos"},
                     {"Marcas1", "Marcas", -1, abrir("TlstMarcas"), "TlstMarcas"},
                     {"Categorias1", "Categorias", -1, abrir("TlstCategorias"), "TlstCategorias"},
                     {"Produtos1", "Produtos", 9, abrir("TlstProtudos"), "TlstProtudos"},
                     {"iposdePG1", "Tipos de PG", -1, abrir("TlstTipoPg"), "TlstTipoPg"}});
  AdicionarMenu("Relatorios1", "Relatórios",
                {{"FichadoCliente1", "Ficha do Cliente", -1, abrir("TrptFichaCliente"), "TrptFichaCliente"},
                 {"ProdutosporTributao1", "Produtos por Tributação", -1, abrir("TrptProdutosTributacao"),
                  "TrptProdutosTributacao"},
                 {"RelaoSimplesdeProdutos1", "Relação Simples de Produtos", -1, abrir("TrptRelacaoSimplesProduto"),
                  "TrptRelacaoSimplesProduto"}},
                cadastro);
  TMenuItemEx* vendas = AdicionarMenu(
      "Vendas1", "Vendas", {{"VendaBalco1", "Venda Balcão", -1, [this] { VendaBalco1Click(); }, "TfrmVendaBalcao"}});
  AdicionarMenu("Base1", "Base", {{"Maquineta1", "Maquineta", -1, abrir("TlstMaquinetaPOS"), "TlstMaquinetaPOS"}},
                vendas);
  // Added apart from the other sales entries so that it comes after the "Base" submenu.
  AdicionarItem(vendas, {"ransmitirVFPe1", "Transmitir VFP-e", -1, modal("TfrmEnviaVFPe"), "TfrmEnviaVFPe"});
  TMenuItemEx* estoque = AdicionarMenu(
      "Estoque1", "Estoque",
      {{"EntradanoEstoque1", "Entrada no Estoque", 12, [this] { EntradanoEstoque1Click(); }, "TlstMovimentacaoNFe"},
       {"SadanoEstoqu1", "Saída no Estoque", 13, [this] { SadanoEstoqu1Click(); }, "TlstMovimentacaoNFe"},
       {"EmissodeNFe1", "Emissão de NF-e", 22, [this] { EmissodeNFe1Click(); }, "TfrmEmissaoNFe"},
       {"RadarXML1", "Radar XML", 23, modal("TfrmRadarXML"), "TfrmRadarXML"},
       {"ImportarXMLs1", "ImportarXML's", 14, abrir("TfrmImportarXML"), "TfrmImportarXML"}});
  AdicionarMenu("BaseNF1", "Base NF",
                {{"NaturezadeOperao1", "Natureza de Operação", -1, abrir("TlstNaturezaOperacao"),
                  "TlstNaturezaOperacao"},
                 {"NCMs1", "NCM's", -1, abrir("TlstNCM"), "TlstNCM"},
                 {"CFOPs1", "CFOP's", -1, abrir("TlstCFOP"), "TlstCFOP"},
                 {"AIDFs1", "AIDF's", -1, abrir("TlstAIDF"), "TlstAIDF"}},
                estoque);
  AdicionarMenu("ExportarArquivos1", "Exportar Arquivos",
                {{"Fortes1", "Fortes", 3, [this] { ExportaoparaoFortes1Click(); }, "TfrmFortes"},
                 {"EfdSontegra1", "EFD/SINTEGRA", 1, [this] { EfdSontegra1Click(); }, "TfrmSped"}},
                estoque);
  AdicionarMenu("Relatorios2", "Relatórios",
                {{"Estoque2", "Estoque", -1, abrir("TrptEstoque"), "TrptEstoque"},
                 {"MovimentaoAnaltica1", "Movimentação Analítica", -1, abrir("TrptMovimentacaoAnalitico"),
                  "TrptMovimentacaoAnalitico"},
                 {"Romaneio1", "Romaneio", -1, abrir("TrptRomaneio"), "TrptRomaneio"},
                 {"ributaoPISCOFINS1", "Tributação PIS\\COFINS", -1, abrir("TrptTributacaoPisCofins"),
                  "TrptTributacaoPisCofins"},
                 {"otalporCFOP1", "Total por CFOP", -1, abrir("TrptTotalPorCFOP"), "TrptTotalPorCFOP"},
                 {"otalporCST1", "Total por CST", -1, abrir("TrptTotalPorCST"), "TrptTotalPorCST"}},
                estoque);
  // ItemSat finds this menu by its name and takes its direct children as SAT commands, so an entry
  // added here is off while there is no SAT service.
  AdicionarMenu("SATMFe1", "SAT/MFe",
                {{"AtualizarSATMFe1", "Atualizar SAT/MFe", -1, [this] { AtualizarSATMFe1Click(); }, ""},
                 {"ExtrairLogs1", "Extrair Logs", -1, [this] { ExtrairLogs1Click(); }, ""},
                 {"ComunicarCertificado1", "Comunicar Certificado", -1, [this] { ComunicarCertificado1Click(); }, ""},
                 {"Bloquear1", "Bloquear", -1, [this] { Bloquear1Click(); }, ""},
                 {"Desbloquear1", "Desbloquear", -1, [this] { Desbloquear1Click(); }, ""},
                 {"ConsultarStatusOperacional1", "Consultar Status Operacional", -1,
                  [this] { ConsultarStatusOperacional1Click(); }, ""},
                 {"ConsultarSATMFe1", "Consultar SAT/MFe", -1, [this] { ConsultarSATMFe1Click(); }, ""},
                 {"esteFimaFim1", "Teste Fim a Fim", -1, [this] { esteFimaFim1Click(); }, ""}});
  // ControleMenu turns on this menu, "AtualizarSistema1" and "Sobre1" by name, so renaming one of
  // them here makes its lookup there throw.
  AdicionarMenu("Manuteno1", "Manutenção",
                {{"AtualizarSistema1", "Atualizar Sistema", 19, [this] { AtualizarSistema1Click(); }, ""},
                 {"ConfiguraesLivres1", "Configurações Livres", -1, abrir("TfrmConfiguracoesLivres"),
                  "TfrmConfiguracoesLivres"},
                 {"Configuraes1", "Configurações", 11, [this] { Configuraes1Click(); }, "TfrmConfiguracoes"},
                 {"Backup1", "Backup", -1, modal("TfrmBackup"), "TfrmBackup"},
                 {"Restore1", "Restore", -1, abrir("TfrmRestore"), "TfrmRestore"},
                 {"Sobre1", "Sobre", -1, modal("TfrmSobre"), "TfrmSobre"}});
}

// Compares item pointers with the direct children of the SAT menu. An unknown name is simply no
// SAT item.
bool TfrmPrincipal::ItemSat(const std::string& item) const {
  auto menu = itens_.find("SATMFe1");
  auto it = itens_.find(item);
  if (menu == itens_.end() || it == itens_.end()) return false;
  const std::vector<TMenuItemEx*>& filhos = menu->second->Items();
  return std::find(filhos.begin(), filhos.end(), it->second) != filhos.end();
}

QAction* TfrmPrincipal::Acao(const std::string& item) const {
  auto it = acoes_.find(item);
  return it == acoes_.end() ? nullptr : it->second;
}

// An unknown name gives null here, while the code that sets rights and builds the bar uses at(),
// which throws.
TMenuItemEx* TfrmPrincipal::Item(const std::string& item) const {
  auto it = itens_.find(item);
  return it == itens_.end() ? nullptr : it->second;
}

bool TfrmPrincipal::ItemDisponivel(const std::string& item) const {
  auto it = classes_.find(item);
  if (it == classes_.end()) return true;
  // A class counts as available from either registry, children or modals. It is asked anew on each
  // pass, so a window registered later turns its entry on at the next ControleMenu.
  const TJanelasShell& j = JanelasShell();
  return j.Classes.count(it->second) > 0 || j.Modais.count(it->second) > 0;
}

void TfrmPrincipal::AplicarDireitos() {
  IControleAcesso* acesso = JanelasShell().Acesso;
  // Logado can be true only with an access service, so the MenuLiberado call further down, reached
  // after this test, has no null pointer to meet.
  const bool logado = acesso && acesso->Logado();
  // Items first, then each menu: a menu is on when one of its entries is, so a granted item can be reached.
  for (auto& [nome, item] : itens_) {
    // Menus are passed over here, having entries or no action of their own; the second loop
    // derives their state.
    if (item->Count() > 0 || item->Action() == nullptr) continue;
    // The || binds tighter than the ?:, so both names take the first branch and depend on the
    // access service, not on a registered class.
    bool ok = nome == "Acesso" || nome == "TrocarSenha" ? acesso != nullptr : ItemDisponivel(nome);
    // The SAT/MFe commands act on the SAT service: without one there is nothing to reach.
    if (ItemSat(nome)) ok = ok && ServicoSat != nullptr;
    // Whatever its rights, an operator may change its own password and log out; anyone may log in or quit.
    if (nome == "LoginLogout1" || nome == "Sair") item->SetEnabledEx(nome == "Sair" || acesso != nullptr);
    else if (nome == "TrocarSenha") item->SetEnabledEx(logado && ok);
    else item->SetEnabledEx(logado && ok && acesso->MenuLiberado(nome));
  }
  // Going backwards settles a submenu before its parent looks at it: "Relatorios1", created after
  // "Cadastro1", is decided first and then counts as one of its entries. Forwards, the parent
  // would read a stale state.
  for (auto it = menus_.rbegin(); it != menus_.rend(); ++it) {
    TMenuItemEx* menu = itens_.at(*it);
    bool algum = false;
    for (TMenuItemEx* filho : menu->Items()) algum = algum || filho->EnabledEx();
    menu->SetEnabledEx(algum);
  }
}

void TfrmPrincipal::ControleMenu() {
  AplicarDireitos();
  // Put back on after the rights have been applied, so these work with nobody logged in. The menu
  // itself is in the list because its entries could not be reached through a disabled one.
  for (const char* nome : {"Manuteno1", "AtualizarSistema1", "Sobre1"}) itens_.at(nome)->SetEnabledEx(true);
}

void TfrmPrincipal::MontaBotao() {
  try {
    auto* nova = new TCategoryButtonsEx;
    nova->setObjectName("CategoryButtonsEx");
    // The bar stays disabled while it is filled, so no half-built bar takes a click.
    nova->setEnabled(false);
    if (barra_) {
      // The new bar takes the old one's place in the layout before the old one is deleted, which
      // keeps it left of the MDI area.
      layout_->replaceWidget(barra_, nova);
      delete barra_;
    } else {
      layout_->insertWidget(0, nova);
    }
    barra_ = nova;
    const QColor azul = CorBGR(0xF0CAA6);
    struct TCategoria {
      const char* Caption;
      std::vector<const char*> Itens;
    };
    const TCategoria categorias[] = {{"Acesso", {"TrocarSenha", "LoginLogout1", "Sair"}},
                                     {"Cadastro", {"Pessoas1", "GrupodeProdutos1", "Produtos1"}},
                                     {"Estoque", {"EntradanoEstoque1", "SadanoEstoqu1", "EfdSontegra1"}}};
    // All categories are created before their items, with criadas in the same order as categorias,
    // so index i means the same category in both.
    std::vector<TButtonCategoryEx*> criadas;
    for (const TCategoria& c : categorias) criadas.push_back(barra_->AddCategoria(QString::fromUtf8(c.Caption), azul, true));
    TButtonCategoryEx* suporte = barra_->AddCategoria("Suporte", CorBGR(0x86FF80), true);
    for (size_t i = 0; i < std::size(categorias); ++i) {
      for (const char* nome : categorias[i].Itens) {
        TMenuItemEx* item = itens_.at(nome);
        // The choice is made once, here: an item enabled later has no button until the bar is
        // built again, which is why login and logout both call MontaBotao.
        if (item->EnabledEx()) criadas[i]->AddItem(item->Caption(), item->Action(), true);
      }
    }
    // Support has no rights test, so it is on the bar for everyone, logged in or not.
    suporte->AddItem("Suporte", suporte_, true);
    barra_->setEnabled(true);
  } catch (const std::exception& e) {
    throw Exception(std::string("CriaBotoes") + e.what());
  }
}

void TfrmPrincipal::Email() {
  try {
    // The settings are read before the access service is looked for, so a failing read is reported
    // even when nobody would receive them.
    access_control::TMailSettings email = LerConfiguracaoEmail(Conexao());
    if (IControleAcesso* a = JanelasShell().Acesso) a->ConfigurarEmail(email);
  } catch (const std::exception& e) {
    // rfind with position 0 tests only the start of the text, so a later "Email" inside the
    // message does not count as the prefix.
    std::string m = e.what();
    // The settings read already carries the prefix.
    throw Exception(m.rfind("Email", 0) == 0 ? m : "Email" + m);
  }
}

// ---- Showing, timers

void TfrmPrincipal::LerOperador() {
  // IdOperador and NomeOperador are copies of what the access service holds. With nobody logged in
  // both are emptied, so the last operator's name cannot linger in the status bar or the support
  // password check.
  IControleAcesso* a = JanelasShell().Acesso;
  if (a && a->Logado()) {
    IdOperador = std::to_string(a->IdUsuario());
    NomeOperador = a->NomeUsuario();
  } else {
    IdOperador.clear();
    NomeOperador.clear();
  }
}

void TfrmPrincipal::StatusTexto(const std::string& texto) { status_->setText(Q(texto)); }

void TfrmPrincipal::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window can be shown again, for instance after being minimised. A second start-up would log
  // the operator off and add the version to the title once more.
  if (mostrado_) return;
  mostrado_ = true;
  timerInicio_->start();
  LerOperador();
  ControleMenu();
}

void TfrmPrincipal::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Coming back to this window refreshes the operator's id and name; the menu and the bar are left
  // as they are.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) LerOperador();
}

bool TfrmPrincipal::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgWhats_ && event->type() == QEvent::MouseButtonRelease) {
    Executar([this] { imgWhatsClick(); });
    // True ends the event here, so the label does not handle the release as well.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmPrincipal::TimerInicioTimer() {
  // One guard covers the whole start: a step that throws skips the ones after it, so moving a step
  // changes what a failure costs.
  Executar([this] {
    timerInicio_->stop();
    // Both services start empty, so the first menu passes below leave the SAT commands off until a
    // service has been created.
    ServicoSat.reset();
    ServicoTef.reset();
    const std::string versao = GetFileVersion(ApplicationFile());
    setWindowTitle(windowTitle() + " " + Q(versao));
    StatusTexto(DadosEmpresa.RazaoSocial);
    const QString fundo = Q(ApplicationFolder() + "Imagens/fundo.bmp");
    if (QFile::exists(fundo)) {
      QPixmap imagem(fundo);
      fundoCarregado_ = !imagem.isNull();
      if (fundoCarregado_) mdiArea_->setBackground(QBrush(imagem));
    }
    // The parent is set before anything opens a child. Logoff then gets the same MDI area in which
    // Timer1Timer looks for the login window.
    if (MDI) MDI->SetFormPai(this);
    if (IControleAcesso* a = JanelasShell().Acesso) a->Logoff(mdiArea_);
    LerOperador();
    Email();
    ControleMenu();
    MontaBotao();
    ControleMenu();
    timer1_->start();
    verificandoSat_ = false;
    db::TConnection& c = Conexao();
    // Needs the state from DadosEmpresa, which CarregarDados filled when the window was
    // constructed.
    ContingenciaAgendada(c, DadosEmpresa.UF, Now());
    if (ServicosShell().CriarSat) ServicoSat = ServicosShell().CriarSat();
    if (ServicoSat) timerMFe_->start();
    if (ServicoSat && ServicosShell().ConferirSessoesSat) ServicosShell().ConferirSessoesSat(c);
    // The rights are applied again because the SAT commands depend on ServicoSat, which may have
    // been set just above.
    ControleMenu();
    if (TConfigIni::GetInstance().TEF().AtivarTEF() && ServicosShell().CriarTef) ServicoTef = ServicosShell().CriarTef();
    AjustarEmissorNFe(c);
    // The reminder is both a flag in the data module and a timer here; the timer's handler passes
    // each tick to DM1.
    if (LembreteSPEDDevido(c, Date())) {
      if (DM1) DM1->TimerSPEDEnabled = true;
      timerSPED_->start();
    }
    if (ServicosShell().Atualizar) {
      // Its scope ends with this block, so the hourglass is gone before the warning about
      // reference tables can appear.
      TBusyCursor ampulheta;
      ServicosShell().Atualizar(c, VersaoBDPrograma, TModoAtualizacao::Automatica);
    }
    // Said in a window: the terminal of scripts/run may be hidden or gone.
    AvisarTabelasDeReferencia(c);
  });
}

// Ticks each second after a logoff. While a login window is among the children it returns and the
// timer goes on; the first tick without one does the work of a finished login.
void TfrmPrincipal::Timer1Timer() {
  for (QMdiSubWindow* sub : mdiArea_->subWindowList())
    if (sub->widget() && std::string(sub->widget()->metaObject()->className()) == kClasseLoginWindow) return;
  // Stopped before the work, so that a message box opened below, with its own event loop, cannot
  // let a second tick in.
  timer1_->stop();
  Executar([this] {
    LerOperador();
    ControleMenu();
    MontaBotao();
    StatusTexto(DadosEmpresa.RazaoSocial + " Operador: " + NomeOperador);
  });
  // Outside the guard above, so it runs even when the refresh failed.
  TimerVerificarNotasTimer();
}

void TfrmPrincipal::TimerMFeTimer() {
  // Stopped for the length of the check, so that no tick arrives while the status or the warning
  // is on screen.
  timerMFe_->stop();
  // Its destructor runs on each way out, early returns and exceptions included, so the status is
  // closed and the next half hour starts counting in all cases.
  struct TSaida {
    TfrmPrincipal* w;
    ~TSaida() {
      FecharStatus();
      w->timerMFe_->start();
    }
  } saida{this};
  // Only reads the sale's flag: its own re-entry flag is verificandoSat_.
  if (verificandoSat_ || VendaEmAndamento) return;
  // A setting that cannot be read stops here too.
  bool nfce = true;
  // The two defaults differ: a setting that is absent reads as false and the check goes on, while
  // the local true survives only when the read throws.
  form_support::Protegido([&] { nfce = GetConfig("NFCe", "ativado", false, Conexao()).AsBoolean(); });
  if (nfce) return;
  verificandoSat_ = true;
  bool ativo = false;
  // No service, an inactive one and a call that throws all end the same way, with ativo false and
  // the warning shown.
  if (ServicoSat) {
    try {
      MostrarStatus("Verificando situação do SAT/MFe", "Verificando...");
      ativo = ServicoSat->Ativo();
    } catch (...) {
      ativo = false;
    }
    // Closed before the warning rather than left to saida, whose destructor runs after the
    // warning.
    FecharStatus();
  }
  if (!ativo)
    MensagemTempo("SAT/MFe desconectado, por favor verifique a conexão usb e o módulo ou contate o suporte técnico.",
                  "SAT/MFe", 3, true, TTipoMensagem::tmAviso);
  verificandoSat_ = false;
}

void TfrmPrincipal::TimerVerificarNotasTimer() {
  // Timer1Timer calls this with no guard around it, and an exception must not leave a Qt slot. It
  // goes to the error log, so the operator is not interrupted right after logging in.
  try {
    VerificacaoNotasDoDia(Conexao(), DadosEmpresa, Date(), ServicosShell().VerificarNotas);
  } catch (const std::exception& e) {
    // The date stays: the next login of the day tries again.
    GravarErro(std::string("TimerVerificarNotasTimer: ") + e.what());
  }
}

// ---- Closing

bool TfrmPrincipal::SoJanelaDeLogin() const {
  // An empty area gives true as well: nothing is open that could hold unsaved work. A subwindow
  // without a widget counts as an open window.
  for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
    QWidget* w = sub->widget();
    if (!w || std::string(w->metaObject()->className()) != kClasseLoginWindow) return false;
  }
  return true;
}

void TfrmPrincipal::AvisarJanelasAbertas() {
  Mensagem("O sistema não pode ser encerrado.\rUma ou mais telas estão abertas.", windowTitle().toStdString(),
           MB_ICONWARNING);
}

// The question is asked when at most login windows are open; otherwise the operator is told why
// and the answer is no.
bool TfrmPrincipal::FormCloseQuery() {
  if (SoJanelaDeLogin())
    return Mensagem("Deseja encerrar a aplicação?", ApplicationTitle(), MB_ICONQUESTION + MB_YESNO) == IDYES;
  AvisarJanelasAbertas();
  return false;
}

// Runs once the operator has agreed to close, with the connection still in use: first the TEF day
// end, then the backups, and last the removal of the login.
void TfrmPrincipal::FormClose() {
  if (ServicoTef && TConfigIni::GetInstance().TEF().AtivarTEF()) {
    try {
      ServicoTef->FinalizaDia();
    } catch (...) {
      // The TEF day end never keeps the program open.
    }
  }
  if (TConfigIni::GetInstance().BackupAutomatico()) {
    db::TConnection& c = Conexao();
    if (IBackupRunner* backup = BackupRunner()) {
      const std::string banco = c.Params().database;
      // The file name is built from the database and today's date.
      backup->Execute(banco, c.Params(), TBackup::NomeBackupAutomatico(banco, Date()), true);
    }
    // The backup window is an operator's; before anyone logged in only the automatic dump runs.
    IControleAcesso* acesso = JanelasShell().Acesso;
    // The setting holds the text that the backup window stores after a dump. A dump made there
    // today therefore skips this window, and one from yesterday brings it up.
    if (acesso && acesso->Logado() && GetConfig("Backup", "data", "", c).AsString() != FormatarDataBR(Date()))
      AbrirModal("TfrmBackup");
  }
  // The login's row goes while the connection is still there; one the server cannot take now is removed at
  // the station's next start.
  if (IControleAcesso* acesso = JanelasShell().Acesso) {
    // A failure is swallowed because the operator has already agreed to close, and this must not
    // keep the program open.
    try {
      acesso->Encerrar();
    } catch (const std::exception&) {
    }
  }
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
  // False until the question is answered, so a failure while asking keeps the window open. One
  // inside FormClose comes after the yes, and the window still closes.
  bool fechar = false;
  form_support::Protegido([&] {
    fechar = FormCloseQuery();
    if (fechar) FormClose();
  });
  if (!fechar) {
    event->ignore();
    return;
  }
  // Stopped only once the close is certain: a refused close returns above with the timers still
  // running.
  timer1_->stop();
  timerMFe_->stop();
  timerSPED_->stop();
  event->accept();
}

// ---- Commands

void TfrmPrincipal::Executar(const std::function<void()>& comando) { form_support::Protegido(comando); }

std::pair<QWidget*, bool> TfrmPrincipal::AbrirJanela(const std::string& classe) {
  auto it = JanelasShell().Classes.find(classe);
  if (it == JanelasShell().Classes.end() || !MDI) return {nullptr, false};
  // Asked before CriaForm, after which the class would be found in both cases. Callers use the
  // second value to set up a new window without resetting one the operator already has open.
  const bool aberta = MDI->FindForm(classe) != nullptr;
  QWidget* w = MDI->CriaForm(it->second);
  return {w, w && !aberta};
}

bool TfrmPrincipal::AbrirModal(const std::string& classe) {
  auto it = JanelasShell().Modais.find(classe);
  // False for a class that is not registered or whose function is empty. True says that the
  // function ran, not what the operator chose in the window.
  if (it == JanelasShell().Modais.end() || !it->second) return false;
  it->second();
  return true;
}

void TfrmPrincipal::Abrir(const std::string& classe) { AbrirJanela(classe); }
void TfrmPrincipal::Modal(const std::string& classe) { AbrirModal(classe); }

// The operator is read after the logoff, then the rights are applied and the bar is rebuilt from
// them. The status shows the company alone until Timer1Timer sees the login window go and adds the
// name.
void TfrmPrincipal::LoginLogout1Click() {
  if (IControleAcesso* a = JanelasShell().Acesso) a->Logoff(mdiArea_);
  LerOperador();
  ControleMenu();
  MontaBotao();
  ControleMenu();
  StatusTexto(DadosEmpresa.RazaoSocial);
  timer1_->start();
}

void TfrmPrincipal::VendaBalco1Click() {
  auto [w, nova] = AbrirJanela("TfrmVendaBalcao");
  // nova is true only with a window, so w needs no null test. A sale already open keeps its state.
  if (!nova) return;
  if (JanelasShell().NovaVenda) JanelasShell().NovaVenda(w);
  w->setProperty("TipoComissao", GetConfig("InfoGeral", "TipoComissao", 0, Conexao()).AsInteger());
}

void TfrmPrincipal::EntradanoEstoque1Click() { AbrirEstoque("E"); }
void TfrmPrincipal::SadanoEstoqu1Click() { AbrirEstoque("S"); }

void TfrmPrincipal::AbrirEstoque(const char* modo) {
  // The open list keeps its mode: only one stock list at a time.
  if (MDI && MDI->FindForm("TlstMovimentacaoNFe")) {
    Mensagem("Uma janela do estoque já está aberta.", windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  // Set before the window is created, so the list can read its mode, "E" for entries and "S" for
  // exits, while it is being built.
  TipoListaMovimentacao = modo;
  AbrirJanela("TlstMovimentacaoNFe");
}

void TfrmPrincipal::EmissodeNFe1Click() {
  // Tested before the append: with no window to open, the new row would be left behind in the data
  // set.
  if (!JanelasShell().Modais.count("TfrmEmissaoNFe") || !DM1) return;
  db::TQueryDataSet& mov = DM1->zqMovimentacao;
  if (!mov.Active()) mov.Open();
  // A row another window is editing is that window's: the append below refuses it, and it stays.
  const bool livre = !mov.Editing();
  try {
    mov.Append();
    AbrirModal("TfrmEmissaoNFe");
  } catch (...) {
    // A row appended for a wizard that failed on the way (its session lost) would stay, and every later opening
    // would refuse to append another one.
    if (livre && mov.State() == db::TDataSetState::dsInsert) mov.Cancel();
    // Passed on after the cleaning up, so that the failure is still reported.
    throw;
  }
}

void TfrmPrincipal::ExportaoparaoFortes1Click() {
  auto [w, nova] = AbrirJanela("TfrmFortes");
  if (!nova) return;
  // The property goes in before Execute is invoked. Both are reached by name, so the window's
  // class need not be known here, and a misspelt name shows up at run time, not when compiling.
  w->setProperty("VLMR", true);
  QMetaObject::invokeMethod(w, "Execute");
}

void TfrmPrincipal::EfdSontegra1Click() {
  auto [w, nova] = AbrirJanela("TfrmSped");
  if (!nova) return;
  // Applied to a new window alone; coming back to an open one leaves its options as the operator
  // set them.
  w->setProperty("GravarDadosECF", false);
  w->setProperty("GravarDadosLMC", false);
}

void TfrmPrincipal::AtualizarSistema1Click() {
  if (!ServicosShell().Atualizar) return;
  // The hand-off ends the program at once: as when closing, only the login window may be open.
  if (!SoJanelaDeLogin()) {
    AvisarJanelasAbertas();
    return;
  }
  // Created after the check for open windows, so that warning appears with the normal cursor.
  TBusyCursor ampulheta;
  ServicosShell().Atualizar(Conexao(), VersaoBDPrograma, TModoAtualizacao::Manual);
}

void TfrmPrincipal::Configuraes1Click() {
  // With the window already open there is nothing to create, so the support password is not asked
  // again.
  if (MDI && MDI->FindForm("TfrmConfiguracoes")) return;
  if (ConferirSenhaDoSuporte(NomeOperador, &Conexao())) AbrirJanela("TfrmConfiguracoes");
}

void TfrmPrincipal::imgWhatsClick() {
  TBaseConfig config;
  // The default number is given with the read, for a settings file that does not have the key.
  const std::string numero = config.LerValor(kSecaoSuporte, kChaveWhatsApp, kWhatsAppSuportePadrao);
  const std::string endereco = EnderecoChatSuporte(Conexao(), numero);
  if (ServicosShell().AbrirUrl) ServicosShell().AbrirUrl(endereco);
  else QDesktopServices::openUrl(QUrl(QString::fromStdString(endereco)));
}

// ---- SAT commands

void TfrmPrincipal::ExecutarSat(const char* nome, const std::function<void()>& comando) {
  // Puts the command's name and the SAT line ahead of the cause. For "Bloquear" the text reads
  // "TfrmPrincipal.Bloquear: ", then kSatNaoIniciado, then the original message, each on its own
  // line.
  try {
    comando();
  } catch (const std::exception& e) {
    throw Exception(std::string("TfrmPrincipal.") + nome + ": \r" + kSatNaoIniciado + "\r" + e.what());
  }
}

void TfrmPrincipal::AtualizarSATMFe1Click() {
  ExecutarSat("AtualizarSAT", [] {
    // The question comes before Sat() is called, so a missing service is reported only after a
    // yes.
    if (Mensagem("Deseja atualizar o software básico do SAT?", ApplicationTitle(), MB_ICONQUESTION + MB_YESNO) != IDYES)
      return;
    std::string retorno;
    Sat().AtualizarSoftwareSAT(retorno);
    Mensagem(retorno, ApplicationTitle(), MB_ICONINFORMATION);
  });
}

void TfrmPrincipal::ExtrairLogs1Click() {
  ExecutarSat("ExtrairLogs", [this] {
    QString arquivo;
    // Cancelling leaves quietly, before the service is touched.
    if (!EscolherArquivo || !EscolherArquivo(true, "Arquivo Texto (*.txt)", arquivo)) return;
    Sat().ExtrairLogs(arquivo.toStdString());
    Mensagem("Log extraido.", ApplicationTitle(), MB_ICONINFORMATION);
  });
}

void TfrmPrincipal::ComunicarCertificado1Click() {
  ExecutarSat("ComunicarCertificado", [this] {
    QString arquivo;
    // Two semicolons separate the filters of a Qt file dialog, so the operator can switch between
    // certificates and text files.
    if (!EscolherArquivo || !EscolherArquivo(false, "Certificado (*.cer);;Arquivo Texto (*.txt)", arquivo)) return;
    Sat().ComunicarSertificado(arquivo.toStdString());
  });
}

void TfrmPrincipal::Bloquear1Click() {
  ExecutarSat("Bloquear", [] {
    if (Mensagem("Deseja bloquear o SAT?", ApplicationTitle(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
    Sat().BloquearSat();
    // Shows the answer of the call just made, so no other SAT command should come between the two
    // lines.
    Mensagem(LinhaResposta(Sat().GetResposta()), ApplicationTitle(), MB_ICONINFORMATION);
  });
}

void TfrmPrincipal::Desbloquear1Click() {
  ExecutarSat("Desbloquear", [] {
    if (Mensagem("Deseja desbloquear o SAT?", ApplicationTitle(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
    Sat().DesbloquearSat();
    Mensagem(LinhaResposta(Sat().GetResposta()), ApplicationTitle(), MB_ICONINFORMATION);
  });
}

void TfrmPrincipal::ConsultarStatusOperacional1Click() {
  // Has its own handler in place of ExecutarSat, so its error text goes without the line about the
  // SAT not being initialised.
  try {
    TSatStatus status = Sat().GetStatusOperacional();
    Mensagem(TextoStatusOperacional(status), "Retorno do status operacional", MB_ICONINFORMATION);
  } catch (const std::exception& e) {
    throw Exception(std::string("TfrmPrincipal.ConsultarStatusOperacional: \r") + e.what());
  }
}

void TfrmPrincipal::ConsultarSATMFe1Click() {
  ExecutarSat("ConsultarSATMFe", [] {
    std::string retorno;
    Sat().ConsultarSat(retorno);
    Mensagem(retorno, ApplicationTitle(), MB_ICONINFORMATION);
  });
}

void TfrmPrincipal::esteFimaFim1Click() {
  ExecutarSat("TesteFimaFim", [] {
    if (Mensagem("Deseja executar o Teste Fim a Fim?", ApplicationTitle(), MB_ICONQUESTION + MB_YESNO) != IDYES) return;
    Sat().TesteFimAFim();
    Mensagem(LinhaResposta(Sat().GetResposta()), ApplicationTitle(), MB_ICONINFORMATION);
  });
}

// ---- Children

QMdiSubWindow* TfrmPrincipal::AbrirFilho(QWidget* form) {
  // Set on the form and on its subwindow, so that closing destroys both and the child drops out of
  // the area's list. A returned pointer must not be used after the close.
  form->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* sub = mdiArea_->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
  return sub;
}

// Counts every subwindow, a login window included, unlike SoJanelaDeLogin.
int TfrmPrincipal::QuantidadeFilhos() const { return static_cast<int>(mdiArea_->subWindowList().size()); }

/*
 * Builds the objects behind the program's global hooks and plugs them in as an ordered list of
 * fill and empty steps. The constructor creates TPartes, asks Encaixes for the rows, runs each
 * fill step and then keeps its empty step; Esvaziar runs the kept steps backwards, from the
 * destructor or after a failed fill. Several hooks hold raw pointers or references into TPartes,
 * so that object has to stay alive until the last step has run. Most hooks do their real work
 * later, when other layers call them, and so read the connection, the company data or the SAT
 * service as they are at that moment.
 */
#include "program_wiring.h"

// Before any Qt header: the NF-e headers have a member named like Qt's emit.
#include "emission/emissor_nfe.h"

#include "entrega_nfe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMenuBar>
#include <QUrl>

#include <memory>
#include <utility>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/forms/qt_dialogs.h"
#include "base/forms/qt_main_thread_waker.h"
#include "database/connection_factory.h"
#include "database/data_module.h"
#include "devices/posprinter/dialects/usb_printer_hooks.h"
#include "entities/ibptax_refresh.h"
#include "emission/builder/emissao_nfe_blo.h"
#include "emission/forms/frm_emissao_nfe.h"
#include "emission/forms/frm_eventos_nfe.h"
#include "emission/forms/servicos_emissao_nfe.h"
#include "nfe/model/fsc_conversao_nfe.h"
#include "sat/integrador.h"
#include "sat/sat_config.h"
#include "sat/sat_factory.h"
#include "dfe/mail.h"
#include "dfe/time_zone.h"
#include "inbound/forms/frm_importar_xml.h"
#include "inbound/forms/frm_radar_xml.h"
#include "inbound/importar_nfe.h"
#include "accounting/forms/frm_fortes.h"
#include "sped/forms/frm_sped.h"
#include "emission/emissor_nfe_factory.h"
#include "movements/acoes_lista.h"
#include "movements/forms/fch_adicao_item_nfe.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "payments/estorno.h"
#include "payments/forms/dialogos_sitef_qt.h"
#include "payments/forms/frm_envia_vfpe.h"
#include "payments/forms/lst_maquineta_pos.h"
#include "payments/forms/lst_tipo_pg.h"
#include "payments/forms/tefd_entrada_qt.h"
#include "payments/tef/tef_factory.h"
#include "platform/access/access_control.h"
#include "platform/access/forms/access_control_ui.h"
#include "platform/access/forms/frm_acesso.h"
#include "platform/access/forms/frm_login_window.h"
#include "platform/report/report.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/ui/report_seams.h"
#include "database/schema_environment.h"
#include "registry/correcoes.h"
#include "registry/forms/abrir_telas.h"
#include "registry/forms/fch_codigo_barras.h"
#include "registry/forms/fch_pessoas.h"
#include "registry/forms/fch_produtos.h"
#include "registry/forms/frm_configuracoes.h"
#include "registry/forms/frm_configuracoes_livres.h"
#include "registry/forms/frm_consulta_cnpj.h"
#include "registry/forms/lst_aidf.h"
#include "registry/forms/lst_categorias.h"
#include "registry/forms/lst_cfop.h"
#include "registry/forms/lst_grupo_produtos.h"
#include "registry/forms/lst_marcas.h"
#include "registry/forms/lst_natureza_operacao.h"
#include "registry/forms/lst_ncm.h"
#include "registry/forms/lst_pessoas.h"
#include "registry/forms/lst_protudos.h"
#include "base/forms/mdi.h"
#include "reports/forms/rpt_estoque.h"
#include "reports/forms/rpt_ficha_cliente.h"
#include "reports/forms/rpt_movimentacao_analitico.h"
#include "reports/forms/rpt_produtos_tributacao.h"
#include "reports/forms/rpt_relacao_simples_produto.h"
#include "reports/forms/rpt_romaneio.h"
#include "reports/forms/rpt_total_por_cfop.h"
#include "reports/forms/rpt_total_por_cst.h"
#include "reports/forms/rpt_tributacao_pis_cofins.h"
#include "sale/estoque.h"
#include "sale/forms/frm_reimprimir.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/forms/servicos_venda_balcao_qt.h"
#include "sale/sessoes_sat.h"
#include "sale/venda.h"
#include "shell/atualizador.h"
#include "shell/backup.h"
#include "shell/forms/frm_aguarde_download.h"
#include "shell/forms/frm_backup.h"
#include "shell/forms/frm_sobre.h"
#include "shell/forms/shell_windows.h"
#include "shell/main_window_steps.h"
#include "shell/shell_services.h"

namespace {

// Operator notices go out through the program's mail sender.
class TAvisosPorEmail : public access_control::INoticeSender {
 public:
  // A new mail is built for each notice, with the server and the sender taken from the notice
  // itself, so no mail settings are kept between calls.
  void Enviar(const access_control::TAviso& aviso) override {
    TDAZoMail mail;
    mail.Host = aviso.Servidor.ServidorSMTP;
    // The port goes in before DefinirTLSPelaPorta is called below, because that call chooses the
    // TLS mode by it.
    mail.Port = std::to_string(aviso.Servidor.Porta());
    mail.Username = aviso.Servidor.UsuarioEmail;
    mail.Password = aviso.Servidor.SenhaEmail;
    // The login never travels in clear.
    mail.DefinirTLSPelaPorta();
    mail.From = aviso.Servidor.EmailRemetente;
    mail.FromName = aviso.Servidor.NomeRemetente;
    mail.Subject = aviso.Assunto;
    mail.AltBody = {aviso.Corpo};
    mail.AddAddress(aviso.Para);
    mail.Send(false);
  }
};

// The access-control layer behind the main window; it is made at the first login wait, once the program's
// connection is up.
class TControleAcessoPrograma : public IControleAcesso {
 public:
  // Garantir comes first because fUi is null until it has run. The area and the menu are handed
  // over before fUi->Logoff(), so the login that follows already works with them. Without an area,
  // or with an area that has no window, the rights tree keeps whatever menu it had; findChild
  // gives null when no menu bar is called "MainMenu".
  void Logoff(QMdiArea* area) override {
    Garantir();
    fUi->SetMdiArea(area);
    // The rights tree lists the items of the menu the main window really has.
    if (area && area->window()) fUi->SetArvoreMenu(area->window()->findChild<QMenuBar*>("MainMenu"));
    fUi->Logoff();
  }
  void Encerrar() override {
    // Does not call Garantir: when the layer was never built there is nothing to end, and building
    // it here would touch the database during shutdown.
    if (fAcesso) fAcesso->Encerrar();
  }
  // The const queries never build the layer. Until Garantir has run they answer as if nobody were
  // logged in: false, 0 and an empty name.
  bool Logado() const override { return fAcesso && fAcesso->Logado(); }
  int IdUsuario() const override { return fAcesso ? fAcesso->IdUsuario() : 0; }
  std::string NomeUsuario() const override { return fAcesso ? fAcesso->NomeUsuario() : std::string(); }
  // A menu item is open only for a logged-in operator whose rights release it; before the login,
  // every item is answered as closed.
  bool MenuLiberado(const std::string& item) const override {
    return fAcesso && fAcesso->Logado() && fAcesso->Direitos().MenuLiberado(item);
  }
  // Builds the layer if needed, so settings that arrive before the first login are kept in fAcesso
  // and not lost.
  void ConfigurarEmail(const access_control::TMailSettings& email) override {
    Garantir();
    fAcesso->SetMailSettings(email);
  }
  void AbrirAcesso() override {
    Garantir();
    fUi->AbrirAcesso();
  }
  void TrocarSenha() override {
    Garantir();
    fUi->TrocarSenha();
  }

 private:
  // Builds the layer once; later calls return at the first test. The order counts: the notice
  // sender is in place before the operator and login steps run, and the windows come last because
  // they are built on *fAcesso. It needs a working connection from TConnectionFactory.
  void Garantir() {
    if (fAcesso) return;
    // The initial operator and the support address are installation settings of the machine settings file.
    TConfigIni& config = TConfigIni::GetInstance();
    access_control::TAccessSettings s;
    s.LoginInicial = config.LerValor("Acesso", "LoginInicial", std::string("qelvir"));
    s.SenhaInicial = config.LerValor("Acesso", "SenhaInicial", std::string("qelvir"));
    s.EmailInicial = config.LerValor("Acesso", "EmailSuporte", std::string());
    fAcesso = std::make_unique<access_control::TAccessControl>(TConnectionFactory::GetInstance(), s);
    fAcesso->SetNoticeSender(std::make_shared<TAvisosPorEmail>());
    fAcesso->CriarOperadorInicial();
    fAcesso->RemoverLoginsEncerrados();
    // The lambda reads fAcesso when DM1 calls it, not now. Without a DM1 at this moment no
    // reconnect handler is set, and since Garantir does its work once, a DM1 created later would
    // not get one from here.
    if (DM1) DM1->AoReconectar = [this] { fAcesso->RetomarTrava(); };
    access_control::TAccessUi ui;
    ui.Mensagem = [](const std::string& texto, const std::string& titulo, int flags) {
      return Mensagem(texto, titulo, flags);
    };
    fUi = std::make_unique<TAccessControlUi>(*fAcesso, ui);
  }

  // fUi is built on a reference to *fAcesso, so it is declared second and therefore destroyed
  // first. Swapping the two would leave the windows with a dangling reference during destruction.
  std::unique_ptr<access_control::TAccessControl> fAcesso;
  std::unique_ptr<TAccessControlUi> fUi;
};

// The NF-e emitter's SAT link: the SAT settings' equipment and integrator folders, and the program's integrator.
class TProvedorSATEmissor : public nfe::IProvedorSATEmissor {
 public:
  std::unique_ptr<IDAZoIntegrador> CriarIntegrador() override { return std::make_unique<TDAZoIntegrador>(); }
  int EquipamentoSAT() override { return TConfigSATBlo::GetInstance().Sat().EquipamentoSAT(); }
  // Only the program's own TDAZoIntegrador has the command object that takes the folders; another
  // implementation of the interface is left as it came. The folders are read from the SAT settings
  // at each call, so a changed setting counts from the next one.
  void ConfigurarPastasIntegrador(IDAZoIntegrador& integrador) override {
    auto* proprio = dynamic_cast<TDAZoIntegrador*>(&integrador);
    if (!proprio) return;
    TSatConfig& c = TConfigSATBlo::GetInstance().Sat();
    proprio->ComandoIntegrador().SetPastaInput(c.IntegradorInput());
    proprio->ComandoIntegrador().SetPastaOutput(c.IntegradorOutput());
  }
};

// One row of the table: how it is filled and how it is emptied again.
struct TEncaixe {
  std::function<void()> Preencher;
  // Kept by the constructor only after Preencher has returned, so it may assume that its row was
  // filled.
  std::function<void()> Esvaziar;
};

// Makes one row for a whole group of windows. The fold expressions run once per type, so
// JanelasMdi<TrptRomaneio, TrptEstoque> registers two classes and later erases the same two, by
// the ClassName of their FormClass.
template <class... Janelas>
TEncaixe JanelasMdi() {
  return {[] { (RegistrarJanela<Janelas>(), ...); },
          [] { (JanelasShell().Classes.erase(FormClass<Janelas>().ClassName), ...); }};
}

// Pairs a class name with an opener that makes a new window at each call, blocks in exec() and
// destroys the window on return, so no state passes from one opening to the next. The class needs
// a default constructor; windows that need an argument or another start call are written out by
// hand in Encaixes.
template <class Janela>
std::pair<const char*, std::function<void()>> Modal(const char* nome) {
  return {nome, [] {
            Janela janela;
            janela.exec();
          }};
}

}  // namespace

struct TServicosDoPrograma::TPartes {
  // The Qt dialogs are created only when the caller brought no provider; otherwise dialogosQt
  // stays null and the caller's pointer is used.
  explicit TPartes(const TOpcoesServicos& o) : opcoes(o) {
    if (!opcoes.Dialogos) dialogosQt = std::make_unique<TQtDialogs>();
  }
  // A copy, but the pointers inside it still belong to the caller and must outlive this object,
  // because the hooks use them long after the constructor returns.
  TOpcoesServicos opcoes;
  std::unique_ptr<TQtDialogs> dialogosQt;
  // What SetDialogProvider returned when the first row was filled; emptying that row puts it back.
  IDialogProvider* dialogosAnteriores = nullptr;
  TQtMainThreadWaker waker;
  TBackup backup;
  // Keyboard and mouse stay out of the program while a card transaction runs.
  TEntradaTEFDQt entradaTEFD;
  // The menus, fields and waits of the SiTef dialogue.
  TDialogosSiTefQt dialogosSiTef;
  TProvedorSATEmissor provedorSat;
  TControleAcessoPrograma acesso;
  // The PDF information as it was before the program's texts were written over it, kept so that
  // emptying can restore it whole.
  report::TPdfDocumentInfo pdfAnterior;
  // The approximate-tax refresh started with the main window; it ends with the program at the latest.
  std::unique_ptr<TAtualizacaoIBPTaxEmSegundoPlano> atualizacaoIBPTax;
};

namespace {

// The table of program_wiring.h, in its order.
std::vector<TEncaixe> Encaixes(TServicosDoPrograma::TPartes& p) {
  // Both lambdas of the Modais row capture this list by copy, since the local is gone once
  // Encaixes returns. The names are string literals, so the stored pointers stay valid.
  const std::vector<std::pair<const char*, std::function<void()>>> modais = {
      Modal<TfrmBackup>("TfrmBackup"), Modal<TfrmEmissaoNFe>("TfrmEmissaoNFe"), Modal<TfrmSobre>("TfrmSobre"),
      Modal<TfrmInutilizacaoNFe>("TfrmInutilizacaoNFe"),
      {"TfrmRadarXML", [] {
         TfrmRadarXML janela;
         janela.Execute();
       }},
      {"TfrmEnviaVFPe", [] {
         TfrmEnviaVFPe janela(TConnectionFactory::GetInstance());
         janela.exec();
       }}};
  // Building the list installs nothing: each row acts only when its Preencher is called. The rows
  // capture p by reference, which holds because p lives on the heap behind fPartes and not in this
  // function.
  return {
      {[&p] { p.dialogosAnteriores = SetDialogProvider(p.opcoes.Dialogos ? p.opcoes.Dialogos : p.dialogosQt.get()); },
       [&p] { SetDialogProvider(p.dialogosAnteriores); }},
      // Mail threads and the toolkit's thread timer hand their events to the GUI thread.
      {[&p] { SetMainThreadWaker(&p.waker); }, [] { SetMainThreadWaker(nullptr); }},
      // The hourglass of long work; Qt stacks the override cursor, so nested uses restore in turn.
      {[] {
         SetBusyCursorHook([](bool busy) {
           // Qt allows the override cursor to be changed only from the GUI thread, so calls from
           // worker threads are ignored. Each call with true needs a later one with false on that
           // same thread, or the hourglass stays.
           if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
           if (busy)
             QApplication::setOverrideCursor(Qt::WaitCursor);
           else
             QApplication::restoreOverrideCursor();
         });
       },
       [] { SetBusyCursorHook(nullptr); }},
      // A mail sent in its own thread without an error handler reports its failure in the error log.
      {[] { SetMailErrorLog([](const std::string& mensagem) { GravarErro(mensagem); }); },
       [] { SetMailErrorLog(nullptr); }},
      {[&p] { SetBackupRunner(&p.backup); }, [] { SetBackupRunner(nullptr); }},
      {[] {
         ServicosShell().AbrirUrl = [](const std::string& endereco) {
           QDesktopServices::openUrl(QUrl(QString::fromStdString(endereco)));
         };
       },
       [] { ServicosShell().AbrirUrl = nullptr; }},
      // Not a seam: the conversion table of the NF-e event names.
      {[] { nfe::RegistrarStrParaTpEventoNFe(); }, [] {}},
      // Receipt printers on a maker's library, in the order a port without brand tries them.
      {[] {
         RegistrarClasseHook<TElginUSBPrinter>();
         RegistrarClasseHook<TEpsonUSBPrinter>();
       },
       [] { LiberarClassesHook(); }},
      {[] { SetCancelarContasOrigem(&financeiro::CancelarContasOrigem); }, [] { SetCancelarContasOrigem(nullptr); }},
      {[&p] { SetEntradaTEFD(&p.entradaTEFD); }, [] { SetEntradaTEFD(nullptr); }},
      {[&p] { SetDialogosSiTef(&p.dialogosSiTef); }, [] { SetDialogosSiTef(nullptr); }},
      {[] { ServicosShell().CriarTef = [] { return std::shared_ptr<ATEF>(TTEFFactory::GetTTEF()); }; },
       [] { ServicosShell().CriarTef = nullptr; }},
      {[] { ServicosShell().CriarSat = &TSatFactory::CriarServico; }, [] { ServicosShell().CriarSat = nullptr; }},
      {[] {
         ServicosShell().ConferirSessoesSat = [](db::TConnection& conexao) {
           // ServicoSat is read at the time of the call; without an active SAT service there are
           // no sessions to check and nothing is shown. Otherwise each text from Conferir gets its
           // own warning box, one after the other.
           if (!ServicoSat) return;
           for (const std::string& aviso : TSessoesSAT(conexao).Conferir(*ServicoSat))
             Mensagem(aviso, "SAT/MFe", MB_ICONWARNING);
         };
       },
       [] { ServicosShell().ConferirSessoesSat = nullptr; }},
      {[&p] { nfe::SetProvedorSATEmissor(&p.provedorSat); }, [] { nfe::SetProvedorSATEmissor(nullptr); }},
      {[] { ui::InstallReportSeams(); },
       [] {
         // InstallReportSeams fills both the printer and the preview seam in one call, so both
         // have to be cleared here.
         report::SetPrinterSeam(nullptr);
         report::SetPreviewSeam(nullptr);
       }},
      // Not a seam: the PDFs' author and creator texts name no product.
      {[&p] {
         // Saved before the two assignments below; after them the former texts would be lost. The
         // other fields of the structure keep their values.
         p.pdfAnterior = report::DefaultPdfDocumentInfo();
         report::DefaultPdfDocumentInfo().Author = "Gerador de relatórios";
         report::DefaultPdfDocumentInfo().Creator = "Sistema de gestão";
       },
       [&p] { report::DefaultPdfDocumentInfo() = p.pdfAnterior; }},
      {[&p] { JanelasShell().Acesso = &p.acesso; }, [] { JanelasShell().Acesso = nullptr; }},
      {[] { RegistrarAbridoresCorrecao(); }, [] { TCorrecao::LimparAbridores(); }},
      // One clock: the shop's, by the company's state, whatever zone the computer keeps.
      {[] { UsarRelogioDaLoja([] { return DadosEmpresa.UF; }); }, [] { UsarRelogioDaLoja(nullptr); }},
      // The record forms too: the lists and the correction links open them by class name.
      JanelasMdi<TfrmRestore, TlstTipoPg, TlstMaquinetaPOS, TlstMovimentacaoNFe, TfrmVendaBalcao, TfrmImportarXML,
                 TlstProtudos, TfchProdutos, TfchCodigoBarras, TlstPessoas, TfchPessoas, TlstMarcas, TlstCategorias,
                 TlstNaturezaOperacao, TlstAIDF, TfrmConfiguracoes, TlstGrupoProdutos, TlstCFOP, TlstNCM, TfrmSped,
                 TfrmConfiguracoesLivres, TfrmFortes>(),
      JanelasMdi<TrptRomaneio, TrptTributacaoPisCofins, TrptTotalPorCFOP, TrptEstoque, TrptTotalPorCST>(),
      JanelasMdi<TrptMovimentacaoAnalitico, TrptFichaCliente, TrptProdutosTributacao, TrptRelacaoSimplesProduto>(),
      // The movement list's "Romaneio" prints the movement under its cursor.
      {[] {
         movimentacao_nfe::SetImprimirRomaneio([](const std::string& idNota, const std::string& modo) {
           // Without a main MDI window, or when it gives no form, the request is dropped silently.
           auto* romaneio = MDI ? MDI->CriaForm<TrptRomaneio>() : nullptr;
           if (!romaneio) return;
           // The movement and the mode must be set before BtnPrintClick, which starts the print as
           // if the operator had pressed the button.
           romaneio->IdNota = idNota;
           romaneio->SetModo(modo);
           romaneio->BtnPrintClick();
         });
       },
       [] { movimentacao_nfe::SetImprimirRomaneio({}); }},
      {[modais] {
         for (const auto& [nome, abrir] : modais) JanelasShell().Modais[nome] = abrir;
       },
       [modais] {
         for (const auto& [nome, abrir] : modais) JanelasShell().Modais.erase(nome);
       }},
      {[] { nfe::SetEntregaNFe(EntregaNFeDoPrograma()); }, [] { nfe::SetEntregaNFe({}); }},
      {[] { SetFabricaJanelaAguarde(CriarJanelaAguardeDownload); }, [] { SetFabricaJanelaAguarde(nullptr); }},
      {[] { movimentacao_nfe::SetImportarTxtNFe(&inbound::ImportarArquivoTxt); },
       [] { movimentacao_nfe::SetImportarTxtNFe({}); }},
      {[] { SetServicosVendaBalcao(std::make_shared<TServicosVendaBalcao>()); },
       [] {
         SetServicosVendaBalcao(nullptr);
         // The stock singleton is dropped together with the counter sale services, after the hook
         // that leads to them is cleared. As the rows empty backwards, this happens while the
         // earlier rows, such as the message boxes, are still in place.
         TEstoque::DeleteInstance();
       }},
      {[] { SetEscolhedor(std::make_shared<TEscolhedorQt>()); }, [] { SetEscolhedor(nullptr); }},
      {[] {
         JanelasShell().NovaVenda = [](QWidget* janela) {
           // The hook receives a plain QWidget; a null pointer or any window other than
           // TfrmVendaBalcao makes the cast null and is left alone. The sale window becomes the
           // owner of the new TVenda.
           if (auto* venda = qobject_cast<TfrmVendaBalcao*>(janela))
             venda->SetVenda(std::make_unique<TVenda>(TConnectionFactory::GetInstance(), TModoVenda::VendaBalcao));
         };
       },
       [] { JanelasShell().NovaVenda = nullptr; }},
      {[] { SetFormulariosVenda(std::make_shared<TFormulariosVendaQt>()); }, [] { SetFormulariosVenda(nullptr); }},
      {[&p] {
         // The options are captured by copy, so this lambda does not depend on p. A new
         // TAtualizador is made for every check and nothing carries over between two of them.
         ServicosShell().Atualizar = [opcoes = p.opcoes](db::TConnection& conexao, int32_t versaoBanco,
                                                         TModoAtualizacao modo) {
           TAtualizador atualizador;
           // Overrides only what the options bring; a null pointer or an empty path leaves the
           // updater's own defaults in force.
           if (opcoes.Conectividade) atualizador.Conectividade = opcoes.Conectividade;
           if (!opcoes.CaAtualizacao.empty()) atualizador.Http.caFile = opcoes.CaAtualizacao;
           atualizador.Conector = &conexao;
           atualizador.VersaoBD = versaoBanco;
           atualizador.Terminar = [] { QCoreApplication::quit(); };
           TRetornoAtualizacao retorno;
           // Translates the shell's mode into the updater's: Manual stays manual and every other
           // value runs as automatic. The result in retorno is not passed back to the caller.
           atualizador.Execute(modo == TModoAtualizacao::Manual ? Manual : Automatica, retorno);
         };
       },
       [] { ServicosShell().Atualizar = nullptr; }},
      {[&p] {
         ServicosShell().AtualizarIBPT = [&p] {
           // One refresh at a time: a call made while one is running does nothing. A finished one
           // is released before the next is created, so p.atualizacaoIBPTax holds one object at
           // most.
           if (p.atualizacaoIBPTax && !p.atualizacaoIBPTax->Terminada()) return;
           p.atualizacaoIBPTax.reset();
           TAtualizacaoIBPTax ibpt;
           ibpt.Conectividade = p.opcoes.Conectividade;
           p.atualizacaoIBPTax = std::make_unique<TAtualizacaoIBPTaxEmSegundoPlano>(
               TConnectionFactory::GetInstance().Params(), DadosEmpresa.UF, ibpt, [](const std::string& erro) {
                 // An empty text means the refresh went well and nothing is reported; only a
                 // failure text is passed on, with today's date.
                 if (!erro.empty()) AvisarFalhaIBPTax(TConnectionFactory::GetInstance(), erro, Date());
               });
         };
       },
       [&p] {
         // The hook is cleared first so that no new refresh can start, and then the current one is
         // destroyed.
         ServicosShell().AtualizarIBPT = nullptr;
         p.atualizacaoIBPTax.reset();
       }},
      {[] {
         ServicosShell().VerificarNotas = [] {
           db::TConnection& conexao = TConnectionFactory::GetInstance();
           inbound::TRadarNFe radar(conexao, nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFe, conexao, nfe::toDownload));
           return radar.VerificarNotas();
         };
       },
       [] { ServicosShell().VerificarNotas = nullptr; }},
      {[&p] {
         nfe::SetConsultaCNPJ([conectividade = p.opcoes.Conectividade](const std::string& cnpj,
                                                                         db::TConnection& conexao) {
           // Copies the registry's result field by field into the type the NF-e layer expects. The
           // value and the message are copied on an error too, so the caller has to look at
           // HasError first.
           const TResultadoConsultaCnpj consulta = ConsultarCNPJ(cnpj, conexao, conectividade);
           TReturnCustom<TDadosCnpj> resultado;
           resultado.HasError = consulta.HasError;
           resultado.Value = consulta.Value;
           resultado.Mensage = consulta.Mensage;
           return resultado;
         });
       },
       [] { nfe::SetConsultaCNPJ(nullptr); }},
      {[] {
         SetReinicioPrograma([] {
           // The new instance starts once this one really ends: the main window refuses to end over open windows.
           static bool pedido = false;
           // exchange returns the old flag and sets it: the first request sees false and connects,
           // later ones see true and skip. If the quit is refused and the operator asks again, a
           // single connection still exists and one new instance starts, not two.
           if (!std::exchange(pedido, true))
             QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
               // The first argument is the program's own path, which startDetached already gets
               // separately; mid(1) turns {"app", "-x"} into {"-x"}.
               QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
             });
           QCoreApplication::quit();
         });
       },
       [] { SetReinicioPrograma(nullptr); }},
      {[] {
         nfe::SetFichaItemNFe([] {
           // The parent is looked up when the item form opens, so the form lies over whichever
           // modal window is active then; with none active it has no parent.
           TfchAdicaoItemNfe ficha(QApplication::activeModalWidget());
           ficha.exec();
         });
       },
       [] { nfe::SetFichaItemNFe(nullptr); }},
  };
}

}  // namespace

TServicosDoPrograma::TServicosDoPrograma(const TOpcoesServicos& opcoes)
    : fPartes(std::make_unique<TPartes>(opcoes)) {
  try {
    // A row's empty step is stored only after its fill step has returned. If the fifth row throws,
    // fEsvaziar holds four steps and the catch block runs them as 4, 3, 2, 1.
    for (TEncaixe& encaixe : Encaixes(*fPartes)) {
      encaixe.Preencher();
      fEsvaziar.push_back(std::move(encaixe.Esvaziar));
    }
  } catch (...) {
    // C++ runs no destructor for an object whose constructor threw, so the hooks have to be
    // cleared here; otherwise they would point into the TPartes that is freed as the exception
    // leaves.
    Esvaziar();
    throw;
  }
}

// The body runs before the members are destroyed, so the empty steps still find a living TPartes
// behind the references they captured.
TServicosDoPrograma::~TServicosDoPrograma() { Esvaziar(); }

// Each step is removed once it has run, so the list ends empty and a further call does nothing.
void TServicosDoPrograma::Esvaziar() {
  while (!fEsvaziar.empty()) {
    fEsvaziar.back()();
    fEsvaziar.pop_back();
  }
}

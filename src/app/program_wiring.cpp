#include "program_wiring.h"

#include "entrega_nfe.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <memory>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "database/connection_factory.h"
#include "database/data_module.h"
#include "devices/posprinter/dialects/usb_printer_hooks.h"
#include "entities/ibptax_refresh.h"
#include "fiscal/nfe/emission/builder/emissao_nfe_blo.h"
#include "fiscal/nfe/emission/forms/frm_emissao_nfe.h"
#include "fiscal/nfe/model/fsc_conversao_nfe.h"
#include "fiscal/sat/sat_factory.h"
#include "fiscal/toolkit/mail.h"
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
#include "platform/ui/report_seams.h"
#include "sale/forms/frm_reimprimir.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/forms/servicos_venda_balcao_qt.h"
#include "sale/venda.h"
#include "shell/atualizador.h"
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
  void Enviar(const access_control::TAviso& aviso) override {
    TDAZoMail mail;
    mail.Host = aviso.Servidor.ServidorSMTP;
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
  void Logoff(QMdiArea* area) override {
    Garantir();
    fUi->SetMdiArea(area);
    // The rights tree lists the items of the menu the main window really has.
    if (area && area->window()) fUi->SetArvoreMenu(area->window()->findChild<QMenuBar*>("MainMenu"));
    fUi->Logoff();
  }
  bool Logado() const override { return fAcesso && fAcesso->Logado(); }
  int IdUsuario() const override { return fAcesso ? fAcesso->IdUsuario() : 0; }
  std::string NomeUsuario() const override { return fAcesso ? fAcesso->NomeUsuario() : std::string(); }
  bool MenuLiberado(const std::string& item) const override {
    return fAcesso && fAcesso->Logado() && fAcesso->Direitos().MenuLiberado(item);
  }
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
    access_control::TAccessUi ui;
    ui.Mensagem = [](const std::string& texto, const std::string& titulo, int flags) {
      return Mensagem(texto, titulo, flags);
    };
    fUi = std::make_unique<TAccessControlUi>(*fAcesso, ui);
  }

  std::unique_ptr<access_control::TAccessControl> fAcesso;
  std::unique_ptr<TAccessControlUi> fUi;
};

std::unique_ptr<TControleAcessoPrograma> gAcesso;

// Keyboard and mouse stay out of the program while a card transaction runs.
std::unique_ptr<TEntradaTEFDQt> gEntradaTEFD;
// The menus, fields and waits of the SiTef dialogue.
std::unique_ptr<TDialogosSiTefQt> gDialogosSiTef;
// The approximate-tax refresh started with the main window; it ends with the program at the latest.
std::unique_ptr<TAtualizacaoIBPTaxEmSegundoPlano> gAtualizacaoIBPTax;

}  // namespace

void RegistrarServicosDoPrograma(const TOpcoesServicos& opcoes) {
  nfe::RegistrarStrParaTpEventoNFe();
  // Receipt printers on a maker's library, in the order a port without brand tries them.
  RegistrarClasseHook<TElginUSBPrinter>();
  RegistrarClasseHook<TEpsonUSBPrinter>();
  InstalarCancelarContasOrigem();
  gEntradaTEFD = std::make_unique<TEntradaTEFDQt>();
  SetEntradaTEFD(gEntradaTEFD.get());
  gDialogosSiTef = std::make_unique<TDialogosSiTefQt>();
  SetDialogosSiTef(gDialogosSiTef.get());
  ServicosShell().CriarTef = [] { return std::shared_ptr<ATEF>(TTEFFactory::GetTTEF()); };
  // The SAT service from the SAT settings, and the NF-e emitter's SAT provider with the shared integrator.
  InstalarServicoSat();
  ui::InstallReportSeams();
  // The PDFs' author and creator texts name no product.
  report::DefaultPdfDocumentInfo().Author = "Gerador de relatórios";
  report::DefaultPdfDocumentInfo().Creator = "Sistema de gestão";
  gAcesso = std::make_unique<TControleAcessoPrograma>();
  JanelasShell().Acesso = gAcesso.get();
  RegistrarJanela<TfrmRestore>();
  RegistrarJanela<TlstTipoPg>();
  RegistrarJanela<TlstMaquinetaPOS>();
  RegistrarJanela<TlstMovimentacaoNFe>();
  JanelasShell().Modais["TfrmBackup"] = [] {
    TfrmBackup janela;
    janela.exec();
  };
  JanelasShell().Modais["TfrmEmissaoNFe"] = [] {
    TfrmEmissaoNFe janela;
    janela.exec();
  };
  InstalarEntregaNFe();
  JanelasShell().Modais["TfrmEnviaVFPe"] = [] {
    TfrmEnviaVFPe janela(TConnectionFactory::GetInstance());
    janela.exec();
  };
  JanelasShell().Modais["TfrmSobre"] = [] {
    TfrmSobre janela;
    janela.exec();
  };
  SetFabricaJanelaAguarde(CriarJanelaAguardeDownload);
  RegistrarServicosVendaBalcao();
  RegistrarJanela<TfrmVendaBalcao>();
  JanelasShell().NovaVenda = [](QWidget* janela) {
    if (auto* venda = qobject_cast<TfrmVendaBalcao*>(janela))
      venda->SetVenda(std::make_unique<TVenda>(TConnectionFactory::GetInstance(), TModoVenda::VendaBalcao));
  };
  SetFormulariosVenda(std::make_shared<TFormulariosVendaQt>());
  ServicosShell().Atualizar = [opcoes](db::TConnection& conexao, int32_t versaoBanco, TModoAtualizacao modo) {
    TAtualizador atualizador;
    if (opcoes.Conectividade) atualizador.Conectividade = opcoes.Conectividade;
    if (!opcoes.CaAtualizacao.empty()) atualizador.Http.caFile = opcoes.CaAtualizacao;
    atualizador.Conector = &conexao;
    atualizador.VersaoBD = versaoBanco;
    atualizador.Terminar = [] { QCoreApplication::quit(); };
    TRetornoAtualizacao retorno;
    atualizador.Execute(modo == TModoAtualizacao::Manual ? Manual : Automatica, retorno);
  };
  ServicosShell().AtualizarIBPT = [conectividade = opcoes.Conectividade] {
    if (gAtualizacaoIBPTax && !gAtualizacaoIBPTax->Terminada()) return;
    gAtualizacaoIBPTax.reset();
    TAtualizacaoIBPTax ibpt;
    ibpt.Conectividade = conectividade;
    gAtualizacaoIBPTax = std::make_unique<TAtualizacaoIBPTaxEmSegundoPlano>(
        TConnectionFactory::GetInstance().Params(), DadosEmpresa.UF, ibpt, [](const std::string& erro) {
          if (!erro.empty()) AvisarFalhaIBPTax(TConnectionFactory::GetInstance(), erro, Date());
        });
  };
}

void LiberarServicosDoPrograma() {
  SetFormulariosVenda(nullptr);
  SetCancelarContasOrigem(nullptr);
  nfe::SetEntregaNFe({});
  SetEntradaTEFD(nullptr);
  gEntradaTEFD.reset();
  SetDialogosSiTef(nullptr);
  gDialogosSiTef.reset();
  gAtualizacaoIBPTax.reset();
  report::SetPrinterSeam(nullptr);
  report::SetPreviewSeam(nullptr);
  SetFabricaJanelaAguarde(nullptr);
  LiberarServicosVendaBalcao();
  JanelasShell().Acesso = nullptr;
  gAcesso.reset();
  LiberarClassesHook();
}

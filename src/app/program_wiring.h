#pragma once
// The one place that plugs the program together: TServicosDoPrograma fills every seam through which a lower
// layer reaches a higher one, in the order of this table, and empties them in reverse. A new seam gets a row
// here and a step in program_wiring.cpp (tests/app checks the two agree).
//
// | Seam                          | Header                                         | Filled with                                           |
// | ----------------------------- | ---------------------------------------------- | ----------------------------------------------------- |
// | DialogProvider                | base/dialogs.h                                 | TQtDialogs, or TOpcoesServicos::Dialogos               |
// | MainThreadWaker               | platform/rtl/main_thread.h                     | TQtMainThreadWaker                                    |
// | BusyCursorHook                | platform/rtl/busy_cursor.h                     | Qt's override wait cursor, stacked, GUI thread only   |
// | MailErrorLog                  | dfe/mail.h                                     | the error log (GravarErro)                            |
// | BackupRunner                  | database/schema_environment.h                  | TBackup                                               |
// | ServicosShell().AbrirUrl      | shell/shell_services.h                         | the desktop's URL opener                              |
// | ClassesHook                   | devices/posprinter/dialects/pos_printer_hook.h | TElginUSBPrinter, TEpsonUSBPrinter                    |
// | CancelarContasOrigem          | entities/contas_origem.h                       | financeiro::CancelarContasOrigem                      |
// | EntradaTEFD                   | payments/tef/tefd_entrada.h                    | TEntradaTEFDQt                                        |
// | DialogosSiTef                 | payments/tef/dialogos_sitef.h                  | TDialogosSiTefQt                                      |
// | ServicosShell().CriarTef      | shell/shell_services.h                         | TTEFFactory::GetTTEF                                  |
// | ServicosShell().CriarSat      | shell/shell_services.h                         | TSatFactory::CriarServico                             |
// | ServicosShell().ConferirSessoesSat | shell/shell_services.h                    | TSessoesSAT::Conferir, its texts shown                |
// | nfe::ProvedorSATEmissor       | emission/emissor_nfe.h                         | the SAT settings and TDAZoIntegrador                  |
// | report::PrinterSeam           | platform/report/seams.h                        | the Qt printer (ui::InstallReportSeams)               |
// | report::PreviewSeam           | platform/report/seams.h                        | the Qt preview (ui::InstallReportSeams)               |
// | JanelasShell().Acesso         | shell/forms/shell_windows.h                    | TAccessControl with its windows and mail notices      |
// | JanelasShell().Classes        | shell/forms/shell_windows.h                    | the MDI windows (TfrmVendaBalcao, TlstMovimentacaoNFe, the registry lists, the reports…) |
// | JanelasShell().Modais         | shell/forms/shell_windows.h                    | TfrmBackup, TfrmEmissaoNFe, TfrmEnviaVFPe, TfrmSobre, TfrmInutilizacaoNFe, TfrmRadarXML |
// | nfe::EntregaNFe               | emission/builder/emissao_nfe_blo.h             | EntregaNFeDoPrograma (entrega_nfe.h)                  |
// | FabricaJanelaAguarde          | shell/atualizador.h                            | CriarJanelaAguardeDownload                            |
// | movimentacao_nfe::ImportarTxtNFe | movements/acoes_lista.h                     | inbound::ImportarArquivoTxt (TImportarNFe)            |
// | ServicosVendaBalcao           | entities/servicos_venda_balcao.h               | TServicosVendaBalcao                                  |
// | Escolhedor                    | sale/escolha.h                                 | TEscolhedorQt                                         |
// | JanelasShell().NovaVenda      | shell/forms/shell_windows.h                    | a TVenda on the program's connection                  |
// | FormulariosVenda              | sale/venda_impressao.h                         | TFormulariosVendaQt                                   |
// | ServicosShell().Atualizar     | shell/shell_services.h                         | TAtualizador                                          |
// | ServicosShell().AtualizarIBPT | shell/shell_services.h                         | AtualizarTabelaIBPTax                                 |
// | ServicosShell().VerificarNotas | shell/shell_services.h                        | inbound::TRadarNFe::VerificarNotas on the download emitter |
// | ServicosShell().NomeMaquina   | shell/shell_services.h                         | not filled yet: empty means the machine's own name    |
// | nfe::FichaItemNFe             | emission/forms/servicos_emissao_nfe.h | TfchAdicaoItemNfe shown modally over the wizard |
// | nfe::ConsultaCNPJ             | emission/forms/servicos_emissao_nfe.h | ConsultarCNPJ of registry/forms with its captcha dialog |
// | ReinicioPrograma              | database/schema_environment.h                  | a detached new instance with the same arguments, then quit |
// | movimentacao_nfe::ImprimirRomaneio | movements/acoes_lista.h              | TrptRomaneio on the movement, printed at once         |
// | TCorrecao::AbrirTela          | registry/correcoes.h                           | the screen openers of registry/forms/abrir_telas.h    |
// | RelogioDaLoja                 | dfe/time_zone.h                                | the company's UF: Now() and the documents' offset in the shop's zone |
//
// The same list also registers the NF-e event names for their conversion and sets the PDFs' author and creator;
// neither is a seam.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IDialogProvider;
namespace net {
class IConnectivity;
}

struct TOpcoesServicos {
  // The message boxes and other dialogs; null: the Qt ones.
  IDialogProvider* Dialogos = nullptr;
  // The update check's view of the network; null: the system's.
  const net::IConnectivity* Conectividade = nullptr;
  // Trusted roots of the update exchange; empty: the system store.
  std::string CaAtualizacao;
};

class TServicosDoPrograma {
 public:
  // Fills every seam of the table in order; on an error, empties what it filled and raises.
  explicit TServicosDoPrograma(const TOpcoesServicos& opcoes = {});
  // Empties them in reverse order (the previous dialog provider comes back).
  ~TServicosDoPrograma();
  TServicosDoPrograma(const TServicosDoPrograma&) = delete;
  TServicosDoPrograma& operator=(const TServicosDoPrograma&) = delete;

  // The objects behind the seams (program_wiring.cpp).
  struct TPartes;

 private:
  void Esvaziar();

  std::unique_ptr<TPartes> fPartes;
  std::vector<std::function<void()>> fEsvaziar;
};

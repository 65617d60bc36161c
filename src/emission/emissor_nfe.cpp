/*
 * Holds the process-wide emission state behind the NF-e back-ends: one emitter instance, one NF-e
 * component, and the printing, mail and integrator objects attached to it. A back-end obtains the
 * instance through GarantirInstancia and then runs the base GetInstance, which stores the
 * connection and rewrites the component's configuration from the company data and the database.
 * Loading, sending, saving and reading back all work on that one component, so the notes and event
 * answers left there by one call are the input of the next. Files are found again by the access
 * key alone, because the saving side and the path builder share one folder layout. The rest is
 * shared checking and status-window code for the concrete back-ends.
 */
#include "emission/emissor_nfe.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/email_settings.h"
#include "database/sql_helpers.h"
#include "dfe/validator.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_eventos.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"
#include "printing/danfce/danfce_fortes.h"
#include "printing/danfce/danfe_escpos.h"
#include "printing/danfe/danfe_rl.h"
#include "printing/dfe_report.h"

namespace nfe {

namespace {

// The process-wide state beside the class: created on first need, kept until the process ends.
struct TEstadoEmissor {
  // The one emitter in use, whatever its concrete back-end; empty until GarantirInstancia fills
  // it, and again after DeleteInstance or DescartarTudo.
  std::unique_ptr<TEmissorNFe> instancia;
  // Instances let go by DeleteInstance: never destroyed while the process runs, as a singleton is not.
  std::vector<std::unique_ptr<TEmissorNFe>> descartadas;
  // Receives the mail and integrator objects below as plain pointers, so they have to be detached
  // from it before they are destroyed.
  std::unique_ptr<TDAZoNFe> nfe;
  std::unique_ptr<TDAZoNFeDANFeRL> danfe;
  std::unique_ptr<TDAZoNFeDANFCeFortes> danfceFortes;
  std::unique_ptr<TDAZoNFeDANFeESCPOS> danfceEscPos;
  std::unique_ptr<TDAZoMail> mail;
  std::unique_ptr<IDAZoIntegrador> integrador;
  // Not owned. Each GetInstance replaces it with the caller's connection, which must outlive every
  // later use through Conexao().
  db::TConnection* conexao = nullptr;
  std::string arquivoXMLAtual;
  std::string arquivoEventoAtual;
  // Not owned, and kept by DescartarTudo, so a registered provider also serves the instances built
  // afterwards.
  IProvedorSATEmissor* provedorSAT = nullptr;
};

// The function-local static is built on the first call, which avoids depending on the
// initialisation order of globals in other translation units.
TEstadoEmissor& Estado() {
  static TEstadoEmissor estado;
  return estado;
}

TReturnBoolean ResultadoFalho(const std::string& mensagem) {
  TReturnBoolean r;
  r.Clear();
  r.Mensage = mensagem;
  return r;
}

// An empty folder stays empty: adding the slash would turn a relative name into one at the file
// system root. "a/b" becomes "a/b/", and "a/b/" is returned as it is.
std::string ComBarra(const std::string& pasta) {
  if (pasta.empty() || pasta.back() == '/') return pasta;
  return pasta + "/";
}

}  // namespace

void SetProvedorSATEmissor(IProvedorSATEmissor* provedor) { Estado().provedorSAT = provedor; }
IProvedorSATEmissor* ProvedorSATEmissor() { return Estado().provedorSAT; }

void TEmissorNFe::Create() {
  throw Exception("Para obter uma instancia de TEmissorNFe invoque o método GetIntance");
}

void TEmissorNFe::Destroy() { throw Exception("Não é possível destruir um objeto singleton"); }

// Moves the instance to the discarded list instead of freeing it, so pointers handed out earlier
// stay valid. The component and its helpers are kept, and the next GarantirInstancia builds a new
// instance around them.
void TEmissorNFe::DeleteInstance() {
  TEstadoEmissor& e = Estado();
  if (e.instancia) e.descartadas.push_back(std::move(e.instancia));
}

TEmissorNFe* TEmissorNFe::Instancia() { return Estado().instancia.get(); }

// Unlike DeleteInstance, this really destroys the instances, the discarded ones included, so no
// pointer or reference obtained from this class may be used afterwards.
void TEmissorNFe::DescartarTudo() {
  TEstadoEmissor& e = Estado();
  FecharStatus();
  e.instancia.reset();
  e.descartadas.clear();
  // The component is told to forget its helpers first, since they are freed before it and it would
  // otherwise hold dangling pointers in between.
  if (e.nfe) {
    e.nfe->SetDANFE(nullptr);
    e.nfe->SetMAIL(nullptr);
    e.nfe->SetIntegrador(nullptr);
  }
  e.danfe.reset();
  e.danfceFortes.reset();
  e.danfceEscPos.reset();
  e.mail.reset();
  e.integrador.reset();
  e.nfe.reset();
  e.conexao = nullptr;
  e.arquivoXMLAtual.clear();
  e.arquivoEventoAtual.clear();
}

// Creates the component on first need and hooks the status callback at the same moment, so that
// its calls can drive the status window. The reference is good until DescartarTudo.
TDAZoNFe& TEmissorNFe::GetDAZoNFe() {
  TEstadoEmissor& e = Estado();
  if (!e.nfe) {
    e.nfe = std::make_unique<TDAZoNFe>();
    e.nfe->OnStatusChange = &TEmissorNFe::DAZoNFeStatusChange;
  }
  return *e.nfe;
}

TDAZoNFeDANFeRL* TEmissorNFe::DANFE() { return Estado().danfe.get(); }
TDAZoNFeDANFCeFortes* TEmissorNFe::DANFCeFortes() { return Estado().danfceFortes.get(); }
TDAZoNFeDANFeESCPOS* TEmissorNFe::DANFCeESCPOS() { return Estado().danfceEscPos.get(); }
TDAZoMail* TEmissorNFe::Mail() { return Estado().mail.get(); }
IDAZoIntegrador* TEmissorNFe::Integrador() { return Estado().integrador.get(); }
const std::string& TEmissorNFe::ArquivoXMLAtual() { return Estado().arquivoXMLAtual; }
const std::string& TEmissorNFe::ArquivoEventoAtual() { return Estado().arquivoEventoAtual; }
void TEmissorNFe::SetArquivoXMLAtual(const std::string& arquivo) { Estado().arquivoXMLAtual = arquivo; }
void TEmissorNFe::SetArquivoEventoAtual(const std::string& arquivo) { Estado().arquivoEventoAtual = arquivo; }

// Turns use before GetInstance into a readable exception instead of a null dereference.
db::TConnection& TEmissorNFe::Conexao() {
  if (!Estado().conexao) throw Exception("Emissor NFe sem conexão: obtenha-o pela fábrica.");
  return *Estado().conexao;
}

// The factory runs only when no instance is held. While one exists fab is ignored, even if it
// would build another back-end, so changing back-ends takes a DeleteInstance first.
TEmissorNFe& TEmissorNFe::GarantirInstancia(std::unique_ptr<TEmissorNFe> (*fab)()) {
  TEstadoEmissor& e = Estado();
  if (!e.instancia) {
    e.instancia = fab();
    e.instancia->CriarInstancia();
  }
  return *e.instancia;
}

// Runs once for each new instance, but the helpers may already exist from an earlier one: those
// are reused, and the receipt settings are written again over them.
void TEmissorNFe::CriarInstancia() {
  TEstadoEmissor& e = Estado();
  // Called for its effect: it guarantees e.nfe exists before the mail object is attached to it
  // further down.
  GetDAZoNFe();
  if (!e.danfe) {
    e.danfe = std::make_unique<TDAZoNFeDANFeRL>();
    e.danfe->Sistema = DFeReportIdentificacao().Sistema;
    e.danfe->Site = DFeReportIdentificacao().Site;
  }
  // The DANFC-e components take the machine's receipt settings on every construction.
  TConfigIni& ini = TConfigIni::GetInstance();
  const TMiniImpressora& mini = ini.MiniImpressora();
  if (!e.danfceFortes) e.danfceFortes = std::make_unique<TDAZoNFeDANFCeFortes>();
  TDAZoNFeDANFCeFortes& fortes = *e.danfceFortes;
  fortes.ImprimeTributos = trbSeparadamente;
  fortes.LarguraBobina = 275;
  // A roll has no page length: the receipt is as long as its content.
  fortes.FormularioContinuo = true;
  fortes.MostraPreview = ini.PreVisualizarCFeNFCe();
  fortes.ImprimeLogoLateral = mini.LogoLateral();
  fortes.ImprimeQRCodeLateral = mini.QRCodeLateral();
  fortes.Sistema = DFeReportIdentificacao().Sistema;
  if (!e.danfceEscPos) e.danfceEscPos = std::make_unique<TDAZoNFeDANFeESCPOS>();
  TDAZoNFeDANFeESCPOS& escpos = *e.danfceEscPos;
  escpos.ImprimeTributos = trbSeparadamente;
  escpos.ImprimeLogoLateral = mini.LogoLateral();
  escpos.ImprimeQRCodeLateral = mini.QRCodeLateral();
  escpos.Sistema = DFeReportIdentificacao().Sistema;
  if (!e.mail) {
    e.mail = std::make_unique<TDAZoMail>();
    e.nfe->SetMAIL(e.mail.get());
  }
  // Without a registered provider the integrator simply stays empty; GetInstance tries again later
  // for the companies that need it.
  if (!e.integrador && e.provedorSAT) e.integrador = e.provedorSAT->CriarIntegrador();
  bCarregarLogo = true;
}

// Rewrites the whole configuration on every call, because the component outlives the operation and
// would otherwise carry over the previous one's model, environment or certificate. The company
// checks come first, so a missing state, environment or tax regime raises before the component's
// configuration is touched.
void TEmissorNFe::GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao) {
  TEstadoEmissor& e = Estado();
  e.conexao = &Conector;
  const TEmpresa& empresa = DadosEmpresa;
  auto config = [&](const char* grupo, const char* chave, const Variant& padrao) {
    return GetConfig(grupo, chave, padrao, Conector);
  };

  TDAZoValidador validador;
  validador.SetTipoDocto(docUF);
  // An empty UF must fail here as well, not only an unknown one.
  validador.SetPermiteVazio(false);
  validador.SetDocumento(empresa.UF);
  if (!validador.Validar()) throw Exception("Informe a UF (sigla do estado) do destinatário.");
  if (empresa.Ambiente != 1 && empresa.Ambiente != 2) throw Exception("Informe o tipo do ambiente.");
  if (empresa.CRT < 1 || empresa.CRT > 3) throw Exception("Informe o regime tributário.");
  // Normalised once, because the comparisons with "CE" below are exact: " ce " has to count as
  // "CE".
  const std::string uf = UpperCase(Trim(empresa.UF));

  TDAZoNFe& nfe = GetDAZoNFe();
  // Covers a call made before CriarInstancia has created the mail object; otherwise the existing
  // one is refilled.
  if (!e.mail) {
    e.mail = std::make_unique<TDAZoMail>();
    nfe.SetMAIL(e.mail.get());
  }
  TDAZoMail& mail = *e.mail;
  const access_control::TMailSettings email = LerConfiguracaoEmail(Conector);
  mail.Host = email.ServidorSMTP;
  mail.Port = email.PortaEmail;
  mail.Username = email.UsuarioEmail;
  mail.Password = email.SenhaEmail;
  mail.From = email.EmailRemetente;
  mail.FromName = email.NomeRemetente;
  // The password and the customers' XML never travel in clear.
  mail.DefinirTLSPelaPorta();
  mail.ReadingConfirmation = false;
  mail.UseThread = false;

  TConfiguracoesNFe& conf = nfe.Configuracoes();
  TWebServicesConf& ws = conf.WebServices();
  ws.SetUF(uf);
  // The check above let only 1 and 2 through, so the other branch here means exactly 2.
  ws.Ambiente = empresa.Ambiente == 1 ? taProducao : taHomologacao;
  ws.Visualizar = false;
  ws.Salvar = false;
  ws.AjustaAguardaConsultaRet = config("NFe", "AjustarAguardarEmissao", true).AsBoolean();
  ws.AguardarConsultaRet = static_cast<unsigned>(config("NFe", "AguardarEmissao", 1000).AsInteger());
  ws.SetTentativas(config("NFe", "TentativaEmissao", 5).AsInteger());
  ws.SetIntervaloTentativas(static_cast<unsigned>(config("NFe", "IntervaloEmissao", 1000).AsInteger()));
  ws.SetTimeOut(config("NFe", "TimeOut", 15000).AsInteger());

  TArquivosConfNFe& arquivos = conf.Arquivos();
  arquivos.Salvar = false;
  arquivos.SetSepararPorMes(true);
  arquivos.AdicionarLiteral = false;
  // The month folder is the note's emission month, the one its key names, so that a note saved in a later
  // month is still found by its key.
  arquivos.EmissaoPathNFe = true;
  arquivos.SalvarEvento = false;
  // Together with the month and model separation, this yields the <CNPJ>/<NFe or NFCe>/<yyyymm>/
  // layout that CaminhoPelaChave and GetXMLsPeriodo rebuild by hand. Changing one of these
  // settings means changing those two methods as well, or saved notes are no longer found.
  arquivos.SepararPorCNPJ = true;
  arquivos.SepararPorModelo = true;
  arquivos.SetPathSalvar(empresa.Retorno);
  arquivos.SetPathSchemas(config("NFe", "pastaSchemas", "").AsString());
  arquivos.PathNFe = empresa.Enviadas;
  arquivos.PathInu = empresa.Enviadas;
  arquivos.PathEvento = empresa.Enviadas;

  TGeralConfNFe& geral = conf.Geral();
  geral.ForcarGerarTagRejeicao938 = TipoVenda == toNFe ? fgtSempre : fgtNunca;
  geral.CamposFatObrigatorios = true;
  geral.ExibirErroSchema = true;
  geral.RetirarAcentos = true;
  geral.SetFormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  const int tpEmissao = config("InfoGeral", "tpEmissao", "1").AsInteger();
  if (tpEmissao < 1 || tpEmissao > 9) throw Exception("Tipo de emissão inválido: " + std::to_string(tpEmissao));
  // The setting counts from 1 and the enumeration from 0, so 1 becomes the first value and 9 the
  // ninth; the range check above keeps the cast inside those nine.
  geral.FormaEmissao = static_cast<TfscTipoEmissao>(tpEmissao - 1);

  if (TipoVenda == toNFe) {
    geral.SetModeloDF(moNFe);
    geral.VersaoDF = ve400;
  } else {
    geral.SetModeloDF(moNFCe);
    // The older layout is taken only when both hold: the state is CE and VersaoNFe is 0. The
    // default of 1 gives CE version 4.00 like the other states.
    if (uf != "CE" || config("NFe", "VersaoNFe", 1).AsInteger() != 0) {
      geral.VersaoDF = ve400;
      geral.VersaoQRCode = veqr200;
    } else {
      geral.VersaoDF = ve310;
      geral.VersaoQRCode = veqr100;
    }
  }
  geral.SetIdCSC(empresa.IdToken);
  // The CSC is kept protected and opened only here. A failure to open it is raised again with a
  // text that names the CSC, so the operator knows which setting to correct.
  try {
    geral.SetCSC(crypto::RevelarSegredo(empresa.CSC));
  } catch (const crypto::ESegredoError& e) {
    throw Exception(std::string("O CSC da empresa não pôde ser aberto: ") + e.what());
  }
  // Set from the operation on every call, so a consultation following an emission switches saving
  // off again.
  geral.Salvar = TipoOperacao == toEmissao;

  const int sslType = config("NFe", "SSLType", 5).AsInteger();
  // A value outside the enumeration is ignored and the component keeps the type it already had.
  if (sslType >= LT_all && sslType <= LT_SSHv2) ws.SetSSLType(static_cast<TSSLType>(sslType));

  TCertificadosConf& certificados = conf.Certificados();
  const int tipoCertificado = config("NFe", "TipoCertificado", 1).AsInteger();
  // Type 0 uses a certificate file and type 1 a serial number. Each branch blanks the other's
  // fields, since values from an earlier call would still be in the component. Any other type
  // leaves library and certificate as they were.
  if (tipoCertificado == 0) {
    geral.SetSSLLib(libOpenSSL);
    certificados.SetNumeroSerie("");
    certificados.SetArquivoPFX(config("NFe", "CaminhoCertificado", "").AsString());
    certificados.SetSenha(config("NFe", "SenhaCertificado", "").AsString());
  } else if (tipoCertificado == 1) {
    geral.SetSSLLib(libWinCrypt);
    if (config("NFe", "httpIndy", false).AsBoolean()) geral.SetSSLHttpLib(httpIndy);
    certificados.SetArquivoPFX("");
    certificados.SetSenha("");
    certificados.SetNumeroSerie(config("NFe", "numeroSerieCertificado", "").AsString());
  }

  // Drops a certificate loaded under the previous settings, so the next use has to load the one
  // configured above.
  nfe.SSL().DescarregarCertificado();

  // Only a company in CE with a registered provider and equipment 1 or 2 gets here; in other cases
  // the integrator attachment is left unchanged.
  if (uf == "CE" && e.provedorSAT) {
    const int equipamento = e.provedorSAT->EquipamentoSAT();
    if (equipamento == 1 || equipamento == 2) {
      if (!e.integrador) e.integrador = e.provedorSAT->CriarIntegrador();
      if (e.integrador) {
        e.provedorSAT->ConfigurarPastasIntegrador(*e.integrador);
        // The integrator serves the NFC-e model only. Passing null for an NF-e undoes the
        // attachment an earlier NFC-e call may have made on the same component.
        nfe.SetIntegrador(geral.ModeloDF() == moNFe ? nullptr : e.integrador.get());
      }
    }
  }

  // The remembered paths belong to the previous operation; clearing them keeps a later step from
  // picking up another note's file.
  e.arquivoXMLAtual.clear();
  e.arquivoEventoAtual.clear();
}

// Builds the path from the key without checking that the file exists. For a key starting with
// 352405 and model NF-e the folder ends in NFe/202405/, and the file is the key plus "-nfe.xml"
// for a note. The third argument plays no part in the name.
TReturnString TEmissorNFe::CaminhoPelaChave(TTipoXML TipoXML, const std::string& chave, const std::string&) {
  TReturnString r;
  r.Clear();
  r.Mensage = "Erro desconhecido";
  // Keys come from SEFAZ's answers too: only 44 digits may become a path.
  if (!ChaveDeArquivoValida(chave)) {
    r.Mensage = "A chave deve conter 44 caracteres";
    return r;
  }
  // Characters 3 to 6 of the key are the emission year and month as yymm: "2405" gives "2024" here
  // and "05" below.
  const std::string ano = "20" + chave.substr(2, 2);
  const std::string mes = chave.substr(4, 2);
  // The model comes from the component's configuration, not from the key, so GetInstance must have
  // run for the same kind of note.
  const bool nfce = GetDAZoNFe().Configuracoes().Geral().ModeloDF() == moNFCe;
  // The notes are filed under the company's digits alone, as the component saves them; the settings may punctuate it.
  const std::string pasta =
      DadosEmpresa.Enviadas + SomenteNumeros(DadosEmpresa.CNPJ) + "/" + (nfce ? "NFCe/" : "NFe/") + ano + mes + "/";
  // These suffixes have to match the ones GravarEvento writes; any type other than note or
  // cancellation counts as a correction letter.
  const char* sufixo = TipoXML == txNFe ? "-nfe.xml" : TipoXML == txCancelamento ? "-eve-canc.xml" : "-eve-cce.xml";
  r.Value = pasta + chave + sufixo;
  r.HasError = false;
  return r;
}

// A refused key returns the path builder's message and leaves whatever is loaded untouched,
// because no loader has run yet.
TReturnBoolean TEmissorNFe::CarregarPelaChave(TTipoXML TipoXML, const std::string& chave, const std::string& numCCe) {
  const TReturnString caminho = CaminhoPelaChave(TipoXML, chave, numCCe);
  if (caminho.HasError) return ResultadoFalho(caminho.Mensage);
  return TipoXML == txNFe ? LerArquivoXML(caminho.Value) : LerArquivoEvento(caminho.Value);
}

TReturnBoolean TEmissorNFe::LerArquivoXML(const std::string& fileName) {
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  // A file that is read without yielding a note counts as invalid, so after success notas[0] can
  // be used without another check.
  return CarregarArquivo(
      fileName, [&] { notas.Clear(); }, [&] { return notas.LoadFromFile(fileName, false) && notas.Count() > 0; },
      &SetArquivoXMLAtual);
}

TReturnBoolean TEmissorNFe::LerArquivoEvento(const std::string& fileName) {
  TEventoNFe& eventos = GetDAZoNFe().EventoNFe();
  return CarregarArquivo(
      fileName, [&] { eventos.Evento.Clear(); },
      [&] { return eventos.LerXML(fileName) && eventos.Evento.Count() > 0; }, &SetArquivoEventoAtual);
}

// Shared by the note and event loaders, which supply how to empty, how to load and which
// current-file setter to use. Either the file is loaded and its path recorded, or the collection
// and the path are both empty.
TReturnBoolean TEmissorNFe::CarregarArquivo(const std::string& fileName, const std::function<void()>& limpar,
                                            const std::function<bool()>& carregar,
                                            void (*definirAtual)(const std::string&)) {
  definirAtual("");
  TReturnBoolean r = ResultadoFalho("Erro desconhecido");
  // Emptied even before the file is looked for, so that a missing file cannot leave the previous
  // note loaded and taken for the requested one.
  limpar();
  if (!std::filesystem::is_regular_file(fileName)) {
    r.Mensage = "Arquivo não encontrado.";
    return r;
  }
  bool carregou = false;
  try {
    // A parser exception and a plain false end in the same "invalid file" answer; callers never
    // see the exception.
    carregou = carregar();
  } catch (const std::exception&) {
    carregou = false;
  }
  if (!carregou) {
    // A failed load may already have added items, and a half-read note must not stay behind.
    limpar();
    r.Mensage = "Arquivo não é válido.";
    return r;
  }
  r.Value = true;
  r.HasError = false;
  r.Mensage.clear();
  definirAtual(fileName);
  return r;
}

// Returns the first note's text only; further loaded notes are ignored.
TReturnString TEmissorNFe::GetXML() {
  TReturnString r;
  r.Clear();
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  if (notas.Count() == 0) {
    r.Mensage = "Xml não carregada.";
    return r;
  }
  r.Value = notas[0].XMLOriginal();
  r.HasError = false;
  return r;
}

bool TEmissorNFe::ValidarRegrasdeNegocios(std::string& Erros) {
  Erros.clear();
  return GetDAZoNFe().NotasFiscais().ValidarRegrasdeNegocios(Erros);
}

// The remembered path is cleared first and set only after the save returns, so an exception leaves
// no path. The catch block exists just to close the status window before the exception goes on.
bool TEmissorNFe::GravarXML(const std::string& PathNomeArquivo) {
  SetArquivoXMLAtual("");
  TNotasFiscais& notas = GetDAZoNFe().NotasFiscais();
  bool gravou = false;
  try {
    gravou = notas.GravarXML(PathNomeArquivo);
  } catch (...) {
    FecharStatus();
    throw;
  }
  // Taken from the note rather than from PathNomeArquivo, since the component decides the final
  // name.
  if (notas.Count() > 0) SetArquivoXMLAtual(notas[0].NomeArq());
  return gravou;
}

// Stores the first event answer still held by the component, so it must follow the event's sending
// before another request replaces that answer. It returns false without writing when there is no
// answer, no loaded note or no valid key.
bool TEmissorNFe::GravarEvento(TfscTpEvento TipoEvento, const std::string&) {
  SetArquivoEventoAtual("");
  TDAZoNFe& nfe = GetDAZoNFe();
  const TRetInfEventoCollection& retorno = nfe.WebServices().EnvEvento().EventoRetorno().retEvento;
  TNotasFiscais& notas = nfe.NotasFiscais();
  if (retorno.Count() == 0 || notas.Count() == 0) return false;
  const std::string xml = retorno.Items(0)->RetInfEvento.XML;
  NotaFiscal& nota = notas[0];
  const std::string chave = nota.NumID();
  if (!ChaveDeArquivoValida(chave)) return false;
  try {
    // Filed by the note's emission date, not the event's: a cancellation on 1 June of a note from
    // 31 May goes to the May folder, next to its note, where CaminhoPelaChave looks.
    const std::string pasta = ComBarra(nfe.Configuracoes().Arquivos().GetPathNFe(
        DateOf(nota.NFe().Ide.dEmi), nota.NFe().Emit.CNPJCPF, "", nota.NFe().Ide.modelo));
    // The name has no sequence number, so all correction letters of one note share a single path.
    const std::string arquivo = pasta + chave + (TipoEvento == teCCe ? "-eve-cce.xml" : "-eve-canc.xml");
    GravarArquivo(arquivo, xml);
    SetArquivoEventoAtual(arquivo);
  } catch (...) {
    FecharStatus();
    throw;
  }
  return true;
}

// Switches the component to the Windows certificate store for the selection and does not switch
// back; the next GetInstance restores the library for a configured type of 0 or 1. The certificate
// is unloaded on success and failure alike, so choosing one does not put it to use.
TReturnString TEmissorNFe::SelecionarCertificado() {
  TReturnString r;
  r.Clear();
  TDAZoNFe& nfe = GetDAZoNFe();
  nfe.Configuracoes().Geral().SetSSLLib(libWinCrypt);
  try {
    r.Value = nfe.SSL().SelecionarCertificado();
    r.HasError = false;
  } catch (...) {
    nfe.SSL().DescarregarCertificado();
    throw;
  }
  nfe.SSL().DescarregarCertificado();
  return r;
}

// Returns the month folders that exist, not the files in them. A period with no folder sets
// HasError, yet Value still points to an empty list.
TReturnList<std::string> TEmissorNFe::GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim) {
  TReturnList<std::string> r;
  r.Clear();
  auto lista = std::make_unique<std::vector<std::string>>();
  const std::string base = DadosEmpresa.Enviadas + SomenteNumeros(DadosEmpresa.CNPJ) + "/";
  ParaCadaMes(aInicio, aFim, [&](TDateTime mes) {
    const TDateParts data = DecodeDate(mes);
    const std::string periodo = CompletarEsquerda(std::to_string(data.year), "0", 4) +
                                CompletarEsquerda(std::to_string(data.month), "0", 2);
    for (const char* tipo : {"NFe/", "NFCe/", "CTe/", "MDFe/"}) {
      const std::string pasta = base + tipo + periodo + "/";
      if (std::filesystem::is_directory(pasta)) lista->push_back(pasta);
    }
  });
  r.HasError = lista->empty();
  // Ownership passes to the result only here, so an exception during the walk still frees the
  // list.
  r.Value = lista.release();
  return r;
}

// Empties the batch in place, because it belongs to the component and still holds the events of
// the previous sending.
TEventoNFe& TEmissorNFe::NovoLoteEventos(TEventoNFe& lote) {
  lote.Evento.Clear();
  lote.idLote = 1;
  return lote;
}

// Fills only what every event shares; the caller adds the rest through the returned reference,
// which points into the batch and must not be used once the batch is cleared.
TInfEvento& TEmissorNFe::AcrescentarEvento(TEventoNFe& lote, TfscTpEvento tpEvento) {
  TInfEvento& evento = lote.Evento.New()->InfEvento;
  evento.versaoEvento = "1.00";
  evento.dhEvento = Now();
  evento.tpEvento = tpEvento;
  return evento;
}

void TEmissorNFe::AcrescentarManifesto(TfscTpEvento tipo, const std::string& chave, const std::string& xJust) {
  TInfEvento& evento = AcrescentarEvento(GetDAZoNFe().EventoNFe(), tipo);
  evento.SetcOrgao(91);
  evento.chNFe = chave;
  // The manifesting party is our own company, while the key names a note issued by someone else.
  evento.CNPJ = DadosEmpresa.CNPJ;
  evento.detEvento.xJust = xJust;
}

// Success means the first answer item has status 135. With no answer item the result keeps "Erro
// desconhecido".
TReturnBoolean TEmissorNFe::ManifestacaoDestinario(TfscTpEvento TipoManifestacao, const std::string& chave,
                                                   const std::string& xJust) {
  TReturnBoolean r = ResultadoFalho("Erro desconhecido");
  TDAZoNFe& nfe = GetDAZoNFe();
  // The notes manifested are other taxpayers': a note of ours left loaded would make the component refuse
  // every key as not loaded.
  nfe.NotasFiscais().Clear();
  NovoLoteEventos(nfe.EventoNFe());
  AcrescentarManifesto(TipoManifestacao, chave, xJust);
  nfe.EnviarEvento(1);
  const TRetInfEventoCollection& retorno = nfe.WebServices().EnvEvento().EventoRetorno().retEvento;
  if (retorno.Count() > 0) {
    const TRetInfEvento& item = retorno.Items(0)->RetInfEvento;
    r.Value = item.cStat == 135;
    r.Mensage = item.xMotivo;
    r.HasError = !r.Value;
  }
  return r;
}

// Sends all keys in one batch and succeeds when at least one is accepted. With answers 135, 573
// and 135 the result is true and carries the reason of the last accepted item; with none accepted
// it carries the last refusal's reason. Callers cannot tell from it which keys were refused.
TReturnBoolean TEmissorNFe::ManifestacaoDestinario(TfscTpEvento TipoManifestacao,
                                                   const std::vector<std::string>& LstChaves) {
  TReturnBoolean r = ResultadoFalho("Erro desconhecido");
  TDAZoNFe& nfe = GetDAZoNFe();
  nfe.NotasFiscais().Clear();
  NovoLoteEventos(nfe.EventoNFe());
  for (const std::string& chave : LstChaves) AcrescentarManifesto(TipoManifestacao, chave);
  if (!nfe.EnviarEvento(1)) return r;
  const TRetInfEventoCollection& retorno = nfe.WebServices().EnvEvento().EventoRetorno().retEvento;
  if (retorno.Count() == 0) return r;
  bool aceito = false;
  std::string motivoAceito, motivoRecusado;
  for (int i = 0; i < retorno.Count(); ++i) {
    const TRetInfEvento& item = retorno.Items(i)->RetInfEvento;
    if (item.cStat == 135) {
      aceito = true;
      motivoAceito = item.xMotivo;
    } else {
      motivoRecusado = item.xMotivo;
    }
  }
  r.Value = aceito;
  r.Mensage = aceito ? motivoAceito : motivoRecusado;
  r.HasError = !r.Value;
  return r;
}

// The component calls this on each status change. Idle closes the window, while a status without a
// text of its own leaves the window as it is.
void TEmissorNFe::DAZoNFeStatusChange(TDAZoNFe& Sender) {
  const char* texto = nullptr;
  switch (Sender.Status()) {
    case stIdle:
      FecharStatus();
      return;
    case stNFeStatusServico: texto = "Verificando Status do servico..."; break;
    case stNFeRecepcao: texto = "Enviando dados da NFe..."; break;
    case stNFeRetRecepcao: texto = "Recebendo dados da NFe..."; break;
    case stNFeConsulta: texto = "Consultando NFe..."; break;
    case stNFeCancelamento: texto = "Enviando cancelamento de NFe..."; break;
    case stNFeInutilizacao: texto = "Enviando pedido de Inutilização..."; break;
    case stNFeRecibo: texto = "Consultando Recibo de Lote..."; break;
    case stNFeCadastro: texto = "Consultando Cadastro..."; break;
    case stNFeEmail: texto = "Enviando Email..."; break;
    case stNFeCCe: texto = "Enviando Carta de Correção..."; break;
    case stNFeEvento: texto = "Enviando Evento..."; break;
    default: return;
  }
  // The status window repaints while it shows; user input waits until the call is over.
  MostrarStatus("", texto);
}

bool TEmissorNFe::CStatAutorizado(int cStat) { return cStat == 100 || cStat == 150; }

bool TEmissorNFe::CStatDenegado(int cStat) {
  return cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302 || cStat == 303;
}

// Guards every path built from a key: 44 plain digits leave no room for separators or dots that
// would lead outside the folder.
bool TEmissorNFe::ChaveDeArquivoValida(const std::string& chave) {
  if (chave.size() != 44) return false;
  for (char c : chave)
    if (c < '0' || c > '9') return false;
  return true;
}

// A positive value is a SEFAZ status and goes in front, as in "573 - <reason>"; the -1 of a result
// without a status would mean nothing to the operator, so only the message remains.
std::string TEmissorNFe::TextoFalhaEvento(const TReturnInteger& r) {
  return r.Value > 0 ? std::to_string(r.Value) + " - " + r.Mensage : r.Mensage;
}

// The -1 marks that no status was read; the event methods treat any value of 0 or less as a lost
// answer, so it must never become a real status.
TReturnInteger TEmissorNFe::ResultadoEventoFalho() {
  TReturnInteger r;
  r.Clear();
  r.Value = -1;
  r.Mensage = "Erro desconhecido";
  return r;
}

// Null means the request may go on; otherwise the text is a literal that needs no freeing. Length
// is counted in characters, not bytes, so accented letters count once.
const char* TEmissorNFe::RecusaCancelamento(const std::string& motivo) {
  if (GetDAZoNFe().NotasFiscais().Count() != 1) return "Informe uma NFe para cancelamento";
  const size_t tamanho = Utf8Length(motivo);
  if (tamanho < 15 || tamanho > 1000)
    return "O motivo para cancelamento da NFe deve ter no mínimo 15 caracteres e no máximo 1000 caracteres.";
  return nullptr;
}

// The note count is tested first, and the sender relies on that when it reads notas[0] right after
// a null answer.
const char* TEmissorNFe::RecusaCartaCorrecao(int nSeqEvento, const std::string& texto) {
  if (GetDAZoNFe().NotasFiscais().Count() != 1) return "Informe uma NFe para carta de correção";
  if (nSeqEvento < 1) return "O número seguencial de evento deve ser maior ou igual a um.";
  if (nSeqEvento > kMaximoCartasCorrecao) return "Uma NF-e admite no máximo 20 cartas de correção.";
  const size_t tamanho = Utf8Length(texto);
  if (tamanho < 15 || tamanho > 1000) return "O texto deve conter no mínimo 15 e no máximo 1000 caracteres.";
  return nullptr;
}

// Checks only that the setting for the chosen type is filled in, not that the certificate can be
// opened. Types other than 0 and 1 pass.
void TEmissorNFe::ChecarCertificado(db::TConnection& Conector) {
  const int tipoCertificado = GetConfig("NFe", "TipoCertificado", 1, Conector).AsInteger();
  if (tipoCertificado == 0 && GetConfig("NFe", "CaminhoCertificado", "", Conector).AsString().empty())
    throw Exception("Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e");
  if (tipoCertificado == 1 && GetConfig("NFe", "numeroSerieCertificado", "", Conector).AsString().empty())
    throw Exception("Selecione um certificado em Manutenção >> Configurações >> NF-e");
}

// Calls back with the first day of each month touched, both ends included and days ignored: 15
// November 2023 to 2 February 2024 gives November, December, January and February. A reversed
// period calls nothing.
void TEmissorNFe::ParaCadaMes(TDateTime aInicio, TDateTime aFim, const std::function<void(TDateTime)>& mes) {
  const TDateParts inicio = DecodeDate(aInicio);
  const TDateParts fim = DecodeDate(aFim);
  for (int ano = inicio.year, m = inicio.month; ano < fim.year || (ano == fim.year && m <= fim.month);) {
    mes(EncodeDate(ano, m, 1));
    if (++m > 12) {
      m = 1;
      ++ano;
    }
  }
}

// Tests run in order and the first failure gives the message; null means accepted. A series of 0
// is valid, whereas numbers start at 1.
const char* TEmissorNFe::RecusaInutilizacao(const std::string& ACNPJ, const std::string& AJustificativa,
                                            int AModelo, int ASerie, int ANumeroInicial, int ANumeroFinal) {
  return ACNPJ.empty()            ? "Informe o CNPJ."
         : AJustificativa.empty() ? "Informe a Justificativa."
         : AModelo <= 54          ? "Informe o Modelo."
         : ASerie < 0             ? "Informe a Série."
         : ANumeroInicial <= 0    ? "Informe o número inicial."
         : ANumeroFinal <= 0      ? "Informe o número final."
                                  : nullptr;
}

// Fixed widths keep the parts readable without separators: series 1 becomes "001" and number 25
// becomes "000000025". The model is not padded, so it is expected to have two digits already. The
// year is the current one, so an identifier rebuilt after New Year differs from the one used
// before.
std::string TEmissorNFe::IdInutilizacao(const std::string& ACNPJ, int AModelo, int ASerie, int ANumeroInicial,
                                        int ANumeroFinal) {
  const std::string ano = CompletarEsquerda(std::to_string(DecodeDate(Now()).year % 100), "0", 2);
  return "ID" + Esquerda(DadosEmpresa.CodCidade, 2) + ano + RemoverCaracteresEspeciais(ACNPJ, true) +
         std::to_string(AModelo) + CompletarEsquerda(std::to_string(ASerie), "0", 3) +
         CompletarEsquerda(std::to_string(ANumeroInicial), "0", 9) +
         CompletarEsquerda(std::to_string(ANumeroFinal), "0", 9);
}

void TEmissorNFe::GravarArquivo(const std::string& arquivo, const std::string& bytes) {
  ::GravarArquivo(arquivo, bytes, false);  // the owner's alone, as the notes are
}

std::string TEmissorNFe::LerArquivo(const std::string& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  // The stream does not promise to set errno, so a zero is reported as "file not found" rather
  // than as an error with no cause.
  if (!entrada) throw EFileError(arquivo, errno ? errno : ENOENT);
  std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  if (entrada.bad()) throw EFileError(arquivo, errno);
  return bytes;
}

void TEmissorNFe::MostrarEtapa(int etapa) {
  // The position in the table is the step number callers pass, so new texts go at the end; entry 0
  // only fills the slot of "no step".
  static const char* const kTextos[] = {nullptr,
                                        "Verificando Status do servico...",
                                        "Enviando dados da NFe...",
                                        "Enviando cancelamento de NFe...",
                                        "Enviando Carta de Correção...",
                                        "Enviando pedido de Inutilização...",
                                        "Consultando NFe...",
                                        "Recebendo dados da NFe...",
                                        "Enviando Evento..."};
  // With nine entries, steps 1 to 8 show a text; 0, negative numbers and anything from 9 up close
  // the window.
  if (etapa <= 0 || etapa >= static_cast<int>(std::size(kTextos))) {
    FecharStatus();
    return;
  }
  MostrarStatus("", kTextos[etapa]);
}

// Shows the step's text while troca runs and closes it on return or on a standard exception. That
// exception is raised again as a plain Exception, so callers keep the text but can no longer catch
// the original type.
void TEmissorNFe::ExecutarEtapa(int etapa, const std::function<void()>& troca) {
  MostrarEtapa(etapa);
  try {
    troca();
  } catch (const std::exception& e) {
    MostrarEtapa(0);
    throw Exception(e.what());
  }
  MostrarEtapa(0);
}

// Asks first and waits only between checks: 3 checks at 1000 ms wait twice, 2000 ms in all, with
// no wait after the last. A count of 0 or less returns false without asking. The calling thread is
// blocked meanwhile.
bool TEmissorNFe::Sondar(int verificacoes, int intervaloMs, const std::function<bool()>& decidiu) {
  for (int n = 1; n <= verificacoes; ++n) {
    if (decidiu()) return true;
    if (n < verificacoes) Sleep(intervaloMs);
  }
  return false;
}

}  // namespace nfe

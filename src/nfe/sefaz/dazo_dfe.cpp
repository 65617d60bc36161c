/*
 * Resolves where a web service lives and which version to use, for a model, state and environment,
 * and holds the settings and SSL facade that go with it. A request for an address loads the
 * endpoint table on demand, searches one section, follows its redirections and then lets the
 * schema folder settle the version. The table and the schema list stay cached in the object and
 * are refreshed when the settings they were read for change. Derived components steer these
 * searches through virtual functions, which is why construction has two steps. Failures while
 * saving a file reach the log handler before they become exceptions.
 */
#include "nfe/sefaz/dazo_dfe.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

// Virtual calls made while this constructor runs reach the base versions, so a plain TDAZoDFe gets
// TConfiguracoes and an empty namespace. A derived class must use the other constructor and call
// Iniciar from its own body, where its overrides are in force.
TDAZoDFe::TDAZoDFe(TDAZoComponent* AOwner) : TDAZoDFe(AOwner, TAdiarCriacao{}) { Iniciar(); }

// Leaves FSSL and FPConfiguracoes null. Configuracoes() and SSL() dereference them, so neither may
// be used before Iniciar has run.
TDAZoDFe::TDAZoDFe(TDAZoComponent* AOwner, TAdiarCriacao) : fOwner(AOwner) {}

// Members are destroyed in reverse order of declaration: the settings go first, while the facade
// their setters use still exists.
TDAZoDFe::~TDAZoDFe() = default;

std::unique_ptr<TConfiguracoes> TDAZoDFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

void TDAZoDFe::Iniciar() {
  // The facade first, so that the settings' setters always find it.
  FSSL = std::make_unique<TDFeSSL>();
  FPConfiguracoes = CreateConfiguracoes();
  FPConfiguracoes->Name = "Configuracoes";

  const TCertificadosConf& certificados = FPConfiguracoes->Certificados();
  FSSL->SetURLPFX(certificados.URLPFX());
  FSSL->SetArquivoPFX(certificados.ArquivoPFX());
  FSSL->SetDadosPFX(certificados.DadosPFX());
  FSSL->SetNumeroSerie(certificados.NumeroSerie());
  // This local copy of the password is needed for one call only and is wiped straight afterwards,
  // so that it does not linger in released memory.
  AnsiString senha = certificados.Senha();
  FSSL->SetSenha(senha);
  crypto::Cleanse(senha);
  // Virtual: the derived namespace arrives here only because Iniciar runs inside the derived
  // constructor's body.
  FSSL->NameSpaceURI = GetNameSpaceURI();

  const TWebServicesConf& webServices = FPConfiguracoes->WebServices();
  FSSL->ProxyHost = webServices.ProxyHost();
  FSSL->ProxyPort = webServices.ProxyPort();
  FSSL->ProxyUser = webServices.ProxyUser();
  FSSL->ProxyPass = webServices.ProxyPass();
  FSSL->TimeOut = webServices.TimeOut();
  FSSL->TimeOutPorThread = webServices.TimeOutPorThread();
  FSSL->SSLType = webServices.SSLType();
  FSSL->ArquivoCA = webServices.ArquivoCA();

  const TGeralConf& geral = FPConfiguracoes->Geral();
  FSSL->SetSSLCryptLib(geral.SSLCryptLib());
  FSSL->SetSSLHttpLib(geral.SSLHttpLib());
  FSSL->SetSSLXmlSignLib(geral.SSLXmlSignLib());
}

void TDAZoDFe::FazerLog(const std::string& Msg, bool& Tratado) {
  // Reset first, so that a value left over from the caller cannot pass for a handled message when
  // no handler is set.
  Tratado = false;
  if (!Msg.empty() && OnGerarLog) OnGerarLog(Msg, Tratado);
}

// Can return normally, when the handler sets tratado, so a caller needs a result for that path, as
// Gravar has. The "ERRO: " prefix goes to the log only, not into the exception's text.
void TDAZoDFe::GerarException(const std::string& Msg, const std::exception* E) {
  std::string texto = Msg;
  if (E) texto += "\r\n" + std::string(E->what());
  bool tratado = false;
  FazerLog("ERRO: " + texto, tratado);
  if (!tratado) throw EDAZoDFeException(texto);
}

// ---- Endpoint table ----

namespace {

// Versions are compared as doubles. The margin absorbs rounding, yet is far below 0.01, the
// smallest step between two-decimal versions.
constexpr double kFolgaVersao = 1e-6;

bool VersaoAte(double versao, double limite) { return versao <= limite + kFolgaVersao; }
// The exact complement of VersaoAte: 4.0000001 against 4.00 counts as "up to", 4.01 as "above".
bool VersaoAcima(double versao, double limite) { return versao > limite + kFolgaVersao; }

std::string Aspas(const std::string& texto) { return "\"" + texto + "\""; }

}  // namespace

// An empty name makes LerServicoDeParams skip the schema step, so the version found with the
// address stands.
std::string TDAZoDFe::GetNomeSchema(const std::string& /*NomeServico*/) const { return ""; }

void TDAZoDFe::LerParamsIni(bool ApenasSeNaoCarregado) {
  TWebServicesConf& webServices = FPConfiguracoes->WebServices();
  const std::string arquivo = FPConfiguracoes->Arquivos().IniServicos();
  // False on the first load, so lines the application has already put into Params are kept instead
  // of being read over.
  const bool outraTabela =
      FPIniParamsCarregado && (arquivo != FPIniParamsArquivo || webServices.Ambiente != FPIniParamsAmbiente);
  if (ApenasSeNaoCarregado && FPIniParamsCarregado && !outraTabela) return;
  if (webServices.Params().empty() || outraTabela) webServices.LerParams();
  // Also reached for an unchanged table when ApenasSeNaoCarregado is false; lines changed in
  // Params are then taken over.
  FPIniParams.SetStrings(webServices.Params());
  FPIniParamsCarregado = true;
  // Recorded only after the load: if LerParams throws, the old values stay and the next call tries
  // again.
  FPIniParamsArquivo = arquivo;
  FPIniParamsAmbiente = webServices.Ambiente;
}

std::string TDAZoDFe::ExtrairVersaoSchema(const std::string& NomeArquivo) const {
  const size_t inicio = NomeArquivo.find(FPSeparadorVersaoSchema);
  if (inicio == std::string::npos) return "";
  const size_t de = inicio + FPSeparadorVersaoSchema.size();
  const size_t fim = NomeArquivo.find(".xsd", de);
  return NomeArquivo.substr(de, fim == std::string::npos ? std::string::npos : fim - de);
}

std::string TDAZoDFe::FormatarVersao(double Versao) const {
  // Written as a negation so that NaN gives "" too.
  if (!(Versao > 0)) return "";
  char texto[32];
  std::snprintf(texto, sizeof texto, "%.2f", Versao);
  return texto;
}

double TDAZoDFe::StrParaVersao(const std::string& Texto) const {
  std::string normal = Trim(Texto);
  for (char& c : normal)
    if (c == ',') c = '.';
  if (normal.empty()) return 0;
  double valor = 0;
  auto [fim, erro] = std::from_chars(normal.data(), normal.data() + normal.size(), valor);
  // The whole text must be a number: "4,00" gives 4, "4.00a" gives 0. Searches pass over 0, since
  // it is never above their starting value of 0.
  return erro == std::errc() && fim == normal.data() + normal.size() ? valor : 0;
}

void TDAZoDFe::LocalizarArquivoSchema(const std::string& NomeSchema, double& Versao, std::string& ArqSchema) {
  if (NomeSchema.empty()) return;
  const std::string pasta = FPConfiguracoes->Arquivos().PathSchemas();
  // The folder is listed once and the list reused until PathSchemas changes. An empty list is not
  // treated as cached, so the next call looks again.
  if (pasta != FPathSchemas) {
    FListaDeSchemas.clear();
    FPathSchemas = pasta;
  }
  if (FListaDeSchemas.empty()) {
    ListarArquivosMascara(pasta + "*.xsd", FListaDeSchemas, false, 2);
    if (FListaDeSchemas.empty())
      throw EDAZoDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
  }

  // Version 0 asks for the file without a version: for a schema named "x", 0 looks for "x.xsd" and
  // 4 for "x_v4.00.xsd".
  const std::string procurado = Versao != 0
                                    ? NomeSchema + FPSeparadorVersaoSchema + FormatarVersao(Versao) + ".xsd"
                                    : NomeSchema + ".xsd";
  std::string achado;
  double versaoAchada = 0;
  for (const std::string& nome : FListaDeSchemas)
    if (SameText(nome, procurado)) {
      achado = nome;
      versaoAchada = Versao;
      break;
    }
  // No exact file: take the highest version not above the one asked for. With 2.00, 3.10 and 5.00
  // present, a request for 4.00 gives 3.10. The prefix includes the separator, so a longer schema
  // name that merely starts alike does not match.
  if (achado.empty() && Versao > 0) {
    const std::string prefixo = NomeSchema + FPSeparadorVersaoSchema;
    for (const std::string& nome : FListaDeSchemas) {
      if (nome.compare(0, prefixo.size(), prefixo) != 0) continue;
      const double versao = StrParaVersao(ExtrairVersaoSchema(nome));
      if (versao > 0 && VersaoAcima(versao, versaoAchada) && VersaoAte(versao, Versao)) {
        versaoAchada = versao;
        achado = nome;
      }
    }
  }
  // Version 0 can also mean that the unversioned file was found, so ArqSchema is what tells
  // success from failure.
  Versao = versaoAchada;
  ArqSchema = achado.empty() ? std::string() : pasta + achado;
}

void TDAZoDFe::LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico,
                                       double& Versao, std::string& URL) {
  LerParamsIni(true);
  URL.clear();
  if (!FPIniParams.SectionExists(NomeSessao)) return;
  const std::string prefixo = UpperCase(NomeServico) + "_";
  char versaoTexto[32];
  std::snprintf(versaoTexto, sizeof versaoTexto, "%.2f", Versao);
  std::string valor = FPIniParams.ReadString(NomeSessao, prefixo + versaoTexto, "");
  double achada = Versao;
  // No value under the exact version. With keys for 2.00 and 3.10, a request for 4.00 takes 3.10;
  // keys whose suffix is not a number parse as 0 and drop out.
  if (valor.empty()) {
    achada = 0;
    for (const std::string& chave : FPIniParams.ReadSection(NomeSessao)) {
      const std::string maiuscula = UpperCase(chave);
      if (maiuscula.compare(0, prefixo.size(), prefixo) != 0) continue;
      const double versao = StrParaVersao(maiuscula.substr(prefixo.size()));
      if (VersaoAcima(versao, achada) && VersaoAte(versao, Versao)) {
        achada = versao;
        valor = FPIniParams.ReadString(NomeSessao, chave, "");
      }
    }
  }
  Versao = achada;
  URL = achada > 0 ? valor : FPIniParams.ReadString(NomeSessao, NomeServico, "");
}

void TDAZoDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TfscTipoAmbiente TipoAmbiente, const std::string& NomeServico, double& Versao,
                                  std::string& URL, std::string& Servico, std::string& SoapAction) {
  if (ModeloDFe.empty()) throw EDAZoDFeException("ModeloDFe não pode ser vazio");
  if (UF.empty()) throw EDAZoDFeException("UF não pode ser vazia");
  LerParamsIni(true);
  const std::string& recurso = FPConfiguracoes->WebServices().ResourceName;
  std::string sessao = ModeloDFe + "_" + UF + "_" + (TipoAmbiente == taProducao ? "P" : "H");

  // Versao keeps the version asked for until the end; each section works on this copy.
  double versaoTrabalho = Versao;
  auto lerSessao = [&] {
    LerServicoChaveDeParams(sessao, NomeServico, versaoTrabalho, URL);
    Servico.clear();
    SoapAction.clear();
    const std::string wsdl = FPIniParams.ReadString(sessao, "WSDL", "");
    if (!wsdl.empty()) {
      // The namespace and action are searched from the address's version, each with its own copy,
      // so that a lower version found for them does not change the address's.
      double v = versaoTrabalho;
      LerServicoChaveDeParams(wsdl, NomeServico, v, Servico);
    }
    const std::string soap = FPIniParams.ReadString(sessao, "SoapAction", "");
    if (!soap.empty()) {
      double v = versaoTrabalho;
      LerServicoChaveDeParams(soap, NomeServico, v, SoapAction);
    }
  };
  lerSessao();

  std::string visitadas;
  while (URL.empty()) {
    // Each section is noted before its redirection is followed, so a chain A, B, A ends in an
    // exception instead of looping forever.
    if (visitadas.find(sessao) != std::string::npos)
      throw EDAZoDFeException("Redirecionamento circular detectado: Sessão " + Aspas(sessao) + " no arquivo " +
                              Aspas(recurso));
    visitadas += sessao + ";";
    // An empty URL can mean a missing section or a missing key; testing the section here gives
    // each its own message.
    if (!FPIniParams.SectionExists(sessao))
      throw EDAZoDFeException("Sessão " + Aspas(sessao) + ", não encontrada no arquivo " + Aspas(recurso));
    const std::string usar = FPIniParams.ReadString(sessao, "Usar", "");
    if (usar.empty())
      throw EDAZoDFeException("URL para o serviço " + Aspas(NomeServico) + " não encontrada na sessão " +
                              Aspas(sessao) + " no arquivo " + Aspas(recurso));
    sessao = usar;
    // Start again from the version asked for, since the previous section may have lowered it or
    // set it to 0.
    versaoTrabalho = Versao;
    lerSessao();
  }

  const std::string schema = GetNomeSchema(NomeServico);
  if (!schema.empty()) {
    // Searched from the version asked for, not the address's, and the result wins. Asking for 4.00
    // with an address under 3.10 and a 4.00 schema returns version 4.00 with the 3.10 address.
    double versaoSchema = Versao;
    std::string arquivo;
    LocalizarArquivoSchema(schema, versaoSchema, arquivo);
    if (versaoSchema > 0) versaoTrabalho = versaoSchema;
  }
  // 0 means neither the address nor a schema had a version; the caller's value then stays.
  if (versaoTrabalho > 0) Versao = versaoTrabalho;
}

void TDAZoDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TfscTipoAmbiente TipoAmbiente, const std::string& NomeServico, double& Versao,
                                  std::string& URL) {
  std::string servico, soapAction;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

double TDAZoDFe::LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                   TfscTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                   double VersaoBase) {
  std::string url;
  // The by-value VersaoBase serves as both input and result. An address found nowhere raises an
  // exception here too, although only the version is wanted.
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
  return VersaoBase;
}

std::string TDAZoDFe::LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TfscTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase) {
  std::string url;
  LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
  return url;
}

// ---- Files ----

bool TDAZoDFe::Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML, const std::string& aPath,
                      bool /*ConteudoEhUTF8*/) {
  // The block covers every step, so even a missing file name is reported through GerarException.
  try {
    const std::filesystem::path caminho(NomeArquivo);
    const std::string nome = caminho.filename().string();
    if (nome.empty()) throw EDAZoDFeException("Nome de arquivo não informado");
    std::string pasta = caminho.parent_path().string();
    if (pasta.empty()) pasta = aPath;
    if (pasta.empty()) pasta = FPConfiguracoes->Arquivos().PathSalvar();
    pasta = ComBarraFinal(pasta);
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    // An error matters only if the folder is still absent afterwards.
    if (ec && !std::filesystem::is_directory(pasta)) throw EFileError(pasta, ec.value());

    std::string conteudo = ConteudoXML;
    // The search resumes at the place of the removal, so markers in a row all go: "a<-><-><-><->b"
    // becomes "ab".
    for (size_t p = conteudo.find("<-><->"); p != std::string::npos; p = conteudo.find("<-><->", p))
      conteudo.erase(p, 6);
    // Text is UTF-8 already, so both forms write the same bytes; an old declaration of another encoding goes,
    // so that the file does not start with two.
    if (!XMLDeclaradoUTF8(conteudo) && TrimLeft(conteudo).rfind("<?xml", 0) == 0)
      conteudo = RemoverDeclaracaoXML(conteudo);
    GravarArquivo(pasta + nome, ConverterXMLParaUTF8(conteudo), false);
    return true;
  } catch (const std::exception& e) {
    GerarException("Erro ao salvar.", &e);
    return false;
  }
}

// ---- Links and mail ----

void TDAZoDFe::SetMAIL(TDAZoMail* AValue) {
  // Setting the same component again must not register for its notification twice.
  if (AValue == FMAIL) return;
  if (FMAIL) FMAIL->RemoveFreeNotification(this);
  FMAIL = AValue;
  if (FMAIL) FMAIL->FreeNotification(this);
}

void TDAZoDFe::SetIntegrador(IDAZoIntegrador* AValue) {
  if (AValue == FIntegrador) return;
  if (FIntegradorComponente) FIntegradorComponente->RemoveFreeNotification(this);
  FIntegrador = AValue;
  FIntegradorComponente = AValue ? &AValue->Componente() : nullptr;
  if (FIntegradorComponente) FIntegradorComponente->FreeNotification(this);
}

void TDAZoDFe::Notification(TDAZoComponent* AComponent, TOperation Operation) {
  TDAZoComponent::Notification(AComponent, Operation);
  // The leaving component is only compared by address and forgotten; nothing is called on it.
  if (Operation != TOperation::opRemove) return;
  if (FMAIL && AComponent == FMAIL) FMAIL = nullptr;
  if (FIntegradorComponente && AComponent == FIntegradorComponente) {
    FIntegrador = nullptr;
    FIntegradorComponente = nullptr;
  }
}

void TDAZoDFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                           const std::vector<std::string>& Anexos, std::istream* StreamNFe,
                           const std::string& NomeArq, const std::vector<std::string>& sReplyTo) {
  if (!FMAIL) throw EDAZoDFeException("Componente DAZoMail não associado");
  EnviarEmailDocumento(*FMAIL, sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo);
}

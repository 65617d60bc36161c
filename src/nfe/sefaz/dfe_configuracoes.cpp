/*
 * Keeps a fiscal-document component's settings in five groups, which TConfiguracoes builds
 * together, and copies, saves and loads them as INI values. Many setters also pass the value to
 * the owner's TDFeSSL, so Assign and LerIni go through setters where a facade depends on it. Some
 * values live in the fixed sections "DFe" and "Proxy"; the others go to the section SessaoIni
 * names and are skipped when it is empty. ChaveCryptINI has to be set before saving or loading,
 * because the passwords are scrambled with it. The path methods turn the separation options into
 * folders and create them.
 */
#include "nfe/sefaz/dfe_configuracoes.h"

#include <algorithm>
#include <filesystem>

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/dazo_dfe.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/embedded_text.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace {

// Section names are part of the saved format: after a rename, the values in existing files would
// no longer be found.
const char* const kSecaoDFe = "DFe";
const char* const kSecaoProxy = "Proxy";
// FormatoAlerta falls back to this text when the configured one holds none of the markers.
const char* const kFormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
// Looked for in the application's folder when no CA file was informed.
const char* const kArquivoCAPadrao = "CertificadosConfiaveis.pem";

// Stores the enumerator's ordinal, so the order of the enumerators is part of the file format:
// inserting one in the middle changes the meaning of files already saved.
template <class E>
void GravarEnum(TMemIniFile& ini, const std::string& secao, const std::string& chave, E valor) {
  ini.WriteInteger(secao, chave, static_cast<int>(valor));
}

// The scrambled bytes of a secret in Base64.
std::string Embaralhado64(const AnsiString& segredo, const AnsiString& chave) {
  // EmbaralharXOR undoes itself when applied again with the same key, which is why the reading
  // side calls the same function.
  AnsiString embaralhado = EmbaralharXOR(segredo, chave);
  std::string texto = crypto::Base64Encode(embaralhado);
  // The scrambled bytes are wiped once encoded; the Base64 text is what remains.
  crypto::Cleanse(embaralhado);
  return texto;
}

// The secret of a Base64 value, unscrambled with the key; false when the value is no Base64.
bool Desembaralhar64(const std::string& valor, const AnsiString& chave, AnsiString& segredo) {
  AnsiString bytes;
  // On a decoding failure segredo is left untouched, and callers then keep the password they
  // already have.
  if (!crypto::Base64Decode(valor, bytes)) return false;
  segredo = EmbaralharXOR(bytes, chave);
  crypto::Cleanse(bytes);
  return true;
}

bool TerminaCom(const std::string& texto, const std::string& fim) {
  // The length is compared first, because the unsigned subtraction would wrap around for a text
  // shorter than the ending.
  return texto.size() >= fim.size() && texto.compare(texto.size() - fim.size(), fim.size(), fim) == 0;
}

// An empty name is accepted and does nothing. A creation error counts only when the folder is
// still not there, so another process creating it at the same moment is no failure.
void CriarPasta(const std::string& pasta) {
  if (pasta.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(pasta, ec);
  if (ec && !std::filesystem::is_directory(pasta)) throw EFileError(pasta, ec.value());
}

// Keeps exactly one slash at the join when the path ends in at most one: "Docs" and "Docs/" with
// "NFe" both give "Docs/NFe". No slash is added at the end.
void AdicionarParte(std::string& path, const std::string& parte) {
  if (path.empty() || path.back() != '/') path += '/';
  path += parte;
}

}  // namespace

// ---- TDFeConfGrupo ----

TDFeConfGrupo::TDFeConfGrupo(TConfiguracoes& AConfiguracoes, std::string AName)
    : fpConfiguracoes(AConfiguracoes), fName(std::move(AName)) {}

// Null for settings without an owner. The setters then store the value in their field and pass it
// to no facade, hence the test in each of them.
TDFeSSL* TDFeConfGrupo::SSL() const {
  TDAZoDFe* dono = fpConfiguracoes.Owner();
  return dono ? &dono->SSL() : nullptr;
}

const std::string& TDFeConfGrupo::SessaoIni() const { return fpConfiguracoes.SessaoIni(); }

// ---- TGeralConf ----

TGeralConf::TGeralConf(TConfiguracoes& AConfiguracoes) : TDFeConfGrupo(AConfiguracoes, "GeralConf") {}

namespace {

// One row ties a ready-made choice to the three libraries it stands for.
struct TPresetSSL {
  TSSLLib lib;
  TSSLCryptLib crypt;
  TSSLHttpLib http;
  TSSLXmlSignLib xmlSign;
};

// Read in both directions: SetSSLLib goes from the name to the three libraries, RecalcularSSLLib
// from the three back to the name. Each combination therefore has to appear once, or the later row
// could never be reported. libCustom has no row, as it stands for everything else.
const TPresetSSL kPresets[] = {
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomDelphiSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
};

}  // namespace

// Applies a preset as a unit: either all three libraries change or the previous ones are put back
// as far as the facade allows. A value without a row, such as libCustom, changes the name alone
// and leaves the three libraries as they are.
void TGeralConf::SetSSLLib(TSSLLib value) {
  const TPresetSSL* preset = nullptr;
  for (const TPresetSSL& p : kPresets)
    if (p.lib == value) preset = &p;
  if (preset) {
    const TPresetSSL anterior{fSSLLib, fSSLCryptLib, fSSLHttpLib, fSSLXmlSignLib};
    // While this is set, the three setters do not recalculate the name. After a failure fSSLLib
    // therefore still holds the earlier choice, not libCustom from a half-applied mixture.
    fDefinindoPreset = true;
    try {
      SetSSLCryptLib(preset->crypt);
      SetSSLHttpLib(preset->http);
      SetSSLXmlSignLib(preset->xmlSign);
    } catch (...) {
      // The facade refused one of them: the choices already passed go back.
      try {
        // Undone in the reverse order of setting. A refusal during the undo is swallowed, so that
        // it does not hide the first error.
        SetSSLXmlSignLib(anterior.xmlSign);
        SetSSLHttpLib(anterior.http);
        SetSSLCryptLib(anterior.crypt);
      } catch (...) {
      }
      fDefinindoPreset = false;
      // Rethrows the facade's original refusal, since the inner handler has already ended.
      throw;
    }
    fDefinindoPreset = false;
  }
  fSSLLib = value;
}

void TGeralConf::SetSSLCryptLib(TSSLCryptLib value) {
  // The facade is asked first: if it throws, the field keeps the old value and the two still
  // agree. The HTTP and signature setters do the same.
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLCryptLib(value);
  fSSLCryptLib = value;
  if (!fDefinindoPreset) RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib value) {
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLHttpLib(value);
  fSSLHttpLib = value;
  if (!fDefinindoPreset) RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib value) {
  if (TDFeSSL* ssl = SSL()) ssl->SetSSLXmlSignLib(value);
  fSSLXmlSignLib = value;
  if (!fDefinindoPreset) RecalcularSSLLib();
}

// Starts from libCustom and replaces it on an exact match. For example cryOpenSSL, httpOpenSSL and
// xsLibXml2 give libOpenSSL; changing the HTTP library alone to httpWinHttp gives libCustom.
void TGeralConf::RecalcularSSLLib() {
  fSSLLib = libCustom;
  for (const TPresetSSL& p : kPresets)
    if (p.crypt == fSSLCryptLib && p.http == fSSLHttpLib && p.xmlSign == fSSLXmlSignLib) {
      fSSLLib = p.lib;
      return;
    }
}

// The code comes from the conversion text, not from the enumerator's ordinal.
int TGeralConf::FormaEmissaoCodigo() const { return std::stoi(TipoEmissaoParaStr(FormaEmissao)); }

// A format has to hold at least one marker to be usable: "Erro: %MSG%" is returned as given, while
// "Erro" or an empty text gives the default. The stored field is not altered.
std::string TGeralConf::FormatoAlerta() const {
  static const char* const marcadores[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
  for (const char* m : marcadores)
    if (fFormatoAlerta.find(m) != std::string::npos) return fFormatoAlerta;
  return kFormatoAlertaPadrao;
}

void TGeralConf::Assign(const TGeralConf& Source) {
  // The three libraries are copied rather than the preset name, so a custom combination survives;
  // each setter recalculates SSLLib along the way.
  SetSSLCryptLib(Source.SSLCryptLib());
  SetSSLHttpLib(Source.SSLHttpLib());
  SetSSLXmlSignLib(Source.SSLXmlSignLib());
  FormaEmissao = Source.FormaEmissao;
  Salvar = Source.Salvar;
  ExibirErroSchema = Source.ExibirErroSchema;
  fFormatoAlerta = Source.fFormatoAlerta;
  RetirarAcentos = Source.RetirarAcentos;
  RetirarEspacos = Source.RetirarEspacos;
  IdentarXML = Source.IdentarXML;
  ValidarDigest = Source.ValidarDigest;
}

void TGeralConf::GravarIni(TMemIniFile& AIni) const {
  // The preset name is not saved, because it follows from these three values when they are read
  // back.
  GravarEnum(AIni, kSecaoDFe, "SSLCryptLib", fSSLCryptLib);
  GravarEnum(AIni, kSecaoDFe, "SSLHttpLib", fSSLHttpLib);
  GravarEnum(AIni, kSecaoDFe, "SSLXmlSignLib", fSSLXmlSignLib);
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  GravarEnum(AIni, sessao, "FormaEmissao", FormaEmissao);
  AIni.WriteBool(sessao, "SalvarGer", Salvar);
  AIni.WriteBool(sessao, "ExibirErroSchema", ExibirErroSchema);
  // Writes the effective format, so a file saved with no format configured holds the default text.
  AIni.WriteString(sessao, "FormatoAlerta", FormatoAlerta());
  AIni.WriteBool(sessao, "RetirarAcentos", RetirarAcentos);
  AIni.WriteBool(sessao, "RetirarEspacos", RetirarEspacos);
  AIni.WriteBool(sessao, "IdentarXML", IdentarXML);
  AIni.WriteBool(sessao, "ValidarDigest", ValidarDigest);
}

void TGeralConf::LerIni(const TMemIniFile& AIni) {
  // The current value serves as the default, so a key absent from the file changes nothing. The
  // setters are used so that the facade follows and the preset name is recalculated.
  SetSSLCryptLib(LerEnumIni(AIni, kSecaoDFe, "SSLCryptLib", fSSLCryptLib, cryWinCrypt));
  SetSSLHttpLib(LerEnumIni(AIni, kSecaoDFe, "SSLHttpLib", fSSLHttpLib, httpIndy));
  SetSSLXmlSignLib(LerEnumIni(AIni, kSecaoDFe, "SSLXmlSignLib", fSSLXmlSignLib, xsLibXml2));
  const std::string& sessao = SessaoIni();
  // Without a section name the rest keeps its current values, matching what GravarIni leaves out.
  if (sessao.empty()) return;
  FormaEmissao = LerEnumIni(AIni, sessao, "FormaEmissao", FormaEmissao, teOffLine);
  Salvar = AIni.ReadBool(sessao, "SalvarGer", Salvar);
  ExibirErroSchema = AIni.ReadBool(sessao, "ExibirErroSchema", ExibirErroSchema);
  fFormatoAlerta = AIni.ReadString(sessao, "FormatoAlerta", fFormatoAlerta);
  RetirarAcentos = AIni.ReadBool(sessao, "RetirarAcentos", RetirarAcentos);
  RetirarEspacos = AIni.ReadBool(sessao, "RetirarEspacos", RetirarEspacos);
  IdentarXML = AIni.ReadBool(sessao, "IdentarXML", IdentarXML);
  ValidarDigest = AIni.ReadBool(sessao, "ValidarDigest", ValidarDigest);
}

// ---- TWebServicesConf ----

TWebServicesConf::TWebServicesConf(TConfiguracoes& AConfiguracoes)
    : TDFeConfGrupo(AConfiguracoes, "WebServicesConf") {}

// An unknown state is ignored without an error, so name and code stay a matching pair: "SP" stores
// 35, while "XX" leaves both as they were.
void TWebServicesConf::SetUF(const std::string& value) {
  int codigo = UFParaCodigoUF(value);
  if (codigo == 0) return;
  fUF = value;
  fUFCodigo = codigo;
}

int TWebServicesConf::AmbienteCodigo() const { return std::stoi(TipoAmbienteParaStr(Ambiente)); }

// An unchanged value is not passed on again; a new one is stored and handed to the facade. The
// proxy, time-out and SSL-type setters below share this form.
void TWebServicesConf::SetProxyHost(const std::string& value) {
  if (value == fProxyHost) return;
  fProxyHost = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyHost = value;
}

void TWebServicesConf::SetProxyPort(const std::string& value) {
  if (value == fProxyPort) return;
  fProxyPort = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyPort = value;
}

void TWebServicesConf::SetProxyUser(const std::string& value) {
  if (value == fProxyUser) return;
  fProxyUser = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyUser = value;
}

void TWebServicesConf::SetProxyPass(const std::string& value) {
  if (value == fProxyPass) return;
  fProxyPass = value;
  if (TDFeSSL* ssl = SSL()) ssl->ProxyPass = value;
}

void TWebServicesConf::SetTimeOut(int value) {
  if (value == fTimeOut) return;
  fTimeOut = value;
  if (TDFeSSL* ssl = SSL()) ssl->TimeOut = value;
}

void TWebServicesConf::SetTimeOutPorThread(bool value) {
  if (value == fTimeOutPorThread) return;
  fTimeOutPorThread = value;
  if (TDFeSSL* ssl = SSL()) ssl->TimeOutPorThread = value;
}

void TWebServicesConf::SetSSLType(TSSLType value) {
  if (value == fSSLType) return;
  fSSLType = value;
  if (TDFeSSL* ssl = SSL()) ssl->SSLType = value;
}

// The informed file wins, even when it does not exist. Otherwise the default in the application's
// folder is used if it is there, and an empty text means no CA file. The error_code form turns a
// failed look-up into "not there" instead of an exception.
std::string TWebServicesConf::ArquivoCA() const {
  if (!Trim(fArquivoCA).empty()) return Trim(fArquivoCA);
  const std::string padrao = ApplicationFolder() + kArquivoCAPadrao;
  std::error_code ec;
  return std::filesystem::is_regular_file(padrao, ec) ? padrao : std::string();
}

void TWebServicesConf::SetArquivoCA(const std::string& value) {
  fArquivoCA = value;
  // The field keeps what was informed, but the facade gets the resolved path: setting an empty
  // value hands it the default file when one exists. There is no test for an equal value, since
  // that file may have appeared meanwhile.
  if (TDFeSSL* ssl = SSL()) ssl->ArquivoCA = ArquivoCA();
}

// Zero and negative values become 5, so at least one attempt is configured.
void TWebServicesConf::SetTentativas(int value) { fTentativas = value <= 0 ? 5 : value; }

// Values below 1000 are raised to it: 200 becomes 1000, 3000 stays.
void TWebServicesConf::SetIntervaloTentativas(unsigned value) { fIntervaloTentativas = std::max(value, 1000u); }

// Every way of not having the file, whether no name, no such file or a read failure, gives an
// empty text, which LerParams takes as the sign to use the embedded table.
AnsiString TWebServicesConf::LerArquivoServicos() const {
  const std::string arquivo = Trim(fpConfiguracoes.Arquivos().IniServicos());
  std::error_code ec;
  if (arquivo.empty() || !std::filesystem::is_regular_file(arquivo, ec)) return "";
  try {
    return LerArquivo(arquivo);
  } catch (const EFileError&) {
    // An unreadable table file is no error: the embedded one serves.
    return "";
  }
}

AnsiString TWebServicesConf::LerRecursoServicos() const {
  // ResourceName selects the embedded table here and also names the default .ini in IniServicos,
  // so both sources follow the same setting.
  std::string texto;
  FindEmbeddedText(ResourceName, texto);
  return texto;
}

// A file on disk takes precedence over the embedded table, which lets addresses be replaced
// without a new build. Both sources are treated as Windows-1252 and converted before being split
// into lines.
void TWebServicesConf::LerParams() {
  AnsiString texto = LerArquivoServicos();
  if (texto.empty()) texto = LerRecursoServicos();
  SetParams(SplitLines(Win1252ToUtf8(texto)));
}

void TWebServicesConf::Assign(const TWebServicesConf& Source) {
  // Goes through the setter, so a source whose state is not a known one leaves the current state
  // here.
  SetUF(Source.UF());
  Ambiente = Source.Ambiente;
  Visualizar = Source.Visualizar;
  Salvar = Source.Salvar;
  SetProxyHost(Source.ProxyHost());
  SetProxyPort(Source.ProxyPort());
  SetProxyUser(Source.ProxyUser());
  SetProxyPass(Source.ProxyPass());
  AguardarConsultaRet = Source.AguardarConsultaRet;
  SetTentativas(Source.Tentativas());
  SetIntervaloTentativas(Source.IntervaloTentativas());
  AjustaAguardaConsultaRet = Source.AjustaAguardaConsultaRet;
  SetTimeOut(Source.TimeOut());
  SetTimeOutPorThread(Source.TimeOutPorThread());
  SetSSLType(Source.SSLType());
  // Copies the informed name, not the resolved one, so a target without a CA file of its own still
  // looks for the default itself.
  SetArquivoCA(Source.ArquivoCAInformado());
  QuebradeLinha = Source.QuebradeLinha;
  ResourceName = Source.ResourceName;
  SetParams(Source.Params());
  fTimeZoneConf.Assign(Source.TimeZoneConf());
}

void TWebServicesConf::GravarIni(TMemIniFile& AIni) const {
  AIni.WriteString(kSecaoDFe, "UF", fUF);
  GravarEnum(AIni, kSecaoDFe, "TimeZone.Modo", fTimeZoneConf.ModoDeteccao());
  AIni.WriteString(kSecaoDFe, "TimeZone.Str", fTimeZoneConf.TimeZoneStr());
  // The field is written as informed; the default path is not fixed in the file.
  AIni.WriteString(kSecaoDFe, "ArquivoCA", fArquivoCA);
  AIni.WriteString(kSecaoProxy, "Servidor", fProxyHost);
  AIni.WriteString(kSecaoProxy, "Porta", fProxyPort);
  AIni.WriteString(kSecaoProxy, "Usuario", fProxyUser);
  // Without a key of its own the password would stand beside its key (the host): written empty.
  const AnsiString& chave = fpConfiguracoes.ChaveCryptINI;
  AIni.WriteString(kSecaoProxy, "Senha", Trim(chave).empty() ? std::string() : Embaralhado64(fProxyPass, chave));
  const std::string& sessao = SessaoIni();
  // State, time zone, CA file and proxy have been written by now; what follows depends on the
  // named section.
  if (sessao.empty()) return;
  GravarEnum(AIni, sessao, "Ambiente", Ambiente);
  AIni.WriteBool(sessao, "SalvarWS", Salvar);
  AIni.WriteInteger(sessao, "Timeout", fTimeOut);
  AIni.WriteBool(sessao, "TimeoutPorThread", fTimeOutPorThread);
  AIni.WriteBool(sessao, "Visualizar", Visualizar);
  AIni.WriteBool(sessao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  AIni.WriteInteger(sessao, "AguardarConsultaRet", static_cast<int>(AguardarConsultaRet));
  AIni.WriteInteger(sessao, "IntervaloTentativas", static_cast<int>(fIntervaloTentativas));
  AIni.WriteInteger(sessao, "Tentativas", fTentativas);
  GravarEnum(AIni, sessao, "SSLType", fSSLType);
  AIni.WriteString(sessao, "QuebradeLinha", QuebradeLinha);
}

void TWebServicesConf::LerIni(const TMemIniFile& AIni) {
  SetUF(AIni.ReadString(kSecaoDFe, "UF", fUF));
  // The mode is read before the offset, because only the manual mode takes its offset from the
  // file.
  fTimeZoneConf.SetModoDeteccao(
      LerEnumIni(AIni, kSecaoDFe, "TimeZone.Modo", fTimeZoneConf.ModoDeteccao(), tzManual));
  if (fTimeZoneConf.ModoDeteccao() == tzManual) {
    try {
      fTimeZoneConf.SetTimeZoneStr(AIni.ReadString(kSecaoDFe, "TimeZone.Str", fTimeZoneConf.TimeZoneStr()));
    } catch (const EDAZoException&) {
      // A refused offset keeps the current one.
    }
  }
  SetArquivoCA(AIni.ReadString(kSecaoDFe, "ArquivoCA", fArquivoCA));
  // The host has to be read before the password, since it may serve as the password's key below.
  SetProxyHost(AIni.ReadString(kSecaoProxy, "Servidor", fProxyHost));
  SetProxyPort(AIni.ReadString(kSecaoProxy, "Porta", fProxyPort));
  SetProxyUser(AIni.ReadString(kSecaoProxy, "Usuario", fProxyUser));
  // An empty entry keeps the current password. GravarIni writes it empty when there is no key, so
  // loading such a file does not erase a password set in code.
  const std::string senha = AIni.ReadString(kSecaoProxy, "Senha", "");
  if (!senha.empty()) {
    const AnsiString& chave = fpConfiguracoes.ChaveCryptINI;
    AnsiString clara;
    // With ChaveCryptINI blank, the host just read is the key. A value that is not Base64 is
    // passed over and the current password stays.
    if (Desembaralhar64(senha, Trim(chave).empty() ? fProxyHost : chave, clara)) SetProxyPass(clara);
    crypto::Cleanse(clara);
  }
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  Ambiente = LerEnumIni(AIni, sessao, "Ambiente", Ambiente, taHomologacao);
  Salvar = AIni.ReadBool(sessao, "SalvarWS", Salvar);
  SetTimeOut(AIni.ReadInteger(sessao, "Timeout", fTimeOut));
  SetTimeOutPorThread(AIni.ReadBool(sessao, "TimeoutPorThread", fTimeOutPorThread));
  Visualizar = AIni.ReadBool(sessao, "Visualizar", Visualizar);
  AjustaAguardaConsultaRet = AIni.ReadBool(sessao, "AjustaAguardaConsultaRet", AjustaAguardaConsultaRet);
  int aguardar = AIni.ReadInteger(sessao, "AguardarConsultaRet", static_cast<int>(AguardarConsultaRet));
  // A negative number is ignored; cast to unsigned it would become an enormous wait.
  if (aguardar >= 0) AguardarConsultaRet = static_cast<unsigned>(aguardar);
  int intervalo = AIni.ReadInteger(sessao, "IntervaloTentativas", static_cast<int>(fIntervaloTentativas));
  // Negatives are cut to 0 before the cast and then raised to the minimum: -5 gives 0 and then
  // 1000. Cast directly, -5 would become 4294967291 with a 32-bit unsigned and pass the minimum.
  SetIntervaloTentativas(static_cast<unsigned>(std::max(intervalo, 0)));
  // The setter turns a zero or negative entry into 5 here too.
  SetTentativas(AIni.ReadInteger(sessao, "Tentativas", fTentativas));
  SetSSLType(LerEnumIni(AIni, sessao, "SSLType", fSSLType, LT_SSHv2));
  QuebradeLinha = AIni.ReadString(sessao, "QuebradeLinha", QuebradeLinha);
}

// ---- TCertificadosConf ----

TCertificadosConf::TCertificadosConf(TConfiguracoes& AConfiguracoes)
    : TDFeConfGrupo(AConfiguracoes, "CertificadosConf") {}

// Both parts are wiped, because the scrambled password and its key together give the password
// back.
TCertificadosConf::~TCertificadosConf() {
  crypto::Cleanse(fSenha);
  crypto::Cleanse(fChaveSenha);
}

void TCertificadosConf::SetArquivoPFX(const std::string& value) {
  if (value == fArquivoPFX) return;
  fArquivoPFX = value;
  if (TDFeSSL* ssl = SSL()) ssl->SetArquivoPFX(value);
}

// Takes the certificate's raw bytes; the INI methods convert them to and from Base64.
void TCertificadosConf::SetDadosPFX(const AnsiString& value) {
  if (value == fDadosPFX) return;
  fDadosPFX = value;
  if (TDFeSSL* ssl = SSL()) ssl->SetDadosPFX(value);
}

void TCertificadosConf::SetURLPFX(const std::string& value) {
  if (value == fURLPFX) return;
  fURLPFX = value;
  if (TDFeSSL* ssl = SSL()) ssl->SetURLPFX(value);
}

// Serial numbers are often pasted in spaced pairs: "12 ab 3f" is stored as "12AB3F". The
// comparison comes after this clean-up, so the same number in another form is not sent to the
// facade again.
void TCertificadosConf::SetNumeroSerie(const std::string& value) {
  std::string semBrancos;
  for (char c : value)
    if (c != ' ') semBrancos += c;
  semBrancos = Trim(UpperCase(semBrancos));
  if (semBrancos == fNumeroSerie) return;
  fNumeroSerie = semBrancos;
  if (TDFeSSL* ssl = SSL()) ssl->SetNumeroSerie(fNumeroSerie);
}

// Returns the password in clear as a new copy. The caller should wipe it after use, as Assign and
// GravarIni do. Before any password was set both fields are empty.
AnsiString TCertificadosConf::Senha() const { return EmbaralharXOR(fSenha, fChaveSenha); }

// The password is held scrambled with a random key that is renewed on each change, so the same
// password has different bytes in memory from one setting to the next.
void TCertificadosConf::SetSenha(const AnsiString& value) {
  // An empty key means no password was set yet, so even an empty one goes through to the facade
  // the first time. Later the new value is compared in scrambled form, without bringing the stored
  // one back in clear.
  if (!fChaveSenha.empty()) {
    AnsiString embaralhado = EmbaralharXOR(value, fChaveSenha);
    const bool igual = embaralhado == fSenha;
    crypto::Cleanse(embaralhado);
    if (igual) return;
  }
  // Wiped before reassignment, since assigning a string can release the old buffer with its bytes
  // still in it.
  crypto::Cleanse(fSenha);
  crypto::Cleanse(fChaveSenha);
  // A key at least as long as any usual password, so that no byte is scrambled twice by the same key byte.
  fChaveSenha = crypto::RandomBytes(std::max<size_t>(value.size(), 32));
  fSenha = EmbaralharXOR(value, fChaveSenha);
  if (TDFeSSL* ssl = SSL()) ssl->SetSenha(value);
}

void TCertificadosConf::Assign(const TCertificadosConf& Source) {
  SetArquivoPFX(Source.ArquivoPFX());
  SetDadosPFX(Source.DadosPFX());
  SetURLPFX(Source.URLPFX());
  // The password passes through a local in clear, which is wiped as soon as the setter has
  // scrambled it again under a key of this object's own.
  AnsiString senha = Source.Senha();
  SetSenha(senha);
  crypto::Cleanse(senha);
  SetNumeroSerie(Source.NumeroSerie());
  VerificarValidade = Source.VerificarValidade;
}

void TCertificadosConf::GravarIni(TMemIniFile& AIni) const {
  AIni.WriteString(kSecaoDFe, "URLPFX", fURLPFX);
  AIni.WriteString(kSecaoDFe, "ArquivoPFX", fArquivoPFX);
  // Base64 keeps the binary certificate on a single line of printable text.
  AIni.WriteString(kSecaoDFe, "DadosPFX", crypto::Base64Encode(fDadosPFX));
  const AnsiString& chave = fpConfiguracoes.ChaveCryptINI;
  std::string senha;
  // Without ChaveCryptINI the entry is written empty, and LerIni takes an empty entry as "keep the
  // current password".
  if (!chave.empty()) {
    AnsiString clara = Senha();
    senha = Embaralhado64(clara, chave);
    crypto::Cleanse(clara);
  }
  AIni.WriteString(kSecaoDFe, "Senha", senha);
  AIni.WriteString(kSecaoDFe, "NumeroSerie", fNumeroSerie);
  AIni.WriteBool(kSecaoDFe, "VerificarValidade", VerificarValidade);
}

void TCertificadosConf::LerIni(const TMemIniFile& AIni) {
  SetURLPFX(AIni.ReadString(kSecaoDFe, "URLPFX", fURLPFX));
  SetArquivoPFX(AIni.ReadString(kSecaoDFe, "ArquivoPFX", fArquivoPFX));
  AnsiString dados;
  // The default is the current content in Base64, so an absent key decodes to the same bytes and
  // the setter returns at once. A malformed entry leaves the certificate unchanged.
  if (crypto::Base64Decode(AIni.ReadString(kSecaoDFe, "DadosPFX", crypto::Base64Encode(fDadosPFX)), dados))
    SetDadosPFX(dados);
  const std::string senha = AIni.ReadString(kSecaoDFe, "Senha", "");
  if (!senha.empty()) {
    // Without a key the decoded value is the password itself.
    AnsiString clara;
    if (Desembaralhar64(senha, fpConfiguracoes.ChaveCryptINI, clara)) SetSenha(clara);
    crypto::Cleanse(clara);
  }
  // Passes through the setter's clean-up, so a number typed into the file with spaces or in lower
  // case is accepted.
  SetNumeroSerie(AIni.ReadString(kSecaoDFe, "NumeroSerie", fNumeroSerie));
  VerificarValidade = AIni.ReadBool(kSecaoDFe, "VerificarValidade", VerificarValidade);
}

// ---- TOrdenacaoPath ----

std::string TOrdenacaoPathItem::GetDisplayName() const {
  // The names are for display; the folder names themselves come from MontarPath.
  switch (Item) {
    case opCNPJ: return "CNPJ";
    case opModelo: return "Modelo";
    case opData: return "Data";
    case opLiteral: return "Literal";
    case opIE: return "IE";
    default: return "(nenhum)";
  }
}

TOrdenacaoPathItem& TOrdenacaoPath::Add() { return fItems.emplace_back(); }

const TOrdenacaoPathItem& TOrdenacaoPath::Items(int Index) const {
  // A negative index is tested before the cast, which would turn it into a huge position.
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  return fItems[static_cast<size_t>(Index)];
}

void TOrdenacaoPath::SetItems(int Index, const TOrdenacaoPathItem& Value) {
  // Called for its range check alone, so a bad index throws before anything is written.
  Items(Index);
  fItems[static_cast<size_t>(Index)] = Value;
}

void TOrdenacaoPath::Assign(const TOrdenacaoPath& Source) {
  // The list is cleared before the copying, so Source has to be another object: assigned to
  // itself, it would end up empty.
  Clear();
  for (const TOrdenacaoPathItem& item : Source.fItems) Add().Item = item.Item;
}

// ---- TArquivosConf ----

TArquivosConf::TArquivosConf(TConfiguracoes& AConfiguracoes) : TDFeConfGrupo(AConfiguracoes, "ArquivosConf") {}

// The default is stored on first use, so reading the path settles it for later calls. The result
// is given a closing slash, whether or not the configured text has one.
std::string TArquivosConf::PathSalvar() const {
  if (fPathSalvar.empty()) fPathSalvar = ApplicationFolder() + "Docs";
  return ComBarraFinal(fPathSalvar);
}

std::string TArquivosConf::PathSchemas() const {
  if (fPathSchemas.empty()) fPathSchemas = ApplicationFolder() + "Schemas";
  return ComBarraFinal(fPathSchemas);
}

std::string TArquivosConf::IniServicos() const {
  // The name is derived from ResourceName once and then kept: changing ResourceName after the
  // first reading does not change this path.
  if (fIniServicos.empty()) fIniServicos = ApplicationFolder() + fpConfiguracoes.WebServices().ResourceName + ".ini";
  return fIniServicos;
}

// Day folders exist only inside month folders, so turning months off turns days off too.
void TArquivosConf::SetSepararPorMes(bool value) {
  fSepararPorMes = value;
  if (!value) fSepararPorDia = false;
}

// Turning days on brings months along; turning them off leaves months as they were.
void TArquivosConf::SetSepararPorDia(bool value) {
  fSepararPorDia = value;
  if (value) fSepararPorMes = true;
}

// Passes true, so an empty ModeloDescr is replaced by the owner's model name.
std::string TArquivosConf::GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                                   const std::string& IE, TDateTime Data, const std::string& ModeloDescr) {
  return MontarPath(APath, ALiteral, CNPJ, IE, Data, ModeloDescr, true);
}

// Starts from APath, or PathSalvar when it is empty, adds one folder for each entry of the order
// list that yields a name, and creates the result on disk before returning it. Asking for a path
// therefore has an effect and can raise EFileError.
std::string TArquivosConf::MontarPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                                      const std::string& IE, TDateTime Data, const std::string& ModeloDescr,
                                      bool usarModeloDoDono) {
  std::string dir = APath.empty() ? PathSalvar() : APath;

  // The list is filled from the options only while it is empty, in this fixed order; an order set
  // by the caller is respected. Once filled it stays, so a kind of folder enabled after the first
  // path does not join until the list is cleared.
  if (fOrdenacaoPath.Count() == 0) {
    if (SepararPorCNPJ) fOrdenacaoPath.Add().Item = opCNPJ;
    if (SepararPorIE) fOrdenacaoPath.Add().Item = opIE;
    if (SepararPorModelo) fOrdenacaoPath.Add().Item = opModelo;
    if (SepararPorAno || fSepararPorMes || fSepararPorDia) fOrdenacaoPath.Add().Item = opData;
    if (AdicionarLiteral) fOrdenacaoPath.Add().Item = opLiteral;
  }

  for (int i = 0; i < fOrdenacaoPath.Count(); ++i) {
    switch (fOrdenacaoPath.Items(i).Item) {
      case opCNPJ: {
        std::string digitos = ApenasDigitos(CNPJ);
        // With no CNPJ given, the certificate's is used when there is a facade; if that is empty
        // too, the level is left out instead of producing an empty folder name.
        if (digitos.empty()) {
          if (TDFeSSL* ssl = SSL()) digitos = ApenasDigitos(ssl->CertCNPJ());
        }
        if (!digitos.empty()) AdicionarParte(dir, digitos);
        break;
      }
      case opIE: {
        // There is no fallback for the IE: without digits the level is simply skipped.
        const std::string digitos = ApenasDigitos(IE);
        if (!digitos.empty()) AdicionarParte(dir, digitos);
        break;
      }
      case opModelo: {
        std::string modelo = ModeloDescr;
        if (modelo.empty() && usarModeloDoDono && fpConfiguracoes.Owner())
          modelo = fpConfiguracoes.Owner()->GetNomeModeloDFe();
        AdicionarParte(dir, modelo);
        break;
      }
      case opData: {
        // A date of 0 means today. For 5 March 2024, year, month and day give "2024/03/05"; month
        // and day without the year give "202403/05"; the year alone gives "2024". The year joins
        // the month when it has no folder of its own, so months of different years do not mix.
        const TDateParts d = DecodeDate(Data == 0 ? Now() : Data);
        if (SepararPorAno) AdicionarParte(dir, InteiroComZeros(d.year, 4));
        if (fSepararPorMes) {
          AdicionarParte(dir, SepararPorAno ? InteiroComZeros(d.month, 2)
                                            : InteiroComZeros(d.year, 4) + InteiroComZeros(d.month, 2));
          if (fSepararPorDia) AdicionarParte(dir, InteiroComZeros(d.day, 2));
        }
        break;
      }
      case opLiteral: {
        // A folder of that name already closing the path (as the model's) is not repeated.
        std::string semBarra = dir;
        while (!semBarra.empty() && semBarra.back() == '/') semBarra.pop_back();
        // For example ".../NFe" with the literal "NFe" stays as it is, while with "Evento" it
        // becomes ".../NFe/Evento".
        if (!ALiteral.empty() && !TerminaCom(semBarra, ALiteral)) AdicionarParte(dir, ALiteral);
        break;
      }
      case opNenhum: break;
    }
  }

  CriarPasta(dir);
  return dir;
}

// Adds the event type's own folder when literals are enabled and the type has a name; otherwise
// the path comes back unchanged and nothing is created.
std::string TArquivosConf::PathComEvento(const std::string& path, TfscTpEvento tipoEvento) const {
  std::string dir = path;
  const std::string nome = AdicionarLiteral ? TpEventoParaNome(tipoEvento) : std::string();
  if (nome.empty()) return dir;
  AdicionarParte(dir, nome);
  CriarPasta(dir);
  return dir;
}

std::string TArquivosConf::GetPathDownload(const std::string& xNome, const std::string& CNPJ, const std::string& IE,
                                           TDateTime Data) {
  // An empty download folder is set to PathSalvar for good, so a later change of PathSalvar no
  // longer moves it.
  if (fDownloadDFe.PathDownload.empty()) fDownloadDFe.PathDownload = PathSalvar();
  std::string base = fDownloadDFe.PathDownload;
  // Only letters and digits remain, so a company name cannot bring slashes or dots into the path:
  // "A/B Ltda." gives "ABLtda". A name left empty adds no folder.
  const std::string nome = ApenasAlfanumericos(xNome);
  if (fDownloadDFe.SepararPorNome && !nome.empty()) AdicionarParte(base, nome);
  return GetPath(base, "Down", CNPJ, IE, Data, "");
}

std::string TArquivosConf::GetPathDownloadEvento(TfscTpEvento tipoEvento, const std::string& xNome,
                                                 const std::string& CNPJ, const std::string& IE, TDateTime Data) {
  if (fDownloadDFe.PathDownload.empty()) fDownloadDFe.PathDownload = PathSalvar();
  std::string base = fDownloadDFe.PathDownload;
  const std::string nome = ApenasAlfanumericos(xNome);
  if (fDownloadDFe.SepararPorNome && !nome.empty()) AdicionarParte(base, nome);
  // The event type's folder goes last, below "Evento" and the date folders in the default order.
  return PathComEvento(GetPath(base, "Evento", CNPJ, IE, Data, ""), tipoEvento);
}

void TArquivosConf::Assign(const TArquivosConf& Source) {
  // The getters are used, so a default not yet settled in the source is settled there and copied
  // here as a fixed path.
  fPathSalvar = Source.PathSalvar();
  fPathSchemas = Source.PathSchemas();
  fIniServicos = Source.IniServicos();
  Salvar = Source.Salvar;
  AdicionarLiteral = Source.AdicionarLiteral;
  SepararPorCNPJ = Source.SepararPorCNPJ;
  SepararPorIE = Source.SepararPorIE;
  SepararPorModelo = Source.SepararPorModelo;
  SepararPorAno = Source.SepararPorAno;
  SetSepararPorMes(Source.SepararPorMes());
  SetSepararPorDia(Source.SepararPorDia());
  fDownloadDFe.Assign(Source.DownloadDFe());
  // Copies the source's folder order as it is; if it is empty, the first path built here fills it
  // from the options.
  fOrdenacaoPath.Assign(Source.OrdenacaoPath());
}

void TArquivosConf::GravarIni(TMemIniFile& AIni) const {
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  // Paths are written resolved, so a saved file names the default folders explicitly. The order
  // list is not written: a new object builds it from the options.
  AIni.WriteString(sessao, "PathSalvar", PathSalvar());
  AIni.WriteString(sessao, "PathSchemas", PathSchemas());
  AIni.WriteString(sessao, "IniServicos", IniServicos());
  AIni.WriteBool(sessao, "SalvarArq", Salvar);
  AIni.WriteBool(sessao, "AdicionarLiteral", AdicionarLiteral);
  AIni.WriteBool(sessao, "SepararPorCNPJ", SepararPorCNPJ);
  AIni.WriteBool(sessao, "SepararPorIE", SepararPorIE);
  AIni.WriteBool(sessao, "SepararPorModelo", SepararPorModelo);
  AIni.WriteBool(sessao, "SepararPorAno", SepararPorAno);
  AIni.WriteBool(sessao, "SepararPorMes", fSepararPorMes);
  AIni.WriteBool(sessao, "SepararPorDia", fSepararPorDia);
  AIni.WriteString(sessao, "Download.PathDownload", fDownloadDFe.PathDownload);
  AIni.WriteBool(sessao, "Download.SepararPorNome", fDownloadDFe.SepararPorNome);
}

void TArquivosConf::LerIni(const TMemIniFile& AIni) {
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  fPathSalvar = AIni.ReadString(sessao, "PathSalvar", fPathSalvar);
  fPathSchemas = AIni.ReadString(sessao, "PathSchemas", fPathSchemas);
  fIniServicos = AIni.ReadString(sessao, "IniServicos", fIniServicos);
  Salvar = AIni.ReadBool(sessao, "SalvarArq", Salvar);
  AdicionarLiteral = AIni.ReadBool(sessao, "AdicionarLiteral", AdicionarLiteral);
  SepararPorCNPJ = AIni.ReadBool(sessao, "SepararPorCNPJ", SepararPorCNPJ);
  SepararPorIE = AIni.ReadBool(sessao, "SepararPorIE", SepararPorIE);
  SepararPorModelo = AIni.ReadBool(sessao, "SepararPorModelo", SepararPorModelo);
  SepararPorAno = AIni.ReadBool(sessao, "SepararPorAno", SepararPorAno);
  // Months are read before days. With months 0 and days 1 in the file, the day setter turns months
  // back on and both hold; in the other order, the month setter would turn both off.
  SetSepararPorMes(AIni.ReadBool(sessao, "SepararPorMes", fSepararPorMes));
  SetSepararPorDia(AIni.ReadBool(sessao, "SepararPorDia", fSepararPorDia));
  fDownloadDFe.PathDownload = AIni.ReadString(sessao, "Download.PathDownload", fDownloadDFe.PathDownload);
  fDownloadDFe.SepararPorNome = AIni.ReadBool(sessao, "Download.SepararPorNome", fDownloadDFe.SepararPorNome);
}

// ---- TRespTecConf ----

TRespTecConf::TRespTecConf(TConfiguracoes& AConfiguracoes) : TDFeConfGrupo(AConfiguracoes, "RespTecConf") {}

void TRespTecConf::Assign(const TRespTecConf& Source) {
  IdCSRT = Source.IdCSRT;
  CSRT = Source.CSRT;
}

void TRespTecConf::GravarIni(TMemIniFile& AIni) const {
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  AIni.WriteInteger(sessao, "IdCSRT", IdCSRT);
  // Written empty whatever CSRT holds, so the secret does not reach the file through this method.
  AIni.WriteString(sessao, "CSRT", "");
}

void TRespTecConf::LerIni(const TMemIniFile& AIni) {
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  IdCSRT = AIni.ReadInteger(sessao, "IdCSRT", IdCSRT);
  const std::string csrt = AIni.ReadString(sessao, "CSRT", "");
  // An empty entry, such as the one GravarIni writes, keeps the value already in memory; a filled
  // one replaces it.
  if (!csrt.empty()) CSRT = csrt;
}

// ---- TConfiguracoes ----

TConfiguracoes::TConfiguracoes(TDAZoComponent* AOwner) : TConfiguracoes(AOwner, TAdiarGrupos{}) { CriarGrupos(); }

// Leaves the groups unbuilt, so whoever uses this constructor has to call CriarGrupos before
// touching them. C++ resolves virtual calls made in a base constructor to the base's versions, so
// a derived class with group types of its own has to build them from its own constructor.
TConfiguracoes::TConfiguracoes(TDAZoComponent* AOwner, TAdiarGrupos) : Name("Configuracoes") {
  if (AOwner) {
    // Settings without an owner are allowed; an owner of another type is refused at once, because
    // the groups reach the facade and the model name through it.
    fOwner = dynamic_cast<TDAZoDFe*>(AOwner);
    if (!fOwner) throw EDAZoDFeException("Owner de TConfiguracoes deve ser do tipo TDAZoDFe");
  }
}

TConfiguracoes::~TConfiguracoes() = default;

// Each group receives a reference to this object, so the settings have to stay at the same address
// and outlive their groups.
void TConfiguracoes::CriarGrupos() {
  FPGeral = CriarGeralConf();
  FPWebServices = CriarWebServicesConf();
  FPCertificados = CriarCertificadosConf();
  FPArquivos = CriarArquivosConf();
  FPRespTec = CriarRespTecConf();
}

// One factory for each group, the single place where its concrete type is chosen.
std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeralConf() { return std::make_unique<TGeralConf>(*this); }
std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServicesConf() {
  return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificadosConf() {
  return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivosConf() { return std::make_unique<TArquivosConf>(*this); }
std::unique_ptr<TRespTecConf> TConfiguracoes::CriarRespTecConf() { return std::make_unique<TRespTecConf>(*this); }

// Copies the five groups only. ChaveCryptINI and the owner stay as they are, and each group passes
// its new values to this object's facade.
void TConfiguracoes::Assign(const TConfiguracoes& Source) {
  FPGeral->Assign(Source.Geral());
  FPWebServices->Assign(Source.WebServices());
  FPCertificados->Assign(Source.Certificados());
  FPArquivos->Assign(Source.Arquivos());
  FPRespTec->Assign(Source.RespTec());
}

// Fills the INI object in memory; storing it on disk is up to the caller.
void TConfiguracoes::GravarIni(TMemIniFile& AIni) const {
  FPGeral->GravarIni(AIni);
  FPWebServices->GravarIni(AIni);
  FPCertificados->GravarIni(AIni);
  FPArquivos->GravarIni(AIni);
  FPRespTec->GravarIni(AIni);
}

void TConfiguracoes::LerIni(const TMemIniFile& AIni) {
  // Values are applied as they are read, so if a setter throws, the groups and values already read
  // stay changed.
  FPGeral->LerIni(AIni);
  FPWebServices->LerIni(AIni);
  FPCertificados->LerIni(AIni);
  FPArquivos->LerIni(AIni);
  FPRespTec->LerIni(AIni);
}

// Unlike LerParams, this has no embedded table to fall back on: a missing file raises, and a read
// failure is not caught here. The lines read replace the current table as a whole.
void TConfiguracoes::LerParams(const std::string& NomeArq) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(NomeArq, ec))
    throw EDAZoDFeException("Arquivo de Parâmetro não encontrado: " + NomeArq);
  FPWebServices->SetParams(SplitLines(Win1252ToUtf8(LerArquivo(NomeArq))));
}

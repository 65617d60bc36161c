/*
 * Loads the machine's settings into typed fields and writes single keys back. GetInstance builds
 * the one TConfigIni on first use; its constructor creates each section object and calls its
 * Carregar, whose reads all end in LerValor. Writes go through GravarValor, and both directions
 * turn values into text with EncodeValue, so a default is parsed exactly like a stored value.
 * Readers differ on malformed text: lenient ones fall back to a value, strict ones raise, and a
 * raise during the load abandons the whole instance. The path comes from ArquivoConfig, so another
 * file must be named there before the first GetInstance.
 */
#include "base/config_ini.h"

#include <cctype>
#include <cmath>

#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/ini_file.h"
#include "base/scrambler.h"
#include "dfe/format_settings.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// The first user and password of the local REST access; README lists them among the values to change.
const char* const kAcessoRESTPadrao = "blanmorvik";

// EncodeValue and LerMoeda must agree on this character: one puts it into the text, the other
// turns it back into a point.
char SeparadorDecimal() { return CopiarFormatoSistema().DecimalSeparator; }

// LerValor also passes defaults through here, so a missing key meets the same parser as a stored
// one: a default of false becomes "False", which LerBooleano recognises.
std::string EncodeValue(const Variant& v) {
  switch (v.Kind()) {
    case TVarKind::vkBoolean: return v.AsBoolean() ? "True" : "False";
    // Both date kinds become a day number with the fraction cut off: 45000.75 is written as
    // "45000", which LerData reads back as an integer.
    case TVarKind::vkDate:
    case TVarKind::vkDateTime: {
      // Whole days only: the program never stores a time here.
      return std::to_string(static_cast<int64_t>(std::trunc(v.AsDateTime())));
    }
    // Where the separator is a comma, the text "12.5" is stored as "12,5"; LerMoeda does the
    // reverse.
    case TVarKind::vkCurrency: {
      std::string s = v.AsCurrency().ToString();
      for (char& c : s)
        if (c == '.') c = SeparadorDecimal();
      return s;
    }
    default: return v.AsString();
  }
}

// Turns a failed conversion into false so that the caller can choose a fallback. On failure out is
// not assigned, and exceptions other than EConvertError pass through.
bool TryInteger(const std::string& text, int& out) {
  try {
    out = Variant(text).AsInteger();
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Checks a number from the file before it becomes an enum. E must number its values from 0 without
// gaps, and count must be raised when a value is added to E.
template <typename E>
E Ordinal(const std::string& secao, const std::string& chave, int valor, int count) {
  // With count 5, the values 0 to 4 pass; 5 raises "Valor fora da faixa em BALANCA/Parity: 5" for
  // the scale's parity.
  if (valor < 0 || valor >= count)
    throw EConvertError("Valor fora da faixa em " + secao + "/" + chave + ": " + std::to_string(valor));
  return static_cast<E>(valor);
}

}  // namespace

// ---- TBaseConfig

std::string TBaseConfig::ArquivoEmUso() {
  // ArquivoConfig is shared by all section objects: a path already placed there wins, and the
  // default computed here stays in use for later callers.
  if (ArquivoConfig.empty()) ArquivoConfig = ApplicationFolder() + GetCOD(ApplicationFile()) + ".cfg";
  return ArquivoConfig;
}

std::string TBaseConfig::LerValor(const std::string& Secao, const std::string& Chave, const Variant& Padrao,
                                  const std::string& Arquivo) {
  // The file is opened anew for each key, so a read sees what another object has just written.
  TIniFile ini(Arquivo.empty() ? ArquivoEmUso() : Arquivo);
  // A missing file is only noted, not treated as an error; the read below then yields the default.
  if (!ini.Exists()) fNewConfig = true;
  return ini.ReadString(Secao, Chave, EncodeValue(Padrao));
}

void TBaseConfig::GravarValor(const std::string& Secao, const std::string& Chave, const Variant& Valor,
                              const std::string& Arquivo) {
  TIniFile ini(Arquivo.empty() ? ArquivoEmUso() : Arquivo);
  // Tested before the write, because the write creates the file and would hide that it was
  // missing.
  if (!ini.Exists()) fNewConfig = true;
  ini.WriteString(Secao, Chave, EncodeValue(Valor));
}

std::string TBaseConfig::LerTexto(const std::string& secao, const std::string& chave, const std::string& padrao) {
  return LerValor(secao, chave, padrao);
}

// Two fallbacks: padrao when the key is missing, seNaoInteiro when its text is malformed. For
// "fabricante" (3, 0) a missing key gives 3, while "abc" gives 0.
int TBaseConfig::LerInteiro(const std::string& secao, const std::string& chave, int padrao, int seNaoInteiro) {
  int v;
  return TryInteger(LerValor(secao, chave, padrao), v) ? v : seNaoInteiro;
}

int TBaseConfig::LerInteiroEstrito(const std::string& secao, const std::string& chave, int padrao) {
  // The conversion error is not caught, so malformed text in a key read this way stops the load. A
  // missing key still gives padrao.
  return Variant(LerValor(secao, chave, padrao)).AsInteger();
}

bool TBaseConfig::LerBooleano(const std::string& secao, const std::string& chave, bool padrao) {
  std::string texto = LerValor(secao, chave, padrao);
  // The words come first because they are what GravarValor writes; numbers are tried only
  // afterwards.
  if (SameText(texto, "true")) return true;
  if (SameText(texto, "false")) return false;
  int v;
  if (TryInteger(texto, v)) return v != 0;
  // Reached by a text such as "sim", which is neither of the two words nor a number. The section
  // and key are named so that the faulty entry can be found.
  throw EConvertError("'" + texto + "' não é um valor booleano válido (" + secao + "/" + chave + ")");
}

TDateTime TBaseConfig::LerData(const std::string& secao, const std::string& chave) {
  // A missing or malformed date gives day 0 instead of raising.
  return LerInteiro(secao, chave, 0);
}

std::string TBaseConfig::LerSegredo(const std::string& secao, const std::string& chave,
                                    const std::function<std::string(const std::string&)>& formaAntiga) {
  const std::string gravado = LerValor(secao, chave, "");
  // An already protected value is returned without a write. Nothing here catches an exception from
  // revealing it.
  if (crypto::EhSegredoProtegido(gravado)) return crypto::RevelarSegredo(gravado);
  std::string valor = formaAntiga(gravado);
  // An empty secret needs no conversion, so a missing key does not cause a write.
  if (valor.empty()) return valor;
  // A value an earlier version wrote is stored protected at once; a file or key folder that cannot be written
  // keeps the old form, which is read again at the next start.
  try {
    // Uses the same key, so the next read takes the protected branch above. A failure can be
    // ignored because valor already holds the decoded secret.
    GravarValor(secao, chave, crypto::ProtegerSegredo(valor));
  } catch (const std::exception&) {
  }
  return valor;
}

Currency TBaseConfig::LerMoeda(const std::string& secao, const std::string& chave) {
  std::string texto = LerValor(secao, chave, Currency());
  // Undoes the replacement made by EncodeValue: with a comma as separator, "12,5" becomes "12.5"
  // before parsing.
  for (char& c : texto)
    if (c == SeparadorDecimal()) c = '.';
  Currency r;
  // Text that cannot be parsed gives a zero amount instead of raising.
  return Currency::TryParse(texto, r) ? r : Currency();
}

// ---- TConectorZeos

TConectorZeos::TConectorZeos(TTipoConector tipo, int32_t key) : fTipo(tipo), fKey(key) {}

// A key must be decoded with the alphabet it was encoded with: kAlfabetoHost for "HostName",
// kAlfabetoGeral for the others.
std::string TConectorZeos::LerCodificado(const std::string& chave, int alfabeto) {
  return Decodificar(LerValor(Secao(), chave, ""), fKey, alfabeto);
}

void TConectorZeos::GravarCodificado(const std::string& chave, const std::string& valor, int alfabeto) {
  GravarValor(Secao(), chave, Codificar(valor, fKey, alfabeto));
}

void TConectorZeos::Carregar() {
  fDatabase = LerCodificado("Database", kAlfabetoGeral);
  fHostName = LerCodificado("HostName", kAlfabetoHost);
  // The older password form needs fKey, hence the capture of this.
  fPassword =
      LerSegredo(Secao(), "Password", [this](const std::string& v) { return Decodificar(v, fKey, kAlfabetoGeral); });
  int port;
  // The port is stored as scrambled text, so it is decoded first and then parsed. port has a value
  // only when this succeeds, which is why the next line tests the flag.
  fPortGravado = TryInteger(LerCodificado("Port", kAlfabetoGeral), port);
  fPort = fPortGravado ? port : 3306;
  fUser = LerCodificado("User", kAlfabetoGeral);
}

void TConectorZeos::SetDatabase(const std::string& v) {
  GravarCodificado("Database", v, kAlfabetoGeral);
  fDatabase = v;
}

void TConectorZeos::SetHostName(const std::string& v) {
  GravarCodificado("HostName", v, kAlfabetoHost);
  fHostName = v;
}

void TConectorZeos::SetPassword(const std::string& v) {
  // Not scrambled with fKey like the other keys: LerSegredo recognises the protected form at the
  // next load.
  GravarValor(Secao(), "Password", crypto::ProtegerSegredo(v));
  fPassword = v;
}

void TConectorZeos::SetPort(int v) {
  GravarCodificado("Port", std::to_string(v), kAlfabetoGeral);
  fPort = v;
  // Set even when v is 3306, since the file now holds a port of its own.
  fPortGravado = true;
}

void TConectorZeos::SetUser(const std::string& v) {
  GravarCodificado("User", v, kAlfabetoGeral);
  fUser = v;
}

// ---- section objects

void TMiniImpressora::Carregar() {
  // The only read here with separate fallbacks: 3 for a missing key, 0 for text that is not an
  // integer.
  fFabricante = LerInteiro(kSecao, "fabricante", 3, 0);
  fImpressora = LerTexto(kSecao, "impressora", "");
  fPorta = LerTexto(kSecao, "porta", "COM0");
  fKeyCode1 = LerInteiroEstrito(kSecao, "keyCode1", -1);
  fKeyCode2 = LerInteiroEstrito(kSecao, "keyCode2", -1);
  fBaudRate = LerInteiroEstrito(kSecao, "baudrate", 9600);
  fLogoLateral = LerBooleano(kSecao, "logoLateral", false);
  fQRCodeLateral = LerBooleano(kSecao, "qrCodeLateral", true);
  fMensagem = LerTexto(kSecao, "mensagem", "Volte Sempre!!!");
}

void TImpressoraMatricial::Carregar() {
  fTipo = LerInteiro(kSecao, "usar", 0);
  fPorta = LerTexto(kSecao, "porta", "");
}

void TServOnline::Carregar() {
  fServiceName = LerTexto(kSecao, "servicename", "VelmoraSincServ");
  fServiceDescription = LerTexto(kSecao, "servicedescription", "Serviço de sincronização do Velmora");
  fTempoIntervalo = LerInteiro(kSecao, "tempoIntervalo", 10);
  fLogSinc = LerBooleano(kSecao, "LogSinc", false);
  // Kept in section "Email", not in kSecao; SetUltimoEnvio writes to the same place.
  fUltimoEnvio = LerData("Email", "UltimoEnvio");
}

void TConcentradorVendas::Carregar() {
  fAmbiente = LerTexto(kSecao, "Ambiente", "");
  fUsuario = LerTexto(kSecao, "Usuario", "");
  // The older form is plain text, so it is returned unchanged and LerSegredo then stores it
  // protected.
  fSenha = LerSegredo(kSecao, "Senha", [](const std::string& v) { return v; });
  fIdEmpresa = LerTexto(kSecao, "IdEmpresa", "");
  fIdLocal = LerTexto(kSecao, "IdLocal", "");
  fSincronizacao = LerInteiroEstrito(kSecao, "Sincronizacao", 0);
}

void TConcentradorVendas::SetSenha(const std::string& v) {
  GravarValor(kSecao, "Senha", crypto::ProtegerSegredo(v));
  fSenha = v;
}

void TECF::Carregar() {
  // Numbers are read leniently in this section: a malformed "baud" gives 115200 and does not stop
  // the load.
  fPorta = LerInteiro(kSecao, "porta", 0);
  fImpressora = LerInteiro(kSecao, "impressora", -1);
  fMensagem = LerTexto(kSecao, "mensagem", "");
  fBaud = LerInteiro(kSecao, "baud", 115200);
  fData = LerInteiro(kSecao, "data", 8);
  fParity = LerInteiro(kSecao, "parity", 2);
  fStop = LerInteiro(kSecao, "stop", 0);
  fHandShake = LerInteiro(kSecao, "handShake", 2);
  fHardFlow = LerBooleano(kSecao, "hardFlow", true);
  fSoftFlow = LerBooleano(kSecao, "softFlow", false);
  fCOOCancelavel = LerInteiro(kSecao, "COOCancelavel", 0);
  fSubtotal1 = LerMoeda(kSecao, "Subtotal1");
  fSubtotal2 = LerMoeda(kSecao, "Subtotal2");
  fEmitidoLX = LerBooleano(kSecao, "EmitidoLX", false);
}

void TConcentrador::Carregar() {
  fModelo = LerInteiro(kSecao, "modelo", 0);
  fPorta = LerTexto(kSecao, "porta", "0");
  fIP = LerTexto(kSecao, "ip", "127.0.0.1");
  fGravaLog = LerBooleano(kSecao, "gravaLog", false);
}

void TPdv::Carregar() { fEstoqueTempoReal = LerBooleano("pdv", "estoqueTempoReal", true); }

void TTerminal::Carregar() {
  fModelo = LerInteiroEstrito(kSecao, "modelo", 0);
  fPorta = LerTexto(kSecao, "porta", "");
  fComutadora = LerBooleano(kSecao, "comutadora", false);
}

void TTEF::Carregar() {
  fAtivarTEF = LerBooleano(kSecao, "AtivarTEF", false);
  fTipo = LerInteiro(kSecao, "Tipo", 0);
  // Only 0 and 1 are accepted; a 2 in the file is loaded as 0, and the file itself is left as it
  // is.
  if (fTipo != 0 && fTipo != 1) fTipo = 0;
  fCaminhoCupom = LerTexto(kSecao, "CaminhoCupom", "");
  fPDV = LerInteiroEstrito(kSecao, "PDV", 1);
  fEnderecoIP = LerTexto(kSecao, "EnderecoIP", "127.0.0.1");
  fNumeroTerminal = LerTexto(kSecao, "NumeroTerminal", "SE000001");
  fPortaPinPad = LerInteiroEstrito(kSecao, "PortaPinPad", 0);
  fNomeSoftwareHouse = LerTexto(kSecao, "NomeSoftwareHouse", "Velmora");
  fCNPJSoftwareHouse = LerTexto(kSecao, "CNPJSoftwareHouse", "");
  fCNPJSoftwareHousePorEmitente = LerTexto(kSecao, "CNPJSoftwareHousePorEmitente", "");
}

void TSATIni::Carregar() { fNumeroSessao = LerInteiroEstrito(kSecao, "NumeroSessao", 0); }

// Returns the file's current number without touching fNumeroSessao, so it can differ from
// NumeroSessao().
int TSATIni::GetNumeroSessao() { return LerInteiroEstrito(kSecao, "NumeroSessao", 1); }

void TBalanca::Carregar() {
  fModelo = LerInteiroEstrito(kSecao, "Modelo", 0);
  fPorta = LerTexto(kSecao, "Porta", "COM1");
  fBaud = LerInteiroEstrito(kSecao, "Baud", 9600);
  fData = LerInteiroEstrito(kSecao, "Data", 8);
  // The counts 5, 3 and 4 are the sizes of the three enums. A number outside its range raises, as
  // does text that is not an integer.
  fParity = Ordinal<TSerialParity>(kSecao, "Parity", LerInteiroEstrito(kSecao, "Parity", 0), 5);
  fStop = Ordinal<TSerialStop>(kSecao, "Stop", LerInteiroEstrito(kSecao, "Stop", 0), 3);
  fHandShake = Ordinal<TSerialHandShake>(kSecao, "HandShake", LerInteiroEstrito(kSecao, "HandShake", 0), 4);
}

void config::TNFe::Carregar() {
  fUsarUniDANFE = LerBooleano(kSecao, "UsarUniDANFE", false);
  fCaminhoUniDANFE = LerTexto(kSecao, "CaminhoUniDANFE", "");
}

// The defaults are set here and not in the class because the constant is visible only in this
// source file.
TAcessoREST::TAcessoREST() : fSenha(kAcessoRESTPadrao), fUsuario(kAcessoRESTPadrao) {}

void TAcessoREST::Carregar() {
  fPorta = LerInteiroEstrito(kSecao, "Porta", 8082);
  fSenha = LerTexto(kSecao, "Senha", kAcessoRESTPadrao);
  fUsuario = LerTexto(kSecao, "Usuario", kAcessoRESTPadrao);
  fGravaLog = LerBooleano(kSecao, "GravaLog", false);
}

// ---- TConfigIni

TConfigIni::TConfigIni() { throw Exception("Para obter um TConfigIni invoque o método GetIntance"); }

// Reads run in sequence, and the first one that raises ends the construction; the sections already
// built are then freed by their unique_ptr members.
TConfigIni::TConfigIni(TLoad) {
  fConectorLocal = std::make_unique<TConectorZeos>(TTipoConector::tcLocal, ChaveConfig);
  fConectorLocal->Carregar();
  // Shares ChaveConfig with the local connection; only the type differs, and it selects the INI
  // section.
  fConectorServidor = std::make_unique<TConectorZeos>(TTipoConector::tcServidor, ChaveConfig);
  fConectorServidor->Carregar();

  fUltChecAtualizacao = LerData("infoGeral", "ultimaChecagemAtualizacao");
  // Anything that does not decode to exactly "S" counts as false.
  fSincronizar = Decodificar(LerValor("Connection", "sincronizar", ""), ChaveConfig, kAlfabetoGeral) == "S";
  fIdCaixa = LerInteiro("InfoGeral", "idCaixa", 0);
  fAlertaRAC = LerData("infoGeral", "alertaRAC");
  fMiniImpressora = std::make_unique<TMiniImpressora>();
  fMiniImpressora->Carregar();
  // These three keys lie in the printer's section but belong to TConfigIni, not to
  // TMiniImpressora.
  fBaixaAutomatica = LerBooleano("MiniImpressora", "BaixaAutomatica", true);
  fImpComprovante = LerBooleano("MiniImpressora", "ImpComprovante", true);
  fPreVisualizarCFeNFCe = LerBooleano("MiniImpressora", "PreVisualizarCFeNFCe", false);
  fBackupAutomatico = LerBooleano("InfoGeral", "BackupAutomatico", true);
  fImpressoraMatricial = std::make_unique<TImpressoraMatricial>();
  fImpressoraMatricial->Carregar();
  fTelaInicial = LerInteiro("InfoGeral", "TelaInicial", 0);
  fGerarEntrega = LerBooleano("vendas", "GerarEntrega", false);
  fTipoBalanca = LerInteiro("InfoGeral", "TipoBalanca", 0);
  fGerarComprovante = LerBooleano("comprovante_entrega_parcial", "gerar_comprovante", true);
  fGerarResumoCliente = LerBooleano("comprovante_entrega_parcial", "gerar_resumo_cliente", false);
  fGerarResumoProduto = LerBooleano("comprovante_entrega_parcial", "gerar_resumo_produto", true);
  fServOnline = std::make_unique<TServOnline>();
  fServOnline->Carregar();
  fConcentradorVendas = std::make_unique<TConcentradorVendas>();
  fConcentradorVendas->Carregar();
  fECF = std::make_unique<TECF>();
  fECF->Carregar();
  fConcentrador = std::make_unique<TConcentrador>();
  fConcentrador->Carregar();
  fTelaECFAberta = LerBooleano("InfoGeral", "TelaECFAberta", false);
  fPdv = std::make_unique<TPdv>();
  fPdv->Carregar();
  fTerminal = std::make_unique<TTerminal>();
  fTerminal->Carregar();
  fTEF = std::make_unique<TTEF>();
  fTEF->Carregar();
  fSAT = std::make_unique<TSATIni>();
  fSAT->Carregar();
  fBalanca = std::make_unique<TBalanca>();
  fBalanca->Carregar();
  fNFE = std::make_unique<config::TNFe>();
  fNFE->Carregar();
  fAcessoREST = std::make_unique<TAcessoREST>();
  fAcessoREST->Carregar();
  fBloquearFinalizacao = LerBooleano("vendas", "BloquearFinalizacao", false);
  // Not a member of this class: the load sets it as a side effect, and DeleteInstance does not
  // reset it. Being last, it is left alone when an earlier read raises.
  ModoPosto = LerBooleano("Posto", "ModoPosto", false);
}

// Returns the holder itself by reference, so that GetInstance can fill it and DeleteInstance empty
// it. It is created on first use.
std::unique_ptr<TConfigIni>& TConfigIni::Instance() {
  static std::unique_ptr<TConfigIni> instance;
  return instance;
}

TConfigIni& TConfigIni::GetInstance() {
  if (!Instance()) {
    try {
      // Uses new because std::make_unique cannot reach the private constructor. If the load
      // raises, reset never runs, the holder stays empty and the next call tries again.
      Instance().reset(new TConfigIni(TLoad{}));
    } catch (const std::exception& e) {
      throw Exception(std::string("TConfigIni.GetInstance: ") + e.what());
    }
  }
  return *Instance();
}

// References obtained earlier, including those to section objects, are invalid after this call.
void TConfigIni::DeleteInstance() { Instance().reset(); }

void TConfigIni::SetSincronizar(bool v) {
  // Must match the key and alphabet the constructor decodes with. The field is changed only after
  // the write has succeeded.
  GravarValor("Connection", "sincronizar", Codificar(v ? "S" : "N", ChaveConfig, kAlfabetoGeral));
  fSincronizar = v;
}

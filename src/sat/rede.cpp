/*
 * Turns the network settings into the config document and back, and moves that document to and
 * from disk. The object's get and set methods wrap a short-lived writer or reader around a
 * reference to the object itself, so loading overwrites it in place. Enum values and their codes
 * are matched by position in three tables. Writing includes just the fields that the chosen
 * interface, LAN type and proxy mode call for, while reading asks for all of them whatever the
 * mode.
 */
#include "sat/rede.h"

#include <array>

#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "sat/cfe.h"

namespace {

// The order of these tables must follow the enums in the header, because an enum value is used
// directly as an index and a found index is cast back to the enum.
constexpr std::array<const char*, 2> kInterfaces = {"ETHE", "WIFI"};
constexpr std::array<const char*, 6> kSeguranca = {"", "WEP", "WPA", "WPA2", "WPAPERSONAL", "WPAENTERPRISE"};
constexpr std::array<const char*, 3> kLan = {"DHCP", "PPPoE", "IPFIX"};

template <size_t N>
int IndiceDoCodigo(const std::array<const char*, N>& codigos, const std::string& codigo) {
  // Both sides are upper-cased, so "pppoe" finds "PPPoE" at index 1. An empty code matches segNONE
  // in the security table and falls through to index 0 in the others.
  const std::string procurado = UpperCase(Trim(codigo));
  for (size_t i = 0; i < N; ++i)
    if (UpperCase(codigos[i]) == procurado) return static_cast<int>(i);
  return 0;
}

}  // namespace

// With at(), a value cast from an integer outside the table throws std::out_of_range instead of
// reading past the array.
std::string TipoInterfaceParaStr(TTipoInterface valor) { return kInterfaces.at(static_cast<size_t>(valor)); }
std::string SegSemFioParaStr(TSegSemFio valor) { return kSeguranca.at(static_cast<size_t>(valor)); }
std::string TipoLanParaStr(TTipoLan valor) { return kLan.at(static_cast<size_t>(valor)); }
TTipoInterface StrParaTipoInterface(const std::string& codigo) {
  return static_cast<TTipoInterface>(IndiceDoCodigo(kInterfaces, codigo));
}
TSegSemFio StrParaSegSemFio(const std::string& codigo) {
  return static_cast<TSegSemFio>(IndiceDoCodigo(kSeguranca, codigo));
}
TTipoLan StrParaTipoLan(const std::string& codigo) { return static_cast<TTipoLan>(IndiceDoCodigo(kLan, codigo)); }

bool TRedeW::GerarXml() {
  // The output, the text form and the alerts start afresh, so one writer can run again. The
  // indentation option is read here and must be set before the call.
  Gerador.ArquivoFormatoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (Gerador.Opcoes.IdentarXML) Gerador.ArquivoFormatoXML += "\r\n";
  Gerador.ArquivoFormatoTXT.clear();
  Gerador.ListaDeAlertas.clear();
  const TRede& r = Rede;
  Gerador.wGrupo("config");
  Gerador.wCampo(tcStr, "C01", "tipoInter", 1, 4, 1, TipoInterfaceParaStr(r.tipoInter),
                 "Tipo de interface de rede utilizada pelo Equipamento");
  if (r.tipoInter == infWIFI) {
    Gerador.wCampo(tcStr, "C02", "SSID", 1, 32, 0, r.SSID, "Nome da rede sem fio do estabelecimento");
    Gerador.wCampo(tcStr, "C03", "seg", 1, 25, 0, SegSemFioParaStr(r.seg),
                   "Se a rede sem fio possui algum tipo de segurança");
    Gerador.wCampo(tcStr, "C04", "codigo", 1, 64, 0, r.codigo, "Frase ou chave de acesso à rede sem fio");
  }
  Gerador.wCampo(tcStr, "C05", "tipoLan", 1, 8, 1, TipoLanParaStr(r.tipoLan), "Tipo de Rede LAN utilizada");
  if (r.tipoLan == lanPPPoE) {
    Gerador.wCampo(tcStr, "C11", "usuario", 1, 64, 0, r.usuario,
                   "Se a rede necessitar de usuário para obtenção do endereço IP");
    Gerador.wCampo(tcStr, "C12", "senha", 1, 64, 0, r.senha,
                   "Se a rede necessitar de senha para obtenção do endereço IP");
  } else if (r.tipoLan == lanIPFIX) {
    Gerador.wCampo(tcStr, "C06", "lanIP", 1, 15, 0, r.lanIP, "Endereço IP");
    Gerador.wCampo(tcStr, "C07", "lanMask", 1, 15, 0, r.lanMask, "Máscara de sub-rede");
    Gerador.wCampo(tcStr, "C08", "lanGW", 1, 15, 0, r.lanGW, "Gateway Padrão");
    Gerador.wCampo(tcStr, "C09", "lanDNS1", 1, 15, 0, r.lanDNS1, "DNS preferencial");
    Gerador.wCampo(tcStr, "C10", "lanDNS2", 1, 15, 0, r.lanDNS2, "DNS alternativo");
  }
  Gerador.wCampo(tcInt, "C13", "proxy", 1, 1, 1, r.proxy,
                 "0= Não usa proxy, 1= Proxy com configuração, 2= Proxy transparente");
  // Any value above 0 writes these fields, so mode 2 carries them as well as mode 1.
  if (r.proxy > 0) {
    Gerador.wCampo(tcStr, "C14", "proxy_ip", 1, 15, 0, r.proxy_ip, "Endereço IP do Servidor Proxy");
    Gerador.wCampo(tcInt, "C15", "proxy_porta", 1, 5, 0, r.proxy_porta, "Porta TCP do Servidor Proxy");
    Gerador.wCampo(tcStr, "C16", "proxy_user", 1, 64, 0, r.proxy_user,
                   "Se o proxy necessitar de usuário para navegação");
    Gerador.wCampo(tcStr, "C17", "proxy_senha", 1, 64, 0, r.proxy_senha,
                   "Se o proxy necessitar de senha para navegação");
  }
  Gerador.wGrupo("/config");
  // A false result does not mean a missing document: the whole text is in the generator by now,
  // and GetXMLString returns it without looking at this result.
  return Gerador.ListaDeAlertas.empty();
}

bool TRedeR::LerXml() {
  TRede& r = Rede;
  // Clearing comes before the test for config, so a text without that group leaves the default
  // settings, not the earlier ones, and still returns true.
  r.Clear();
  if (Leitor.rExtrai(1, "config").empty()) return true;
  auto texto = [&](const char* tag) { return Leitor.rCampo(tcStr, tag).AsString(); };
  auto inteiro = [&](const char* tag) { return static_cast<int>(Leitor.rCampo(tcInt, tag).AsInt64()); };
  r.tipoInter = StrParaTipoInterface(texto("tipoInter"));
  r.SSID = texto("SSID");
  r.seg = StrParaSegSemFio(texto("seg"));
  r.codigo = texto("codigo");
  r.tipoLan = StrParaTipoLan(texto("tipoLan"));
  r.lanIP = texto("lanIP");
  r.lanMask = texto("lanMask");
  r.lanGW = texto("lanGW");
  r.lanDNS1 = texto("lanDNS1");
  r.lanDNS2 = texto("lanDNS2");
  r.usuario = texto("usuario");
  r.senha = texto("senha");
  r.proxy = inteiro("proxy");
  r.proxy_ip = texto("proxy_ip");
  r.proxy_porta = inteiro("proxy_porta");
  r.proxy_user = texto("proxy_user");
  r.proxy_senha = texto("proxy_senha");
  return true;
}

AnsiString TRede::GetXMLString() const {
  TRedeW escritor(*this);
  escritor.Gerador.Opcoes.IdentarXML = true;
  escritor.Gerador.Opcoes.TamanhoIdentacao = 3;
  escritor.GerarXml();
  return Utf8ToWin1252(escritor.Gerador.ArquivoFormatoXML, TUnmappable::Replace);
}

void TRede::SetXMLString(const AnsiString& valor) {
  TRedeR leitor(*this);
  // The bytes are decoded to UTF-8 before parsing, the counterpart of the conversion to
  // Windows-1252 in GetXMLString.
  leitor.Leitor.Arquivo = DecodificarXMLUTF8(valor);
  leitor.LerXml();
}

bool TRede::LoadFromFile(const std::string& arquivo) {
  // The result says nothing about the content: a file without a config group also gives true and
  // resets the object, while a file that cannot be read leaves by exception.
  SetXMLString(cfe::LerLinhasArquivo(arquivo, "\n"));
  return true;
}

bool TRede::SaveToFile(const std::string& arquivo, bool /*ApenasTagsAplicacao*/) const {
  GravarTextoArquivo(arquivo, GetXMLString(), false, false, false);
  return true;
}

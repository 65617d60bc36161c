#pragma once
// The network settings of a SAT device (cable or wireless, DHCP, PPPoE or fixed address, proxy) and the small
// "config" XML document the device is configured with.
#include <string>

#include "dfe/xml_reader.h"
#include "dfe/xml_writer.h"
#include "platform/rtl/encoding.h"

enum TTipoInterface : int { infETHE, infWIFI };
enum TSegSemFio : int { segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE };
enum TTipoLan : int { lanDHCP, lanPPPoE, lanIPFIX };

std::string TipoInterfaceParaStr(TTipoInterface valor);
std::string SegSemFioParaStr(TSegSemFio valor);
std::string TipoLanParaStr(TTipoLan valor);
// Without regard to case; an unknown code gives the first value.
TTipoInterface StrParaTipoInterface(const std::string& codigo);
TSegSemFio StrParaSegSemFio(const std::string& codigo);
TTipoLan StrParaTipoLan(const std::string& codigo);

class TRede {
 public:
  TTipoInterface tipoInter = infETHE;
  std::string SSID;
  TSegSemFio seg = segNONE;
  std::string codigo;
  TTipoLan tipoLan = lanDHCP;
  std::string lanIP, lanMask, lanGW, lanDNS1, lanDNS2;
  std::string usuario, senha;
  int proxy = 0;
  std::string proxy_ip;
  int proxy_porta = 0;
  std::string proxy_user, proxy_senha;

  void Clear() { *this = TRede(); }
  // The document, indented by 3 blanks, as Windows-1252 bytes.
  AnsiString GetXMLString() const;
  // Reads a document (Windows-1252 bytes, or UTF-8 when it declares so) into the object.
  void SetXMLString(const AnsiString& valor);
  // EFileError when the file cannot be read or written.
  bool LoadFromFile(const std::string& arquivo);
  // The flag does not change the document.
  bool SaveToFile(const std::string& arquivo, bool ApenasTagsAplicacao = false) const;
};

class TRedeW {
 public:
  explicit TRedeW(const TRede& rede) : Rede(rede) {}
  TGerador Gerador;
  const TRede& Rede;
  // True when no alert was recorded.
  bool GerarXml();
};

class TRedeR {
 public:
  explicit TRedeR(TRede& rede) : Rede(rede) {}
  TLeitor Leitor;
  TRede& Rede;
  bool LerXml();
};

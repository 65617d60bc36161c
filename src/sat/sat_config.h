#pragma once
// The SAT settings of the workstation and the company: typed views over section "sat" of the machine settings
// file and group "sat" of table configuracoes. Nothing is cached: every read goes to its store, every write is
// stored at once. The secrets (activation code, network and proxy passwords, validator key) are stored
// protected; a plain value stored earlier is still read.
#include <memory>
#include <string>

#include "base/config_ini.h"
#include "sat/sat.h"

namespace satconfig {

// The file and database stores of the SAT settings.
class TSecaoSat : public TBaseConfig {
 protected:
  std::string LerArquivo(const std::string& chave, const std::string& padrao);
  int LerArquivoInt(const std::string& chave, int padrao);
  bool LerArquivoBool(const std::string& chave, bool padrao);
  void GravarArquivo(const std::string& chave, const Variant& valor);
  // Protected values: opened on reading (an error names the key), protected on writing.
  std::string LerSegredoArquivo(const std::string& chave);
  void GravarSegredoArquivo(const std::string& chave, const std::string& valor);
  // The plain text of a stored value, protected or not; an error names the key.
  static std::string Revelar(const std::string& chave, const std::string& valor);
  std::string LerBanco(const std::string& chave, const std::string& padrao);
  int LerBancoInt(const std::string& chave, int padrao);
  bool LerBancoBool(const std::string& chave, bool padrao);
  // Commits the shared connection.
  void GravarBanco(const std::string& chave, const Variant& valor);
};

class TImpressao : public TSecaoSat {
 public:
  bool ImprimeEmUmaLinha() { return LerArquivoBool("Impressao_ImprimeEmUmaLinha", false); }
  void SetImprimeEmUmaLinha(bool v) { GravarArquivo("Impressao_ImprimeEmUmaLinha", v); }
};

class TLan : public TSecaoSat {
 public:
  sat::TSatTipoLan Tipo() { return static_cast<sat::TSatTipoLan>(LerArquivoInt("Lan_Tipo", 0)); }
  void SetTipo(sat::TSatTipoLan v) { GravarArquivo("Lan_Tipo", static_cast<int>(v)); }
  std::string DNS1() { return LerArquivo("Lan_DNS1", ""); }
  void SetDNS1(const std::string& v) { GravarArquivo("Lan_DNS1", v); }
  std::string DNS2() { return LerArquivo("Lan_DNS2", ""); }
  void SetDNS2(const std::string& v) { GravarArquivo("Lan_DNS2", v); }
  std::string GW() { return LerArquivo("Lan_GW", ""); }
  void SetGW(const std::string& v) { GravarArquivo("Lan_GW", v); }
  std::string IP() { return LerArquivo("Lan_IP", ""); }
  void SetIP(const std::string& v) { GravarArquivo("Lan_IP", v); }
  std::string Mask() { return LerArquivo("Lan_Mask", ""); }
  void SetMask(const std::string& v) { GravarArquivo("Lan_Mask", v); }
};

class TProxy : public TSecaoSat {
 public:
  int Proxy() { return LerArquivoInt("Proxy_Proxy", 0); }
  void SetProxy(int v) { GravarArquivo("Proxy_Proxy", v); }
  std::string Ip() { return LerArquivo("Proxy_Ip", ""); }
  void SetIp(const std::string& v) { GravarArquivo("Proxy_Ip", v); }
  int Porta() { return LerArquivoInt("Proxy_Porta", 0); }
  void SetPorta(int v) { GravarArquivo("Proxy_Porta", v); }
  std::string Senha() { return LerSegredoArquivo("Proxy_Senha"); }
  void SetSenha(const std::string& v) { GravarSegredoArquivo("Proxy_Senha", v); }
  std::string Usuario() { return LerArquivo("Proxy_Usuario", ""); }
  void SetUsuario(const std::string& v) { GravarArquivo("Proxy_Usuario", v); }
};

class TRede : public TSecaoSat {
 public:
  sat::TSatTipoInterface tipoInter() {
    return static_cast<sat::TSatTipoInterface>(LerArquivoInt("Rede_TipoInter", 0));
  }
  void SettipoInter(sat::TSatTipoInterface v) { GravarArquivo("Rede_TipoInter", static_cast<int>(v)); }
  std::string SSID() { return LerArquivo("Rede_Ssid", ""); }
  void SetSSID(const std::string& v) { GravarArquivo("Rede_Ssid", v); }
  sat::TCriptWiFi Criptografia() { return static_cast<sat::TCriptWiFi>(LerArquivoInt("Rede_CriptWifi", 0)); }
  void SetCriptografia(sat::TCriptWiFi v) { GravarArquivo("Rede_CriptWifi", static_cast<int>(v)); }
  std::string codigo() { return LerSegredoArquivo("Rede_Codigo"); }
  void Setcodigo(const std::string& v) { GravarSegredoArquivo("Rede_Codigo", v); }
  TLan& Lan() { return fLan; }
  std::string usuario() { return LerArquivo("Rede_Usuario", ""); }
  void Setusuario(const std::string& v) { GravarArquivo("Rede_Usuario", v); }
  std::string senha() { return LerSegredoArquivo("Rede_Senha"); }
  void Setsenha(const std::string& v) { GravarSegredoArquivo("Rede_Senha", v); }
  TProxy& Proxy() { return fProxy; }

 private:
  TLan fLan;
  TProxy fProxy;
};

}  // namespace satconfig

class TSatConfig : public satconfig::TSecaoSat {
 public:
  int EquipamentoSAT() { return LerArquivoInt("Sat_EquipamentoSAT", 0); }
  void SetEquipamentoSAT(int v) { GravarArquivo("Sat_EquipamentoSAT", v); }
  sat::TRegimeTributario RegTrib() { return static_cast<sat::TRegimeTributario>(LerBancoInt("Sat_RegTrib", 0)); }
  void SetRegTrib(sat::TRegimeTributario v) { GravarBanco("Sat_RegTrib", static_cast<int>(v)); }
  sat::TRegimeTributarioISSQN RegTribIssqn() {
    return static_cast<sat::TRegimeTributarioISSQN>(LerBancoInt("Sat_RegTribIssqn", 5));
  }
  void SetRegTribIssqn(sat::TRegimeTributarioISSQN v) { GravarBanco("Sat_RegTribIssqn", static_cast<int>(v)); }
  bool IndRateioIssqn() { return LerBancoBool("Sat_IndRateio", false); }
  void SetIndRateioIssqn(bool v) { GravarBanco("Sat_IndRateio", v); }
  sat::TSatModelo Modelo() { return static_cast<sat::TSatModelo>(LerArquivoInt("Sat_Modelo", 1)); }
  void SetModelo(sat::TSatModelo v) { GravarArquivo("Sat_Modelo", static_cast<int>(v)); }
  // Defaults beside the running program, computed at each read.
  std::string ArqLog();
  void SetArqLog(const std::string& v) { GravarArquivo("Sat_ArqLog", v); }
  std::string NomeDLL();
  void SetNomeDLL(const std::string& v) { GravarArquivo("Sat_NomeDll", v); }
  std::string CodigoAtivacao() { return LerSegredoArquivo("Sat_CodAtiv"); }
  void SetCodigoAtivacao(const std::string& v) { GravarSegredoArquivo("Sat_CodAtiv", v); }
  int NumeroCaixa() { return LerArquivoInt("Sat_NumeroCaixa", 0); }
  void SetNumeroCaixa(int v) { GravarArquivo("Sat_NumeroCaixa", v); }
  sat::TTipoAmbiente TpAmb() { return static_cast<sat::TTipoAmbiente>(LerBancoInt("Sat_TpAmb", 1)); }
  void SetTpAmb(sat::TTipoAmbiente v) { GravarBanco("Sat_TpAmb", static_cast<int>(v)); }
  int PaginaDeCodigo() { return LerBancoInt("Sat_PaginaDeCodigo", 0); }
  void SetPaginaDeCodigo(int v) { GravarBanco("Sat_PaginaDeCodigo", v); }
  std::string versaoDadosEnt() { return LerBanco("Sat_versaoDadosEnt", ""); }
  void SetversaoDadosEnt(const std::string& v) { GravarBanco("Sat_versaoDadosEnt", v); }
  satconfig::TImpressao& Impressao() { return fImpressao; }
  satconfig::TRede& Rede() { return fRede; }
  std::string Assinatura() { return LerBanco("assinatura", ""); }
  void SetAssinatura(const std::string& v) { GravarBanco("assinatura", v); }
  std::string DiretorioXML();
  void SetDiretorioXML(const std::string& v) { GravarBanco("Sat_DiretorioXML", v); }
  std::string IntegradorInput();
  void SetIntegradorInput(const std::string& v) { GravarArquivo("Sat_IntegradorInput", v); }
  std::string IntegradorOutput();
  void SetIntegradorOutput(const std::string& v) { GravarArquivo("Sat_IntegradorOutput", v); }
  std::string ChaveAcessoValidador();
  void SetChaveAcessoValidador(const std::string& v);
  // The access key of the validator's test environment (database "Sat_ChaveAcessoValidadorTeste", stored
  // protected, empty by default); the factory hands it to the validator's requests.
  std::string ChaveAcessoValidadorTeste();
  void SetChaveAcessoValidadorTeste(const std::string& v);

 private:
  satconfig::TImpressao fImpressao;
  satconfig::TRede fRede;
};

class TConfigSATBlo {
 public:
  // Always refused: the holder is obtained through GetInstance and released through DeleteInstance.
  [[noreturn]] static void Create();
  [[noreturn]] static void Destroy();

  static TConfigSATBlo& GetInstance();
  static void DeleteInstance();

  TSatConfig& Sat() { return fSat; }

 private:
  TConfigSATBlo() = default;
  TSatConfig fSat;
};

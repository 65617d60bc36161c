#pragma once
// TConfiguracoes: the settings of a fiscal-document component in five groups (general XML and library options,
// web-service access, the taxpayer's certificate, file folders, the technical responsible), with their INI
// form. Setters pass certificate, proxy, time-out and library choices at once to the owner's TDFeSSL.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "dfe/fsc_conversao.h"
#include "dfe/time_zone.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/mem_ini.h"

class TDAZoDFe;
class TConfiguracoes;

// The base of the five groups: the settings they belong to and, through them, the owner's SSL.
class TDFeConfGrupo {
 public:
  TDFeConfGrupo(TConfiguracoes& AConfiguracoes, std::string AName);
  virtual ~TDFeConfGrupo() = default;
  TDFeConfGrupo(const TDFeConfGrupo&) = delete;
  TDFeConfGrupo& operator=(const TDFeConfGrupo&) = delete;

  const std::string& Name() const { return fName; }
  TConfiguracoes& Configuracoes() const { return fpConfiguracoes; }

 protected:
  // The owner's facade; nullptr when the settings have no owning component.
  TDFeSSL* SSL() const;
  // The owner's document section, "" in the base settings.
  const std::string& SessaoIni() const;
  // An enumeration read as its ordinal; a missing, wrong or out-of-range value gives the current one.
  template <class E>
  static E LerEnumIni(const TMemIniFile& AIni, const std::string& secao, const std::string& chave, E atual,
                      E ultimo) {
    const int valor = AIni.ReadInteger(secao, chave, static_cast<int>(atual));
    return valor >= 0 && valor <= static_cast<int>(ultimo) ? static_cast<E>(valor) : atual;
  }

  TConfiguracoes& fpConfiguracoes;

 private:
  std::string fName;
};

class TGeralConf : public TDFeConfGrupo {
 public:
  explicit TGeralConf(TConfiguracoes& AConfiguracoes);

  TSSLLib SSLLib() const { return fSSLLib; }
  // Sets the preset's three libraries, all or none (a refused one raises and the earlier ones go back);
  // libCustom keeps them.
  void SetSSLLib(TSSLLib value);
  TSSLCryptLib SSLCryptLib() const { return fSSLCryptLib; }
  // The three: passed to SSL first (which may refuse), stored, and SSLLib recomputed.
  void SetSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return fSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return fSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib value);

  TfscTipoEmissao FormaEmissao = teNormal;
  // 1 to 9 in the order of the values.
  int FormaEmissaoCodigo() const;
  bool Salvar = true;
  bool ExibirErroSchema = true;
  // The stored template when it holds one of the placeholders, else the default.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(const std::string& value) { fFormatoAlerta = value; }
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool IdentarXML = false;
  bool ValidarDigest = true;

  // From a group of the same kind, through the setters.
  virtual void Assign(const TGeralConf& Source);
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);

 private:
  void RecalcularSSLLib();

  TSSLLib fSSLLib = libNone;
  TSSLCryptLib fSSLCryptLib = cryNone;
  TSSLHttpLib fSSLHttpLib = httpNone;
  TSSLXmlSignLib fSSLXmlSignLib = xsNone;
  bool fDefinindoPreset = false;
  std::string fFormatoAlerta;
};

class TWebServicesConf : public TDFeConfGrupo {
 public:
  explicit TWebServicesConf(TConfiguracoes& AConfiguracoes);

  const std::string& UF() const { return fUF; }
  // Only the two upper-case letters of a state; anything else is ignored.
  void SetUF(const std::string& value);
  int UFCodigo() const { return fUFCodigo; }
  TfscTipoAmbiente Ambiente = taHomologacao;
  // 1 production, 2 homologation.
  int AmbienteCodigo() const;
  bool Visualizar = false;
  bool Salvar = false;

  // Proxy, time-out and TLS: a different value is stored and copied to SSL.
  const std::string& ProxyHost() const { return fProxyHost; }
  void SetProxyHost(const std::string& value);
  const std::string& ProxyPort() const { return fProxyPort; }
  void SetProxyPort(const std::string& value);
  const std::string& ProxyUser() const { return fProxyUser; }
  void SetProxyUser(const std::string& value);
  const std::string& ProxyPass() const { return fProxyPass; }
  void SetProxyPass(const std::string& value);
  int TimeOut() const { return fTimeOut; }
  void SetTimeOut(int value);
  bool TimeOutPorThread() const { return fTimeOutPorThread; }
  void SetTimeOutPorThread(bool value);
  TSSLType SSLType() const { return fSSLType; }
  void SetSSLType(TSSLType value);
  // The trusted roots of the servers as passed to SSL: the file set, else "CertificadosConfiaveis.pem" beside
  // the executable when it exists, else "" (the system's store).
  std::string ArquivoCA() const;
  // What was set ("" follows the default above).
  const std::string& ArquivoCAInformado() const { return fArquivoCA; }
  void SetArquivoCA(const std::string& value);

  unsigned AguardarConsultaRet = 0;
  int Tentativas() const { return fTentativas; }
  // 0 or less becomes 5.
  void SetTentativas(int value);
  unsigned IntervaloTentativas() const { return fIntervaloTentativas; }
  // Never below 1000 ms.
  void SetIntervaloTentativas(unsigned value);
  bool AjustaAguardaConsultaRet = false;
  std::string QuebradeLinha = "|";
  TTimeZoneConf& TimeZoneConf() { return fTimeZoneConf; }
  const TTimeZoneConf& TimeZoneConf() const { return fTimeZoneConf; }
  // The endpoint table as INI lines.
  const std::vector<std::string>& Params() const { return fParams; }
  void SetParams(const std::vector<std::string>& value) { fParams = value; }
  // Name of the embedded endpoint table and base name of its external file.
  std::string ResourceName = "DAZoServicos";

  // The external endpoint file (Arquivos.IniServicos) whole, "" when it is not there or cannot be read.
  virtual AnsiString LerArquivoServicos() const;
  // The table embedded under ResourceName, "" when there is none.
  virtual AnsiString LerRecursoServicos() const;
  // Params from the external file, else from the embedded table; both are Windows-1252.
  virtual void LerParams();

  virtual void Assign(const TWebServicesConf& Source);
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);

 private:
  std::string fUF = "SP";
  int fUFCodigo = 35;
  std::string fProxyHost, fProxyPort, fProxyUser, fProxyPass;
  int fTimeOut = 5000;
  bool fTimeOutPorThread = false;
  TSSLType fSSLType = LT_all;
  std::string fArquivoCA;
  int fTentativas = 5;
  unsigned fIntervaloTentativas = 1000;
  TTimeZoneConf fTimeZoneConf;
  std::vector<std::string> fParams;
};

class TCertificadosConf : public TDFeConfGrupo {
 public:
  explicit TCertificadosConf(TConfiguracoes& AConfiguracoes);
  ~TCertificadosConf() override;

  // Certificate sources: a different value is stored and passed to SSL.
  const std::string& ArquivoPFX() const { return fArquivoPFX; }
  void SetArquivoPFX(const std::string& value);
  const AnsiString& DadosPFX() const { return fDadosPFX; }
  void SetDadosPFX(const AnsiString& value);
  const std::string& URLPFX() const { return fURLPFX; }
  void SetURLPFX(const std::string& value);
  const std::string& NumeroSerie() const { return fNumeroSerie; }
  // Stored without blanks, in upper case.
  void SetNumeroSerie(const std::string& value);
  // Unscrambled on each read.
  AnsiString Senha() const;
  // Scrambled with a key drawn anew; the same password again changes nothing and does not reach SSL.
  void SetSenha(const AnsiString& value);
  // What the settings hold of the password (for checks that it is not the clear text).
  const AnsiString& SenhaArmazenada() const { return fSenha; }
  bool VerificarValidade = true;

  virtual void Assign(const TCertificadosConf& Source);
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);

 private:
  std::string fArquivoPFX;
  AnsiString fDadosPFX;
  std::string fURLPFX;
  std::string fNumeroSerie;
  AnsiString fSenha;
  AnsiString fChaveSenha;
};

enum TTagOrdenacaoPath : int { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

struct TOrdenacaoPathItem {
  TTagOrdenacaoPath Item = opNenhum;
  // "(nenhum)", "CNPJ", "Modelo", "Data", "Literal", "IE".
  std::string GetDisplayName() const;
};

// The explicit order of the folder parts; references stay valid while items are added.
class TOrdenacaoPath {
 public:
  TOrdenacaoPathItem& Add();
  int Count() const { return static_cast<int>(fItems.size()); }
  // EOutOfRange outside 0 to Count - 1.
  const TOrdenacaoPathItem& Items(int Index) const;
  void SetItems(int Index, const TOrdenacaoPathItem& Value);
  void Clear() { fItems.clear(); }
  // Item by item.
  void Assign(const TOrdenacaoPath& Source);

 private:
  std::deque<TOrdenacaoPathItem> fItems;
};

struct TDownloadConf {
  std::string PathDownload;
  bool SepararPorNome = false;
  void Assign(const TDownloadConf& Source) { *this = Source; }
};

class TArquivosConf : public TDFeConfGrupo {
 public:
  explicit TArquivosConf(TConfiguracoes& AConfiguracoes);

  // Empty values take their default once (stored): "Docs/" and "Schemas/" beside the executable, and
  // WebServices.ResourceName + ".ini" there. The two folders are read trimmed with a trailing "/".
  std::string PathSalvar() const;
  void SetPathSalvar(const std::string& value) { fPathSalvar = value; }
  std::string PathSchemas() const;
  void SetPathSchemas(const std::string& value) { fPathSchemas = value; }
  std::string IniServicos() const;
  void SetIniServicos(const std::string& value) { fIniServicos = value; }
  bool Salvar = true;
  bool AdicionarLiteral = false;
  bool SepararPorCNPJ = false;
  bool SepararPorIE = false;
  bool SepararPorModelo = false;
  bool SepararPorAno = false;
  bool SepararPorMes() const { return fSepararPorMes; }
  // Off also switches SepararPorDia off.
  void SetSepararPorMes(bool value);
  bool SepararPorDia() const { return fSepararPorDia; }
  // On also switches SepararPorMes on.
  void SetSepararPorDia(bool value);
  // Filled from the flags by the first GetPath and kept, so later flag changes no longer change the order.
  TOrdenacaoPath& OrdenacaoPath() { return fOrdenacaoPath; }
  const TOrdenacaoPath& OrdenacaoPath() const { return fOrdenacaoPath; }
  TDownloadConf& DownloadDFe() { return fDownloadDFe; }
  const TDownloadConf& DownloadDFe() const { return fDownloadDFe; }

  // The folder of a document, created: APath (or PathSalvar) and the parts of OrdenacaoPath. An empty
  // ModeloDescr takes the owner's model name; Data 0 is now. No trailing "/" after an appended part.
  virtual std::string GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ = "",
                              const std::string& IE = "", TDateTime Data = 0, const std::string& ModeloDescr = "");
  // Downloaded documents: DownloadDFe.PathDownload (PathSalvar when empty, then stored), the letters and
  // digits of the name with SepararPorNome, and the literal "Down".
  std::string GetPathDownload(const std::string& xNome, const std::string& CNPJ = "", const std::string& IE = "",
                              TDateTime Data = 0);
  // Their events: the literal "Evento" and, with AdicionarLiteral, a folder named after the event type.
  std::string GetPathDownloadEvento(TfscTpEvento tipoEvento, const std::string& xNome, const std::string& CNPJ = "",
                                    const std::string& IE = "", TDateTime Data = 0);

  virtual void Assign(const TArquivosConf& Source);
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);

 protected:
  // GetPath; with usarModeloDoDono false an empty model text stays empty.
  std::string MontarPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                         const std::string& IE, TDateTime Data, const std::string& ModeloDescr,
                         bool usarModeloDoDono);
  // The folder with a further one named after the event type when AdicionarLiteral is on; created.
  std::string PathComEvento(const std::string& path, TfscTpEvento tipoEvento) const;

 private:
  mutable std::string fPathSalvar;
  mutable std::string fPathSchemas;
  mutable std::string fIniServicos;
  bool fSepararPorMes = false;
  bool fSepararPorDia = false;
  TOrdenacaoPath fOrdenacaoPath;
  TDownloadConf fDownloadDFe;
};

class TRespTecConf : public TDFeConfGrupo {
 public:
  explicit TRespTecConf(TConfiguracoes& AConfiguracoes);

  int IdCSRT = 0;
  std::string CSRT;

  virtual void Assign(const TRespTecConf& Source);
  // The code is written empty; a value found under its key is still read.
  virtual void GravarIni(TMemIniFile& AIni) const;
  virtual void LerIni(const TMemIniFile& AIni);
};

class TConfiguracoes {
 public:
  // EDAZoDFeException "Owner de TConfiguracoes deve ser do tipo TDAZoDFe" when an owner of another kind is
  // given; without an owner nothing reaches an SSL.
  explicit TConfiguracoes(TDAZoComponent* AOwner = nullptr);
  virtual ~TConfiguracoes();
  TConfiguracoes(const TConfiguracoes&) = delete;
  TConfiguracoes& operator=(const TConfiguracoes&) = delete;

  TDAZoDFe* Owner() const { return fOwner; }
  std::string Name;
  TGeralConf& Geral() const { return *FPGeral; }
  TWebServicesConf& WebServices() const { return *FPWebServices; }
  TCertificadosConf& Certificados() const { return *FPCertificados; }
  TArquivosConf& Arquivos() const { return *FPArquivos; }
  TRespTecConf& RespTec() const { return *FPRespTec; }
  // The document's own INI section; "" in the base settings.
  const std::string& SessaoIni() const { return FPSessaoIni; }
  // Key that scrambles the passwords written to an INI file; without it they are written empty.
  AnsiString ChaveCryptINI;

  // Group by group, through the setters.
  virtual void Assign(const TConfiguracoes& Source);
  virtual void GravarIni(TMemIniFile& AIni) const;
  // With the current values as defaults.
  virtual void LerIni(const TMemIniFile& AIni);
  // WebServices.Params from the file; EDAZoDFeException "Arquivo de Parâmetro não encontrado: " + the name
  // when it does not exist.
  void LerParams(const std::string& NomeArq);

 protected:
  struct TAdiarGrupos {};
  // For derived settings, whose constructor calls CriarGrupos so that their creation slots are used.
  TConfiguracoes(TDAZoComponent* AOwner, TAdiarGrupos);
  void CriarGrupos();
  virtual std::unique_ptr<TGeralConf> CriarGeralConf();
  virtual std::unique_ptr<TWebServicesConf> CriarWebServicesConf();
  virtual std::unique_ptr<TCertificadosConf> CriarCertificadosConf();
  virtual std::unique_ptr<TArquivosConf> CriarArquivosConf();
  virtual std::unique_ptr<TRespTecConf> CriarRespTecConf();

  std::string FPSessaoIni;

 private:
  TDAZoDFe* fOwner = nullptr;
  std::unique_ptr<TGeralConf> FPGeral;
  std::unique_ptr<TWebServicesConf> FPWebServices;
  std::unique_ptr<TCertificadosConf> FPCertificados;
  std::unique_ptr<TArquivosConf> FPArquivos;
  std::unique_ptr<TRespTecConf> FPRespTec;
};

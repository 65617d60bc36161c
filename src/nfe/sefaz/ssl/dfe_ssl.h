#pragma once
// TDFeSSL: the one object through which the fiscal-document stack reaches the taxpayer's certificate, digests
// and signatures, XML signing and HTTPS. It keeps the certificate settings and hands the work to three
// back-ends chosen by settings: crypto (certificate, digests), transport (HTTPS with the client certificate)
// and XML signing. The password is never held in clear between calls.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dfe/dfe_exception.h"
#include "dfe/http_header.h"
#include "dfe/signature.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"

enum TSSLLib : int { libNone, libOpenSSL, libCapicom, libCapicomDelphiSoap, libWinCrypt, libCustom };
enum TSSLCryptLib : int { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib : int { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib : int { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLType : int { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };
enum TSSLHashOutput : int { outHexa, outBase64, outBinary };
enum TSSLStoreLocation : int { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum TSSLTipoCertificado : int { tpcDesconhecido, tpcA1, tpcA3 };

// The enumeration value's own name ("LT_TLSv1_1", "dgstRMD160").
std::string NomeSSLType(TSSLType value);
std::string NomeSSLDgst(TSSLDgst value);
// The name OpenSSL knows the digest by ("sha1", "rmd160").
std::string NomeDigestOpenSSL(TSSLDgst Digest);

// "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s", the start of every transport failure's text.
std::string TextoErroHttp(int InternalErrorCode, int HTTPResultCode, const std::string& URL);

// The data of one certificate; setting the names derives the company name, CNPJ and authority.
class TDadosCertificado {
 public:
  void Clear();
  const std::string& SubjectName() const { return fSubjectName; }
  // Also sets RazaoSocial and CNPJ.
  void SetSubjectName(const std::string& value);
  const std::string& IssuerName() const { return fIssuerName; }
  // Also sets Certificadora.
  void SetIssuerName(const std::string& value);

  std::string ThumbPrint;   // upper-case hexadecimal SHA-1 of the certificate
  std::string Certificadora;
  std::string CNPJ;         // digits
  TDateTime DataVenc = 0;   // end of validity, local time
  std::string NumeroSerie;  // upper-case hexadecimal, most significant byte first
  std::string RazaoSocial;
  TSSLTipoCertificado Tipo = tpcDesconhecido;
  std::string DERBase64;

 private:
  std::string fSubjectName;
  std::string fIssuerName;
};

std::string GetCNPJFromSubjectName(const std::string& SubjectName);
std::string GetRazaoSocialFromSubjectName(const std::string& SubjectName);
std::string GetCertificadoraFromIssuerName(const std::string& IssuerName);

// Owning list of certificate data.
class TListaCertificados {
 public:
  TDadosCertificado& New();
  int Add(std::unique_ptr<TDadosCertificado> item);
  int Count() const { return static_cast<int>(fItems.size()); }
  // EOutOfRange outside 0 to Count - 1.
  TDadosCertificado& operator[](int Index) const;
  void Clear() { fItems.clear(); }

 private:
  std::vector<std::unique_ptr<TDadosCertificado>> fItems;
};

class TDFeSSL;

// Crypto back-end base: the certificate, digests and signatures of digests. Every operation a back-end does
// not offer raises its "não suportado" text with the back-end's class name.
class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL& ADFeSSL);
  virtual ~TDFeSSLCryptClass();
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;
  virtual std::string ClassName() const { return "TDFeSSLCryptClass"; }

  // Platform certificate handle: none on this platform.
  virtual void* CertContextWinApi() { return nullptr; }
  // The PKCS#12 data the transport presents; base: the owner's DadosPFX.
  virtual AnsiString CertPFXData();
  // The password that opens CertPFXData; base: the owner's Senha.
  virtual AnsiString CertPFXSenha();
  virtual void CarregarCertificadoDeArquivoPFX();
  virtual void CarregarCertificadoDeURLPFX();
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  virtual void LerInfoCertificadoCarregado() {}
  virtual void Clear();
  virtual std::string Versao() { return ""; }
  // Raw digest of the bytes, or (Assina) their digest signed with the private key.
  virtual AnsiString CalcHash(const AnsiString& AStream, TSSLDgst Digest, bool Assina);
  virtual bool ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado);
  virtual void DescarregarCertificado();
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(const std::string& DadosX509Base64);

  // Unloads, then loads from the first source set: URLPFX, DadosPFX, ArquivoPFX, NumeroSerie.
  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  bool CertificadoLido() const { return fpCertificadoLido; }
  TDadosCertificado& DadosCertificado() { return fpDadosCertificado; }
  TListaCertificados& ListaCertificados() { return fpListaCertificados; }

  // Each loads the certificate first when no serial is known yet.
  std::string CertNumeroSerie();
  TDateTime CertDataVenc();
  std::string CertSubjectName();
  std::string CertIssuerName();
  std::string CertCertificadora();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();

 protected:
  [[noreturn]] void NaoSuportado(const std::string& operacao) const;

  TDFeSSL& fpDFeSSL;
  TDadosCertificado fpDadosCertificado;
  TListaCertificados fpListaCertificados;
  bool fpCertificadoLido = false;
};

// Transport base: one HTTP exchange with the facade's settings.
class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL& ADFeSSL);
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;
  virtual std::string ClassName() const { return "TDFeSSLHttpClass"; }

  // Before every request: response and codes cleared.
  virtual void ConfigConnection();
  virtual std::string LastErrorDesc() { return ""; }
  virtual void Execute() { ConfigConnection(); }
  // May be called from another thread while Execute runs.
  virtual void Abortar() {}
  // Takes everything it needs from the facade now and never reads the facade again (a send thread's
  // transport may outlive the facade's wait).
  virtual void Desligar() { fpDFeSSL = nullptr; }

  void Clear();
  void HTTPMethod(const std::string& AMethod, const std::string& AURL);
  // The body of one exchange; EDAZoDFeException on a failure or a status outside 200 to 202.
  AnsiString Enviar(const AnsiString& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                    const std::string& AMimeType, const std::string& AAuthorizationHeader);

  AnsiString DataResp;
  AnsiString DataReq;
  THttpHeader HeaderReq;
  THttpHeader HeaderResp;
  std::string URL;
  std::string Method;
  std::string MimeType;
  std::string SoapAction;
  int HTTPResultCode = 0;
  int InternalErrorCode = 0;

 protected:
  TDFeSSL* fpDFeSSL;
};

// XML signing base; its back-ends sign, check signatures and validate against schemas.
class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& ADFeSSL) : fpDFeSSL(ADFeSSL) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;
  virtual std::string ClassName() const { return "TDFeSSLXmlSignClass"; }

  virtual std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& SignatureNode,
                              const std::string& SelectionNamespaces, const std::string& IdSignature,
                              const std::string& IdAttr);
  virtual bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);
  virtual bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                   const std::string& infElement, const std::string& SignatureNode,
                                   const std::string& SelectionNamespaces, const std::string& IdSignature,
                                   const std::string& IdAttr);

  // The empty signature template put right before the last closing tag of docElement.
  std::string InserirModeloAssinatura(const std::string& ConteudoXML, bool AddX509Data, const std::string& docElement,
                                      const std::string& IdSignature, const std::string& IdAttr) const;
  // One line, a non-UTF-8 declaration removed, the certificate (when given) as the only X509Data content,
  // no blanks from SignatureValue to KeyInfo's end.
  static std::string AjustarXMLAssinado(const std::string& ConteudoXML, const std::string& X509Certificado);
  // The digest of the document's SignatureMethod; raises when absent or not RSA with SHA-1, -256 or -512.
  static TSSLDgst ObterAlgoritmoDigest(const std::string& ConteudoXML);

 protected:
  TDFeSSL& fpDFeSSL;
};

using TDFeSSLAntesDeAssinar = std::function<void(std::string& ConteudoXML, const std::string& docElement,
                                                 const std::string& infElement, const std::string& SignatureNode,
                                                 const std::string& SelectionNamespaces,
                                                 const std::string& IdSignature)>;

class TDFeSSL {
 public:
  TDFeSSL();
  virtual ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // Defaults, no certificate source, no password, base back-ends.
  void Clear();

  // Back-end choices; a value with no back-end here raises and leaves the previous one working.
  TSSLCryptLib SSLCryptLib() const { return fSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return fSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return fSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib value);

  // Certificate sources: they exclude each other, and a change unloads a loaded certificate.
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
  // Scrambled with a key drawn anew; a different value unloads a loaded certificate.
  void SetSenha(const AnsiString& value);
  // What the facade holds of the password (for checks that it is not the clear text).
  const AnsiString& SenhaArmazenada() const { return fSenha; }

  TSSLType SSLType = LT_all;
  TSSLDgst SSLDgst = dgstSHA1;
  TSSLStoreLocation StoreLocation = slCurrentUser;
  std::string StoreName = "My";
  std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
  int TimeOut = 5000;
  bool TimeOutPorThread = false;
  std::string NameSpaceURI;
  bool UseCertificateHTTP = true;
  // PEM file of the trusted roots for the servers; empty: the system's store.
  std::string ArquivoCA;
  TDFeSSLAntesDeAssinar AntesDeAssinar;

  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& SignatureNode = "", const std::string& SelectionNamespaces = "",
                      const std::string& IdSignature = "", const std::string& IdAttr = "");
  AnsiString Enviar(const AnsiString& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                    const std::string& AMimeType = "", const std::string& AAuthorizationHeader = "");
  void HTTPMethod(const std::string& AMethod, const std::string& AURL);
  AnsiString HTTPGet(const std::string& AURL);
  AnsiString HTTPPost(const AnsiString& ADataToSend, const std::string& AURL);
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);
  bool VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro, const std::string& infElement = "",
                           const std::string& SignatureNode = "", const std::string& SelectionNamespaces = "",
                           const std::string& IdSignature = "", const std::string& IdAttr = "");
  // What the last VerificarAssinatura that held verified: the certificate (Base64 DER) whose key checked the
  // signature value and the DigestValue that matched; both empty after a failed one.
  struct TAssinaturaVerificada {
    std::string Certificado;
    std::string Digest;
  };
  const TAssinaturaVerificada& UltimaAssinaturaVerificada() const { return fVerificada; }
  // Kept by the XML-signing back-end when a verification holds.
  void RegistrarAssinaturaVerificada(TAssinaturaVerificada verificada) { fVerificada = std::move(verificada); }

  AnsiString CalcHash(const AnsiString& AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa,
                      bool Assina = false);
  AnsiString CalcHashArquivo(const std::string& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida = outHexa,
                             bool Assina = false);
  bool ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado = false);
  AnsiString CalcHMAC(const AnsiString& BinaryString, const AnsiString& AKey, TSSLDgst Digest);

  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore();
  // The chosen store certificate's serial (then loaded); empty when cancelled.
  std::string SelecionarCertificado();
  virtual bool CarregarCertificadoPublico(const std::string& DadosX509Base64);
  void ValidarCNPJCertificado(const std::string& CNPJDocumento);

  bool CertificadoLido() const;
  void* CertContextWinApi();
  std::string CertNumeroSerie();
  TDateTime CertDataVenc();
  std::string CertCertificadora();
  std::string CertIssuerName();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();
  TDadosCertificado& DadosCertificado() { return fSSLCryptClass->DadosCertificado(); }
  TListaCertificados& ListaCertificados() { return fSSLCryptClass->ListaCertificados(); }
  int HTTPResultCode() const { return fSSLHttpClass->HTTPResultCode; }
  int InternalErrorCode() const { return fSSLHttpClass->InternalErrorCode; }

  TDFeSSLCryptClass& SSLCryptClass() { return *fSSLCryptClass; }
  TDFeSSLHttpClass& SSLHttpClass() { return *fSSLHttpClass; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() { return *fSSLXmlSignClass; }
  // A new transport of the current kind for this facade (a send thread's own).
  std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttpClass();

 private:
  friend class TDFeSendThread;
  void Descarregar();

  TAssinaturaVerificada fVerificada;
  TSSLCryptLib fSSLCryptLib = cryNone;
  TSSLHttpLib fSSLHttpLib = httpNone;
  TSSLXmlSignLib fSSLXmlSignLib = xsNone;
  std::string fArquivoPFX;
  AnsiString fDadosPFX;
  std::string fURLPFX;
  std::string fNumeroSerie;
  AnsiString fSenha;
  AnsiString fChaveSenha;
  // Shared with send threads, which may still hold it after the facade stopped waiting.
  std::shared_ptr<std::mutex> fHttpSend;
  std::unique_ptr<TDFeSSLCryptClass> fSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> fSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> fSSLXmlSignClass;
};

// One send on a thread of its own, with its own transport. The state lives as long as the thread or the
// waiter needs it, so an abandoned exchange finishes and frees itself.
class TDFeSendThread {
 public:
  // Refuses a missing content or URL with "TDFeSendThread, parâmetros inválidos"; starts at once.
  TDFeSendThread(TDFeSSL& ADFeSSL, const AnsiString& ConteudoXML, const std::string& URL,
                 const std::string& SoapAction, const std::string& MimeType);
  // Aborts a send still running; the thread then ends by itself.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  // Waits until done or the limit; true when done.
  bool EsperarAte(std::chrono::steady_clock::time_point limite);
  bool Terminado() const;
  AnsiString Response() const;
  std::string ExceptMessage() const;
  // Sends still running in this process, abandoned ones included.
  static int EmAndamento();

 private:
  struct TEstado;
  std::shared_ptr<TEstado> fEstado;
};

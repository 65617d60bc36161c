/*
 * Manages a digital certificate and uses it to sign XML, hash data and exchange messages over
 * HTTP. TDFeSSL holds the settings and passes the work to three replaceable back-ends for
 * cryptography, HTTP and XML signatures, which read those settings back through their reference to
 * it. Changing the certificate source or password unloads what was read, and the next use loads it
 * again. Sends made through TDFeSSL::Enviar take turns on one shared mutex, either on the caller's
 * thread or on a detached one with a deadline.
 */
#include "nfe/sefaz/ssl/dfe_ssl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/validator.h"
#include "dfe/xml_routines.h"
#include "nfe/sefaz/ssl/dfe_ssl_backends.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace {

// 200, 201 and 202 count as success; 204 and redirects such as 302 do not. Both Enviar and the
// certificate download use this test.
bool StatusAceito(int status) { return status >= 200 && status <= 202; }

// Binary mode keeps the bytes unchanged, which PKCS#12 data and hashes depend on. An empty file
// gives an empty string, not an error.
AnsiString LerArquivoInteiro(const std::string& nome) {
  std::ifstream in(nome, std::ios::binary);
  if (!in) throw EFileError(nome, errno);
  return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The table is indexed by the enum value, so its order must follow the enum. A value outside the
// range is given as its number, not read past the table.
std::string NomeSSLType(TSSLType value) {
  static const char* const names[] = {"LT_all",     "LT_SSLv2",   "LT_SSLv3",   "LT_TLSv1",
                                      "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3", "LT_SSHv2"};
  return value >= LT_all && value <= LT_SSHv2 ? names[value] : std::to_string(static_cast<int>(value));
}

// Indexed like the table in NomeSSLType: a new digest needs its entry at the same position, and
// the upper bound has to move with it.
std::string NomeSSLDgst(TSSLDgst value) {
  static const char* const names[] = {"dgstMD2", "dgstMD4", "dgstMD5",    "dgstRMD160",
                                      "dgstSHA", "dgstSHA1", "dgstSHA256", "dgstSHA512"};
  return value >= dgstMD2 && value <= dgstSHA512 ? names[value] : std::to_string(static_cast<int>(value));
}

std::string TextoErroHttp(int InternalErrorCode, int HTTPResultCode, const std::string& URL) {
  return "Erro Interno: " + std::to_string(InternalErrorCode) + "\r\nErro HTTP: " + std::to_string(HTTPResultCode) +
         "\r\nURL: " + URL;
}

// ---- TDadosCertificado ----

void TDadosCertificado::Clear() { *this = TDadosCertificado(); }

// The derived fields are replaced on each call, and become empty when the subject lacks them, so a
// value set by hand before this call is lost.
void TDadosCertificado::SetSubjectName(const std::string& value) {
  fSubjectName = value;
  RazaoSocial = GetRazaoSocialFromSubjectName(value);
  CNPJ = GetCNPJFromSubjectName(value);
}

void TDadosCertificado::SetIssuerName(const std::string& value) {
  fIssuerName = value;
  Certificadora = GetCertificadoraFromIssuerName(value);
}

// Takes the 14 characters after the first colon that follows "CN=", keeps the digits and returns
// them only if they are a valid CNPJ or CPF; the validators answer with an empty text for a valid
// number. "CN=EMPRESA:12345678000195" gives 12345678000195. A CPF has 11 digits, so the cut may
// take in a comma and letters, which the digit filter drops.
std::string GetCNPJFromSubjectName(const std::string& SubjectName) {
  size_t cn = SubjectName.find("CN=");
  if (cn == std::string::npos) return "";
  size_t colon = SubjectName.find(':', cn + 3);
  if (colon == std::string::npos) return "";
  std::string digits = ApenasDigitos(SubjectName.substr(colon + 1, 14));
  if (ValidaCNPJ(digits).empty() || ValidaCPF(digits).empty()) return digits;
  return "";
}

// The name ends at the colon before the number or, without a colon, at the first comma, or else at
// the end of the text. "CN=EMPRESA LTDA:12345678000195" gives "EMPRESA LTDA".
std::string GetRazaoSocialFromSubjectName(const std::string& SubjectName) {
  size_t cn = SubjectName.find("CN=");
  if (cn == std::string::npos) return "";
  size_t start = cn + 3;
  size_t end = SubjectName.find(':', start);
  if (end == std::string::npos) end = SubjectName.find(',', start);
  return SubjectName.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Cuts at "RFB" first, then at a comma, then at the end. "CN=AC EXEMPLO RFB v5, O=X" gives "AC
// EXEMPLO"; Trim removes the space left before RFB.
std::string GetCertificadoraFromIssuerName(const std::string& IssuerName) {
  size_t cn = IssuerName.find("CN=");
  if (cn == std::string::npos) return "";
  size_t start = cn + 3;
  size_t end = IssuerName.find("RFB", start);
  if (end == std::string::npos) end = IssuerName.find(',', start);
  return Trim(IssuerName.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// ---- TListaCertificados ----

TDadosCertificado& TListaCertificados::New() {
  // Items live behind unique_ptr, so the returned reference stays valid while the list grows. It
  // ends when the item is removed.
  fItems.push_back(std::make_unique<TDadosCertificado>());
  return *fItems.back();
}

int TListaCertificados::Add(std::unique_ptr<TDadosCertificado> item) {
  fItems.push_back(std::move(item));
  return Count() - 1;
}

TDadosCertificado& TListaCertificados::operator[](int Index) const {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora da lista de certificados: " + std::to_string(Index));
  return *fItems[static_cast<size_t>(Index)];
}

// ---- TDFeSSLCryptClass ----

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ADFeSSL) : fpDFeSSL(ADFeSSL) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

// Always throws, which is why the methods below that have a result can end with this call and no
// return statement.
void TDFeSSLCryptClass::NaoSuportado(const std::string& operacao) const {
  throw EDAZoDFeException("\"" + operacao + "\" não suportado em: " + ClassName());
}

// The HTTP back-end takes its client certificate from here. The facade has these bytes once a file
// or URL has been loaded, because both loaders store what they read with SetDadosPFX.
AnsiString TDFeSSLCryptClass::CertPFXData() { return fpDFeSSL.DadosPFX(); }

AnsiString TDFeSSLCryptClass::CertPFXSenha() { return fpDFeSSL.Senha(); }

// SetDadosPFX clears the file name in the facade, so the name is copied first. From then on the
// bytes in memory are the source, and a later load does not read the file again.
void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
  std::string arquivo = fpDFeSSL.ArquivoPFX();
  if (!std::filesystem::exists(arquivo)) throw EDAZoDFeException("Arquivo: " + arquivo + " não encontrado");
  fpDFeSSL.SetDadosPFX(LerArquivoInteiro(arquivo));
  CarregarCertificadoDeDadosPFX();
}

// Uses the local copy at ArquivoPFX while it is good enough, otherwise downloads, checks and
// stores a new one. Both settings are copied at the start because SetDadosPFX clears them in the
// facade along the way.
void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
  const std::string arquivo = fpDFeSSL.ArquivoPFX();
  const std::string url = fpDFeSSL.URLPFX();
  // The download carries the private key: only over a verified https connection.
  if (LowerCase(url.substr(0, 8)) != "https://")
    throw EDAZoDFeException("Certificado só pode ser obtido por https: " + url);

  std::string cnpjAtual;
  std::error_code ec;
  if (!arquivo.empty() && std::filesystem::exists(arquivo, ec)) {
    CarregarCertificadoDeArquivoPFX();
    // CarregarCertificado reads this information only after this method returns, but the expiry
    // date and the CNPJ are needed just below.
    LerInfoCertificadoCarregado();
    // DateOf drops the time of day, so whole calendar days are compared: an expiry tomorrow gives
    // 1, whatever the hour.
    int diasRestantes = static_cast<int>(DateOf(fpDadosCertificado.DataVenc) - Date());
    cnpjAtual = fpDadosCertificado.CNPJ;
    bool gravadoHoje = false;
    struct stat st {};
    if (::stat(arquivo.c_str(), &st) == 0) gravadoHoje = DateOf(UnixToClock(st.st_mtime)) == Date();
    // With 16 days left the local copy is kept; with 15 it is renewed, unless the file was already
    // written today. That second test stops a certificate near its end from being downloaded again
    // at every load on the same day. If stat fails, the file counts as not written today.
    if (diasRestantes > 15 || gravadoHoje) return;
  }

  bool usarCertificado = fpDFeSSL.UseCertificateHTTP;
  // The download must not present a client certificate, as that is what is being fetched. The
  // caller's setting is put back both on success and on an exception.
  fpDFeSSL.UseCertificateHTTP = false;
  AnsiString corpo;
  int status = 0;
  try {
    corpo = fpDFeSSL.HTTPGet(url);
    status = fpDFeSSL.HTTPResultCode();
  } catch (...) {
    fpDFeSSL.UseCertificateHTTP = usarCertificado;
    throw;
  }
  fpDFeSSL.UseCertificateHTTP = usarCertificado;
  if (!StatusAceito(status))
    throw EDAZoDFeException("Http erro " + std::to_string(status) + ", baixando Certificado de " + url);
  if (corpo.empty()) throw EDAZoDFeException("Certificado obtido de " + url + " é inválido");

  fpDFeSSL.SetDadosPFX(corpo);
  // SetDadosPFX unloads only a certificate marked as read, and during a load that mark is still
  // off. This explicit call drops what came from the local copy.
  DescarregarCertificado();
  try {
    CarregarCertificadoDeDadosPFX();
    LerInfoCertificadoCarregado();
  } catch (const std::exception&) {
    DescarregarCertificado();
    throw EDAZoDFeException("Certificado obtido de " + url + " é inválido");
  }
  // A renewal must belong to the same holder. With no local copy, or one without a number,
  // cnpjAtual is empty and there is nothing to compare. The test comes before the file is written,
  // so a refused certificate does not replace the local copy.
  if (!cnpjAtual.empty() && fpDadosCertificado.CNPJ != cnpjAtual) {
    DescarregarCertificado();
    throw EDAZoDFeException("CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual");
  }
  if (!arquivo.empty()) {
    std::filesystem::path pasta = std::filesystem::path(arquivo).parent_path();
    if (!pasta.empty()) std::filesystem::create_directories(pasta, ec);
    // The mode passed to open applies only to a file it creates; an existing one would keep its
    // old permissions. Removing it first makes 0600 take effect.
    std::filesystem::remove(arquivo, ec);
    // The local copy holds the private key: readable and writable by its owner only.
    std::FILE* f = nullptr;
    int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || !(f = ::fdopen(fd, "wb"))) {
      // errno is saved before close, which may change it. When fdopen failed, the descriptor is
      // still owned here and has to be closed; after success, fclose closes it.
      int err = errno;
      if (fd >= 0) ::close(fd);
      throw EFileError(arquivo, err);
    }
    bool ok = std::fwrite(corpo.data(), 1, corpo.size(), f) == corpo.size();
    // fwrite may only have filled a buffer, so a full disk can show up first in fclose. fclose
    // stands first in the condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !ok) throw EFileError(arquivo, errno);
  }
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
  throw EDAZoDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " + ClassName());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() { NaoSuportado("CarregarCertificadoDeNumeroSerie"); }

void TDFeSSLCryptClass::Clear() {
  fpDadosCertificado.Clear();
  fpListaCertificados.Clear();
}

AnsiString TDFeSSLCryptClass::CalcHash(const AnsiString&, TSSLDgst, bool) { NaoSuportado("CalcHash"); }

bool TDFeSSLCryptClass::ValidarHash(const AnsiString&, TSSLDgst, const AnsiString&, bool) {
  NaoSuportado("ValidarHash");
}

// Back-ends that hold keys override this, release them and then call this version, which empties
// the record and turns off the mark that CarregarCertificadoSeNecessario tests.
void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  fpCertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { NaoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { NaoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) { NaoSuportado("CarregarCertificadoPublico"); }

// Starts from an unloaded state and takes the first source that is set: URL, bytes in memory,
// file, then serial number. The URL has to come before the file because both may be set together,
// the file then being the local copy of the download.
void TDFeSSLCryptClass::CarregarCertificado() {
  DescarregarCertificado();
  Clear();
  try {
    if (!fpDFeSSL.URLPFX().empty())
      CarregarCertificadoDeURLPFX();
    else if (!fpDFeSSL.DadosPFX().empty())
      CarregarCertificadoDeDadosPFX();
    else if (!fpDFeSSL.ArquivoPFX().empty())
      CarregarCertificadoDeArquivoPFX();
    else if (!fpDFeSSL.NumeroSerie().empty())
      CarregarCertificadoDeNumeroSerie();
    else
      throw EDAZoDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    LerInfoCertificadoCarregado();
  } catch (...) {
    // A failed load leaves nothing behind.
    DescarregarCertificado();
    throw;
  }
  // Set last, so a certificate counts as read only after every step succeeded. While it is off,
  // the SetDadosPFX calls made by the loaders do not unload what is being loaded.
  fpCertificadoLido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoSeNecessario() {
  if (!fpCertificadoLido) CarregarCertificado();
}

// An empty serial number stands for an unfilled record here and in the getters that follow.
// Reading a property can therefore trigger a full load, with file or network access and its
// exceptions.
std::string TDFeSSLCryptClass::CertNumeroSerie() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.NumeroSerie;
}
TDateTime TDFeSSLCryptClass::CertDataVenc() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.DataVenc;
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.SubjectName();
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.IssuerName();
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.Certificadora;
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.RazaoSocial;
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.CNPJ;
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  if (fpDadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return fpDadosCertificado.Tipo;
}

// ---- TDFeSSLHttpClass ----

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL& ADFeSSL) : fpDFeSSL(&ADFeSSL) { Clear(); }

// Resets the response side only. It runs inside Execute, when the request fields have already been
// set, so clearing them here would send an empty request; Clear is the method that resets both
// sides.
void TDFeSSLHttpClass::ConfigConnection() {
  DataResp.clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
}

void TDFeSSLHttpClass::Clear() {
  DataReq.clear();
  DataResp.clear();
  HeaderReq.Clear();
  HeaderResp.Clear();
  HTTPResultCode = 0;
  InternalErrorCode = 0;
  URL.clear();
  Method.clear();
  SoapAction.clear();
  MimeType.clear();
}

void TDFeSSLHttpClass::HTTPMethod(const std::string& AMethod, const std::string& AURL) {
  Method = AMethod;
  URL = AURL;
  Execute();
}

// An empty content makes a GET, anything else a POST. Exceptions and unaccepted statuses meet in
// one error, whose text combines the codes, the back-end's description and any body received, so a
// server's fault message reaches the caller.
AnsiString TDFeSSLHttpClass::Enviar(const AnsiString& ConteudoXML, const std::string& AURL,
                                    const std::string& ASoapAction, const std::string& AMimeType,
                                    const std::string& AAuthorizationHeader) {
  // Without this a GET following a POST would still carry the previous body.
  DataReq.clear();
  std::string metodo = "GET";
  if (!ConteudoXML.empty()) {
    DataReq = ConteudoXML;
    metodo = "POST";
  }
  HeaderReq.Clear();
  if (!AAuthorizationHeader.empty()) HeaderReq.AddHeader("Authorization", AAuthorizationHeader);
  SoapAction = ASoapAction;
  MimeType = AMimeType;
  bool ok = false;
  try {
    HTTPMethod(metodo, AURL);
    ok = StatusAceito(HTTPResultCode);
  } catch (const std::exception&) {
    // The exception's own text is dropped here because the back-end keeps the details in its codes
    // and in LastErrorDesc, from which the message below is built.
    ok = false;
  }
  if (!ok)
    throw EDAZoDFeException(TextoErroHttp(InternalErrorCode, HTTPResultCode, AURL) + "\r\n" + LastErrorDesc() +
                            "\r\n" + DataResp);
  return DataResp;
}

// ---- TDFeSSLXmlSignClass ----

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
  throw EDAZoDFeException(ClassName() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string&) {
  throw EDAZoDFeException("\"Validar\" não suportado em: " + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&) {
  throw EDAZoDFeException("\"ValidarAssinatura\" não suportado em: " + ClassName());
}

// Places the unsigned signature template just before the last closing tag of docElement, making it
// that element's last child. The digest named in the template is the facade's SSLDgst.
std::string TDFeSSLXmlSignClass::InserirModeloAssinatura(const std::string& ConteudoXML, bool AddX509Data,
                                                         const std::string& docElement,
                                                         const std::string& IdSignature,
                                                         const std::string& IdAttr) const {
  const std::string uri = ExtrairURI(ConteudoXML, docElement, IdAttr);
  const std::string fim = "</" + docElement + ">";
  const int p = UltimaPosicao(fim, ConteudoXML);
  // The position counts from 1, and zero or less means not found. In "<a></a>" the closing tag is
  // at 4, so the insertion index is 3.
  if (p <= 0) throw EDAZoDFeException("Não encontrei final do elemento: " + fim);
  std::string resultado = ConteudoXML;
  resultado.insert(static_cast<size_t>(p - 1), MontarAssinaturaXML(uri, AddX509Data, IdSignature, fpDFeSSL.SSLDgst));
  return resultado;
}

// Tidies the output of a signing library: removes line breaks, leaves one certificate in the last
// signature and strips the spaces from its values. XML without a SignatureValue comes back after
// the line-break step alone.
std::string TDFeSSLXmlSignClass::AjustarXMLAssinado(const std::string& ConteudoXML,
                                                    const std::string& X509Certificado) {
  std::string xml = ConteudoXML;
  if (!XMLDeclaradoUTF8(xml)) xml = RemoverDeclaracaoXML(xml);
  std::erase(xml, '\n');
  std::erase(xml, '\r');
  const size_t p = xml.rfind("<SignatureValue>");
  if (p == std::string::npos) return xml;
  // Replaces what lies between the first opening tag after p and the last closing tag. It changes
  // text only after p, so p stays valid. The last test rejects a closing tag that precedes the
  // content, which would make the length wrap around.
  auto trocarConteudo = [&](const std::string& abre, const std::string& fecha, const std::string& conteudo) {
    const size_t i = xml.find(abre, p);
    const size_t f = xml.rfind(fecha);
    if (i == std::string::npos || f == std::string::npos || f < i + abre.size()) return false;
    xml.replace(i + abre.size(), f - i - abre.size(), conteudo);
    return true;
  };
  if (!X509Certificado.empty()) {
    const std::string cert = "<X509Certificate>" + X509Certificado + "</X509Certificate>";
    // An existing X509Data gets the given certificate as its whole content. Without one, the
    // KeyInfo content is replaced by a new X509Data; if that is absent too, the XML keeps no
    // certificate.
    if (!trocarConteudo("<X509Data>", "</X509Data>", cert))
      trocarConteudo("<KeyInfo>", "</KeyInfo>", "<X509Data>" + cert + "</X509Data>");
  } else {
    // With no certificate given, the last one in the list is kept: erasing from the first opening
    // tag to the last turns A, B, C into C. With a single certificate both positions are equal and
    // nothing is erased.
    const size_t i = xml.find("<X509Certificate>", p);
    const size_t u = xml.rfind("<X509Certificate>");
    if (i != std::string::npos && u > i) xml.erase(i, u - i);
  }
  // Searched again, since the edits above changed the length of the text. Spaces go from the
  // signature value up to the end of KeyInfo, where the Base64 text stands; the rest of the
  // document keeps its own.
  const size_t inicio = xml.rfind("<SignatureValue>");
  const size_t fim = xml.find("</KeyInfo>", inicio);
  if (fim != std::string::npos) {
    std::string trecho = xml.substr(inicio, fim - inicio);
    std::erase(trecho, ' ');
    xml.replace(inicio, fim - inicio, trecho);
  }
  return xml;
}

// Looks for the signature method under the base XML signature namespace, then under the
// "xmldsig-more" one, and takes the name up to the closing quote. "rsa-sha256" in any letter case
// gives dgstSHA256. The name is that of the signature method, not of the DigestMethod element.
TSSLDgst TDFeSSLXmlSignClass::ObterAlgoritmoDigest(const std::string& ConteudoXML) {
  std::string nome = TextoEntre(ConteudoXML, std::string("SignatureMethod Algorithm=\"") + kXMLDSigNamespace, "\"", false);
  if (nome.empty())
    nome = TextoEntre(ConteudoXML, "SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#", "\"", false);
  for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (nome.empty()) throw EDAZoDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  if (nome == "rsa-sha1") return dgstSHA1;
  if (nome == "rsa-sha256") return dgstSHA256;
  if (nome == "rsa-sha512") return dgstSHA512;
  throw EDAZoDFeException("Digest Algorithm, \"" + nome + "\" não suportado");
}

// ---- TDFeSSL ----

TDFeSSL::TDFeSSL() : fHttpSend(std::make_shared<std::mutex>()) { Clear(); }

// The back-end is unloaded while the facade's members still exist, as it holds a reference to
// them. The masked password and its mask are wiped before their memory is released.
TDFeSSL::~TDFeSSL() {
  if (fSSLCryptClass) fSSLCryptClass->DescarregarCertificado();
  crypto::Cleanse(fSenha);
  crypto::Cleanse(fChaveSenha);
}

// Also called by the constructor, when no back-end exists yet, hence the null test. It puts the
// base classes in place of the chosen back-ends, so the libraries have to be selected again
// afterwards.
void TDFeSSL::Clear() {
  SSLType = LT_all;
  SSLDgst = dgstSHA1;
  StoreLocation = slCurrentUser;
  StoreName = "My";
  fArquivoPFX.clear();
  fDadosPFX.clear();
  fURLPFX.clear();
  fNumeroSerie.clear();
  crypto::Cleanse(fSenha);
  crypto::Cleanse(fChaveSenha);
  ProxyHost.clear();
  ProxyPort.clear();
  ProxyUser.clear();
  ProxyPass.clear();
  TimeOut = 5000;
  TimeOutPorThread = false;
  NameSpaceURI.clear();
  UseCertificateHTTP = true;
  ArquivoCA.clear();
  if (fSSLCryptClass) fSSLCryptClass->DescarregarCertificado();
  fSSLCryptLib = cryNone;
  fSSLHttpLib = httpNone;
  fSSLXmlSignLib = xsNone;
  fSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
  fSSLHttpClass = std::make_unique<TDFeSSLHttpClass>(*this);
  fSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
}

// The new back-end is created before the old one is touched: if the factory throws, the current
// one stays in use with its certificate. Selecting the current library again changes nothing; a
// real change starts with no certificate loaded.
void TDFeSSL::SetSSLCryptLib(TSSLCryptLib value) {
  if (value == fSSLCryptLib) return;
  std::unique_ptr<TDFeSSLCryptClass> novo = CriarSSLCrypt(value, *this);
  fSSLCryptClass->DescarregarCertificado();
  fSSLCryptClass = std::move(novo);
  fSSLCryptLib = value;
}

std::unique_ptr<TDFeSSLHttpClass> TDFeSSL::CriarSSLHttpClass() {
  return CriarSSLHttp(fSSLHttpLib, *this);
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib value) {
  if (value == fSSLHttpLib) return;
  if (value < httpNone || value > httpIndy)
    throw EDAZoDFeException("SSLHttpLib inválido: " + std::to_string(static_cast<int>(value)));
  TSSLHttpLib anterior = fSSLHttpLib;
  // CriarSSLHttpClass reads this field, so it has to change before the call and is put back if
  // creation fails. Otherwise the field would name a library other than the object in use.
  fSSLHttpLib = value;
  try {
    fSSLHttpClass = CriarSSLHttpClass();
  } catch (...) {
    fSSLHttpLib = anterior;
    throw;
  }
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib value) {
  if (value == fSSLXmlSignLib) return;
  // The field is assigned after the factory succeeds, so a failure leaves both the old object and
  // the old value.
  fSSLXmlSignClass = CriarSSLXmlSign(value, *this);
  fSSLXmlSignLib = value;
}

// Acts only on a certificate marked as read. The setters below call it, and the loaders use
// SetDadosPFX themselves, so this test keeps a load in progress from being undone.
void TDFeSSL::Descarregar() {
  if (fSSLCryptClass && fSSLCryptClass->CertificadoLido()) fSSLCryptClass->DescarregarCertificado();
}

// A file name replaces bytes and serial number but leaves the URL, since the two work together:
// the file stores what the URL delivers. An empty value clears just this setting.
void TDFeSSL::SetArquivoPFX(const std::string& value) {
  if (value == fArquivoPFX) return;
  fArquivoPFX = value;
  if (!value.empty()) {
    fNumeroSerie.clear();
    fDadosPFX.clear();
  }
  Descarregar();
}

// Bytes in memory exclude the other sources, including the URL. Equal bytes return early and keep
// the loaded certificate.
void TDFeSSL::SetDadosPFX(const AnsiString& value) {
  if (value == fDadosPFX) return;
  fDadosPFX = value;
  if (!value.empty()) {
    fArquivoPFX.clear();
    fURLPFX.clear();
    fNumeroSerie.clear();
  }
  Descarregar();
}

void TDFeSSL::SetURLPFX(const std::string& value) {
  if (value == fURLPFX) return;
  fURLPFX = value;
  if (!value.empty()) {
    fNumeroSerie.clear();
    fDadosPFX.clear();
  }
  Descarregar();
}

// Spaces inside the number are removed and letters raised before comparing, so "0a 1b" and "0A1B"
// are the same number and do not cause a reload.
void TDFeSSL::SetNumeroSerie(const std::string& value) {
  std::string limpo;
  for (char c : value)
    if (!std::isspace(static_cast<unsigned char>(c))) limpo += c;
  limpo = UpperCase(Trim(limpo));
  if (limpo == fNumeroSerie) return;
  fNumeroSerie = limpo;
  if (!limpo.empty()) {
    fArquivoPFX.clear();
    fDadosPFX.clear();
    fURLPFX.clear();
  }
  Descarregar();
}

// XOR with the same mask undoes itself, so the function that hid the password restores it. The
// result is a plain copy, which the caller should wipe after use.
AnsiString TDFeSSL::Senha() const { return EmbaralharXOR(fSenha, fChaveSenha); }

// The password is kept XORed with a random mask of its own length, drawn anew at each change. An
// equal password returns before that and leaves the loaded certificate; the plain copy made for
// the comparison is wiped on both paths.
void TDFeSSL::SetSenha(const AnsiString& value) {
  AnsiString atual = Senha();
  bool igual = atual == value;
  crypto::Cleanse(atual);
  if (igual) return;
  crypto::Cleanse(fSenha);
  crypto::Cleanse(fChaveSenha);
  if (!value.empty()) {
    fChaveSenha = crypto::RandomBytes(value.size());
    fSenha = EmbaralharXOR(value, fChaveSenha);
  }
  Descarregar();
}

// Signs through the back-end unless AntesDeAssinar changed the copy it was given; a changed copy
// is taken as already signed. A UTF-8 declaration in the input is remembered and restored, because
// signing may drop or rewrite it.
std::string TDFeSSL::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& SignatureNode,
                             const std::string& SelectionNamespaces, const std::string& IdSignature,
                             const std::string& IdAttr) {
  std::string declaracao;
  if (XMLDeclaradoUTF8(ConteudoXML)) declaracao = DeclaracaoXML(ConteudoXML);
  std::string resultado;
  bool feito = false;
  if (AntesDeAssinar) {
    std::string copia = ConteudoXML;
    AntesDeAssinar(copia, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    if (copia != ConteudoXML) {
      resultado = copia;
      feito = true;
    }
  }
  if (!feito)
    resultado = fSSLXmlSignClass->Assinar(ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces,
                                          IdSignature, IdAttr);
  if (!declaracao.empty()) {
    std::string atual = DeclaracaoXML(resultado);
    // Three cases: no declaration gets the original put in front, a different one is replaced, and
    // an equal one is left alone.
    if (atual.empty())
      resultado = declaracao + resultado;
    else if (atual != declaracao)
      resultado = declaracao + RemoverDeclaracaoXML(resultado);
  }
  return resultado;
}

// Without TimeOutPorThread the send runs here and lasts as long as the back-end allows. With it, a
// separate thread does the exchange and this call gives up at the deadline.
AnsiString TDFeSSL::Enviar(const AnsiString& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                           const std::string& AMimeType, const std::string& AAuthorizationHeader) {
  // Loading happens on the caller's thread, before any copy of the settings is taken, so the HTTP
  // back-end finds the certificate bytes already in the facade.
  if (UseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mime = AMimeType.empty() ? "application/soap+xml; charset=utf-8" : AMimeType;
  if (!TimeOutPorThread) {
    std::lock_guard lock(*fHttpSend);
    return fSSLHttpClass->Enviar(ConteudoXML, AURL, ASoapAction, mime, AAuthorizationHeader);
  }
  // The whole time-out in milliseconds: a limit below one second must still wait for the answer.
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOut);
  TDFeSendThread envio(*this, ConteudoXML, AURL, ASoapAction, mime);
  // The deadline was fixed before the thread started, so time spent waiting for another send to
  // release the mutex counts too: with TimeOut 5000 and 3000 ms in the queue, 2000 ms remain for
  // the exchange. On a time-out the destructor of envio aborts the transport.
  if (!envio.EsperarAte(limite)) throw EDAZoDFeException("Timeout - Não foi possível obter a resposta do servidor");
  std::string erro = envio.ExceptMessage();
  if (!erro.empty()) throw EDAZoDFeException("Erro na thread de envio: " + erro);
  AnsiString resposta = envio.Response();
  // An empty answer without an error is reported with the same text as a time-out.
  if (resposta.empty()) throw EDAZoDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resposta;
}

void TDFeSSL::HTTPMethod(const std::string& AMethod, const std::string& AURL) {
  fSSLHttpClass->HTTPMethod(AMethod, AURL);
}

AnsiString TDFeSSL::HTTPGet(const std::string& AURL) {
  // Clear also removes headers, SOAP action and content type left by an earlier Enviar, which
  // would otherwise go out with this request.
  fSSLHttpClass->Clear();
  fSSLHttpClass->HTTPMethod("GET", AURL);
  return fSSLHttpClass->DataResp;
}

AnsiString TDFeSSL::HTTPPost(const AnsiString& ADataToSend, const std::string& AURL) {
  // Clear has to precede the assignment of DataReq, since it empties that field. The status is not
  // judged here; callers read HTTPResultCode.
  fSSLHttpClass->Clear();
  fSSLHttpClass->DataReq = ADataToSend;
  fSSLHttpClass->HTTPMethod("POST", AURL);
  return fSSLHttpClass->DataResp;
}

bool TDFeSSL::Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) {
  if (ArqSchema.empty()) throw EDAZoDFeException("Arquivo de Schema não especificado");
  if (!std::filesystem::exists(ArqSchema))
    throw EDAZoDFeException("Arquivo \r\n" + ArqSchema + "\r\n" + "Não encontrado");
  MsgErro.clear();
  return fSSLXmlSignClass->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                  const std::string& infElement, const std::string& SignatureNode,
                                  const std::string& SelectionNamespaces, const std::string& IdSignature,
                                  const std::string& IdAttr) {
  MsgErro.clear();
  // Cleared before the check and again after a negative result, so details of an earlier or
  // rejected signature are not taken for verified ones.
  fVerificada = {};
  const bool valida = fSSLXmlSignClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode,
                                                            SelectionNamespaces, IdSignature, IdAttr);
  if (!valida) fVerificada = {};
  return valida;
}

// The back-end returns raw bytes and only the text form is chosen here. A SHA-1 digest of 20 bytes
// becomes 40 characters in hexadecimal and 28 in Base64; an unlisted mode returns the bytes.
AnsiString TDFeSSL::CalcHash(const AnsiString& AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
  if (AStream.empty()) throw EDAZoDFeException("Stream vazio");
  AnsiString bruto = fSSLCryptClass->CalcHash(AStream, Digest, Assina);
  switch (ModoSaida) {
    case outHexa: return crypto::HexUpper(bruto);
    case outBase64: return Trim(crypto::Base64Encode(bruto));
    default: return bruto;
  }
}

AnsiString TDFeSSL::CalcHashArquivo(const std::string& NomeArquivo, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                                    bool Assina) {
  return CalcHash(LerArquivoInteiro(NomeArquivo), Digest, ModoSaida, Assina);
}

// Hash is expected as raw bytes, as the back-end compares or verifies it without decoding; text
// from the hexadecimal or Base64 modes has to be decoded first.
bool TDFeSSL::ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado) {
  if (AStream.empty()) throw EDAZoDFeException("Stream vazio");
  if (Hash.empty()) throw EDAZoDFeException("Hash vazio");
  return fSSLCryptClass->ValidarHash(AStream, Digest, Hash, Assinado);
}

// A value outside the enum gives an empty name. Callers look the name up and raise an error when
// no digest comes back, so the result needs no test of its own.
std::string NomeDigestOpenSSL(TSSLDgst Digest) {
  switch (Digest) {
    case dgstMD2: return "md2";
    case dgstMD4: return "md4";
    case dgstMD5: return "md5";
    case dgstRMD160: return "rmd160";
    case dgstSHA: return "sha";
    case dgstSHA1: return "sha1";
    case dgstSHA256: return "sha256";
    case dgstSHA512: return "sha512";
  }
  return "";
}

// Needs no certificate and goes straight to the crypto library, so it works with any selected
// back-end.
AnsiString TDFeSSL::CalcHMAC(const AnsiString& BinaryString, const AnsiString& AKey, TSSLDgst Digest) {
  std::string nome = NomeDigestOpenSSL(Digest);
  const EVP_MD* md = crypto::DigestByName(nome);
  if (!md) throw EDAZoDFeException("Erro ao carregar Digest: " + nome);
  return crypto::HmacBytes(md, AKey, BinaryString);
}

void TDFeSSL::CarregarCertificado() { fSSLCryptClass->CarregarCertificado(); }

void TDFeSSL::CarregarCertificadoSeNecessario() { fSSLCryptClass->CarregarCertificadoSeNecessario(); }

void TDFeSSL::DescarregarCertificado() {
  if (fSSLCryptClass) fSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() { fSSLCryptClass->LerCertificadosStore(); }

// The chosen serial number becomes the configured source, which clears the others, and the
// certificate is loaded at once. An empty result means no choice and leaves the settings alone.
std::string TDFeSSL::SelecionarCertificado() {
  std::string serie = fSSLCryptClass->SelecionarCertificado();
  if (!serie.empty()) {
    SetNumeroSerie(serie);
    CarregarCertificadoSeNecessario();
  }
  return serie;
}

// The current certificate is unloaded even when the text is empty and the answer is false.
bool TDFeSSL::CarregarCertificadoPublico(const std::string& DadosX509Base64) {
  DescarregarCertificado();
  if (DadosX509Base64.empty()) return false;
  return fSSLCryptClass->CarregarCertificadoPublico(DadosX509Base64);
}

// Compares only the first 8 digits, the part that branches of one company share: 12345678000195
// and 12345678000276 match. When either number does not have 14 digits, as with a CPF, the method
// returns without comparing. Reading CertCNPJ may load the certificate.
void TDFeSSL::ValidarCNPJCertificado(const std::string& CNPJDocumento) {
  std::string documento = ApenasDigitos(CNPJDocumento);
  if (documento.size() != 14) return;
  std::string certificado = ApenasDigitos(CertCNPJ());
  if (certificado.size() != 14) return;
  std::string erro = ValidaCNPJ(documento);
  if (!erro.empty()) throw EDAZoDFeException("Erro CNPJ Documento: " + erro);
  if (documento.substr(0, 8) != certificado.substr(0, 8))
    throw EDAZoDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

bool TDFeSSL::CertificadoLido() const { return fSSLCryptClass && fSSLCryptClass->CertificadoLido(); }

void* TDFeSSL::CertContextWinApi() {
  CarregarCertificadoSeNecessario();
  return fSSLCryptClass->CertContextWinApi();
}

std::string TDFeSSL::CertNumeroSerie() { return fSSLCryptClass->CertNumeroSerie(); }
TDateTime TDFeSSL::CertDataVenc() { return fSSLCryptClass->CertDataVenc(); }
std::string TDFeSSL::CertCertificadora() { return fSSLCryptClass->CertCertificadora(); }
std::string TDFeSSL::CertIssuerName() { return fSSLCryptClass->CertIssuerName(); }
std::string TDFeSSL::CertSubjectName() { return fSSLCryptClass->CertSubjectName(); }
std::string TDFeSSL::CertRazaoSocial() { return fSSLCryptClass->CertRazaoSocial(); }
std::string TDFeSSL::CertCNPJ() { return fSSLCryptClass->CertCNPJ(); }
TSSLTipoCertificado TDFeSSL::CertTipo() { return fSSLCryptClass->CertTipo(); }

// ---- TDFeSendThread ----

namespace {
// Counts sends across all facades in the process. It is atomic because detached threads lower it
// without holding a common lock.
std::atomic<int> gEnviosEmAndamento{0};
}

// Shared by the TDFeSendThread object and its detached thread through shared_ptr, so it lives
// until the later of the two is done. The mutex guards terminado, Response and ExceptMessage; the
// request fields are written before the thread starts and only read afterwards.
struct TDFeSendThread::TEstado {
  std::mutex mutex;
  std::condition_variable pronto;
  bool terminado = false;
  AnsiString Response;
  std::string ExceptMessage;
  std::unique_ptr<TDFeSSLHttpClass> transporte;
  std::shared_ptr<std::mutex> secao;
  AnsiString ConteudoXML;
  std::string URL, SoapAction, MimeType;
};

// Builds a transport of its own, so the send does not touch the facade's HTTP object, and detaches
// it from the facade before the thread starts. The thread then holds nothing that refers to the
// facade and may outlive it.
TDFeSendThread::TDFeSendThread(TDFeSSL& ADFeSSL, const AnsiString& ConteudoXML, const std::string& URL,
                               const std::string& SoapAction, const std::string& MimeType) {
  if (ConteudoXML.empty() || URL.empty()) throw EDAZoDFeException("TDFeSendThread, parâmetros inválidos");
  fEstado = std::make_shared<TEstado>();
  // Sharing ownership of the mutex keeps it alive for a thread that is still waiting on it after
  // the facade is gone.
  fEstado->secao = ADFeSSL.fHttpSend;
  fEstado->transporte = ADFeSSL.CriarSSLHttpClass();
  // Everything the exchange needs is taken now, on the caller's thread.
  fEstado->transporte->Desligar();
  fEstado->ConteudoXML = ConteudoXML;
  fEstado->URL = URL;
  fEstado->SoapAction = SoapAction;
  fEstado->MimeType = MimeType;
  // Raised before the thread starts, so a quick thread cannot lower the count first. If the thread
  // cannot be created, the handler below takes the increment back.
  ++gEnviosEmAndamento;
  try {
    std::thread([estado = fEstado] {
      AnsiString resposta;
      std::string erro;
      {
        // Held for the whole exchange, so sends of one facade run one after another although each
        // has its own transport. It is released before the result is published.
        std::lock_guard secao(*estado->secao);
        try {
          resposta = estado->transporte->Enviar(estado->ConteudoXML, estado->URL, estado->SoapAction,
                                                estado->MimeType, "");
        } catch (const std::exception& e) {
          erro = e.what();
          // An empty text would look like success to TDFeSSL::Enviar, which tests the message to
          // detect an error.
          if (erro.empty()) erro = "Erro desconhecido";
        }
      }
      {
        // This mutex is held only to store the result, never during the network exchange, so
        // EsperarAte and Terminado are not held up by a slow server.
        std::lock_guard lock(estado->mutex);
        estado->Response = std::move(resposta);
        estado->ExceptMessage = std::move(erro);
        estado->terminado = true;
      }
      estado->pronto.notify_all();
      // Lowered after the waiter is notified, so EmAndamento may still count a send whose result
      // has already been read.
      --gEnviosEmAndamento;
    }).detach();
  } catch (...) {
    --gEnviosEmAndamento;
    throw;
  }
}

TDFeSendThread::~TDFeSendThread() {
  // Does not wait for the thread: it asks the transport to stop and drops its share of the state.
  // The thread's own share keeps the transport valid while it finishes.
  if (!Terminado()) fEstado->transporte->Abortar();
}

// Returns true as soon as the result is stored and false if the deadline passes first. The
// predicate covers spurious wake-ups and a thread that finished before the wait began.
bool TDFeSendThread::EsperarAte(std::chrono::steady_clock::time_point limite) {
  std::unique_lock lock(fEstado->mutex);
  return fEstado->pronto.wait_until(lock, limite, [this] { return fEstado->terminado; });
}

bool TDFeSendThread::Terminado() const {
  std::lock_guard lock(fEstado->mutex);
  return fEstado->terminado;
}

// Returns a copy made under the lock. Before the send ends it is empty, as it is after a failure,
// so wait with EsperarAte and look at ExceptMessage first.
AnsiString TDFeSendThread::Response() const {
  std::lock_guard lock(fEstado->mutex);
  return fEstado->Response;
}

std::string TDFeSendThread::ExceptMessage() const {
  std::lock_guard lock(fEstado->mutex);
  return fEstado->ExceptMessage;
}

int TDFeSendThread::EmAndamento() { return gEnviosEmAndamento.load(); }

/*
 * Fills certificate records from X509 objects, hashes, signs and verifies bytes, and sends HTTPS
 * requests for the TDFeSSL facade. The crypt class keeps one key and one certificate, loaded from
 * PKCS#12 data or, for the certificate alone, from Base64 text, and loads them on demand when a
 * signature or its check needs them. The HTTP class copies its settings from the facade before a
 * request; once Desligar has cut that link, it works from the last copy alone, so a request can
 * run on another thread. Failures are raised as EDAZoDFeException.
 */
#include "nfe/sefaz/ssl/dfe_openssl.h"

#include "dfe/date_encoding.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

// Clear comes first so that nothing from a previous certificate survives. SetSubjectName derives
// RazaoSocial and CNPJ from the subject text, so the fallback to the ICP-Brasil fields has to
// follow it; placed earlier, its value would be overwritten.
void PreencherDadosCertificado(TDadosCertificado& Dados, X509* Certificado, TSSLTipoCertificado Tipo) {
  crypto::TCertificateFields campos = crypto::ReadCertificateFields(Certificado);
  Dados.Clear();
  Dados.NumeroSerie = campos.serialHex;
  Dados.ThumbPrint = campos.thumbprintHex;
  Dados.SetSubjectName(campos.subject);
  // The number in the subject wins; otherwise the ICP CNPJ is used and, when that is empty too,
  // the CPF. The field called CNPJ can therefore hold an 11-digit CPF.
  if (Dados.CNPJ.empty()) Dados.CNPJ = !campos.icpCnpj.empty() ? campos.icpCnpj : campos.icpCpf;
  // On the program's clock, which Now() compares it with.
  Dados.DataVenc = UnixToClock(campos.notAfterUnix);
  Dados.SetIssuerName(campos.issuer);
  Dados.DERBase64 = crypto::Base64Encode(campos.der);
  Dados.Tipo = Tipo;
}

crypto::X509Ptr CertificadoDeBase64(const std::string& DadosX509Base64) {
  std::string der;
  if (!crypto::Base64Decode(DadosX509Base64, der)) return nullptr;
  return crypto::CertificateFromDer(der);
}

// The key is used only when Assina is true, so a plain digest works with a null Chave. Errors of
// the crypto layer are turned into the exception type that the rest of the facade raises.
AnsiString ResumoOuAssinatura(EVP_PKEY* Chave, const EVP_MD* Digest, const AnsiString& Dados, bool Assina) {
  if (!Assina) return crypto::DigestBytes(Digest, Dados);
  try {
    return crypto::SignBytes(Chave, Digest, Dados);
  } catch (const crypto::ECryptoError& e) {
    throw EDAZoDFeException(e.Message());
  }
}

bool ConferirResumo(X509* Certificado, const EVP_MD* Digest, const AnsiString& Dados, const AnsiString& Hash,
                    bool Assinado) {
  // Exactly the digest: bytes that merely contain it do not match.
  if (!Assinado) return crypto::DigestBytes(Digest, Dados) == Hash;
  // A null certificate gives a null key, and the next line then answers false instead of raising.
  // The smart pointer owns the key, because X509_get_pubkey returns a new reference.
  crypto::PKeyPtr publica(Certificado ? X509_get_pubkey(Certificado) : nullptr);
  return publica && crypto::VerifyBytes(publica.get(), Digest, Dados, Hash);
}

// ---- TDFeOpenSSL ----

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) { crypto::InitOpenSSL(); }

// The qualified name states what a destructor does anyway: virtual dispatch stops at this class.
// The base destructor does not unload by itself.
TDFeOpenSSL::~TDFeOpenSSL() { TDFeOpenSSL::DescarregarCertificado(); }

std::string TDFeOpenSSL::OpenSSLVersion() const { return crypto::OpenSSLVersionText(); }

// The old key and certificate are released before parsing, so a failure cannot leave the previous
// pair in use. The password is a local copy, wiped as soon as the parser has returned and before
// the result is tested.
void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
  fChave.reset();
  fCertificado.reset();
  AnsiString senha = fpDFeSSL.Senha();
  std::optional<crypto::TPkcs12Content> conteudo = crypto::ParsePkcs12(fpDFeSSL.DadosPFX(), senha);
  crypto::Cleanse(senha);
  if (!conteudo) throw EDAZoDFeException("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada");
  fChave = std::move(conteudo->key);
  fCertificado = std::move(conteudo->cert);
  PreencherDadosCertificado(fpDadosCertificado, fCertificado.get(), tpcA1);
}

void TDFeOpenSSL::Clear() { TDFeSSLCryptClass::Clear(); }

AnsiString TDFeOpenSSL::CalcHash(const AnsiString& AStream, TSSLDgst Digest, bool Assina) {
  std::string nome = NomeDigestOpenSSL(Digest);
  const EVP_MD* md = crypto::DigestByName(nome);
  // Only signing needs the key. After CarregarCertificadoPublico there is a certificate but no
  // key, so a signature request loads again from the source configured in the facade and replaces
  // that public certificate.
  if (Assina && !fChave) CarregarCertificado();
  if (!md) throw EDAZoDFeException("Erro ao carregar Digest: " + nome);
  return ResumoOuAssinatura(fChave.get(), md, AStream, Assina);
}

bool TDFeOpenSSL::ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado) {
  std::string nome = NomeDigestOpenSSL(Digest);
  const EVP_MD* md = crypto::DigestByName(nome);
  // The test is on the certificate, not the key: a public certificate is enough to check a
  // signature, and one already loaded is kept.
  if (Assinado && !fCertificado) CarregarCertificado();
  if (!md) throw EDAZoDFeException("Erro ao carregar Digest: " + nome);
  return ConferirResumo(fCertificado.get(), md, AStream, Hash, Assinado);
}

void TDFeOpenSSL::DescarregarCertificado() {
  fChave.reset();
  fCertificado.reset();
  TDFeSSLCryptClass::DescarregarCertificado();
}

// Leaves fChave empty, as the text carries no private key. On undecodable text it returns false
// with the earlier certificate already unloaded.
bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& DadosX509Base64) {
  DescarregarCertificado();
  fCertificado = CertificadoDeBase64(DadosX509Base64);
  if (!fCertificado) return false;
  PreencherDadosCertificado(fpDadosCertificado, fCertificado.get(), tpcA1);
  // Marks the certificate as read, so CarregarCertificadoSeNecessario does not replace it with the
  // configured one.
  fpCertificadoLido = true;
  return true;
}

// ---- TDFeHttpOpenSSL ----

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& ADFeSSL) : TDFeSSLHttpClass(ADFeSSL) {}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() {
  crypto::Cleanse(fConfiguracao.settings.clientKeyPassword);
  crypto::Cleanse(fConfiguracao.settings.clientCertBlob);
}

// The TLS refusal is recorded in falhaVersao, not thrown, so Desligar can take a copy without
// failing; ConfigConnection raises it when a request starts.
TDFeHttpOpenSSL::TConfiguracao TDFeHttpOpenSSL::Capturar() {
  TConfiguracao c;
  TDFeSSL& ssl = *fpDFeSSL;
  c.settings.proxyHost = ssl.ProxyHost;
  c.settings.proxyPort = ssl.ProxyPort;
  c.settings.proxyUser = ssl.ProxyUser;
  c.settings.proxyPass = ssl.ProxyPass;
  c.settings.caFile = ssl.ArquivoCA;
  // One facade time-out, in milliseconds, serves both as the limit for connecting and as the limit
  // for an idle connection.
  c.settings.connectTimeoutMs = ssl.TimeOut;
  c.settings.idleTimeoutMs = ssl.TimeOut;
  if (ssl.UseCertificateHTTP) {
    c.settings.clientCertBlob = ssl.SSLCryptClass().CertPFXData();
    c.settings.clientKeyPassword = ssl.SSLCryptClass().CertPFXSenha();
  }
  switch (ssl.SSLType) {
    case LT_TLSv1_2: c.settings.tlsVersion = net::TTlsVersion::Tls12Only; break;
    case LT_TLSv1_3: c.settings.tlsVersion = net::TTlsVersion::Tls13Only; break;
    case LT_SSLv2:
    case LT_SSLv3:
    case LT_TLSv1:
    case LT_TLSv1_1:
      // Versions older than TLS 1.2 are refused, as SEFAZ refuses them.
      c.falhaVersao = crypto::OpenSSLVersionText() + ", não suporta " + NomeSSLType(ssl.SSLType);
      break;
    default: c.settings.tlsVersion = net::TTlsVersion::Tls12OrLater; break;
  }
  return c;
}

void TDFeHttpOpenSSL::Desligar() {
  fConfiguracao = Capturar();
  fpDFeSSL = nullptr;
}

// Runs at the start of Execute. While the facade is attached, settings are captured anew, so
// changes made between requests take effect; after Desligar the stored copy is used as it is.
void TDFeHttpOpenSSL::ConfigConnection() {
  TDFeSSLHttpClass::ConfigConnection();
  HeaderResp.Clear();
  fUltimaFalha.clear();
  fErroSocket.clear();
  if (fpDFeSSL) {
    // The old password is wiped before the assignment, which would otherwise just release or
    // overwrite its memory.
    crypto::Cleanse(fConfiguracao.settings.clientKeyPassword);
    fConfiguracao = Capturar();
  }
  if (!fConfiguracao.falhaVersao.empty()) {
    fUltimaFalha = fConfiguracao.falhaVersao;
    throw EDAZoDFeException(fUltimaFalha);
  }
  fHttp.Settings() = fConfiguracao.settings;
}

std::string TDFeHttpOpenSSL::LastErrorDesc() { return !fErroSocket.empty() ? fErroSocket : fUltimaFalha; }

// Throws only when the exchange did not complete. A complete answer with status 500 returns
// normally, and judging the status is left to the caller, as Enviar does.
void TDFeHttpOpenSSL::Execute() {
  ConfigConnection();
  std::vector<std::string> linhas;
  if (!MimeType.empty()) linhas.push_back("Content-Type: " + MimeType);
  linhas.push_back("User-Agent: Synapse OpenSSL DAZo/1.0");
  if (!SoapAction.empty()) linhas.push_back("SOAPAction: \"" + SoapAction + "\"");
  for (const std::string& linha : HeaderReq.Lines()) linhas.push_back(linha);
  net::THttpResponse resposta = fHttp.Perform(Method, URL, linhas, DataReq);
  // The password is needed for the handshake only; it is not kept between requests.
  crypto::Cleanse(fHttp.Settings().clientKeyPassword);
  // The second copy has to go too. A detached object has no facade to capture the password from
  // again, so it has it for one request.
  crypto::Cleanse(fConfiguracao.settings.clientKeyPassword);
  HTTPResultCode = static_cast<int>(resposta.status);
  InternalErrorCode = resposta.errorCode;
  // The codes were stored above so that the caller can still report them after the exception.
  // fErroSocket must be set before LastErrorDesc is called, since that method prefers it to
  // fUltimaFalha.
  if (!resposta.Completed()) {
    fErroSocket = resposta.errorText;
    DataResp = resposta.body;
    fUltimaFalha = TextoErroHttp(InternalErrorCode, HTTPResultCode, URL) + "\r\n" + LastErrorDesc();
    throw EDAZoDFeException(fUltimaFalha);
  }
  DataResp = std::move(resposta.body);
  for (std::string& linha : resposta.headers) HeaderResp.Add(std::move(linha));
}

void TDFeHttpOpenSSL::Abortar() { fHttp.Abort(); }

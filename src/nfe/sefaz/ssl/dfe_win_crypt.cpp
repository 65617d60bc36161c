/*
 * Implements certificate handling, hashing and signing on top of a folder-based store of PKCS#12
 * entries, with OpenSSL doing the cryptography. A load takes its bytes either from the facade or
 * from the store by serial number, finds a password, and passes both to Abrir, which fills the
 * key, the certificate and the scrambled password held by the object. Hashing and verification
 * then use those fields, loading the certificate first when a signature is involved. Typed
 * passwords are kept apart from the object, in a process-wide map under a mutex, so they outlive
 * an unload.
 */
#include "nfe/sefaz/ssl/dfe_win_crypt.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "base/dialogs.h"
#include "dfe/date_encoding.h"
#include "nfe/sefaz/ssl/dfe_openssl.h"
#include "platform/crypto/certificate_store.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/file_error.h"

namespace {

// Raised both when the operator cancels the prompt and when a password is refused, so callers see
// the same message for either.
const char* const kPinErrado = "O cartão não pode ser acessado porque o PIN errado foi apresentado.";

// Passwords asked in this process, by serial, scrambled with a key of their own.
struct TPinGuardado {
  AnsiString chave;
  // Has the same length as chave; neither half gives the password without the other.
  AnsiString embaralhado;
};

// Pins() is touched only while this mutex is held. As function-local statics, both objects are
// built on first use, whatever the initialisation order of other globals.
std::mutex& PinsMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, TPinGuardado>& Pins() {
  static std::map<std::string, TPinGuardado> pins;
  return pins;
}

void GuardarPin(const std::string& serie, const AnsiString& pin) {
  TPinGuardado guardado;
  // One random byte per password byte, drawn anew at each save. XOR with the same key undoes
  // itself: 0x41 with key 0x5A gives 0x1B, and 0x1B with 0x5A gives 0x41 again.
  guardado.chave = crypto::RandomBytes(pin.size());
  guardado.embaralhado = EmbaralharXOR(pin, guardado.chave);
  std::lock_guard lock(PinsMutex());
  Pins()[serie] = std::move(guardado);
}

// Returns nullopt for a serial with no saved password, which sends the caller to the prompt. The
// result is plain text, and wiping it is up to the caller.
std::optional<AnsiString> PinGuardado(const std::string& serie) {
  std::lock_guard lock(PinsMutex());
  auto it = Pins().find(serie);
  if (it == Pins().end()) return std::nullopt;
  return EmbaralharXOR(it->second.embaralhado, it->second.chave);
}

void EsquecerPin(const std::string& serie) {
  std::lock_guard lock(PinsMutex());
  auto it = Pins().find(serie);
  if (it == Pins().end()) return;
  // Wiped before the erase, since freeing a string does not clear its memory.
  crypto::Cleanse(it->second.embaralhado);
  crypto::Cleanse(it->second.chave);
  Pins().erase(it);
}

std::string DataBR(TDateTime valor) { return FormatarDataHoraBR(valor, "DD/MM/YYYY hh:nn:ss"); }

}  // namespace

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL& ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) { crypto::InitOpenSSL(); }

// Virtual dispatch does not reach a derived class from a destructor; the qualified name makes that
// explicit.
TDFeWinCrypt::~TDFeWinCrypt() { TDFeWinCrypt::DescarregarCertificado(); }

void TDFeWinCrypt::EsquecerPINs() {
  std::lock_guard lock(PinsMutex());
  for (auto& [serie, guardado] : Pins()) {
    crypto::Cleanse(guardado.embaralhado);
    crypto::Cleanse(guardado.chave);
  }
  Pins().clear();
}

std::string TDFeWinCrypt::PastaStore() const {
  try {
    // StoreLocation is reduced to one question, local machine or not, so the other locations share
    // the same folder choice.
    return crypto::TCertificateStore::FolderOf(fpDFeSSL.StoreLocation == slLocalMachine, fpDFeSSL.StoreName);
  } catch (const crypto::ECryptoError&) {
    throw EDAZoDFeException("TDFeWinCrypt. Erro ao abrir StoreName: " + fpDFeSSL.StoreName +
                            " Location: " + std::to_string(static_cast<int>(fpDFeSSL.StoreLocation)));
  }
}

// The one place where key, certificate, PFX bytes and password are set together. Parsing comes
// first and every failure throws before a field is touched, so a refused PKCS#12 leaves the
// previously loaded certificate as it was.
void TDFeWinCrypt::Abrir(const AnsiString& Dados, const AnsiString& Senha) {
  crypto::TPkcs12Status status;
  std::optional<crypto::TPkcs12Content> conteudo = crypto::ParsePkcs12(Dados, Senha, &status);
  if (!conteudo) {
    if (status == crypto::TPkcs12Status::WrongPassword)
      throw EDAZoDFeException("PFXDataToCertContextWinApi: Senha informada está errada");
    if (status == crypto::TPkcs12Status::NoCertificate)
      throw EDAZoDFeException("PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
    throw EDAZoDFeException("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  }
  fChave = std::move(conteudo->key);
  fCertificado = std::move(conteudo->cert);
  fPFX = Dados;
  // The old scrambled password is wiped before being replaced, and the new one gets its own random
  // key of equal length.
  crypto::Cleanse(fPFXSenha);
  fPFXChave = crypto::RandomBytes(Senha.size());
  fPFXSenha = EmbaralharXOR(Senha, fPFXChave);
}

void TDFeWinCrypt::CarregarCertificadoDeDadosPFX() {
  // This local copy is plain text, so it is wiped both on success and before an exception goes on.
  AnsiString senha = fpDFeSSL.Senha();
  try {
    Abrir(fpDFeSSL.DadosPFX(), senha);
  } catch (...) {
    crypto::Cleanse(senha);
    throw;
  }
  crypto::Cleanse(senha);
}

// Looks for a password in a fixed order: none if the entry opens with an empty one, then the
// facade's, then one saved earlier in the process, then the operator's. Only the last is new and
// worth saving, which perguntada records.
void TDFeWinCrypt::CarregarCertificadoDeNumeroSerie() {
  const std::string serie = fpDFeSSL.NumeroSerie();
  crypto::TCertificateStore store(PastaStore());
  std::optional<std::string> dados = store.ReadPkcs12(serie);
  if (!dados) throw EDAZoDFeException("Certificado Série: \"" + serie + "\", não encontrado!");

  // A broken entry is refused before anyone is asked for its password.
  crypto::TPkcs12Status status;
  // A trial with an empty password shows whether the entry is protected. If it opens, the facade's
  // password is ignored and nobody is asked.
  bool semSenha = crypto::ParsePkcs12(*dados, "", &status).has_value();
  if (status == crypto::TPkcs12Status::NotPkcs12)
    throw EDAZoDFeException("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");

  AnsiString senha = semSenha ? AnsiString() : fpDFeSSL.Senha();
  bool daFachada = !senha.empty();
  bool perguntada = false;
  if (!daFachada && !semSenha) {
    if (std::optional<AnsiString> guardado = PinGuardado(serie)) {
      senha = *guardado;
    } else {
      std::string digitado;
      if (!InputQuerySenha("PIN do Certificado", "Informe o PIN do certificado série " + serie + ":", digitado))
        throw EDAZoDFeException(kPinErrado);
      senha = digitado;
      crypto::Cleanse(digitado);
      perguntada = true;
    }
  }
  // Tried here before Abrir so that a wrong password can be told apart and forgotten. Other
  // failures pass on to Abrir, which parses again and raises the message that fits them.
  bool abre = crypto::ParsePkcs12(*dados, senha, &status).has_value();
  if (!abre && status == crypto::TPkcs12Status::WrongPassword) {
    crypto::Cleanse(senha);
    // A refused PIN is never offered again.
    if (daFachada) fpDFeSSL.SetSenha("");
    // With the facade's password cleared and the saved one erased, the next load has to ask again
    // instead of repeating the refusal.
    EsquecerPin(serie);
    throw EDAZoDFeException(kPinErrado);
  }
  try {
    Abrir(*dados, senha);
  } catch (...) {
    crypto::Cleanse(senha);
    throw;
  }
  // Saved only once Abrir has succeeded, so a mistyped password never enters the map.
  if (perguntada) GuardarPin(serie, senha);
  crypto::Cleanse(senha);
}

void TDFeWinCrypt::LerInfoCertificadoCarregado() {
  if (!fCertificado) throw EDAZoDFeException("Certificado Digital não Carregado!");
  // A key in the store is a software key: an A1 certificate.
  PreencherDadosCertificado(fpDadosCertificado, fCertificado.get(), fChave ? tpcA1 : tpcDesconhecido);
}

AnsiString TDFeWinCrypt::CertPFXData() {
  CarregarCertificadoSeNecessario();
  return fPFX;
}

// Undoes the scrambling on request; the caller receives the password in plain text.
AnsiString TDFeWinCrypt::CertPFXSenha() {
  CarregarCertificadoSeNecessario();
  return EmbaralharXOR(fPFXSenha, fPFXChave);
}

std::string TDFeWinCrypt::Versao() { return crypto::OpenSSLVersionText(); }

const EVP_MD* TDFeWinCrypt::Digest(TSSLDgst Digest) const {
  std::string nome;
  // dgstSHA and dgstSHA1 are the same algorithm here. A kind outside the list fails before OpenSSL
  // is asked, while a listed one can still be refused below if the provider does not offer it.
  switch (Digest) {
    case dgstMD2: nome = "md2"; break;
    case dgstMD4: nome = "md4"; break;
    case dgstMD5: nome = "md5"; break;
    case dgstSHA:
    case dgstSHA1: nome = "sha1"; break;
    case dgstSHA256: nome = "sha256"; break;
    case dgstSHA512: nome = "sha512"; break;
    default: throw EDAZoDFeException("Digest " + NomeSSLDgst(Digest) + " não suportado em " + ClassName());
  }
  const EVP_MD* md = crypto::DigestByName(nome);
  if (!md) throw EDAZoDFeException("O Provedor de Criptografia não suporta o algoritmo: " + NomeSSLDgst(Digest));
  return md;
}

AnsiString TDFeWinCrypt::CalcHash(const AnsiString& AStream, TSSLDgst Digest, bool Assina) {
  const EVP_MD* md = this->Digest(Digest);
  // A plain digest needs no key, so it works with no certificate configured; signing loads one and
  // insists on its private key.
  if (Assina) {
    CarregarCertificadoSeNecessario();
    if (!fChave) throw EDAZoDFeException("Certificado não pode ser carregado po MS CryptoAPI");
  }
  return ResumoOuAssinatura(fChave.get(), md, AStream, Assina);
}

bool TDFeWinCrypt::ValidarHash(const AnsiString& AStream, TSSLDgst Digest, const AnsiString& Hash, bool Assinado) {
  const EVP_MD* md = this->Digest(Digest);
  // A signature check needs only the certificate's public key, so one loaded by
  // CarregarCertificadoPublico is enough. For a plain digest the certificate may be null.
  if (Assinado) CarregarCertificadoSeNecessario();
  return ConferirResumo(fCertificado.get(), md, AStream, Hash, Assinado);
}

// Drops key, certificate and PKCS#12 copies, but leaves the process-wide passwords alone: loading
// the same serial again does not ask again. EsquecerPINs clears those.
void TDFeWinCrypt::DescarregarCertificado() {
  fChave.reset();
  fCertificado.reset();
  crypto::Cleanse(fPFX);
  crypto::Cleanse(fPFXSenha);
  crypto::Cleanse(fPFXChave);
  TDFeSSLCryptClass::DescarregarCertificado();
}

void TDFeWinCrypt::LerCertificadosStore() {
  fpListaCertificados.Clear();
  crypto::TCertificateStore store(PastaStore());
  for (const crypto::TStoreEntry& entrada : store.List()) {
    crypto::X509Ptr cert = crypto::CertificateFromDer(entrada.fields.der);
    // An unreadable certificate is left out, so positions in fpListaCertificados may differ from
    // those in store.List().
    if (!cert) continue;
    TDadosCertificado& item = fpListaCertificados.New();
    // Listed without opening the key: the kind stays unknown.
    PreencherDadosCertificado(item, cert.get(), tpcDesconhecido);
  }
}

void TDFeWinCrypt::Importar() {
  std::string arquivo;
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Importar Certificado", "Certificado PKCS#12|*.pfx *.p12", "pfx",
                       arquivo))
    return;
  std::string senha;
  if (!InputQuerySenha("Importar Certificado", "Senha do arquivo do certificado:", senha)) return;
  try {
    AnsiString dados;
    {
      // The inner block closes the file before the store import begins.
      std::ifstream in(arquivo, std::ios::binary);
      if (!in) throw EFileError(arquivo, errno);
      dados.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    crypto::TCertificateStore store(PastaStore());
    if (!store.Import(dados, senha))
      Mensagem("Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada", "Importar Certificado",
               MB_OK + MB_ICONERROR);
  } catch (const Exception& e) {
    // Errors are shown here and not passed on, so the selection loop goes on and lists the store
    // again.
    Mensagem(e.Message(), "Importar Certificado", MB_OK + MB_ICONERROR);
  }
  crypto::Cleanse(senha);
}

std::string TDFeWinCrypt::SelecionarCertificado() {
  // Unloaded before the operator chooses, so a cancelled selection leaves no certificate loaded.
  DescarregarCertificado();
  for (;;) {
    LerCertificadosStore();
    std::vector<std::vector<std::string>> linhas;
    // Rows follow the list's order one to one, which lets the chosen row index be used directly on
    // fpListaCertificados below.
    for (int i = 0; i < fpListaCertificados.Count(); ++i) {
      const TDadosCertificado& item = fpListaCertificados[i];
      linhas.push_back({item.NumeroSerie, item.SubjectName(), DataBR(item.DataVenc)});
    }
    int escolha = EscolherLinha("Selecione um Certificado", "Selecione o Certificado que deseja utilizar:",
                                {"Número de Série", "Titular", "Validade"}, linhas, "Importar...");
    if (escolha == kEscolhaImportar) {
      Importar();
      // Back to the top to read the store again, so a certificate just imported appears in the
      // next list.
      continue;
    }
    std::string serie = escolha >= 0 ? fpListaCertificados[escolha].NumeroSerie : "";
    if (!serie.empty()) {
      // The serial must reach the facade before the load, because loading by number reads it from
      // there.
      fpDFeSSL.SetNumeroSerie(serie);
      CarregarCertificado();
    }
    return serie;
  }
}

// Loads a certificate without a private key from its Base64 text, enough for checking signatures
// but not for making them. It counts as read only when it has a subject name; a false result for
// text that cannot be read leaves nothing loaded.
bool TDFeWinCrypt::CarregarCertificadoPublico(const std::string& DadosX509Base64) {
  DescarregarCertificado();
  fCertificado = CertificadoDeBase64(DadosX509Base64);
  if (!fCertificado) return false;
  PreencherDadosCertificado(fpDadosCertificado, fCertificado.get(), tpcDesconhecido);
  fpCertificadoLido = !fpDadosCertificado.SubjectName().empty();
  return fpCertificadoLido;
}

/*
 * Reads and writes the SAT settings in two stores, a file section and a database group, both
 * called "sat". TSecaoSat supplies the typed access, and TSatConfig fixes the key, store and
 * default of each setting. Secrets are protected before they are written and revealed after they
 * are read. The file also keeps the single TConfigSATBlo, built by the first GetInstance and
 * released by DeleteInstance.
 */
#include "fiscal/sat/sat_config.h"

#include "database/connection_factory.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace satconfig {

namespace {

constexpr const char* kSecao = "sat";
constexpr const char* kGrupo = "sat";

int Inteiro(const std::string& chave, const std::string& texto) {
  const std::string t = Trim(texto);
  try {
    size_t usados = 0;
    const long v = std::stol(t, &usados);
    // stol stops quietly at the first character it cannot use, so the whole text must have been
    // consumed: "12" passes, while "12abc" uses two characters and falls through to the error.
    // Empty text makes stol throw and ends in the same error.
    if (usados == t.size()) return static_cast<int>(v);
  } catch (const std::exception&) {
  }
  throw EConvertError("'" + texto + "' não é um valor inteiro válido (" + chave + ")");
}

// Accepts True and False in any case, then falls back to a number: "1" is true, "0" is false, and
// "sim" raises the conversion error.
bool Booleano(const std::string& chave, const std::string& texto) {
  const std::string t = Trim(texto);
  if (SameText(t, "True")) return true;
  if (SameText(t, "False")) return false;
  return Inteiro(chave, t) != 0;
}

// The error is raised again with the key in front, so the message tells which setting could not be
// revealed.
std::string Revelar(const std::string& chave, const std::string& valor) {
  try {
    return crypto::RevelarSegredo(valor);
  } catch (const std::exception& e) {
    throw crypto::ESegredoError(chave + ": " + e.what());
  }
}

}  // namespace

std::string TSecaoSat::LerArquivo(const std::string& chave, const std::string& padrao) {
  return LerValor(kSecao, chave, padrao);
}
int TSecaoSat::LerArquivoInt(const std::string& chave, int padrao) {
  // The default travels as text through the same conversion as a stored value, so both follow one
  // path.
  return Inteiro(chave, LerValor(kSecao, chave, std::to_string(padrao)));
}
bool TSecaoSat::LerArquivoBool(const std::string& chave, bool padrao) {
  return Booleano(chave, LerValor(kSecao, chave, padrao ? "True" : "False"));
}
void TSecaoSat::GravarArquivo(const std::string& chave, const Variant& valor) { GravarValor(kSecao, chave, valor); }
// A missing key reaches Revelar as empty text.
std::string TSecaoSat::LerSegredoArquivo(const std::string& chave) { return Revelar(chave, LerArquivo(chave, "")); }
void TSecaoSat::GravarSegredoArquivo(const std::string& chave, const std::string& valor) {
  GravarArquivo(chave, crypto::ProtegerSegredo(valor));
}
std::string TSecaoSat::LerBanco(const std::string& chave, const std::string& padrao) {
  return GetConfig(kGrupo, chave, padrao, TConnectionFactory::GetInstance()).AsString();
}
int TSecaoSat::LerBancoInt(const std::string& chave, int padrao) {
  return Inteiro(chave, LerBanco(chave, std::to_string(padrao)));
}
bool TSecaoSat::LerBancoBool(const std::string& chave, bool padrao) {
  return Booleano(chave, LerBanco(chave, padrao ? "True" : "False"));
}
void TSecaoSat::GravarBanco(const std::string& chave, const Variant& valor) {
  SetConfig(kGrupo, chave, valor, TConnectionFactory::GetInstance(), true);
}

}  // namespace satconfig

// No separator is added here, so ApplicationFolder has to end with one; otherwise the folder's
// name and "Log" would run together.
std::string TSatConfig::ArqLog() { return LerArquivo("Sat_ArqLog", ApplicationFolder() + "Log/Sat.txt"); }
std::string TSatConfig::NomeDLL() { return LerArquivo("Sat_NomeDll", ApplicationFolder() + "SAT.dll"); }
std::string TSatConfig::DiretorioXML() { return LerBanco("Sat_DiretorioXML", ApplicationFolder()); }
std::string TSatConfig::IntegradorInput() {
  return LerArquivo("Sat_IntegradorInput", ApplicationFolder() + "Integrador/Input/");
}
std::string TSatConfig::IntegradorOutput() {
  return LerArquivo("Sat_IntegradorOutput", ApplicationFolder() + "Integrador/Output/");
}
// Does the same as LerSegredoArquivo, but for a secret kept in the database.
std::string TSatConfig::ChaveAcessoValidador() {
  const std::string valor = LerBanco("Sat_ChaveAcessoValidador", "");
  try {
    return crypto::RevelarSegredo(valor);
  } catch (const std::exception& e) {
    throw crypto::ESegredoError(std::string("Sat_ChaveAcessoValidador: ") + e.what());
  }
}
// Protected before the write, so GravarBanco is not handed the plain text.
void TSatConfig::SetChaveAcessoValidador(const std::string& v) {
  GravarBanco("Sat_ChaveAcessoValidador", crypto::ProtegerSegredo(v));
}

namespace {
// Returns the pointer itself by reference, so GetInstance can fill it and DeleteInstance can empty
// it. Being local to the function, it is initialised at first use.
std::unique_ptr<TConfigSATBlo>& SlotConfig() {
  static std::unique_ptr<TConfigSATBlo> instancia;
  return instancia;
}
}  // namespace

// Create and Destroy only throw, to send callers to GetInstance and DeleteInstance.
void TConfigSATBlo::Create() {
  throw Exception("Para obter uma instancia de TConfigSATBlo invoque o método GetInstance");
}
void TConfigSATBlo::Destroy() {
  throw Exception("Para liberar a instancia de TConfigSATBlo invoque o método DeleteInstance");
}

TConfigSATBlo& TConfigSATBlo::GetInstance() {
  if (!SlotConfig()) {
    try {
      // If the constructor throws, the slot stays empty and the next call tries again.
      SlotConfig().reset(new TConfigSATBlo());
    } catch (const std::exception& e) {
      throw Exception(std::string("TConfigSATBlo.GetInstance: ") + e.what());
    }
  }
  return *SlotConfig();
}

// References obtained earlier dangle after this; a later GetInstance builds a new object.
// Exceptions are swallowed, so callers are not told of a failure.
void TConfigSATBlo::DeleteInstance() {
  try {
    SlotConfig().reset();
  } catch (...) {
  }
}

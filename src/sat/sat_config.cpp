/*
 * Moves each SAT setting between the callers and one of two stores, the settings file through
 * LerValor and GravarValor or the database through GetConfig and SetConfig. Typed reads turn their
 * default into text, fetch a string and parse it, so stored values and defaults pass the same
 * conversion. Secrets go through ProtegerSegredo before being stored and through Revelar after
 * being read. The last part keeps the one TConfigSATBlo, built at the first GetInstance and
 * dropped by DeleteInstance.
 */
#include "sat/sat_config.h"

#include "database/connection_factory.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace satconfig {

namespace {

constexpr const char* kSecao = "sat";
constexpr const char* kGrupo = "sat";

// Strict: a text that is not an integer fails with the conversion error.
int Inteiro(const std::string& texto) { return Variant(Trim(texto)).AsInteger(); }

// Takes the words in any case and otherwise a number: " true " and "-1" give true, "0" gives
// false, and "abc" fails in Inteiro instead of counting as false.
bool Booleano(const std::string& texto) {
  const std::string t = Trim(texto);
  if (SameText(t, "True")) return true;
  if (SameText(t, "False")) return false;
  return Inteiro(t) != 0;
}

}  // namespace

// Any failure to open the value leaves as ESegredoError with the key in front, so the message
// tells which setting has to be entered again.
std::string TSecaoSat::Revelar(const std::string& chave, const std::string& valor) {
  try {
    return crypto::RevelarSegredo(valor);
  } catch (const std::exception& e) {
    throw crypto::ESegredoError(chave + ": " + e.what());
  }
}

std::string TSecaoSat::LerArquivo(const std::string& chave, const std::string& padrao) {
  return LerValor(kSecao, chave, padrao);
}
// The default only replaces a missing value. A stored text that is not an integer raises the
// conversion error and does not fall back to it.
int TSecaoSat::LerArquivoInt(const std::string& chave, int padrao) {
  return Inteiro(LerValor(kSecao, chave, std::to_string(padrao)));
}
bool TSecaoSat::LerArquivoBool(const std::string& chave, bool padrao) {
  return Booleano(LerValor(kSecao, chave, padrao ? "True" : "False"));
}
void TSecaoSat::GravarArquivo(const std::string& chave, const Variant& valor) { GravarValor(kSecao, chave, valor); }
std::string TSecaoSat::LerSegredoArquivo(const std::string& chave) { return Revelar(chave, LerArquivo(chave, "")); }
void TSecaoSat::GravarSegredoArquivo(const std::string& chave, const std::string& valor) {
  GravarArquivo(chave, crypto::ProtegerSegredo(valor));
}
std::string TSecaoSat::LerBanco(const std::string& chave, const std::string& padrao) {
  return GetConfig(kGrupo, chave, padrao, TConnectionFactory::GetInstance()).AsString();
}
int TSecaoSat::LerBancoInt(const std::string& chave, int padrao) {
  return Inteiro(LerBanco(chave, std::to_string(padrao)));
}
bool TSecaoSat::LerBancoBool(const std::string& chave, bool padrao) {
  return Booleano(LerBanco(chave, padrao ? "True" : "False"));
}
// Since the shared connection is committed, work another routine has pending on it is committed
// too; avoid calling this in the middle of a transaction.
void TSecaoSat::GravarBanco(const std::string& chave, const Variant& valor) {
  SetConfig(kGrupo, chave, valor, TConnectionFactory::GetInstance(), true);
}

}  // namespace satconfig

// The relative part is appended without a separator, so these defaults rely on ApplicationFolder()
// ending with one.
std::string TSatConfig::ArqLog() { return LerArquivo("Sat_ArqLog", ApplicationFolder() + "Log/Sat.txt"); }
std::string TSatConfig::NomeDLL() { return LerArquivo("Sat_NomeDll", ApplicationFolder() + "SAT.dll"); }
std::string TSatConfig::DiretorioXML() { return LerBanco("Sat_DiretorioXML", ApplicationFolder()); }
std::string TSatConfig::IntegradorInput() {
  return LerArquivo("Sat_IntegradorInput", ApplicationFolder() + "Integrador/Input/");
}
std::string TSatConfig::IntegradorOutput() {
  return LerArquivo("Sat_IntegradorOutput", ApplicationFolder() + "Integrador/Output/");
}
// The key lives in the database, so it is opened with Revelar directly; LerSegredoArquivo would
// look in the file.
std::string TSatConfig::ChaveAcessoValidador() {
  return Revelar("Sat_ChaveAcessoValidador", LerBanco("Sat_ChaveAcessoValidador", ""));
}
void TSatConfig::SetChaveAcessoValidador(const std::string& v) {
  GravarBanco("Sat_ChaveAcessoValidador", crypto::ProtegerSegredo(v));
}
std::string TSatConfig::ChaveAcessoValidadorTeste() {
  return Revelar("Sat_ChaveAcessoValidadorTeste", LerBanco("Sat_ChaveAcessoValidadorTeste", ""));
}
void TSatConfig::SetChaveAcessoValidadorTeste(const std::string& v) {
  GravarBanco("Sat_ChaveAcessoValidadorTeste", crypto::ProtegerSegredo(v));
}

namespace {
// Being a static local, the slot is constructed at first use and does not depend on the
// initialization order of other globals.
std::unique_ptr<TConfigSATBlo>& SlotConfig() {
  static std::unique_ptr<TConfigSATBlo> instancia;
  return instancia;
}
}  // namespace

void TConfigSATBlo::Create() {
  throw Exception("Para obter uma instancia de TConfigSATBlo invoque o método GetInstance");
}
void TConfigSATBlo::Destroy() {
  throw Exception("Para liberar a instancia de TConfigSATBlo invoque o método DeleteInstance");
}

// If construction fails the slot stays empty, so the next call tries again.
TConfigSATBlo& TConfigSATBlo::GetInstance() {
  if (!SlotConfig()) {
    try {
      SlotConfig().reset(new TConfigSATBlo());
    } catch (const std::exception& e) {
      throw Exception(std::string("TConfigSATBlo.GetInstance: ") + e.what());
    }
  }
  return *SlotConfig();
}

// References obtained from GetInstance dangle after this call. A second call finds the slot empty
// and does nothing.
void TConfigSATBlo::DeleteInstance() {
  try {
    SlotConfig().reset();
  } catch (...) {
  }
}

#include "database/cfg_to_cfgx.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "base/file_routines.h"
#include "base/ini_file.h"
#include "base/scrambler.h"
#include "persistence/result_failure.h"
#include "platform/crypto/secret_protection.h"

namespace fs = std::filesystem;

namespace {

struct TValorCodificado {
  const char* secao;
  const char* chave;
  int alfabeto;
};

constexpr TValorCodificado kConexao[] = {
    {"Connection", "Database", kAlfabetoGeral}, {"Connection", "HostName", kAlfabetoHost},
    {"Connection", "Password", kAlfabetoGeral}, {"Connection", "Port", kAlfabetoGeral},
    {"Connection", "User", kAlfabetoGeral},     {"Servidor", "Database", kAlfabetoGeral},
    {"Servidor", "HostName", kAlfabetoHost},    {"Servidor", "Password", kAlfabetoGeral},
    {"Servidor", "Port", kAlfabetoGeral},       {"Servidor", "User", kAlfabetoGeral},
};

// A file of that name already in the destination makes the move fail, as it would on the original system;
// a failed move leaves both files where they are.
void MoverSemSobrescrever(const std::string& origem, const std::string& destino) {
  if (renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL) return;
  // A file system without the no-replace flag.
  std::error_code ec;
  if (!fs::exists(destino, ec) && !ec) fs::rename(origem, destino, ec);
}

}  // namespace

TReturnString TCfgToCfgx::GetCfgx() const {
  TReturnString r;
  r.Clear();
  const std::string& p = fCfg;
  if (p.empty()) {
    r.Mensage = "Informe o arquivo .cfg";
    return r;
  }
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) {
    r.Mensage = "O arquivo " + p + " não foi encontrado.";
    return r;
  }
  try {
    fs::create_directories(PastaLog());
    const std::string novo = p + "x";
    fs::copy_file(p, novo, fs::copy_options::overwrite_existing);
    TIniFile ini(novo);
    for (const TValorCodificado& v : kConexao) {
      const std::string gravado = ini.ReadString(v.secao, v.chave, "");
      // A protected password does not depend on the file's key.
      if (crypto::EhSegredoProtegido(gravado)) continue;
      std::string texto = Decodificar(gravado, OldKey, v.alfabeto);
      ini.WriteString(v.secao, v.chave, Codificar(texto, NewKey, v.alfabeto));
    }
    // Carried over too, so that a converted file keeps its synchronisation switch; a missing one stays missing.
    if (std::optional<std::string> sinc = ini.Read("Connection", "sincronizar")) {
      ini.WriteString("Connection", "sincronizar",
                      Codificar(Decodificar(*sinc, OldKey, kAlfabetoGeral), NewKey, kAlfabetoGeral));
    }
    MoverSemSobrescrever(p, PastaLog() + fs::path(p).filename().string());
    r.HasError = false;
    r.Value = novo;
  } catch (const std::exception& e) {
    SetFailure(r, e);
  }
  return r;
}

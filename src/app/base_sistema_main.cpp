// velmora-base-sistema: fills the reference schema "base_sistema" from the data files before the program's
// start, on the server the VELMORA_DB_* variables name (as the program reads them).
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "database/data_module.h"
#include "database/schema/base_sistema.h"
#include "platform/db/connection.h"

// Exits with 0 when the load reports success, 1 when it does not, and 2 for wrong arguments or an
// exception.
int main(int argc, char** argv) {
  std::vector<std::string> empresas;
  std::string pasta;
  for (int i = 1; i < argc; ++i) {
    // May be repeated, each time taking the next argument. As the last argument it has no value
    // and falls through to the usage message.
    if (std::strcmp(argv[i], "--empresa") == 0 && i + 1 < argc) {
      empresas.push_back(argv[++i]);
    } else if (pasta.empty() && argv[i][0] != '-') {
      pasta = argv[i];
    } else {
      // An unknown option or a second folder clears the one already read, so the usage check below
      // also catches these.
      pasta.clear();
      break;
    }
  }
  if (pasta.empty()) {
    std::cerr << "uso: velmora-base-sistema [--empresa BANCO]... PASTA_DOS_ARQUIVOS\n";
    return 2;
  }
  try {
    db::TConnectionParams params = ParametrosDoAmbiente();
    // Connects to the server without a default database, whatever the environment names.
    params.database.clear();
    db::TConnection conexao(params);
    const TCargaBaseSistema carga = CarregarBaseSistema(conexao, pasta, empresas);
    if (!carga.incompativel.empty()) std::cerr << "velmora-base-sistema: " << carga.incompativel << "\n";
    // Files in other states than refused or loaded print nothing.
    for (const TCargaArquivo& a : carga.arquivos) {
      if (a.situacao == TCargaArquivo::Recusado)
        std::cerr << "velmora-base-sistema: " << a.mensagem << "\n";
      else if (a.situacao == TCargaArquivo::Carregado)
        std::cout << "velmora-base-sistema: " << a.arquivo << ": " << a.linhas << " linhas carregadas\n";
    }
    return carga.Ok() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "velmora-base-sistema: " << e.what() << "\n";
    return 2;
  }
}

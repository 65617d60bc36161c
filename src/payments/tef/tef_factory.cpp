#include "payments/tef/tef_factory.h"

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "payments/tef/dpos.h"
#include "payments/tef/sitef.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"

std::unique_ptr<ATEF> TTEFFactory::GetTTEF() {
  try {
    const TTEF& config = TConfigIni::GetInstance().TEF();
    const std::string nome = config.NomeSoftwareHouse();
    const std::string versao = GetFileVersion(ApplicationFile());
    std::unique_ptr<ATEF> tef;
    switch (config.Tipo()) {
      case 0:
        tef = std::make_unique<TDPOS>();
        tef->FinalizaTransacao();
        tef->InicializaDia();
        tef->GetTransacoesEfetuadas().LerArquivo();
        tef->IdentificacaoAutomacaoComercial(nome, versao);
        break;
      case 1:
        tef = std::make_unique<TSITEF>();
        tef->IdentificacaoAutomacaoComercial(nome, versao);
        tef->InicializaDia();
        tef->GetTransacoesEfetuadas().LerArquivo();
        break;
      default: break;
    }
    return tef;
  } catch (...) {
    ReraiseWithPrefix("TTEFFactory.GetTTEF: ");
  }
}

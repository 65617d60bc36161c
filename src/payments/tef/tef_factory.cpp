#include "payments/tef/tef_factory.h"

#include "base/config_ini.h"
#include "base/file_routines.h"
#include "payments/tef/dpos.h"
#include "payments/tef/sitef.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"

void TTEFFactory::RetomarDTEF(ATEF& tef) {
  TListaTransacoesEfetuadas& lista = tef.GetTransacoesEfetuadas();
  lista.LerArquivo();
  // The open cycle is ended only once no recorded sale's payment is left unconfirmed, as the end undoes it.
  if (tef.ConfirmarPagamentosGravados().empty()) tef.FinalizaTransacao();
  tef.InicializaDia();
}

void TTEFFactory::RetomarSiTef(ATEF& tef) {
  // Read first: opening the day confirms the recorded sales' payments of the file and undoes the others.
  tef.GetTransacoesEfetuadas().LerArquivo();
  tef.InicializaDia();
  tef.ConfirmarPagamentosGravados();
}

std::unique_ptr<ATEF> TTEFFactory::GetTTEF() {
  try {
    const TTEF& config = TConfigIni::GetInstance().TEF();
    const std::string nome = config.NomeSoftwareHouse();
    const std::string versao = GetFileVersion(ApplicationFile());
    std::unique_ptr<ATEF> tef;
    switch (config.Tipo()) {
      case 0:
        tef = std::make_unique<TDPOS>();
        RetomarDTEF(*tef);
        tef->IdentificacaoAutomacaoComercial(nome, versao);
        break;
      case 1:
        tef = std::make_unique<TSITEF>();
        tef->IdentificacaoAutomacaoComercial(nome, versao);
        RetomarSiTef(*tef);
        break;
      default: break;
    }
    return tef;
  } catch (...) {
    ReraiseWithPrefix("TTEFFactory.GetTTEF: ");
  }
}

#pragma once
// The once-per-period copy of the IBPT table's NCM rates into table `ncm`, run while the main window is
// created. The period is the month divided by 6: 0 January to May, 1 June to November, 2 December.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"

namespace net {
class IConnectivity;
}
class TDAZoIBPTax;

// The period number of a date.
int PeriodoIBPTax(TDateTime data);

// The table's address: `infoGeral`/`IBPTaxURL`, by default the vendor's download server (`infoGeral`/
// `ServidorDownload`, an installation setting) + "/index.php?sdmon=files/TabelaIBPTax" + UF + ".csv"; empty
// when neither is set.
std::string URLTabelaIBPTax(db::TConnection& conn, const std::string& uf);
// The IBPT web API's address: `infoGeral`/`IBPTaxAPI`, by default the public one.
std::string URLAPIIBPTax(db::TConnection& conn);

struct TAtualizacaoIBPTax {
  std::function<TDateTime()> Relogio;                    // empty: Now()
  const net::IConnectivity* Conectividade = nullptr;     // null: net::DefaultConnectivity()
  std::function<void(const std::string&)> Status;        // empty: AtualizarStatus
  TDAZoIBPTax* Componente = nullptr;                     // null: a component of the routine's own
};

// True when the table was downloaded and copied. Does nothing, and says nothing, without an address (see
// URLTabelaIBPTax); nor without a connection to the Internet, when the
// stored period (`infoGeral`/`IBPTaxSemestre`) is the current one, for UF "EX" or an empty UF, and on a
// secondary server. Commits at the end also after an error, which then goes on to the caller: the rows already
// posted stay and the stored period stays old, so the next start tries again.
bool AtualizarTabelaIBPTax(db::TConnection& conn, const std::string& uf, const TAtualizacaoIBPTax& opcoes = {});

// The refresh on a thread and a connection of its own, so that start-up never waits on the download. Fim runs
// on the main thread with the error's text, empty after success (also when nothing was due). The status texts
// go nowhere.
class TAtualizacaoIBPTaxEmSegundoPlano {
 public:
  TAtualizacaoIBPTaxEmSegundoPlano(const db::TConnectionParams& params, std::string uf, TAtualizacaoIBPTax opcoes,
                                   std::function<void(const std::string& erro)> fim);
  // Waits for the thread, serving its call to the main thread meanwhile.
  ~TAtualizacaoIBPTaxEmSegundoPlano();
  TAtualizacaoIBPTaxEmSegundoPlano(const TAtualizacaoIBPTaxEmSegundoPlano&) = delete;
  TAtualizacaoIBPTaxEmSegundoPlano& operator=(const TAtualizacaoIBPTaxEmSegundoPlano&) = delete;

  // True once Fim has run.
  bool Terminada() const { return fTerminada; }

 private:
  std::atomic<bool> fTerminada{false};
  std::thread fThread;
};

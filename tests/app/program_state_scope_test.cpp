// The clean program state of the tests: what one test sets process-wide is gone when its scope opens and again
// when it closes, across the folders of the program.
#include "support/program_state_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/file_routines.h"
#include "database/data_module.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"

namespace {

// One piece of process-wide state: definir changes it, limpo tells whether it is back to clean,
// and nome labels a failure.
struct TEstado {
  const char* nome;
  std::function<void()> definir;
  std::function<bool()> limpo;
};

std::vector<TEstado> Estados() {
  // Only compared with null and not dereferenced, so any non-null address will do. Being static,
  // it can be used in the lambdas without a capture.
  static TDM1* const kDataModule = reinterpret_cast<TDM1*>(0x10);
  return {
      {"DM1", [] { DM1 = kDataModule; }, [] { return DM1 == nullptr; }},
      {"IdOperador", [] { IdOperador = '9'; }, [] { return IdOperador.empty(); }},
      {"DadosEmpresa", [] { DadosEmpresa.CNPJ = "11.444.777/0001-61"; }, [] { return DadosEmpresa.CNPJ.empty(); }},
      {"ArquivoConfig", [] { ArquivoConfig = "/tmp/VLMR.cfg"; }, [] { return ArquivoConfig.empty(); }},
      {"ChaveConfig", [] { ChaveConfig = 77; }, [] { return ChaveConfig == 0; }},
      {"VendaEmAndamento", [] { VendaEmAndamento = true; }, [] { return !VendaEmAndamento; }},
      {"SetNowSource", [] { SetNowSource([] { return EncodeDateTime(2001, 2, 3, 4, 5, 6); }); },
       [] { return Now() > EncodeDateTime(2020, 1, 1, 0, 0, 0); }},
      {"SetApplicationFolder", [] { SetApplicationFolder("/tmp/programa/"); },
       [] { return ApplicationFolder() != "/tmp/programa/"; }},
      {"SetApplicationTitle", [] { SetApplicationTitle("Velmora Loja"); }, [] { return ApplicationTitle().empty(); }},
  };
}

TEST(ProgramStateScope, WhatATestSetsIsGoneWhenTheScopeOpensAndWhenItCloses) {
  // Set once before the scope exists, so that a clean state inside it proves that opening the
  // scope clears what an earlier test left.
  for (const TEstado& e : Estados()) e.definir();
  {
    testsupport::TProgramStateScope escopo;
    for (const TEstado& e : Estados()) EXPECT_TRUE(e.limpo()) << "open: " << e.nome;
    // Set again inside the scope, so that the check after the block tests the closing and not the
    // earlier clearing.
    for (const TEstado& e : Estados()) e.definir();
  }
  for (const TEstado& e : Estados()) EXPECT_TRUE(e.limpo()) << "closed: " << e.nome;
}

}  // namespace

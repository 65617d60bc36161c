// The note built on the shop's clock (SP, -03:00) with the machine at UTC: dhEmi and dhSaiEnt carry the stored
// times of day with the shop's offset, and reading the note back gives those same times.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "raiz_fixture.h"
#include "support/file_bytes.h"
#include "support/machine_zone.h"

namespace {

using raiztest::RaizXMLBase;

class RaizRelogio : public RaizXMLBase {
 protected:
  void SetUp() override {
    RaizXMLBase::SetUp();
    if (HasFatalFailure()) return;
    testsupport::TMaquinaNoFuso::Zona("UTC");
    testsupport::TMaquinaNoFuso::RelogioDaEmpresa();
  }
  void TearDown() override {
    maquina.reset();
    RaizXMLBase::TearDown();
  }
  std::optional<testsupport::TMaquinaNoFuso> maquina{std::in_place, EncodeDateTime(2026, 12, 14, 13, 20, 7)};
};

TEST_F(RaizRelogio, TheNotesTimesAreTheStoredOnesWithTheShopsOffsetAndReadBackTheSame) {
  Movimento(1, {{"dtEmissao", "2026-12-14"}, {"hrEmissao", "10:20:07"}, {"dtMovimentacao", "2026-12-14"},
                {"hrMovimentacao", "10:20:07"}});
  Item(1, 1);
  ASSERT_TRUE(Construir(1));
  const std::string xml = ReadFileBytes(raiz->FileName());
  EXPECT_NE(xml.find("<dhEmi>2026-12-14T10:20:07-03:00</dhEmi>"), std::string::npos) << xml.substr(0, 600);
  EXPECT_NE(xml.find("<dhSaiEnt>2026-12-14T10:20:07-03:00</dhSaiEnt>"), std::string::npos) << xml.substr(0, 600);

  const nfe::TNFe& nota = Lida();
  EXPECT_EQ(DateTimeToISO(nota.Ide.dEmi), "2026-12-14 10:20:07");
  EXPECT_EQ(DateTimeToISO(nota.Ide.dSaiEnt), "2026-12-14 10:20:07");
}

}  // namespace

// The NFC-e finish of the counter sale through the NF-e emitter against the loopback SEFAZ simulator:
// authorisation, mail, duplicate, rejections with and without TEF, a note that cannot be built, and an emitter
// that cannot be had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "finalizar_nfce_fixture.h"

namespace {

using saletest::FinalizarVendaNFCe;

TEST_F(FinalizarVendaNFCe, AnAuthorisedNoteIsStoredCommittedAndPrinted) {
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  const std::string chave = Movimento("chaveNfe");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(Movimento("CONCAT(tpNota, ':', stMov, ':', numNF)"), "NFCe:E:1");
  EXPECT_EQ(sefaz.Note(chave).cStat, 100);
  EXPECT_EQ(Outra("SELECT COUNT(*) FROM contas"), "1");
  EXPECT_TRUE(std::filesystem::exists(nfe::TEmissorNFe::ArquivoXMLAtual())) << nfe::TEmissorNFe::ArquivoXMLAtual();
  EXPECT_NE(ReadFileBytes(nfe::TEmissorNFe::ArquivoXMLAtual()).find("<protNFe"), std::string::npos);
  EXPECT_NE(Bobina().find(chave.substr(0, 4)), std::string::npos);
  EXPECT_EQ(janela->limpezas, 1);
}

}  // namespace

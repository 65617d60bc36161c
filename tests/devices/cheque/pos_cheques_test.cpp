#include "devices/cheque/pos_cheques.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/app_paths.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace {

// The program's folder is a temporary one, so a layout file there is the program's.
class PosCheques : public ::testing::Test {
 protected:
  void SetUp() override { SetApplicationFolder(dir_.Path().string()); }
  std::string Escrever(const std::string& nome, const std::string& texto) {
    std::ofstream(dir_ / nome, std::ios::binary) << texto;
    return (dir_ / nome).string();
  }
  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
};

std::vector<int> Bancos(const TDAZoPosCheques& c) {
  std::vector<int> r;
  for (const TDAZoPosCheque& l : c.Itens()) r.push_back(l.CodBanco);
  return r;
}

TEST_F(PosCheques, BuiltInLayoutsWhenNoFileIsBesideTheProgram) {
  TDAZoPosCheques c;
  EXPECT_EQ(c.FileName(), (dir_ / "DAZoPosCheque.ini").string());
  EXPECT_EQ(c.ResourceName, "DAZoPosCheque");
  EXPECT_FALSE(c.Loaded());
  const TDAZoPosCheque* itau = c.FindPosCheque(341, false);
  ASSERT_NE(itau, nullptr);
  EXPECT_TRUE(c.Loaded());
  EXPECT_EQ(Bancos(c), (std::vector<int>{1, 33, 104, 237, 341, 389, 399, 748, 756}));
  // The per-bank size of the built-in text is not read.
  EXPECT_EQ(c.Dimensao.X, 154);
  EXPECT_EQ(c.Dimensao.Y, 93);
  EXPECT_EQ(c.BancoPadrao, 341);
  EXPECT_EQ(itau->Nome, "ITAU UNIBANCO");
  EXPECT_EQ(itau->Valor.X, 45);
  EXPECT_EQ(itau->Valor.Y, 67);
  EXPECT_EQ(itau->Mes.X, 50);
  EXPECT_EQ(itau->Complemento.Y, 10);
  const TDAZoPosCheque* bb = c.FindPosCheque(1, false);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->Nome, "BANCO DO BRASIL");
  EXPECT_EQ(bb->Extenso.X, 145);
  EXPECT_EQ(c.FindPosCheque(756, false)->Ano.X, 23);
  // A bank without layout takes the default bank's, unless asked not to.
  EXPECT_EQ(c.FindPosCheque(999, true), itau);
  EXPECT_EQ(c.FindPosCheque(999, false), nullptr);
}

TEST_F(PosCheques, FileBesideTheProgramTakesPrecedence) {
  Escrever("DAZoPosCheque.ini",
           "; comment\n[Cheque]\nDimensao=170,80\nBancoPadrao=422\n"
           "[422]\nNome=SAFRA\nDimensao=200,99\nValor=40,60\nExtenso=140\nFavorecido=x,50\nCidade=  90 , 35 \n"
           "[Outros]\nNome=ignored\n[0]\nNome=zero\n[-3]\nNome=negative\n[070]\nNome=BRB\n");
  TDAZoPosCheques c;
  c.Load();
  EXPECT_EQ(Bancos(c), (std::vector<int>{422, 70}));
  EXPECT_EQ(c.Dimensao.X, 170);
  EXPECT_EQ(c.Dimensao.Y, 80);
  EXPECT_EQ(c.BancoPadrao, 422);
  const TDAZoPosCheque* safra = c.FindPosCheque(422, false);
  ASSERT_NE(safra, nullptr);
  EXPECT_EQ(safra->Nome, "SAFRA");
  EXPECT_EQ(safra->Valor.X, 40);
  EXPECT_EQ(safra->Valor.Y, 60);
  // Without a comma the value is X; a part that is no number is 0; a missing key is 0,0.
  EXPECT_EQ(safra->Extenso.X, 140);
  EXPECT_EQ(safra->Extenso.Y, 0);
  EXPECT_EQ(safra->Favorecido.X, 0);
  EXPECT_EQ(safra->Favorecido.Y, 50);
  EXPECT_EQ(safra->Cidade.X, 90);
  EXPECT_EQ(safra->Cidade.Y, 35);
  EXPECT_EQ(safra->Ano.X, 0);
  EXPECT_EQ(safra->Ano.Y, 0);
}

TEST_F(PosCheques, DefaultBankFallsBackToWhatTheFileHolds) {
  struct TCaso {
    std::string texto;
    std::vector<int> bancos;
    int padrao;
    std::string nomePadrao;
  } casos[] = {
      // A default bank without its layout gives way to the first one.
      {"[Cheque]\nBancoPadrao=341\n[237]\nNome=BRADESCO\n[104]\nNome=CAIXA\n", {237, 104}, 237, "BRADESCO"},
      // No bank at all: the "PADRAO" layout of bank 0, which then is the default.
      {"[Cheque]\nDimensao=154,93\n", {0}, 0, "PADRAO"},
      {"[Cheque]\nBancoPadrao=341\n", {0}, 0, "PADRAO"},
      {"", {0}, 0, "PADRAO"},
  };
  for (const TCaso& caso : casos) {
    TDAZoPosCheques c;
    c.SetFileName(Escrever("layout.ini", caso.texto));
    c.Load();
    EXPECT_EQ(Bancos(c), caso.bancos) << caso.texto;
    EXPECT_EQ(c.BancoPadrao, caso.padrao) << caso.texto;
    const TDAZoPosCheque* l = c.FindPosCheque(999, true);
    ASSERT_NE(l, nullptr) << caso.texto;
    EXPECT_EQ(l->Nome, caso.nomePadrao) << caso.texto;
  }
  TDAZoPosCheques c;
  c.SetFileName(Escrever("layout.ini", "[Cheque]\n"));
  const TDAZoPosCheque* padrao = c.FindPosCheque(5, true);
  ASSERT_NE(padrao, nullptr);
  EXPECT_EQ(padrao->Valor.X, 43);
  EXPECT_EQ(padrao->Valor.Y, 63);
  EXPECT_EQ(padrao->Extenso.X, 145);
  EXPECT_EQ(padrao->Favorecido.X, 165);
  EXPECT_EQ(padrao->Cidade.X, 100);
  EXPECT_EQ(padrao->Dia.X, 70);
  EXPECT_EQ(padrao->Mes.X, 55);
  EXPECT_EQ(padrao->Ano.Y, 38);
  EXPECT_EQ(padrao->Complemento.Y, 10);
  // A cheque section without a size keeps the default one rather than crowd every field into a corner.
  EXPECT_EQ(c.Dimensao.X, 154);
  EXPECT_EQ(c.Dimensao.Y, 93);
}

TEST_F(PosCheques, FileNameAndResourceErrors) {
  TDAZoPosCheques c;
  const std::string falta = (dir_ / "nada.ini").string();
  try {
    c.SetFileName(falta);
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_EQ(std::string(e.what()), "Arquivo: " + falta + " não encontrado");
  }
  EXPECT_EQ(c.FileName(), (dir_ / "DAZoPosCheque.ini").string());
  c.FindPosCheque(1, true);
  EXPECT_TRUE(c.Loaded());
  // A new name asks for a new load; an empty one reads the built-in text.
  c.SetFileName(Escrever("outro.ini", "[1]\nNome=UM\n"));
  EXPECT_FALSE(c.Loaded());
  EXPECT_EQ(c.FindPosCheque(1, true)->Nome, "UM");
  c.SetFileName("");
  EXPECT_EQ(c.FindPosCheque(1, true)->Nome, "BANCO DO BRASIL");
  // Neither a file nor a known built-in text.
  c.ResourceName = "Outro";
  try {
    c.Load();
    FAIL();
  } catch (const EDAZoException& e) {
    EXPECT_STREQ(e.what(), "Erro ao carregar Posições de Cheques");
  }
  EXPECT_FALSE(c.Loaded());
  EXPECT_TRUE(c.Itens().empty());
}

}  // namespace

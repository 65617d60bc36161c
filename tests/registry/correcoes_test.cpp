// Correction notices: the notice text, the link parsing with its last-link values, and the enumeration names.
#include "registry/correcoes.h"

#include <gtest/gtest.h>

namespace {

// The link part is filled up with blanks to 45 characters: "PAR: http:pessoas/cep?15_" has 25, so
// 20 follow. The second notice's link already has 48 and the message is glued to it. In the third,
// 30 characters plus the first 6 blanks make the 36 compared, and the screen is written servicos
// although its enumerator is sevicos.
TEST(Correcoes, TheNoticeIsPaddedTo45CharactersBeforeItsMessage) {
  const std::string aviso = TCorrecao::GetMsg("PAR", "Informar o CEP", TTelas::pessoas, TCampos::cep, "15", "");
  EXPECT_EQ(aviso, "PAR: http:pessoas/cep?15_" + std::string(20, ' ') + "Informar o CEP");
  const std::string longo =
      TCorrecao::GetMsg("PNC", "Informe o CST", TTelas::movimentacaoItens, TCampos::cstICMS, "123456789", "12");
  EXPECT_EQ(longo, "PNC: http:movimentacaoItens/cstICMS?123456789_12Informe o CST") << "45 or more: no blanks";
  EXPECT_EQ(TCorrecao::GetMsg("X", "m", TTelas::sevicos, TCampos::valorTotal, "1", "").substr(0, 36),
            "X: http:servicos/valorTotal?1_      ");
}

// The same 45 columns apply to the readable form, counted in characters and not in UTF-8 bytes:
// "X: Valor Total (Serviço 1)" has 26, so 19 blanks follow. The longer PNC text has 47 and gets a
// single blank, even though its notice had none between item 12 and the message. Text without a
// link, or with an unknown field such as telefone, comes back unchanged instead of raising.
TEST(Correcoes, TheReadableNoticeNamesTheFieldAndTheRowInPlaceOfTheLink) {
  const struct {
    std::string aviso, legivel;
  } casos[] = {
      {TCorrecao::GetMsg("PRO", "CST COFINS inválido", TTelas::produtos, TCampos::cstCOFINS, "2", ""),
       "PRO: CST COFINS (Produto 2)" + std::string(18, ' ') + "CST COFINS inválido"},
      {TCorrecao::GetMsg("PNC", "Informe o CST", TTelas::movimentacaoItens, TCampos::cstICMS, "123456789", "12"),
       "PNC: CST ICMS (Movimentação 123456789, item 12)" " Informe o CST"},
      {TCorrecao::GetMsg("X", "m", TTelas::sevicos, TCampos::valorTotal, "1", ""),
       "X: Valor Total (Serviço 1)" + std::string(19, ' ') + "m"},
      {"Erro ao exportar o arquivo contábil!", "Erro ao exportar o arquivo contábil!"},
      {"PAR: http:pessoas/telefone?1_ falta", "PAR: http:pessoas/telefone?1_ falta"}};
  for (const auto& c : casos) EXPECT_EQ(TCorrecao::TextoLegivel(c.aviso), c.legivel) << c.aviso;
}

// Registers openers that record the screen instead of showing it. conhecimentoTransportes is not
// among them, which lets a test check a link whose screen has no opener.
class CorrecoesAbrir : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TTelas t :
         {TTelas::configuracoes, TTelas::pessoas, TTelas::produtos, TTelas::movimentacao, TTelas::movimentacaoItens})
      TCorrecao::RegistrarAbridor(t, [this, t] { abertas.push_back(t); });
  }
  // The openers are kept class-wide and capture this fixture; left registered, they would point to
  // a destroyed object in the next test.
  void TearDown() override { TCorrecao::LimparAbridores(); }
  std::vector<TTelas> abertas;
};

// Shows where the parts end: the Id at the underscore, the item at the next blank or the end of
// the line. That is why a notice too long for padding yields the item "12Informe", message word
// included. The last row has no opener, so nothing opens, yet its link is still kept.
TEST_F(CorrecoesAbrir, TheLinkIsParsedKeptAndItsScreenOpened) {
  struct {
    std::string linha;
    std::vector<TTelas> abertas;
    const char* id;
    const char* item;
    TTelas tela;
    TCampos campo;
  } casos[] = {
      {TCorrecao::GetMsg("PAR", "Informar o CEP", TTelas::pessoas, TCampos::cep, "15", ""),
       {TTelas::pessoas},
       "15",
       "",
       TTelas::pessoas,
       TCampos::cep},
      {"PNC: http:movimentacaoItens/cstICMS?9_3",
       {TTelas::movimentacaoItens},
       "9",
       "3",
       TTelas::movimentacaoItens,
       TCampos::cstICMS},
      {"PNC: http:movimentacaoItens/cstICMS?123456789_12Informe o CST",
       {TTelas::movimentacaoItens},
       "123456789",
       "12Informe",
       TTelas::movimentacaoItens,
       TCampos::cstICMS},
      {"CTC: http:conhecimentoTransportes/valorTotal?4_   x",
       {},
       "4",
       "",
       TTelas::conhecimentoTransportes,
       TCampos::valorTotal},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    abertas.clear();
    TCorrecao::AbrirTela(c.linha);
    EXPECT_EQ(abertas, c.abertas);
    // The last link is class-wide too, so it must be read before the next AbrirTela replaces it.
    const TLinkCorrecao& l = TCorrecao::UltimoLink();
    EXPECT_EQ(l.Id, c.id);
    EXPECT_EQ(l.Item, c.item);
    EXPECT_EQ(l.Tela, c.tela);
    EXPECT_EQ(l.Campo, c.campo);
  }
}

// Text without a link is passed over quietly, while a link with an unknown screen or field raises.
TEST_F(CorrecoesAbrir, ALineThatIsNoNoticeOpensNothingAndAnUnknownWordRaises) {
  TCorrecao::AbrirTela("Iniciando Exportação");
  EXPECT_TRUE(abertas.empty());
  EXPECT_THROW(TCorrecao::AbrirTela("PAR: http:clientes/cep?1_"), EConvertError);
  EXPECT_THROW(TCorrecao::AbrirTela("PAR: http:pessoas/telefone?1_"), EConvertError);
  // pessoas has an opener, yet the unknown field raised before it ran.
  EXPECT_TRUE(abertas.empty());
  int64_t id = 0;
  // The text up to the underscore must be an integer as a whole; a leading 15 is not enough for
  // IdDoLink.
  TCorrecao::AbrirTela("PAR: http:pessoas/cep?15 OR 1=1_");
  EXPECT_FALSE(TCorrecao::IdDoLink(id)) << "an Id that is no integer";
  TCorrecao::AbrirTela("PAR: http:pessoas/cep?15_");
  EXPECT_TRUE(TCorrecao::IdDoLink(id));
  EXPECT_EQ(id, 15);
}

TEST(Convert, NamesValuesAndTheirErrors) {
  std::vector<std::string> nomes;
  TConvert<TTelas>::PopulateListEnum(nomes);
  // Names come in the enumerators' order and spelling, so the list says sevicos where a link says
  // servicos.
  EXPECT_EQ(nomes, (std::vector<std::string>{"configuracoes", "conhecimentoTransportes", "pessoas", "produtos",
                                             "movimentacao", "movimentacaoItens", "sevicos", "servicosItens"}));
  // The second argument is the last index, inclusive: 1 gives two entries and leaves "c" out.
  EXPECT_EQ(*TConvert<TCampos>::GetList({"a", "b", "c"}, 1), (std::vector<std::string>{"[0] a", "[1] b"}));
  EXPECT_EQ(TConvert<TCampos>::StrConvertEnum("cstICMS"), TCampos::cstICMS);
  EXPECT_EQ(TConvert<TCampos>::IntConvertEnum(2), TCampos::cep);
  EXPECT_EQ(TConvert<TCampos>::EnumConvertStr(TCampos::numFabricacao), "numFabricacao");
  // A try block instead of EXPECT_THROW, because the exact text is checked, line break included;
  // ADD_FAILURE covers the case where nothing is raised.
  try {
    TConvert<TTelas>::StrConvertEnum("clientes");
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "O Parâmetro \"clientes\" passado não \r\n corresponde a um Tipo Enumerado");
  }
  try {
    TConvert<TTelas>::IntConvertEnum(-1);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "O Parâmetro \"-1\" passado não \r\n corresponde a um Tipo Enumerado");
  }
  // The cast makes a value outside the enumeration, which must raise rather than give an empty
  // name.
  EXPECT_THROW(TConvert<TCampos>::EnumConvertStr(static_cast<TCampos>(99)), EConvertError);
}

}  // namespace

/*
 * Checks how the tag processor turns tagged text into output through its events. Callbacks
 * translate simple tags and blocks, a nested call decodes a block's content, and finished pieces
 * go to the response event. The fixture's callbacks return visible markers, so the expected
 * strings show which event ran.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "devices/posprinter/tag_processor.h"

namespace {

// A processor with one simple tag "<n>" -> "[N]" and the blocks "<ce>" -> "{content}" and "<ignorar_tags>".
struct TProcessador {
  TDAZoTagProcessor p;
  std::vector<std::string> pedacos;
  int blocos = 0;
  TProcessador() {
    p.AddTags({"<n>"}, {"Negrito"}, false);
    p.AddTags({" CE", "<ignorar_tags>"}, {"Centro"}, true);
    p.OnTraduzirTag = [](const AnsiString& t, AnsiString& r) { r = t == "<n>" ? "[N]" : "?"; };
    p.OnTraduzirTagBloco = [this](const AnsiString&, const AnsiString& c, AnsiString& r) {
      ++blocos;
      r = "{" + c + "}";
    };
    p.OnAdicionarBlocoResposta = [this](const AnsiString& c) { pedacos.push_back(c); };
  }
};

TEST(TagProcessor, DecodesTheTagLanguage) {
  // Lone angle brackets stay as text, an unknown tag stays but in lower case, and a block tag that
  // is never closed is dropped while the rest is still decoded.
  struct TCaso {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"texto simples", "texto simples"},
      {"a<n>b", "a[N]b"},
      {"1 < 2 <n>x", "1 < 2 [N]x"},
      {"<XYZ>fim", "<xyz>fim"},
      {"<ce>sem fecho <n>", "sem fecho [N]"},
      {"<ce>a<n>b</ce>c", "{a[N]b}c"},
      {"<CE>x</ce>", "{x}"},
      {"<ignorar_tags><n></ce></ignorar_tags>", "<n></ce>"},
      {"a >b", "a >b"},
  };
  for (const TCaso& c : casos) {
    TProcessador t;
    EXPECT_EQ(t.p.DecodificarTagsFormatacao(c.entrada), c.saida) << c.entrada;
    EXPECT_EQ(t.p.Chamada(), 0);
  }
}

TEST(TagProcessor, OffAndIgnoring) {
  TProcessador t;
  t.p.SetTraduzirTags(false);
  EXPECT_EQ(t.p.DecodificarTagsFormatacao("<n>a<ce>b</ce>"), "<n>a<ce>b</ce>");
  t.p.SetTraduzirTags(true);
  t.p.SetIgnorarTags(true);
  // Ignoring removes registered tags without calling the block event; a block's content passes
  // through undecoded, so the inner n tag survives.
  EXPECT_EQ(t.p.DecodificarTagsFormatacao("<n>a<ce>b<n></ce>"), "ab<n>");
  EXPECT_EQ(t.blocos, 0);
}

TEST(TagProcessor, OnlyTheOutermostCallReachesTheResponseEvent) {
  TProcessador t;
  t.p.DecodificarTagsFormatacao("sem tags");
  EXPECT_EQ(t.pedacos, std::vector<std::string>{"sem tags"});
  t.pedacos.clear();
  // The nested call for the block's content reports nothing itself; its result arrives inside the
  // outer piece, {b[N]}.
  t.p.DecodificarTagsFormatacao("a<ce>b<n></ce>");
  EXPECT_EQ(t.pedacos, (std::vector<std::string>{"a", "{b[N]}"}));
  t.pedacos.clear();
  t.blocos = 0;
  t.p.DecodificarTagsFormatacao("<ignorar_tags><n></ignorar_tags>");
  EXPECT_EQ(t.blocos, 0);
  EXPECT_EQ(t.pedacos, std::vector<std::string>{"<n>"});
}

TEST(TagProcessor, AnEventThatRaisesRestoresTheNesting) {
  TProcessador t;
  t.p.OnTraduzirTag = [](const AnsiString&, AnsiString&) { throw std::runtime_error("falhou"); };
  // The event throws while the block's content is being decoded, so the nested and the outer call
  // must both unwind the count.
  EXPECT_THROW(t.p.DecodificarTagsFormatacao("<ce>x<n></ce>"), std::runtime_error);
  EXPECT_EQ(t.p.Chamada(), 0);
}

TEST(TagProcessor, RegistryNamesAndList) {
  TDAZoTagProcessor p;
  std::vector<std::string> lista{"velho"};
  // The list is cleared even when no tag is registered.
  p.RetornarTags(lista, true);
  EXPECT_TRUE(lista.empty());
  // Names are trimmed, lower-cased and given their missing brackets. Sequencia counts from 1, so
  // index 2 has 3.
  p.AddTags({" CE ", "n>", "<X"}, {"Centro"}, true);
  EXPECT_EQ(p.Tags().Objects(0).Nome(), "<ce>");
  EXPECT_EQ(p.Tags().Objects(1).Nome(), "<n>");
  EXPECT_EQ(p.Tags().Objects(2).Nome(), "<x>");
  EXPECT_EQ(p.Tags().Objects(2).Sequencia(), 3);
  p.RetornarTags(lista, true);
  EXPECT_EQ(lista[0], "<ce> - Bloco - Centro");
  EXPECT_EQ(lista[1], "<n> - Bloco - ");
}

}  // namespace

/*
 * Fills a small cache keyed by text and checks which values can still be found. Lookups do not
 * renew an entry: "a" is found several times and is still the one dropped.
 */
#include "platform/rtl/recent_texts.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextosRecentes, KeepsTheLastFewAndReplacesTheOldestFirst) {
  TTextosRecentes<int, 3> r;
  EXPECT_EQ(r.Find("a"), nullptr);
  EXPECT_EQ(r.Put("a", 1), 1);
  r.Put("b", 2);
  r.Put("ab", 3);
  ASSERT_NE(r.Find("a"), nullptr);
  EXPECT_EQ(*r.Find("a"), 1);
  EXPECT_EQ(*r.Find("ab"), 3);
  EXPECT_EQ(r.Find("ba"), nullptr) << "same length, other text";
  r.Put("c", 4);  // in place of "a", the oldest
  EXPECT_EQ(r.Find("a"), nullptr);
  EXPECT_EQ(*r.Find("b"), 2);
  EXPECT_EQ(*r.Find("c"), 4);
  r.Put("c", 5);  // over its own value, not over the oldest
  EXPECT_EQ(*r.Find("c"), 5);
  EXPECT_EQ(*r.Find("b"), 2);
}

TEST(TextosRecentes, ALongTextIsWorkedOutEachTimeNotKept) {
  TTextosRecentes<std::string, 2> r;
  // Put hands back the value even for a text one character over the limit, though Find then misses
  // it; exactly kMaiorTexto characters are kept.
  const std::string longo(TTextosRecentes<std::string, 2>::kMaiorTexto + 1, 'x');
  EXPECT_EQ(r.Put(longo, "v"), "v");
  EXPECT_EQ(r.Find(longo), nullptr);
  const std::string maior(TTextosRecentes<std::string, 2>::kMaiorTexto, 'x');
  r.Put(maior, "w");
  ASSERT_NE(r.Find(maior), nullptr);
  EXPECT_EQ(*r.Find(maior), "w");
}

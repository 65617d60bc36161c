/*
 * Compares folded texts: accented letters become plain lower case, so "Água" sorts before
 * "Ocupado" as "agua".
 */
#include "platform/rtl/text_fold.h"

#include <gtest/gtest.h>

TEST(FoldForCompare, CaseAndAccentsOfPortuguese) {
  EXPECT_EQ(FoldForCompare("Água"), "agua");
  EXPECT_EQ(FoldForCompare("AÇÃO São João ÔNIBUS Ü"), "acao sao joao onibus u");
  EXPECT_EQ(FoldForCompare("× ÷ € 😀"), "× ÷ € 😀");  // no base letter: unchanged
  EXPECT_LT(FoldForCompare("Água"), FoldForCompare("Ocupado"));
}

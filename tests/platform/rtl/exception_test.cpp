/*
 * Checks that ReraiseWithPrefix, called within a catch block, throws the current exception again
 * with a prefix: EConvertError keeps its class, while std::runtime_error can be caught as
 * Exception.
 */
#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ReraiseWithPrefix, KeepsTheClassAndPrefixesTheMessage) {
  try {
    try {
      throw EConvertError("valor inválido");
    } catch (...) {
      ReraiseWithPrefix("TCalculo.Arredondamento: \r");
    }
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "TCalculo.Arredondamento: \rvalor inválido");
  }
  try {
    try {
      throw std::runtime_error("boom");
    } catch (...) {
      ReraiseWithPrefix("X: ");
    }
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "X: boom");
  }
}

/*
 * Checks the two replaceable hooks through which other code asks whether a control is allowed and
 * whether a password matches. Without a provider, controls are allowed and passwords never match.
 * A scope object installs a provider for its lifetime and puts the earlier one back when it ends,
 * so scopes can be nested.
 */
#include "platform/access/rights.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class ListedControls : public access_control::IRightsProvider {
 public:
  explicit ListedControls(std::set<std::string> allowed) : fAllowed(std::move(allowed)) {}
  bool ControleLiberado(const std::string& form, const std::string& control) const override {
    // The key joins both names with a dot, as in "TlstPessoas.BtnEdit", and is compared exactly.
    return fAllowed.count(form + "." + control) > 0;
  }

 private:
  std::set<std::string> fAllowed;
};

class SamePassword : public access_control::IPasswordCheck {
 public:
  bool SenhaConfere(const std::string& typed, const std::string& stored) const override { return typed == stored; }
};

TEST(Rights, DefaultsAllowEveryControlAndMatchNoPassword) {
  EXPECT_TRUE(access_control::ControleLiberado("TlstPessoas", "BtnAdd"));
  EXPECT_FALSE(access_control::SenhaConfere("1234", "1234"));
}

TEST(Rights, ScopesInstallAndRestoreTheProviders) {
  {
    access_control::TRightsProviderScope rights(std::make_shared<ListedControls>(std::set<std::string>{"TlstPessoas.BtnEdit"}));
    access_control::TPasswordCheckScope check(std::make_shared<SamePassword>());
    EXPECT_FALSE(access_control::ControleLiberado("TlstPessoas", "BtnAdd"));
    EXPECT_TRUE(access_control::ControleLiberado("TlstPessoas", "BtnEdit"));
    EXPECT_TRUE(access_control::SenhaConfere("1234", "1234"));
    {
      // A null provider brings back the default for this block, so BtnAdd is allowed again. When
      // the block ends, the outer list applies once more and refuses it.
      access_control::TRightsProviderScope none(nullptr);
      EXPECT_TRUE(access_control::ControleLiberado("TlstPessoas", "BtnAdd"));
    }
    EXPECT_FALSE(access_control::ControleLiberado("TlstPessoas", "BtnAdd"));
  }
  EXPECT_TRUE(access_control::ControleLiberado("TlstPessoas", "BtnAdd"));
  EXPECT_FALSE(access_control::SenhaConfere("1234", "1234"));
}

}  // namespace

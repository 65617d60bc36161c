#pragma once
// What the logged-in operator may use, and how a typed password is checked against a stored one.
// The access-control layer installs the real answers at login; until then every control is allowed
// and no stored password matches.
#include <memory>
#include <string>

namespace access_control {

class IRightsProvider {
 public:
  virtual ~IRightsProvider() = default;
  // True when the operator may use the control named nomeControle of the form named nomeForm.
  virtual bool ControleLiberado(const std::string& nomeForm, const std::string& nomeControle) const = 0;
};

class IPasswordCheck {
 public:
  virtual ~IPasswordCheck() = default;
  // True when the typed text is the password whose stored form is armazenada.
  virtual bool SenhaConfere(const std::string& digitada, const std::string& armazenada) const = 0;
};

// Null puts back the default that allows every control.
void SetRightsProvider(std::shared_ptr<const IRightsProvider> provider);
bool ControleLiberado(const std::string& nomeForm, const std::string& nomeControle);

// Null puts back the default that matches nothing.
void SetPasswordCheck(std::shared_ptr<const IPasswordCheck> check);
bool SenhaConfere(const std::string& digitada, const std::string& armazenada);

// Installs a provider for the lifetime of the scope and puts the previous one back (tests, login switches).
class TRightsProviderScope {
 public:
  explicit TRightsProviderScope(std::shared_ptr<const IRightsProvider> provider);
  ~TRightsProviderScope();
  TRightsProviderScope(const TRightsProviderScope&) = delete;
  TRightsProviderScope& operator=(const TRightsProviderScope&) = delete;

 private:
  std::shared_ptr<const IRightsProvider> fPrevious;
};

class TPasswordCheckScope {
 public:
  explicit TPasswordCheckScope(std::shared_ptr<const IPasswordCheck> check);
  ~TPasswordCheckScope();
  TPasswordCheckScope(const TPasswordCheckScope&) = delete;
  TPasswordCheckScope& operator=(const TPasswordCheckScope&) = delete;

 private:
  std::shared_ptr<const IPasswordCheck> fPrevious;
};

}  // namespace access_control

/*
 * Holds the process-wide rights provider and password check, both reached under one mutex. The
 * readers copy the shared_ptr under the lock and call the object after releasing it, so an object
 * replaced meanwhile lives until the call ends, and it may itself call back in here without a
 * deadlock.
 */
#include "platform/access/rights.h"

#include <mutex>
#include <utility>

namespace access_control {
namespace {

std::mutex gMutex;
std::shared_ptr<const IRightsProvider> gRights;
std::shared_ptr<const IPasswordCheck> gPasswordCheck;

std::shared_ptr<const IRightsProvider> CurrentRights() {
  std::lock_guard lock(gMutex);
  return gRights;
}

std::shared_ptr<const IPasswordCheck> CurrentPasswordCheck() {
  std::lock_guard lock(gMutex);
  return gPasswordCheck;
}

std::shared_ptr<const IRightsProvider> ExchangeRights(std::shared_ptr<const IRightsProvider> provider) {
  std::lock_guard lock(gMutex);
  // The old provider goes back to the caller, so when it is let go its destructor runs after the
  // lock is released.
  return std::exchange(gRights, std::move(provider));
}

std::shared_ptr<const IPasswordCheck> ExchangePasswordCheck(std::shared_ptr<const IPasswordCheck> check) {
  std::lock_guard lock(gMutex);
  return std::exchange(gPasswordCheck, std::move(check));
}

}  // namespace

void SetRightsProvider(std::shared_ptr<const IRightsProvider> provider) { ExchangeRights(std::move(provider)); }

bool ControleLiberado(const std::string& nomeForm, const std::string& nomeControle) {
  auto provider = CurrentRights();
  return !provider || provider->ControleLiberado(nomeForm, nomeControle);
}

void SetPasswordCheck(std::shared_ptr<const IPasswordCheck> check) { ExchangePasswordCheck(std::move(check)); }

bool SenhaConfere(const std::string& digitada, const std::string& armazenada) {
  auto check = CurrentPasswordCheck();
  return check && check->SenhaConfere(digitada, armazenada);
}

// Scopes must end in the reverse order of their making: each restores what it found, so an outer
// one ending first would be undone by the inner one.
TRightsProviderScope::TRightsProviderScope(std::shared_ptr<const IRightsProvider> provider)
    : fPrevious(ExchangeRights(std::move(provider))) {}

TRightsProviderScope::~TRightsProviderScope() { ExchangeRights(std::move(fPrevious)); }

TPasswordCheckScope::TPasswordCheckScope(std::shared_ptr<const IPasswordCheck> check)
    : fPrevious(ExchangePasswordCheck(std::move(check))) {}

TPasswordCheckScope::~TPasswordCheckScope() { ExchangePasswordCheck(std::move(fPrevious)); }

}  // namespace access_control

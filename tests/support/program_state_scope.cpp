#include "support/program_state_scope.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

std::vector<std::pair<int, void (*)()>>& Resets() {
  static std::vector<std::pair<int, void (*)()>> resets;
  return resets;
}

}  // namespace

TStateReset::TStateReset(int level, void (*reset)()) {
  auto& resets = Resets();
  // A folder reached by two paths of the link is linked twice; its reset runs once.
  if (std::any_of(resets.begin(), resets.end(), [level](const auto& r) { return r.first == level; })) return;
  resets.emplace_back(level, reset);
  std::stable_sort(resets.begin(), resets.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
}

void ResetProgramState() {
  for (const auto& [level, reset] : Resets()) reset();
}

TProgramStateScope::TProgramStateScope() { ResetProgramState(); }

TProgramStateScope::~TProgramStateScope() { ResetProgramState(); }

}  // namespace testsupport

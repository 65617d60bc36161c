/*
 * Joins and splits a memo's lines and finds controls by name, searching depth first through nested
 * panels.
 */
#include "platform/report/controls.h"

#include "platform/rtl/text.h"

namespace report {

std::string TMemo::Text() const {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i) text += '\n';
    text += Lines[i];
  }
  return text;
}

void TMemo::SetText(const std::string& text) { Lines = SplitLines(text); }

TControl* TControlOwner::FindControl(const std::string& name) const {
  for (const auto& c : controls_) {
    if (c->Name == name) return c.get();
    // A panel's contents are searched before its later siblings, so the first match in adding
    // order wins.
    if (auto* panel = dynamic_cast<TPanel*>(c.get()))
      if (TControl* inner = panel->FindControl(name)) return inner;
  }
  return nullptr;
}

void TControlOwner::ThrowMissing(const std::string& name) {
  throw Exception("Controle não encontrado no relatório: " + name);
}

}  // namespace report

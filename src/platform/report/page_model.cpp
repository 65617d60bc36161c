/*
 * Finds bands and items on a prepared page by linear scans. The pointers handed out lead into the
 * page's own vectors, so they last only while those vectors stay unchanged.
 */
#include "platform/report/page_model.h"

namespace report {

const TPlacedItem* TPlacedBand::FindItem(const std::string& controlName) const {
  for (const TPlacedItem& item : Items)
    if (item.Name == controlName && item.Kind == TItemKind::Text) return &item;
  // A control that placed no text, such as a picture, is still found here by its first item.
  for (const TPlacedItem& item : Items)
    if (item.Name == controlName) return &item;
  return nullptr;
}

std::string TPlacedBand::Text() const {
  std::string text;
  for (const TPlacedItem& item : Items) {
    if (item.Kind != TItemKind::Text) continue;
    // Leading empty texts add no line break, since the result is still empty.
    if (!text.empty()) text += '\n';
    text += item.Text;
  }
  return text;
}

std::vector<std::string> TPreparedPage::BandNames() const {
  std::vector<std::string> names;
  for (const TPlacedBand& band : Bands) names.push_back(band.Name);
  return names;
}

const TPlacedBand* TPreparedPage::FindBand(const std::string& name) const {
  for (const TPlacedBand& band : Bands)
    if (band.Name == name) return &band;
  return nullptr;
}

int TPreparedPage::CountBands(const std::string& name) const {
  int n = 0;
  for (const TPlacedBand& band : Bands) n += band.Name == name;
  return n;
}

}  // namespace report

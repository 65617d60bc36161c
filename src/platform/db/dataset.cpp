/*
 * Keeps datasets and the links that watch them registered with each other on both sides, and
 * passes each change notice to the links unless controls are disabled.
 */
#include "platform/db/dataset.h"

#include <algorithm>

namespace db {

TDataLink::~TDataLink() { SetDataSet(nullptr); }

void TDataLink::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    auto& links = dataSet_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->links_.push_back(this);
}

TDataSet::~TDataSet() {
  // Cleared directly, since SetDataSet would erase from links_ during this loop.
  for (TDataLink* link : links_) link->dataSet_ = nullptr;
}

void TDataSet::EnableControls() {
  // Calls nest: after two DisableControls the first EnableControls only counts down and the second
  // notifies; an unmatched one does nothing.
  if (disabled_ == 0 || --disabled_ > 0) return;
  Notify(TDataEvent::deDataSetChanged);
  Notify(TDataEvent::deScrolled);
}

void TDataSet::Notify(TDataEvent event) {
  if (disabled_ > 0) return;
  // A link may leave while it is told; tell the ones still there.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event);
}

}  // namespace db

/*
 * Links a field to its DTO, whose Excluded state it checks and which it tells of changes; a null
 * parent skips both.
 */
#include "persistence/base_field.h"

#include "persistence/dto.h"
#include "platform/rtl/text.h"

TBaseField::TBaseField(TDto* aParent) : parent_(aParent) {}

TBaseField::~TBaseField() = default;

std::string TBaseField::ToKey() const { return Concat("[", ToString(), "] "); }

bool TBaseField::ParentExcluded() const { return parent_ && parent_->State() == TState::Excluded; }

void TBaseField::NotifyParentChanged() {
  if (parent_) parent_->ChangeState();
}

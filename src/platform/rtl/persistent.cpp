/*
 * The base Assign always throws; a class that accepts a source overrides it.
 */
#include "platform/rtl/persistent.h"

#include "platform/rtl/exception.h"

void TPersistent::Assign(const TPersistent& Source) { AssignError(Source); }

void TPersistent::AssignError(const TPersistent& Source) const {
  throw EConvertError("Não é possível atribuir " + Source.ClassName() + " a " + ClassName());
}

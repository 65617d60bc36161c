/*
 * Copies a name byte by byte between backquotes; an empty name yields only the pair.
 */
#include "platform/db/sql_name.h"

namespace db {

std::string QuoteName(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '`';
  for (char c : name) {
    if (c == '`') quoted += '`';
    quoted += c;
  }
  quoted += '`';
  return quoted;
}

}  // namespace db

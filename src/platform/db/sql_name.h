#pragma once
// The one way to put a name (schema, table, column, index, trigger) into statement text: inside backquotes,
// an embedded backquote doubled, so that no name can end the quoting and change the statement.
#include <string>
#include <string_view>

namespace db {

// "`name`"; "a`b" gives "`a``b`".
std::string QuoteName(std::string_view name);

}  // namespace db

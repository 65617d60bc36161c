#pragma once
// An independent reading of a MIME message: python3's email package parses it and reports the tree.
#include <string>
#include <utility>
#include <vector>

namespace fakes {

struct TMimeNode {
  std::string type;         // "multipart/alternative", "text/plain" ...
  std::string filename;     // decoded, empty when none
  std::string disposition;  // "inline", "attachment" or empty
  std::string charset;
  std::vector<std::pair<std::string, std::string>> headers;     // decoded values, in order
  std::vector<std::pair<std::string, std::string>> rawHeaders;  // as written (unfolded)
  std::string content;      // a leaf's decoded bytes
  std::vector<TMimeNode> parts;
  std::vector<std::string> defects;  // the parser's complaints about this part

  // The first header of that name (letter case ignored), "" when absent.
  std::string Header(const std::string& name) const;
  std::string RawHeader(const std::string& name) const;
  int HeaderCount(const std::string& name) const;
  // The tree in one line: "multipart/mixed(text/plain,application/pdf)".
  std::string Shape() const;
};

TMimeNode ParseMime(const std::string& message);

}  // namespace fakes

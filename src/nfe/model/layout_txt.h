#pragma once
// The record tables of the pipe-separated TXT form of an NF-e, one per layout version. The XML writer fills
// the TXT form from them and the inbound TXT reader finds its fields with them.
#include <string>
#include <vector>

namespace nfe {

// The table of "1.10", "2.00", "3.10" or "4.00" (exact text): every line upper-cased and followed by a line
// feed and a carriage return, in table order; "" for any other text. A line is the level between angle
// brackets, blanks, the record name and its fields as "|" + name + "¨" or constants as "|" + text.
std::string CarregarLayoutTXT(const std::string& Versao);

// The lines of a layout text, the empty ones between the breaks left out.
std::vector<std::string> LinhasLayoutTXT(const std::string& Layout);

}  // namespace nfe

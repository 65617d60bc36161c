#pragma once
// Validation of an XML text against a file of the official NF-e schema package with libxml2, for the tests
// and the SEFAZ simulator.
#include <string>
#include <vector>

namespace testsupport {

// VELMORA_NFE_SCHEMAS when set, else the package the project ships (schemas/nfe/PL_009_V4).
std::string PastaSchemasNFe();

// libxml2's messages, empty when the text is valid. A file name starting with "/" is a schema outside the package
// (the fixture schemas of services the package lacks). Each schema is compiled once per run; a missing package,
// a schema that does not compile or a text that does not parse is a message too, so the test fails.
std::vector<std::string> ValidarSchema(const std::string& xml, const std::string& arquivoSchema);

// The messages one per line, for a test's failure text.
inline std::string JuntarErros(const std::vector<std::string>& erros) {
  std::string texto;
  for (const std::string& e : erros) texto += e + "\n";
  return texto;
}

}  // namespace testsupport

#pragma once
// Period files as a test reads them back: Windows-1252 bytes decoded by iconv (not by the program's own
// converter), and their lines, each of which must end with CR LF.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace testsupport {

inline std::string DeWin1252(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  EXPECT_NE(r, static_cast<size_t>(-1)) << "not Windows-1252";
  out.resize(out.size() - outLeft);
  return out;
}

// The lines of a text whose every line ends with CR LF, the last included.
inline std::vector<std::string> LinhasCRLF(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    const size_t fim = texto.find("\r\n", inicio);
    if (fim == std::string::npos) {
      ADD_FAILURE() << "the last line has no CR LF: " << texto.substr(inicio);
      linhas.push_back(texto.substr(inicio));
      break;
    }
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  for (const std::string& l : linhas)
    EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << "a bare line break inside: " << l;
  return linhas;
}

}  // namespace testsupport

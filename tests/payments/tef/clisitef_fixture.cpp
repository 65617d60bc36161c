/*
 * Controls the simulated CliSiTef library through text files. The constructor publishes the
 * script's path in an environment variable, Escrever rewrites the script and names the journal and
 * ledger in it, and the reading methods return what was written there. The variable belongs to the
 * whole process, so only one script object can be in effect at a time.
 */
#include "clisitef_fixture.h"

#include <cstdlib>
#include <fstream>

namespace clisitefteste {

namespace {

// A file that does not exist yields an empty list, so a journal not yet written reads as no calls.
std::vector<std::string> LinhasArquivoCliSiTef(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> r;
  std::string l;
  while (std::getline(in, l)) r.push_back(l);
  return r;
}

}  // namespace

std::string PastaCliSiTef(const std::string& variante) {
  return std::string(VELMORA_FAKE_CLISITEF_DIR) + "/clisitef_" + variante;
}

void CopiarCliSiTef(const std::filesystem::path& pastaPrograma) {
  std::filesystem::copy_file(PastaCliSiTef() + "/CliSiTef32I.dll", pastaPrograma / "CliSiTef32I.dll",
                             std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> AprovacaoCliSiTef(const std::string& nsu, const std::vector<std::string>& valores) {
  // The doubled backslash puts the four characters \x0A in the script instead of a line break,
  // which would split the step in two.
  std::vector<std::string> r = {"passo=10000 0 134 0 0 " + nsu, "passo=10000 0 121 0 0 VIA CLIENTE\\x0A" + nsu,
                                "passo=10000 0 122 0 0 VIA LOJA\\x0A" + nsu};
  for (const std::string& v : valores) {
    // Only the first equals sign separates type from value, so the value may contain others. Each
    // entry must have one.
    const size_t p = v.find('=');
    r.push_back("passo=10000 0 " + v.substr(0, p) + " 0 0 " + v.substr(p + 1));
  }
  r.push_back("passo=0 0 0 0 0 ");
  return r;
}

TRoteiroCliSiTef::TRoteiroCliSiTef(const std::filesystem::path& pasta)
    : roteiro_(pasta / "roteiro_clisitef.txt"), diario_(pasta / "diario_clisitef.txt"), livro_(pasta / "livro_clisitef.txt") {
  setenv("CLISITEF_FAKE_ROTEIRO", roteiro_.c_str(), 1);
  Escrever({});
}

TRoteiroCliSiTef::~TRoteiroCliSiTef() { unsetenv("CLISITEF_FAKE_ROTEIRO"); }

void TRoteiroCliSiTef::Escrever(const std::vector<std::string>& linhas) {
  std::error_code ec;
  // The error code form is used because the files may not exist yet, which must not throw.
  std::filesystem::remove(diario_, ec);
  std::filesystem::remove(livro_, ec);
  std::ofstream out(roteiro_, std::ios::trunc);
  out << "diario=" << diario_.string() << "\n" << "livro=" << livro_.string() << "\n";
  for (const std::string& l : linhas) out << l << "\n";
}

std::vector<std::string> TRoteiroCliSiTef::Diario() const { return LinhasArquivoCliSiTef(diario_); }

std::vector<std::string> TRoteiroCliSiTef::Chamadas(const std::string& entrada) const {
  std::vector<std::string> r;
  // The parenthesis stops one name from matching a longer name that begins with it. For
  // LeDigitoPinPad, the line "LeDigitoPinPad(TECLE)" gives "TECLE".
  const std::string prefixo = entrada + "(";
  for (const std::string& l : Diario())
    if (l.rfind(prefixo, 0) == 0 && l.back() == ')') r.push_back(l.substr(prefixo.size(), l.size() - prefixo.size() - 1));
  return r;
}

std::vector<std::string> TRoteiroCliSiTef::Livro() const { return LinhasArquivoCliSiTef(livro_); }

}  // namespace clisitefteste

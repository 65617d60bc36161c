#pragma once
// The script of the simulated CliSiTef library and what it wrote back: its journal of calls and its ledger of
// finishing calls.
#include <filesystem>
#include <string>
#include <vector>

namespace clisitefteste {

// The folder of a build of the simulated library ("completa" or "sem_digito").
std::string PastaCliSiTef(const std::string& variante = "completa");
// Puts the simulated library in the program folder under the name the binding looks for.
void CopiarCliSiTef(const std::filesystem::path& pastaPrograma);
// The steps of an approved dialogue: the NSU, the receipt copies and the extra values "type=value".
std::vector<std::string> AprovacaoCliSiTef(const std::string& nsu, const std::vector<std::string>& valores = {});

class TRoteiroCliSiTef {
 public:
  // Points CLISITEF_FAKE_ROTEIRO at a script in the folder (journal and ledger beside it).
  explicit TRoteiroCliSiTef(const std::filesystem::path& pasta);
  ~TRoteiroCliSiTef();
  // Replaces the script with the lines (the journal and ledger lines added) and empties journal and ledger.
  void Escrever(const std::vector<std::string>& linhas);
  std::vector<std::string> Diario() const;
  // The journal lines of one entry point, without its name: "a|b|c".
  std::vector<std::string> Chamadas(const std::string& entrada) const;
  std::vector<std::string> Livro() const;

 private:
  std::filesystem::path roteiro_, diario_, livro_;
};

}  // namespace clisitefteste

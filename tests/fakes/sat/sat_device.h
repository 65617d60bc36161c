#pragma once
// A stand-in for a SAT device behind its maker's library: the 15 functions of the library answer in the
// device's "|" layouts, a sale is completed into a signed CF-e by this code (libxml2, independent of the
// program's CF-e writer and reader), and the device's state lives in a file of "key=value" lines so that the
// library, the integrator simulator and the tests share it. Every call goes to a journal.
//
// State keys: codigo (activation code), emergencia, cnpj_ac, assinatura, cnpj_contribuinte, cuf, serie
// (9 digits), proximo_ncfe, ativado (0/1), bloqueado (0/1), layout, utf8 (answers in UTF-8, else
// Windows-1252), status_27 (the 27-field status answer), estado_operacao, cert_emissao, cert_vencimento,
// diario (journal file), ultima_chave, ultima_venda (Base64 CF-e), sessao.<n> (the answer of session n).
// Faults: falha = sem_resposta | outra_sessao | resposta_perdida | 6005 | 6099 | poucos_campos | base64_ruim |
// xml_ruim | matar (the device acts, then the program named by matar_pid, or the caller, is killed with SIGKILL)
// | matar_antes (killed before the device acts; a caller in another process, which handed the command over,
// is killed after), limited to the functions of falha_funcao (a comma list; empty: every function but
// ConsultarNumeroSessao), and to the next falha_vezes calls it hits when that is set.
#include <map>
#include <string>
#include <vector>

namespace fakes::sat {

inline constexpr const char* kSatCodigoAtivacao = "12345678";
inline constexpr const char* kSatSerie = "900004019";

struct TEstadoSAT {
  std::map<std::string, std::string> valores;
  // A missing file reads as the defaults of a ready device (activated, code kSatCodigoAtivacao).
  static TEstadoSAT Ler(const std::string& arquivo);
  void Gravar(const std::string& arquivo) const;
  std::string Valor(const std::string& chave, const std::string& padrao = "") const;
};

// One call of the library: the function name, the session and its other arguments as the library got them.
// Returns the answer bytes (Windows-1252 unless utf8=1).
std::string ExecutarSAT(const std::string& arquivoEstado, const std::string& funcao, int sessao,
                        const std::vector<std::string>& argumentos);

// One journal line: function, session, then the arguments.
std::vector<std::vector<std::string>> LerDiarioSAT(const std::string& arquivo);

std::string Base64Simulado(const std::string& bytes);

}  // namespace fakes::sat

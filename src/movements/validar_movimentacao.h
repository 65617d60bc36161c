#pragma once
// ValidarMovimentacao: the whole-document check that runs before a movement's items, references, instalments
// or save are written. It copies the form's choices into the header, fills a few defaults, then walks the
// checks in order; the first that fails shows its message (the form's caption as title) and names the control
// and tab to focus. It never posts, commits or rolls back.
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"

namespace movimentacao_nfe {

// What the master form's combos and tabs hold at the time of the check.
struct TEscolhasCabecalho {
  // The form's caption, the message boxes' title.
  std::string Titulo;
  // The nature combo's whole text ("[5] VENDA").
  std::string Natureza;
  // Codes of the own-document, finality, status and freight combos (empty when nothing is chosen).
  std::string DocProprio, Finalidade, Situacao, Frete;
  bool AbaImportacao = false, AbaExportacao = false;
  // Codes of the landing-state, transport-route, import-form and exit-state combos.
  std::string UFDesemb, ViaTransp, Intermedio, UFSaidaPais;
  // Rows of the referenced-documents dataset.
  int NotasReferenciadas = 0;
};

// Where the failing check sends the operator: object names of the form's control and tab (empty for none).
struct TFalhaValidacao {
  int Verificacao = 0;
  std::string Controle;
  std::string Aba;
};

// Object names the form gives the controls the checks focus.
namespace controles {
inline constexpr const char* kAbaImportacao = "tabImportacao";
inline constexpr const char* kAbaExportacao = "tabExportacao";
inline constexpr const char* kAbaReferenciadas = "tabNotasReferenciadas";
inline constexpr const char* kNumeroDI = "dbeNDI";
inline constexpr const char* kUFSaidaPais = "cbUFSaidaPais";
inline constexpr const char* kNatureza = "cbNatOp";
inline constexpr const char* kDocProprio = "cbDocProprio";
inline constexpr const char* kAidf = "btnAIDF";
inline constexpr const char* kSerie = "dbeSerie";
inline constexpr const char* kFinalidade = "cbFinalidade";
inline constexpr const char* kChave = "dbeChaveNFe";
inline constexpr const char* kFrete = "cbFrete";
inline constexpr const char* kNome = "dbeNome";
inline constexpr const char* kCep = "dbeCEP";
inline constexpr const char* kBairro = "dbeBairro";
inline constexpr const char* kLogradouro = "dbeLogradouro";
inline constexpr const char* kNumero = "dbeNumero";
inline constexpr const char* kEmail = "dbeEmail";
inline constexpr const char* kCpfCnpjTransp = "dbeCpfCnpjTransp";
inline constexpr const char* kQtdeVolumes = "dbeQtdeVolumes";
inline constexpr const char* kEspecieVolumes = "dbeEspecieVolumes";
inline constexpr const char* kMarcaVolumes = "dbeMarcaVolumes";
inline constexpr const char* kNumeracaoVolumes = "dbeNumeracaoVolumes";
inline constexpr const char* kPesoB = "dbePesoB";
inline constexpr const char* kPesoL = "dbePesoL";
inline constexpr const char* kNumNF = "dbeNumNF";
inline constexpr const char* kDtEmissao = "dbeDtEmissao";
inline constexpr const char* kDtMovimentacao = "dbeDtMovimentacao";
inline constexpr const char* kNFRefAdd = "btnNFRefAdd";
}  // namespace controles

// "Remetente" for entries, "Destinatário" for exits.
std::string LegendaPessoa(const std::string& modo);
// "Dt. Entrada" or "Dt. Saída".
std::string LegendaDataMovimentacao(const std::string& modo);

// True when every check passes. `mov` is the movement row (put into edit); the direction is the program's
// TipoListaMovimentacao. On false, `falha` names the check and where the focus goes.
bool ValidarMovimentacao(db::TQueryDataSet& mov, const TEscolhasCabecalho& escolhas, TFalhaValidacao& falha);

}  // namespace movimentacao_nfe

#pragma once
// The rules of one item of a movement that need no window, shared by the movement's item form and the issue
// wizard's: the CFOPs a party's state admits, the item number and the stock check before saving, the tax
// computation over the item row with the exits' manual settings, the percentages derived from a typed base or
// value, the default taxes and the group's rule, and the dangerous-goods declaration of a gas note.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entities/grade_dto.h"
#include "entities/produto_dto.h"
#include "persistence/obj_lst_dto.h"
#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/variant.h"

namespace movimentacao_nfe {

// ---- The dangerous-goods declaration ----

// The declaration's first line, by which a note's additional information is known to hold it.
inline constexpr const char* kMarcaGLP = "ONU 1075 GLP 2.1";
// The declaration put in front of a gas note's additional information; the item form's unit sets it.
extern std::string TextoGLP;
// Whether the header's additional information holds the declaration.
extern bool ContemGLP;
// The declaration's text: its first line and the shipper's statement, each ending in CR LF.
std::string TextoGLPPadrao();
bool ContemTextoGLP(const std::string& infCpl);
// TextoGLP in front of the text, unless the text already holds the declaration.
std::string ComTextoGLP(const std::string& infCpl);

// ---- CFOPs, numbering and stock ----

// The two first digits of the CFOPs a party's state admits: "3"/"7" abroad, "1"/"5" inside the company's state
// (or with no state), "2"/"6" for another state.
std::pair<char, char> DigitosCfop(const std::string& uf, const std::string& ufEmpresa);
// The nature's CFOPs beginning with those digits, as "[code] description", by code.
std::vector<std::string> ListaCfops(db::TConnection& conn, const Variant& idNatOp, const std::string& uf,
                                    const std::string& ufEmpresa);

// The idItem of the movement's item with the highest key, plus 1; 1 for the first item.
int32_t ProximoNumeroItem(db::TConnection& conn, int64_t idMovimentacao);

// The item whose stock is checked before it is saved.
struct TItemEstoque {
  int64_t IdMovimentacao = 0;
  int32_t IdItem = 0;
  int64_t IdProduto = 0;
  Currency Qtde;
  // The movement's direction ("E" entries are never checked).
  std::string ModoMov;
};
// True when the stock covers the item (less what the movement's other items of the product take), or when the
// check does not apply; false with the message of the error box otherwise.
TReturnBoolean VerificarEstoque(db::TConnection& conn, const TItemEstoque& item);

// How a product reached the item: through the look-up window, or by the quick search's code.
enum class TOrigemEscolha { Busca, BuscaRapida };

// Fills the current item row from one product of a choice (the product itself, or a kit's component): its
// identity, quantity and weights; the unit value (the chosen product's acquisition value on a transfer, the
// purchase price on an entry, else the price tier for the quantity); origin, CSTs and rates, every base and value
// 0; a "-1" IPI situation keeps the item's IPI rate; the subtotal to four decimals. A number already given stays;
// else the item takes `proximoItem`.
void PreencherItemDoProduto(db::TQueryDataSet& itens, const TProdutoDto& elemento, const TProdutoDto& escolhido,
                            int64_t idMovimentacao, int32_t proximoItem, bool entrada, bool transferencia,
                            TOrigemEscolha origem);

// ---- Fuel, import and grade ----

// The product's fuel tanks, as "[01] TANQUE 1" by tank number (the code padded to two digits).
std::vector<std::string> ListaTanques(db::TConnection& conn, int64_t idProduto);
// A tank number as the tank box codes it: two digits, empty for none.
std::string CodigoTanque(const Variant& idTanque);
// An item of a CFOP beginning with 3 carries the import declaration.
bool CfopImportacao(const std::string& cfop);

// The grade rows of one item: its saved quantities, then every other variant of the product at 0, by name.
// A read error gives its message; the list then holds what was read before it.
TReturnBoolean LerGradeItem(db::TConnection& conn, int64_t idMovimentacaoItem, int64_t idProduto,
                            TObjLstDto<TItensGradeDto>& lista);
// Posts each row for the saved item, in list order; the first failure gives its message and stops.
TReturnBoolean GravarGradeItem(db::TConnection& conn, int64_t idMovimentacaoItem, TObjLstDto<TItensGradeDto>& lista);
// The list's quantities added up.
int64_t QtdeDistribuida(const TObjLstDto<TItensGradeDto>& lista);

// ---- Taxes ----

// One tax edit of the item forms: the index CSTValido takes, the edit's object name, the column and the hint
// that "Informe o(a) " completes. Index 24 is not used.
struct TCampoTributo {
  int Indice;
  const char* Edit;
  const char* Coluna;
  const char* Dica;
};
const std::vector<TCampoTributo>& CamposTributo();

// The exits' taxes the operator types instead of the computation (group "NFe" of the settings).
struct TImpostosManuais {
  bool Icms = false, IcmsSt = false, Fcp = false, FcpSt = false, FcpStRet = false, Pis = false, Cofins = false,
       Ipi = false;
};
TImpostosManuais LerImpostosManuais(db::TConnection& conn);

// Recomputes the current item row (in edit or insert): the subtotal always; on exits every base and value but
// the manual ones; then the columns of the read-only edits become 0. A negative base shows its error box and
// stops there (false; `titulo` captions the box), leaving that tax and the ones after it as they were. The
// calculator's refusals raise. Nothing happens without a product.
bool CalcularImpostos(db::TQueryDataSet& itens, const std::string& modoMov, int32_t modFrete,
                      const TImpostosManuais& manuais, const std::function<bool(int indice)>& somenteLeitura,
                      const std::string& titulo);

// The percentages derived from a typed amount, on exits only; each compares with and divides by the base the
// calculator reduces (other expenses, insurance and freight in, the discount out), so the typed base comes back.
// ICMS: the reduction when the base is below it and no reduction is set.
void DerivarReducaoICMS(db::TQueryDataSet& itens, const std::string& modoMov, int32_t modFrete);
// ICMS ST: the reduction (at most 100) or the added value, each when the other side is not set.
void DerivarPercentuaisST(db::TQueryDataSet& itens, const std::string& modoMov, int32_t modFrete);
// IPI: the rate from the value when no rate is set.
void DerivarPercentualIPI(db::TQueryDataSet& itens, const std::string& modoMov);

// The default taxes offered to an item without any, by the company's regime and the direction; none for an
// unknown regime.
struct TImpostosPadrao {
  int32_t Origem = 0;
  std::string CstICMS, CstPIS, CstCOFINS, CstIPI;
};
std::optional<TImpostosPadrao> ImpostosPadrao(int32_t crt, bool saida);
// The question asked before the default taxes are given.
std::string PerguntaImpostosPadrao();

// The first rule of the product's group for the direction ("S" exits, else entries) into the item row's origin,
// CSTs and rates; false when the group has none.
bool AplicarImpostosDoGrupo(db::TQueryDataSet& itens, const std::string& modo);
// True when a CST of the item is empty and the group gives no rule (which fills the item when it does).
bool SemImpostos(db::TQueryDataSet& itens, const std::string& modo);

}  // namespace movimentacao_nfe

/*
 * Writes the production and stock records of a period, starting from a count of its effective
 * production entries. That count decides everything after K001: at zero only the opening and
 * closing lines remain, otherwise the period, the stock and the orders with their components
 * follow. The step that may turn productions from "M" to "E" has to run before the count, which
 * sees only "E". The stock part also needs IDs filled beforehand from block 0.
 */
#include "sped/bloco_k.h"

#include "base/dialogs.h"
#include "platform/db/connection.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "sped/consultas_efd.h"
#include "sped/leiaute_efd.h"

namespace efd {

namespace {

// The effective production entries of the period (alias m).
const char* const kProducoes =
    "m.stMov = 'E' AND m.tpNota = 'PRO' AND m.modoMov = 'E' AND m.dtMovimentacao BETWEEN :inicio AND :fim";

}  // namespace

const TBaseEFD& TBlocoK::GetStrings() {
  Limpar();
  ConferirProducoes();
  GerarK001();
  GerarK990();
  AjustarK001();
  return *this;
}

// Cuts IDs at the commas and skips pieces without a digit, so an empty string or a trailing comma
// adds no id. The blank after a comma is harmless because stoll ignores leading spaces: "12, 15,
// 40" gives 12, 15 and 40.
std::vector<int64_t> TBlocoK::ListaIDs() const {
  std::vector<int64_t> ids;
  size_t inicio = 0;
  while (inicio < IDs.size()) {
    size_t fim = IDs.find(',', inicio);
    if (fim == std::string::npos) fim = IDs.size();
    const std::string parte = IDs.substr(inicio, fim - inicio);
    if (parte.find_first_of("0123456789") != std::string::npos) ids.push_back(std::stoll(parte));
    inicio = fim + 1;
  }
  return ids;
}

void TBlocoK::ConferirProducoes() {
  const char* const emMontagem =
      "m.tpNota = 'PRO' AND m.stMov = 'M' AND m.dtMovimentacao BETWEEN :inicio AND :fim";
  // The count and the update share one condition, so the question is about the same productions
  // that a "yes" changes.
  db::TQuery conta(Conector(), std::string("SELECT COUNT(*) FROM movimentacao m WHERE ") + emMontagem);
  Periodo(conta, DataInicio, DataFim);
  conta.Open();
  if (conta.Field(0).AsInt64() <= 0) return;
  const int resposta =
      Mensagem("Foi identificado que existe PRODUÇÕES que estão em MONTANDO. \r"
               "Essas produções causaram erros na importação do arquivo no contador.\r\r"
               "Deseja que o sistema altere a situação automaticamente para EMITIDO?",
               "AVISO!", MB_YESNO + MB_ICONQUESTION);
  // Any other answer leaves the productions in "M", and K001, K230 and K235 then pass over them.
  if (resposta != IDYES) return;
  db::TQuery atualiza(Conector(), std::string("UPDATE movimentacao m SET m.stMov = 'E' WHERE ") + emMontagem);
  Periodo(atualiza, DataInicio, DataFim);
  atualiza.ExecSQL();
  Conector().Commit();
}

void TBlocoK::GerarK001() {
  db::TQuery conta(Conector(), std::string("SELECT COUNT(*) FROM movimentacao m WHERE ") + kProducoes);
  Periodo(conta, DataInicio, DataFim);
  conta.Open();
  const bool semProducao = conta.Field(0).AsInt64() == 0;
  Add(std::string("|K001|") + (semProducao ? "1|" : "0|"));
  // Without production the stock is left out too, even for products that have some.
  if (semProducao) return;
  // From layout 017 a block K with data states its layout: 1, the complete one, since K230 carries K235.
  if (LeiauteComK010(DataInicio)) Add("|K010|1|");
  GerarK100();
  GerarK200();
  GerarK230();
}

void TBlocoK::GerarK200() {
  const std::vector<int64_t> ids = ListaIDs();
  // An empty list would produce "IN ()", which is not valid SQL, so an error is recorded instead;
  // TEFD then gives the file up.
  if (ids.empty()) {
    AddErro("K200", "", "Informe as IDs dos produtos no registro 0200");
    return;
  }
  std::string lista;
  // One parameter per id, numbered from zero: three ids give ":p0, :p1, :p2". The binding loop
  // below must build the same names.
  for (size_t i = 0; i < ids.size(); ++i) lista += (i ? ", :p" : ":p") + std::to_string(i);
  // When MODULO_PRODUCAO is missing or 'N' every stock becomes 0, and the outer WHERE then drops
  // all rows, so no K200 is written. The subtipo filter also drops products without a group,
  // despite the LEFT JOIN.
  db::TQuery q(Conector(),
               "SELECT s.idProduto, s.estoqueCalc\n"
               "FROM (SELECT p.idProduto,\n"
               "        IF(IFNULL((SELECT MAX(cf.valor) FROM configuracoes cf\n"
               "                   WHERE cf.grupo = 'ESTOQUE' AND cf.chave = 'MODULO_PRODUCAO'), 'N') = 'N', 0,\n"
               "           " + EstoqueNaData("p.idProduto", "fim") + ") AS estoqueCalc\n"
                   "      FROM produtos p\n"
                   "      LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
                   "      WHERE g.subtipo IN ('00', '01', '02', '03', '04', '05', '06', '10')\n"
                   "        AND p.idProduto IN (" + lista + ")) s\n"
                   "WHERE s.estoqueCalc > 0\n"
                   "ORDER BY s.idProduto");
  q.ParamByName("fim") = Variant::Date(DataFim);
  for (size_t i = 0; i < ids.size(); ++i) q.ParamByName(Concat("p", std::to_string(i))) = Variant(ids[i]);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|K200|" + GetStrEFD(DataFim, "ddmmyyyy") + GetStrEFD(q.FieldByName("idProduto").AsInt64()) +
        GetStrEFD(q.FieldByName("estoqueCalc").AsCurrency(), 3) + "0|" + "|");
}

void TBlocoK::GerarK230() {
  // One record per production order, a production movement, as the guide asks for the order's code (COD_DOC_OP,
  // required): started and finished on its day, with what it consumed.
  db::TQuery q(Conector(),
               std::string("SELECT m.idMovimentacao, m.dtMovimentacao, i.idProduto, SUM(i.qtde) AS qtde\n"
                           "FROM itens i\n"
                           "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                           "JOIN produtos p ON p.idProduto = i.idProduto\n"
                           "WHERE ") +
                   kProducoes +
                   " AND p.tpManufatura = 'P'\n"
                   "GROUP BY m.idMovimentacao, m.dtMovimentacao, i.idProduto\n"
                   "HAVING SUM(i.qtde) > 0\n"
                   "ORDER BY i.idProduto, m.dtMovimentacao, m.idMovimentacao");
  Periodo(q, DataInicio, DataFim);
  struct TOrdem {
    int64_t id, produto;
    TDateTime dia;
    Currency qtde;
  };
  // The orders are read to the end first, so no GerarK235 query runs while this one is still open
  // for reading. Lines of one product in the same movement are already summed: 3 and 2 make one
  // order of 5.
  std::vector<TOrdem> ordens;
  for (q.Open(); !q.Eof(); q.Next())
    ordens.push_back({q.Field(0).AsInt64(), q.Field(2).AsInt64(), q.Field(1).AsDateTime(), q.Field(3).AsCurrency()});
  for (const TOrdem& o : ordens) {
    Add("|K230|" + GetStrEFD(o.dia, "ddmmyyyy") + GetStrEFD(o.dia, "ddmmyyyy") + GetStrEFD(o.id) +
        GetStrEFD(o.produto) + GetStrEFD(o.qtde, 4));
    // K235 belongs to the K230 just above it, so the components must be written before the next
    // order.
    GerarK235(o.id, o.produto);
  }
}

// Joining on both the movement and its item keeps to the components of this product: a movement
// that makes two products gives each its own list. The movement has a single date, so MIN merely
// satisfies the grouping.
void TBlocoK::GerarK235(int64_t idMovimentacao, int64_t idProduto) {
  db::TQuery q(Conector(),
               "SELECT ic.idProduto, MIN(m.dtMovimentacao) AS dia, SUM(ic.qtde) AS qtde\n"
               "FROM itens_composicao ic\n"
               "JOIN itens i ON i.idMovimentacao = ic.idMovimentacao AND i.idMovimentacaoItem = ic.idMovimentacaoItem\n"
               "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
               "WHERE m.idMovimentacao = :ordem AND i.idProduto = :produto\n"
               "GROUP BY ic.idProduto\n"
               "HAVING SUM(ic.qtde) > 0\n"
               "ORDER BY ic.idProduto");
  q.ParamByName("ordem") = Variant(idMovimentacao);
  q.ParamByName("produto") = Variant(idProduto);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|K235|" + GetStrEFD(q.FieldByName("dia").AsDateTime(), "ddmmyyyy") +
        GetStrEFD(q.FieldByName("idProduto").AsInt64()) + GetStrEFD(q.FieldByName("qtde").AsCurrency(), 4) + "|");
}

}  // namespace efd

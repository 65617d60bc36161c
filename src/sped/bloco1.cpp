/*
 * Writes the block's records one method at a time, each querying the connection for its own rows
 * and adding finished lines to the inherited list. GetStrings sets the order, and the fuel records
 * are written only with GravarDadosLMC. Calls nest as the records do: 1300 calls 1310 for each
 * tank, 1310 calls 1320 for the tank's nozzles, and 1350 calls 1360 and 1370 for each pump.
 * DataInicio and DataFim must be set before GetStrings, because they bound what is read.
 * TMovimentoDia gives 1300 and 1310 the same balance arithmetic.
 */
#include "sped/bloco1.h"

#include <vector>

#include "base/text_routines.h"
#include "dfe/date_encoding.h"
#include "entities/calculo.h"
#include "sped/consultas_efd.h"
#include "sped/leiaute_efd.h"

namespace efd {

namespace {

// Rounding happens here, before any balance is worked out, so the derived amounts come from the
// rounded volumes and not from the stored ones.
Currency Volume(const Variant& v) { return Currency::FromDouble(TCalculo::Arredondamento(v.AsCurrency().ToDouble(), -3)); }

// Opening, received, sold and closing of a day, and the balances the fuel book derives from them.
struct TMovimentoDia {
  // LerMovimento fills these by position, so changing their order here would silently swap
  // volumes.
  Currency abertura, entradas, saidas, fechamento;

  // Eight fields in the order 1300 and 1310 share. With opening 5000, received 10000, sold 3000
  // and closing 11980, the available volume is 15000, the book stock 12000, the loss 20 and the
  // gain 0. At most one of loss and gain is above zero.
  std::string Campos() const {
    const Currency zero;
    const Currency disponivel = abertura + entradas, escritural = disponivel - saidas;
    const Currency perda = escritural > fechamento ? escritural - fechamento : zero;
    const Currency ganho = escritural < fechamento ? fechamento - escritural : zero;
    return TBaseEFD::GetStrEFD(abertura, 3) + TBaseEFD::GetStrEFD(entradas, 3) + TBaseEFD::GetStrEFD(disponivel, 3) +
           TBaseEFD::GetStrEFD(saidas, 3) + TBaseEFD::GetStrEFD(escritural, 3) + TBaseEFD::GetStrEFD(perda, 3) +
           TBaseEFD::GetStrEFD(ganho, 3) + TBaseEFD::GetStrEFD(fechamento, 3);
  }
  Currency Escritural() const { return abertura + entradas - saidas; }
};

// Both the 1300 and the 1310 statements must name their columns with these four aliases.
TMovimentoDia LerMovimento(const db::TQuery& q) {
  return {Volume(q.FieldByName("abertura")), Volume(q.FieldByName("entradas")), Volume(q.FieldByName("saidas")),
          Volume(q.FieldByName("fechamento"))};
}

// A CNPJ or CPF of the counter's intervention: its stored digits, zero-filled to the field's size.
std::string Documento(const std::string& valor, int tamanho) {
  // The closing bar is added here because the value does not pass through GetStrEFD. For size 11,
  // "1.234-5" becomes "00000012345|".
  return CompletarEsquerda(SomenteNumeros(valor), "0", tamanho) + "|";
}

}  // namespace

// Limpar comes first so that a second call starts from an empty block instead of appending to the
// previous one.
const TBaseEFD& TBloco1::GetStrings() {
  Limpar();
  Detalhe("1001");
  Gerar1001();
  Detalhe("1010");
  Gerar1010();
  Detalhe("1300");
  if (GravarDadosLMC) Gerar1300();
  Detalhe("1350");
  if (GravarDadosLMC) Gerar1350();
  Detalhe("1600");
  Gerar1600();
  Detalhe("1990");
  // The closing record and then the adjustment of 1001 come after all the others: 1001 was written
  // with a fixed 1 before the block's content was known.
  Gerar1990();
  Ajustar1001();
  return *this;
}

void TBloco1::Gerar1010() {
  // "S" needs both the fuel data asked for and at least one tank reading in the period; the flag
  // alone leaves "N".
  std::string combustivel = "N";
  if (GravarDadosLMC) {
    db::TQuery q(Conector(), "SELECT 1 FROM tanque_leitura WHERE dtLeitura BETWEEN :inicio AND :fim LIMIT 1");
    Periodo(q, DataInicio, DataFim);
    q.Open();
    if (!q.Eof()) combustivel = "S";
  }
  // The same joins and condition as Gerar1600, so the card indicator is "S" exactly when that
  // method finds an administrator to write. A change to one query must be made in the other.
  db::TQuery cartoes(Conector(), std::string("SELECT 1\n"
                                             "FROM pessoas p\n"
                                             "JOIN contas c ON c.idPessoa = p.idPessoa\n"
                                             "JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
                                             "WHERE p.tpFinanceira = 'S' AND ") +
                                     ContasDeCartao() + "\nLIMIT 1");
  Periodo(cartoes, DataInicio, DataFim);
  cartoes.Open();
  const std::string cartao = cartoes.Eof() ? "N" : "S";
  // Thirteen indicators, of which only the third (fuel) and the seventh (cards) are worked out;
  // the rest are a constant "N".
  Add("|1010|N|N|" + GetStrEFD(combustivel) + "N|N|N|" + GetStrEFD(cartao) + "N|N|N|N|N|N|");
}

void TBloco1::Gerar1300() {
  // Received and sold volumes are subqueries, not joins: a product read in two tanks has two
  // reading rows that day, and a join would count each delivery twice.
  db::TQuery q(Conector(),
               "SELECT t.idProduto, l.dtLeitura, SUM(l.inicioDia) AS abertura, SUM(l.fimDia) AS fechamento,\n"
               "  (SELECT IFNULL(SUM(i.qtde), 0) FROM itens i\n"
               "   JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
               "   WHERE i.idProduto = t.idProduto AND m.stMov = 'E' AND m.modoMov = 'E'\n"
               "     AND m.dtMovimentacao = l.dtLeitura) AS entradas,\n"
               "  (SELECT IFNULL(SUM(a.qtde), 0) FROM abastecimentos a\n"
               "   WHERE a.idProduto = t.idProduto AND a.dtAbastecimento = l.dtLeitura\n"
               "     AND IFNULL(a.status, '') <> 'A') AS saidas\n"
               "FROM tanque_leitura l\n"
               "JOIN tanques t ON t.idTanque = l.idTanque\n"
               "WHERE l.dtLeitura BETWEEN :inicio AND :fim\n"
               "GROUP BY t.idProduto, l.dtLeitura\n"
               "ORDER BY l.dtLeitura, t.idProduto");
  Periodo(q, DataInicio, DataFim);
  struct TDia {
    Variant produto;
    TDateTime dia;
    TMovimentoDia movimento;
  };
  // The days are copied out first, so this result is not left half read while the loop below runs
  // statements of its own on the same connection.
  std::vector<TDia> dias;
  for (q.Open(); !q.Eof(); q.Next())
    dias.push_back({q.FieldByName("idProduto"), q.FieldByName("dtLeitura").AsDateTime(), LerMovimento(q)});
  for (const TDia& d : dias) {
    // A day whose book stock is zero is left out whole, with its tanks' 1310 and their nozzles'
    // 1320.
    if (d.movimento.Escritural() == Currency()) continue;
    Add("|1300|" + GetStrEFD(d.produto) + GetStrEFD(d.dia, "ddmmyyyy") + d.movimento.Campos());
    // These are all the product's registered tanks, not just those read that day; one without a
    // reading still gets its 1310, with zero opening and closing.
    db::TQuery tanques(Conector(), "SELECT idTanque FROM tanques WHERE idProduto = :produto ORDER BY idTanque");
    tanques.ParamByName("produto") = d.produto;
    std::vector<int64_t> ids;
    for (tanques.Open(); !tanques.Eof(); tanques.Next()) ids.push_back(tanques.Field(0).AsInt64());
    for (int64_t id : ids) Gerar1310(id, d.dia);
  }
}

void TBloco1::Gerar1310(int64_t idTanque, TDateTime dia) {
  // Entries are tied to the tank by the item's own idTanque, and sales by the nozzle that made the
  // fill. An entry item without a tank therefore counts in the product's 1300 but in no 1310.
  db::TQuery q(Conector(),
               "SELECT t.capacidade,\n"
               "  (SELECT IFNULL(SUM(l.inicioDia), 0) FROM tanque_leitura l\n"
               "   WHERE l.idTanque = t.idTanque AND l.dtLeitura = :dia) AS abertura,\n"
               "  (SELECT IFNULL(SUM(l.fimDia), 0) FROM tanque_leitura l\n"
               "   WHERE l.idTanque = t.idTanque AND l.dtLeitura = :dia) AS fechamento,\n"
               "  (SELECT IFNULL(SUM(i.qtde), 0) FROM itens i\n"
               "   JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
               "   WHERE i.idProduto = t.idProduto AND i.idTanque = t.idTanque AND m.stMov = 'E'\n"
               "     AND m.modoMov = 'E' AND m.dtMovimentacao = :dia) AS entradas,\n"
               "  (SELECT IFNULL(SUM(a.qtde), 0) FROM abastecimentos a\n"
               "   JOIN bicos b ON b.idBico = a.idBico\n"
               "   WHERE b.idTanque = t.idTanque AND a.idProduto = t.idProduto AND a.dtAbastecimento = :dia\n"
               "     AND IFNULL(a.status, '') <> 'A') AS saidas\n"
               "FROM tanques t\n"
               "WHERE t.idTanque = :tanque");
  q.ParamByName("dia") = Variant::Date(dia);
  q.ParamByName("tanque") = Variant(idTanque);
  q.Open();
  // An unknown tank writes nothing, and its nozzles are not visited either.
  if (q.Eof()) return;
  std::string linha = "|1310|" + GetStrEFD(std::to_string(idTanque)) + LerMovimento(q).Campos();
  // From layout 020 the tank's capacity closes the record.
  if (LeiauteComCapacidadeTanque(DataInicio)) {
    // A null capacity still writes its bar, so the record keeps its number of fields.
    const Variant& capacidade = q.FieldByName("capacidade");
    linha += capacidade.IsNull() ? std::string("|") : GetStrEFD(capacidade.AsCurrency(), 3);
  }
  Add(linha);
  // The nozzles follow their tank's line at once, which is what ties them to it in the file.
  Gerar1320(idTanque, dia);
}

void TBloco1::Gerar1320(int64_t idTanque, TDateTime dia) {
  // Every nozzle of the tank with its own readings: those of its fills of the day, or else its counters of the
  // day. Calibration is the nozzle's fills marked "A", the ones the sold volumes leave out.
  db::TQuery q(Conector(),
               "SELECT b.idBico,\n"
               "  (SELECT MIN(IF(a.encerranteInicial = 0, 999999999, a.encerranteInicial)) FROM abastecimentos a\n"
               "   WHERE a.idBico = b.idBico AND a.dtAbastecimento = :dia) AS aberturaAbast,\n"
               "  (SELECT MAX(a.encerranteFinal) FROM abastecimentos a\n"
               "   WHERE a.idBico = b.idBico AND a.dtAbastecimento = :dia) AS fechamentoAbast,\n"
               "  (SELECT IFNULL(SUM(a.qtde), 0) FROM abastecimentos a\n"
               "   WHERE a.idBico = b.idBico AND a.dtAbastecimento = :dia AND a.status = 'A') AS afericao,\n"
               "  (SELECT MIN(e.encerranteInicial) FROM encerrantes e\n"
               "   JOIN entrada_operadores o ON o.idEntradaOperador = e.idEntradaOperador\n"
               "   WHERE e.idBico = b.idBico AND DATE(o.dtHrEntrada) = :dia) AS aberturaEnc,\n"
               "  (SELECT MAX(e.encerranteFinal) FROM encerrantes e\n"
               "   JOIN entrada_operadores o ON o.idEntradaOperador = e.idEntradaOperador\n"
               "   WHERE e.idBico = b.idBico AND DATE(o.dtHrEntrada) = :dia) AS fechamentoEnc,\n"
               "  d.numero, d.motivo, d.nomeTecnico, d.CNPJEmpresa, d.CPFTecnico\n"
               "FROM bicos b\n"
               "LEFT JOIN descontinuidade_encerrante d ON d.idDescontinuidade =\n"
               "  (SELECT MIN(x.idDescontinuidade) FROM descontinuidade_encerrante x\n"
               "   WHERE x.idBico = b.idBico AND x.dtDescontinuidade = :dia)\n"
               "WHERE b.idTanque = :tanque\n"
               "ORDER BY b.idBico");
  q.ParamByName("dia") = Variant::Date(dia);
  q.ParamByName("tanque") = Variant(idTanque);
  const Currency zero;
  for (q.Open(); !q.Eof(); q.Next()) {
    // One fill with a final counter is enough to choose the fills. Opening and closing then come
    // from the same source, so a difference never mixes the two.
    const bool abastecimentos = !q.FieldByName("fechamentoAbast").IsNull();
    const Currency abertura = q.FieldByName(abastecimentos ? "aberturaAbast" : "aberturaEnc").AsCurrency();
    const Currency fechamento = q.FieldByName(abastecimentos ? "fechamentoAbast" : "fechamentoEnc").AsCurrency();
    Currency afericao = q.FieldByName("afericao").AsCurrency();
    // The counters also ran during calibration, so its volume is taken off to leave what was sold.
    Currency vendas = fechamento - abertura - afericao;
    // Sales never go below zero. With opening 1000, closing 1050 and calibration 60, the sales
    // would be -10: calibration drops to 50 and sales become 0, so together they again match the
    // 50 the counter moved.
    if (vendas < zero) {
      const Currency falta = zero - vendas;
      if (afericao >= falta) afericao -= falta;
      vendas = zero;
    }
    // Five empty fields, as many as the intervention fills below; the two must stay equal or the
    // volumes after them shift.
    std::string intervencao = "|||||";
    const Variant& numero = q.FieldByName("numero");
    // The number is null when the nozzle had no discontinuity that day. With several, the
    // statement joins only the lowest id, so a nozzle is never repeated.
    if (!numero.IsNull() && numero.AsInt64() >= 1)
      intervencao = GetStrEFD(numero.AsInt64()) + GetStrEFD(q.FieldByName("motivo").AsString()) +
                    GetStrEFD(q.FieldByName("nomeTecnico").AsString()) +
                    Documento(q.FieldByName("CNPJEmpresa").AsString(), 14) +
                    Documento(q.FieldByName("CPFTecnico").AsString(), 11);
    // Closing goes before opening here, the reverse of the order in 1300 and 1310.
    Add("|1320|" + GetStrEFD(q.FieldByName("idBico").AsInt64()) + intervencao + GetStrEFD(fechamento, 3) +
        GetStrEFD(abertura, 3) + GetStrEFD(afericao, 3) + GetStrEFD(vendas, 3));
  }
}

// Every registered pump is written, whatever the period. The lines are built before the loop,
// which then runs the seals' and nozzles' statements.
void TBloco1::Gerar1350() {
  db::TQuery q(Conector(), "SELECT idBomba, numSerie, fabricante, modelo, tipoMedicao FROM bombas ORDER BY idBomba");
  struct TBomba {
    int64_t id;
    std::string linha;
  };
  std::vector<TBomba> bombas;
  for (q.Open(); !q.Eof(); q.Next())
    bombas.push_back({q.FieldByName("idBomba").AsInt64(),
                      "|1350|" + GetStrEFD(q.FieldByName("numSerie").AsString()) +
                          GetStrEFD(q.FieldByName("fabricante").AsString()) +
                          GetStrEFD(q.FieldByName("modelo").AsString()) +
                          GetStrEFD(q.FieldByName("tipoMedicao").AsString())});
  for (const TBomba& b : bombas) {
    Add(b.linha);
    Gerar1360(b.id);
    Gerar1370(b.id);
  }
}

void TBloco1::Gerar1360(int64_t idBomba) {
  db::TQuery q(Conector(),
               "SELECT lacre, dtAplicacao FROM bombas_lacres WHERE idBomba = :bomba AND dtAplicacao <= :fim\n"
               "ORDER BY dtAplicacao, idBombaLacre");
  q.ParamByName("bomba") = Variant(idBomba);
  // Only the period's end limits the seals: one applied years before is still listed.
  q.ParamByName("fim") = Variant::Date(DataFim);
  q.Open();
  // A pump without a seal is reported as an error but does not stop the block: its 1350 is already
  // written and its 1370 still follow.
  if (q.Eof()) {
    const std::string id = std::to_string(idBomba);
    AddErro("1360", id,
            "Adicione no minimo um lacre para a bomba " + id + " com a data de aplicação igual ou inferior a " +
                FormatarDataBR(DataFim, "dd/mm/yyyy"));
    return;
  }
  for (; !q.Eof(); q.Next())
    Add("|1360|" + GetStrEFD(q.FieldByName("lacre").AsString()) +
        GetStrEFD(q.FieldByName("dtAplicacao").AsDateTime(), "ddmmyyyy"));
}

// The product comes from the nozzle's tank, so a nozzle without a registered tank gets no line.
void TBloco1::Gerar1370(int64_t idBomba) {
  db::TQuery q(Conector(),
               "SELECT b.idBico, t.idProduto, t.idTanque FROM bicos b JOIN tanques t ON t.idTanque = b.idTanque\n"
               "WHERE b.idBomba = :bomba ORDER BY b.idBico");
  q.ParamByName("bomba") = Variant(idBomba);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|1370|" + GetStrEFD(q.FieldByName("idBico").AsInt64()) + GetStrEFD(q.FieldByName("idProduto").AsString()) +
        GetStrEFD(q.FieldByName("idTanque").AsString()));
}

// One line per administrator, with tPag 3 summed as credit and 4 as debit. Accounts of 100 and 50
// under 3 and one of 30 under 4 give 150.00 and 30.00.
void TBloco1::Gerar1600() {
  db::TQuery q(Conector(), std::string("SELECT c.idPessoa,\n"
                                       "  SUM(IF(t.tPag = 3, c.valor, 0)) AS credito,\n"
                                       "  SUM(IF(t.tPag = 4, c.valor, 0)) AS debito\n"
                                       "FROM pessoas p\n"
                                       "JOIN contas c ON c.idPessoa = p.idPessoa\n"
                                       "JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
                                       "WHERE p.tpFinanceira = 'S' AND ") +
                               ContasDeCartao() +
                               "\nGROUP BY c.idPessoa\n"
                               "ORDER BY c.idPessoa");
  Periodo(q, DataInicio, DataFim);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|1600|" + GetStrEFD(q.FieldByName("idPessoa").AsInt64()) +
        GetStrEFD(q.FieldByName("credito").AsCurrency(), 2) + GetStrEFD(q.FieldByName("debito").AsCurrency(), 2));
}

}  // namespace efd

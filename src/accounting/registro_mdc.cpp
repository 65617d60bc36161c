// The fuel book of the accounting export: product-days (MDC), tank movements (MDT), nozzle readings (VDT).
#include "accounting/registros_familias.h"
#include "base/text_routines.h"
#include "dfe/date_encoding.h"
#include "entities/calculo.h"
#include "platform/db/query.h"

namespace fortes {

namespace {

// The tank volumes pass through here before any sum, so the derived figures are worked out from
// the rounded values that are printed and the line adds up to the cent.
Currency Centavos(Currency valor) { return Currency::FromDouble(TCalculo::Arredondamento(valor.ToDouble(), -2)); }

// A sale is any fill not marked "A" (calibration).
const char* const kVenda = "COALESCE(a.status, '') <> 'A'";

}  // namespace

// The days come from the tank readings, not from the sales. A product-day gives its MDC line
// first, then each tank's MDT line followed by that tank's VDT lines, so the order of the Add
// calls is what ties children to their parent.
void TMDC::Executar() {
  // The grouping leaves one row per product and day however many of its tanks were read: three
  // tanks read on one day still give one MDC line.
  db::TQuery dias(Conexao(),
                  "SELECT t.idProduto, l.dtLeitura, MAX(p.valVenda) AS valVenda\n"
                  "FROM tanque_leitura l\n"
                  "JOIN tanques t ON t.idTanque = l.idTanque\n"
                  "JOIN produtos p ON p.idProduto = t.idProduto\n"
                  "WHERE l.dtLeitura BETWEEN :inicio AND :fim\n"
                  "GROUP BY t.idProduto, l.dtLeitura\n"
                  "ORDER BY l.dtLeitura, t.idProduto");
  dias.ParamByName("inicio") = Variant::Date(DtInicio);
  dias.ParamByName("fim") = Variant::Date(DtFim);
  dias.Open();
  // Both queries are built once and reopened with new values for each product-day, so each must be
  // closed before its next round.
  db::TQuery tanques(Conexao(), "SELECT idTanque FROM tanques WHERE idProduto = :produto ORDER BY idTanque");
  db::TQuery vendas(Conexao(), std::string("SELECT COUNT(*) AS Qtde FROM abastecimentos a WHERE ") + kVenda +
                                   " AND a.idProduto = :produto AND a.dtAbastecimento = :dia");
  for (; !dias.Eof(); dias.Next()) {
    const int64_t produto = dias.FieldByName("idProduto").AsInt64();
    const TDateTime dia = dias.FieldByName("dtLeitura").AsDateTime();
    vendas.ParamByName("produto") = Variant(produto);
    vendas.ParamByName("dia") = Variant::Date(dia);
    vendas.Open();
    const int64_t qtde = vendas.FieldByName("Qtde").AsInt64();
    vendas.Close();
    // A day with a reading but no sale gives no line at all, not even for its tanks; fills marked
    // "A" do not count as sales here.
    if (qtde > 0) {
      Add("MDC" + GetStrTexto(Estabelecimento) + GetStrData("yyyymmdd", true, dia) + GetStrInteiro(true, produto) +
          GetStrValor(2, true, dias.FieldByName("valVenda").AsCurrency()));
      tanques.ParamByName("produto") = Variant(produto);
      // The tank ids are collected first so that this query is closed before Tanque and Bicos open
      // their own. The list holds each tank of the product; one with no reading that day finds no
      // row in Tanque and writes nothing.
      std::vector<int64_t> lista;
      for (tanques.Open(); !tanques.Eof(); tanques.Next()) lista.push_back(tanques.FieldByName("idTanque").AsInt64());
      tanques.Close();
      for (int64_t tanque : lista) Tanque(tanque, dia);
    }
    Passo();
  }
}

// A failure here becomes a message in Erros instead of leaving the method, so the other tanks and
// days still go out. Lines already added stay.
void TMDC::Tanque(int64_t idTanque, TDateTime dia) {
  try {
    // Received and sold volumes are subqueries, not joins, because joining items and fills
    // together would multiply their rows and inflate both sums. If a tank has two readings on the
    // day, LIMIT 1 takes the one with the lowest idTanqueLeitura.
    db::TQuery q(Conexao(),
                 std::string("SELECT tl.idTanque, ta.idProduto, tl.dtLeitura, tl.inicioDia, tl.fimDia,\n"
                             "  (SELECT COALESCE(SUM(i.qtde), 0) FROM itens i\n"
                             "   JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                             "   WHERE i.idProduto = ta.idProduto AND i.idTanque = tl.idTanque AND m.stMov = 'E'\n"
                             "     AND m.modoMov = 'E' AND m.dtMovimentacao = tl.dtLeitura) AS VolumeRecebido,\n"
                             "  (SELECT COALESCE(SUM(a.qtde), 0) FROM abastecimentos a\n"
                             "   JOIN bicos b ON b.idBico = a.idBico\n"
                             "   WHERE ") +
                     kVenda +
                     " AND a.idProduto = ta.idProduto AND a.dtAbastecimento = tl.dtLeitura\n"
                     "     AND b.idTanque = tl.idTanque) AS VolumeVendido\n"
                     "FROM tanque_leitura tl\n"
                     "JOIN tanques ta ON ta.idTanque = tl.idTanque\n"
                     "WHERE tl.idTanque = :tanque AND tl.dtLeitura = :dia\n"
                     "ORDER BY tl.idTanqueLeitura LIMIT 1");
    q.ParamByName("tanque") = Variant(idTanque);
    q.ParamByName("dia") = Variant::Date(dia);
    for (q.Open(); !q.Eof(); q.Next()) {
      const Currency abertura = Centavos(q.FieldByName("inicioDia").AsCurrency());
      const Currency recebido = Centavos(q.FieldByName("VolumeRecebido").AsCurrency());
      const Currency vendido = Centavos(q.FieldByName("VolumeVendido").AsCurrency());
      const Currency fechamento = Centavos(q.FieldByName("fimDia").AsCurrency());
      // Example: opening 1000.00 plus 500.00 received makes 1500.00 available; less 300.00 sold,
      // the book stock is 1200.00. A closing reading of 1190.00 then gives a loss of 10.00 and no
      // gain.
      const Currency disponivel = abertura + recebido;
      const Currency escritural = disponivel - vendido;
      const Currency zero;
      const TDateTime leitura = q.FieldByName("dtLeitura").AsDateTime();
      // A negative book stock is reported, and the MDT line is still written with the negative
      // figure.
      if (escritural < zero)
        Erros.push_back("MDT: Estoque Escritural negativo no dia " + FormatarDataBR(leitura, "DD/MM/YYYY") +
                        " do Tanque " + std::to_string(idTanque));
      // At most one of loss and gain differs from zero, and both are zero when the reading equals
      // the book stock.
      const Currency perda = fechamento < escritural ? escritural - fechamento : zero;
      const Currency ganho = fechamento > escritural ? fechamento - escritural : zero;
      Add("MDT" + GetStrTexto(std::to_string(idTanque)) + GetStrValor(2, true, abertura) +
          GetStrValor(2, true, recebido) + GetStrValor(2, true, disponivel) + GetStrValor(2, true, vendido) +
          GetStrValor(2, true, escritural) + GetStrValor(2, true, perda) + GetStrValor(2, true, ganho) +
          GetStrValor(2, true, fechamento));
      Bicos(idTanque, leitura);
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("MDT: ") + e.what());
  }
}

// Errors are caught here as well, so a failing nozzle query does not undo the tank's MDT line,
// which is already added. The idBico order keeps the output the same from run to run.
void TMDC::Bicos(int64_t idTanque, TDateTime dia) {
  try {
    // Every nozzle of the tank: the readings of its fills of the day, else its shift counters of the day.
    // Calibration is the nozzle's fills marked "A", as the EFD's nozzle record counts it.
    db::TQuery q(Conexao(),
                 "SELECT b.idBico, b.idBomba, d.numero, d.motivo, d.nomeTecnico, d.CNPJEmpresa, d.CPFTecnico,\n"
                 "  COALESCE((SELECT MIN(IF(a.encerranteInicial = 0, 999999999, a.encerranteInicial))\n"
                 "    FROM abastecimentos a WHERE a.idBico = b.idBico AND a.dtAbastecimento = :dia),\n"
                 "    e.encerrInicial) AS LeituraInicial,\n"
                 "  COALESCE((SELECT MAX(a.encerranteFinal) FROM abastecimentos a\n"
                 "    WHERE a.idBico = b.idBico AND a.dtAbastecimento = :dia), e.encerrFinal) AS LeituraFinal,\n"
                 "  (SELECT COALESCE(SUM(a.qtde), 0) FROM abastecimentos a\n"
                 "    WHERE a.idBico = b.idBico AND a.dtAbastecimento = :dia AND a.status = 'A') AS Afericoes\n"
                 "FROM bicos b\n"
                 "LEFT JOIN descontinuidade_encerrante d ON d.idDescontinuidade =\n"
                 "  (SELECT MIN(x.idDescontinuidade) FROM descontinuidade_encerrante x\n"
                 "   WHERE x.idBico = b.idBico AND x.dtDescontinuidade = :dia)\n"
                 "LEFT JOIN (SELECT en.idBico, MIN(en.encerranteInicial) AS encerrInicial,\n"
                 "    MAX(en.encerranteFinal) AS encerrFinal FROM encerrantes en\n"
                 "  JOIN entrada_operadores o ON o.idEntradaOperador = en.idEntradaOperador\n"
                 "  WHERE DATE(o.dtHrEntrada) = :dia GROUP BY en.idBico) e ON e.idBico = b.idBico\n"
                 "WHERE b.idTanque = :tanque\n"
                 "ORDER BY b.idBico");
    q.ParamByName("tanque") = Variant(idTanque);
    q.ParamByName("dia") = Variant::Date(dia);
    const Currency zero;
    for (q.Open(); !q.Eof(); q.Next()) {
      // The query swaps an opening counter of 0 for 999999999 before taking the minimum, so that a
      // fill without a counter does not win over one that has it.
      const Currency inicial = q.FieldByName("LeituraInicial").AsCurrency();
      const Currency final = q.FieldByName("LeituraFinal").AsCurrency();
      Currency afericao = q.FieldByName("Afericoes").AsCurrency();
      // Example: counters from 1000.000 to 1250.000 with 20.000 of calibration leave 230.000 sold.
      Currency vendido = final - inicial - afericao;
      if (vendido < zero) {
        // If the counters moved 10 but calibration says 20, vendido is -10: calibration is cut to
        // 10 and the sale set to zero, so the line still balances. If the final counter is below
        // the initial one, the shortfall exceeds the calibration, which then stays as it was.
        if (afericao >= zero - vendido) afericao += vendido;
        vendido = zero;
      }
      // Five pipes hold the places of the five intervention fields: number, reason, technician,
      // CNPJ and CPF. The branch below must fill exactly as many.
      std::string intervencao = "|||||";
      if (q.FieldByName("numero").AsInt64() >= 1)
        // The stored digits of the CNPJ and CPF, zero-filled: as integers they would lose leading zeros.
        intervencao = GetStrInteiro(true, q.FieldByName("numero").AsInt64()) +
                      GetStrTexto(q.FieldByName("motivo").AsString()) +
                      GetStrTexto(q.FieldByName("nomeTecnico").AsString()) + "|" +
                      CompletarEsquerda(SomenteNumeros(q.FieldByName("CNPJEmpresa").AsString()), "0", 14) + "|" +
                      CompletarEsquerda(SomenteNumeros(q.FieldByName("CPFTecnico").AsString()), "0", 11);
      // The nozzle goes out as text padded to three digits, 7 as 007, and the counters with three
      // decimals where the tank line uses two.
      Add("VDT" + GetStrInteiro(true, q.FieldByName("idBomba").AsInt64()) +
          GetStrTexto(CompletarEsquerda(q.FieldByName("idBico").AsString(), "0", 3)) + intervencao +
          GetStrValor(3, true, inicial) + GetStrValor(3, true, final) + GetStrValor(3, true, afericao) +
          GetStrValor(3, true, vendido));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("VDT: ") + e.what());
  }
}

}  // namespace fortes

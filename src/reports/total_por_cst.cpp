/*
 * Builds the totals by ICMS code as up to three nested levels: codes, the documents of a code and
 * the products of a document. ComandoTotalPorCST prepares the master statement, and
 * RelatorioTotalPorCST lays out the levels over datasets owned by the caller. While printing, each
 * inner level reopens its dataset with a key read from the current row of the level above, so the
 * datasets must outlive the report. The company's CRT decides how a stored code is read, both when
 * filtering and when describing it.
 */
#include "reports/total_por_cst.h"

#include <map>

#include "base/text_routines.h"

namespace relatorios {

namespace {

// The document value of the notes and items: each item rounded (truncated for tipo "C") plus its expenses.
#define VALOR_DOCUMENTO                                                                                          \
  "SUM(IF(i.tipo <> 'C', ROUND(i.qtde * i.valUn, 2), TRUNCATE(i.qtde * i.valUn, 2)) + i.valFrete + i.valSeguro " \
  "+ i.valOutrasDespesas)"

}  // namespace

const char* const kSQLTotalPorCST =
    "SELECT i.cstIcms, '' AS descricao, SUM(i.subTotal + i.valFrete + i.valSeguro + i.valOutrasDespesas) AS valor\n"
    "FROM itens AS i\n"
    "JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao\n"
    "WHERE m.stMov = 'E'";

// The value expression is a macro, not a constant, so that the compiler can join it with the
// neighbouring literals into one statement. The left join keeps documents whose person is not
// registered; their pessoa is then null, as CONCAT with a null gives null.
const char* const kSQLNotasCST =
    "SELECT m.idMovimentacao, m.dtMovimentacao, m.tpNota AS especie, m.serie, m.numNF, i.cstIcms,\n"
    "       CONCAT(m.idPessoa, ' - ', p.razaoSocial) AS pessoa, " VALOR_DOCUMENTO " AS valor\n"
    "FROM movimentacao AS m\n"
    "JOIN itens AS i ON i.idMovimentacao = m.idMovimentacao\n"
    "LEFT JOIN pessoas AS p ON p.idPessoa = m.idPessoa\n"
    "WHERE i.cstIcms = :cstIcms AND m.stMov = 'E'";

// One line per product: the quantity summed, the unit value of its first item line.
const char* const kSQLItensCST =
    "SELECT CONCAT(i.idProduto, ' - ', p.nome) AS produto, p.ncm, SUM(i.qtde) AS qtde,\n"
    "       (SELECT i2.valUn FROM itens AS i2 WHERE i2.idMovimentacao = :idMovimentacao\n"
    "          AND i2.idProduto = i.idProduto ORDER BY i2.idItem, i2.idMovimentacaoItem LIMIT 1) AS valUn,\n"
    "       i.idProduto, " VALOR_DOCUMENTO " AS valor\n"
    "FROM itens AS i\n"
    "JOIN produtos AS p ON p.idProduto = i.idProduto\n"
    "WHERE i.idMovimentacao = :idMovimentacao";

// Under CRT 3 the stored code carries the origin digit in front, so "060" is looked up as "60" and
// "000" and "100" share one text. Under any other CRT the whole code is the key: "102" finds its
// CSOSN text, while "060" finds nothing and gives an empty text. The table is built once, on the
// first call.
std::string DescricaoCst(const std::string& cstIcms, int crt) {
  static const std::map<std::string, std::string> textos = {
      {"00", " - Tributada integralmente"},
      {"10", " - Tributada e com cobrança do ICMS por substituição tributária"},
      {"20", " - Com redução de base de cálculo"},
      {"30", " - Isenta ou não tributada e com cobrança do ICMS por substituição tributária"},
      {"40", " - Isenta"},
      {"41", " - Não tributa"},
      {"50", " - Suspensão"},
      {"51", " - Diferimento"},
      {"60", " - Cobrado anteriormente por substituição tributária"},
      {"70", " - Com redução de base de cálculo e cobrança do ICMS por substituição tributária"},
      {"90", " - Outros"},
      {"101", " - Tributada pelo Simples Nacional com permissão de crédito"},
      {"102", " - Tributada pelo Simples Nacional sem permissão de crédito"},
      {"103", " - Isenção do Simples Nacional para faixa de receita bruta"},
      {"201",
       " - Tributada pelo Simples Nacional com permissão de crédito e com cobrança do ICMS por Substituição "
       "Tributária"},
      {"202",
       " - Tributada pelo Simples Nacional sem permissão de crédito e com cobrança do ICMS por Substituição "
       "Tributária"},
      {"203",
       " - Isenção do Simples Nacional para faixa de receita bruta e com cobrança do ICMS por Substituição "
       "Tributária"},
      {"300", " - Imune"},
      {"400", " - Não tributada pelo Simples Nacional"},
      {"500", " - ICMS cobrado anteriormente por substituição tributária (substituido) ou por antecipação"},
      {"900", " - Outros"}};
  if (cstIcms.empty()) return "";
  // The length test keeps substr from starting before the text: a code of one or two characters is
  // used as it stands.
  const std::string chave = crt == 3 ? (cstIcms.size() > 2 ? cstIcms.substr(cstIcms.size() - 2) : cstIcms) : cstIcms;
  auto it = textos.find(chave);
  return it == textos.end() ? std::string() : it->second;
}

// Shared so that the master and its documents can be filtered alike; a condition added to one of
// them alone would make the documents differ from the line they explain.
void CondicoesCST(TComandoRelatorio& c, TDateTime inicio, TDateTime fim, const std::string& modo) {
  c.Periodo("m.dtMovimentacao", inicio, fim);
  if (!modo.empty()) c.Condicao("m.modoMov = :modoMov", "modoMov", Variant(modo));
}

TComandoRelatorio ComandoTotalPorCST(const std::string& base, TDateTime inicio, TDateTime fim,
                                     const std::string& modo, const std::string& cst, int crt) {
  TComandoRelatorio c(base);
  CondicoesCST(c, inicio, fim, modo);
  // SUBSTRING counts from 1, so for "060" it yields "60", the same two digits that DescricaoCst
  // looks up in a three-character code. Under CRT 3 the filter must therefore arrive without the
  // origin digit.
  if (!cst.empty())
    c.Condicao(crt == 3 ? "SUBSTRING(i.cstIcms, 2, 2) = :cst" : "i.cstIcms = :cst", "cst", Variant(cst));
  // Groups by the whole stored code, origin included: under CRT 3 a filter of "00" can still print
  // "000" and "100" as separate lines with the same description.
  c.Linha("GROUP BY i.cstIcms");
  c.Linha("ORDER BY i.cstIcms");
  return c;
}

std::string FiltroTotalPorCST(const std::string& itemOperacao, TDateTime inicio, TDateTime fim,
                              const std::string& itemCst) {
  return "Operação: " + ExtrairDescricao(itemOperacao) + " Periodo de: " + DataBR(inicio) + " a " + DataBR(fim) +
         "\r\nCST: " + itemCst;
}

std::unique_ptr<report::TReport> RelatorioTotalPorCST(db::TQueryDataSet& mestre, const TDetalheCST& detalhe,
                                                       const TEmpresa& empresa, const std::string& filtro) {
  using report::TAlignment;
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  MontarCabecalho(*r, empresa, "Total por CST").Filtro->Caption = filtro;
  report::TBand& codigo =
      Listagem(*r, mestre, {{"CST", "cstIcms", 0, 40}, {"Valor", "valor", 560, 158, TFormato::Numero, TAlignment::Right}});
  // Fills the gap between the two listed columns, from 40 to 560 (40 + 520), where the value
  // column starts.
  report::TLabel& descricao = codigo.Add<report::TLabel>("descricao", 40, 1, 520, 17);
  descricao.Font.Size = 8;
  // Copied so that the closure below does not depend on the company object still existing when the
  // report prints.
  const int crt = empresa.CRT;
  // The band may already have a handler from Listagem, and assigning a new one would lose it. The
  // old handler is therefore copied into the closure before the assignment and called after the
  // description is set; the test covers a band that had none.
  codigo.BeforePrint = [&mestre, &descricao, crt, anterior = codigo.BeforePrint](report::TBand& b, bool& imprimir) {
    descricao.Caption = DescricaoCst(mestre.FieldByName("cstIcms").AsString(), crt);
    if (anterior) anterior(b, imprimir);
  };
  // Without notes the report ends at the codes, even if an items dataset was given, since products
  // are printed only beneath a document.
  if (!detalhe.Notas) return r;

  // Under each code its documents; under each document, when asked, its products.
  db::TQueryDataSet& notas = *detalhe.Notas;
  db::TQueryDataSet* itens = detalhe.Itens;
  report::TSubDetail& sub = r->AddSubDetail("NotasDetail");
  const std::vector<TColuna> colunasNotas = {{"Moviment.", "dtMovimentacao", 20, 80, TFormato::Data},
                                             {"Esp.", "especie", 100, 50},
                                             {"Série", "serie", 150, 40},
                                             {"Número", "numNF", 190, 70},
                                             {"Emitente/Destinatário", "pessoa", 260, 330},
                                             {"Valor", "valor", 590, 128, TFormato::Numero, TAlignment::Right}};
  const std::vector<TColuna> colunasItens = {{"Produto", "produto", 40, 330},
                                             {"NCM", "ncm", 370, 70},
                                             {"Qtde.", "qtde", 440, 80, TFormato::Quantidade, TAlignment::Right},
                                             {"Val. UN", "valUn", 520, 90, TFormato::Moeda3, TAlignment::Right},
                                             {"Valor", "valor", 610, 108, TFormato::Moeda, TAlignment::Right}};
  TitulosColunas(sub.AddBand("NotasHeader", report::TBandType::Header, 18), colunasNotas);
  // Binds nothing but the code, in full as stored, because the statement compares it whole. Any
  // other parameter, such as the period, must be bound by the caller beforehand. Close comes first
  // so that Open fetches the documents of the new code.
  sub.BeforePrint = [&mestre, &notas](report::TSubDetail&, bool&) {
    notas.Close();
    notas.ParamByName("cstIcms") = Variant(mestre.FieldByName("cstIcms").AsString());
    notas.Open();
  };
  sub.OnDataRecord = RegistrosDe(notas);
  report::TBand& nota = sub.AddBand("NotasDetail", report::TBandType::Detail, 18);
  ColunasDeDados(nota, notas, colunasNotas);
  Zebrar(nota);
  if (itens) {
    // Attached to the notes' sub-detail rather than to the report, which makes the products repeat
    // under each document instead of once per code.
    report::TSubDetail& produtos = sub.AddSubDetail("ItensDetail");
    // Depends on the notes dataset standing on the document just printed. The dataset pointer is
    // captured by value, as the local variable is gone by the time this runs.
    produtos.BeforePrint = [&notas, itens](report::TSubDetail&, bool&) {
      itens->Close();
      itens->ParamByName("idMovimentacao") = notas.FieldByName("idMovimentacao").Value();
      itens->Open();
    };
    produtos.OnDataRecord = RegistrosDe(*itens);
    TitulosColunas(produtos.AddBand("ItensHeader", report::TBandType::Header, 18), colunasItens);
    report::TBand& item = produtos.AddBand("ItensDetail", report::TBandType::Detail, 18);
    ColunasDeDados(item, *itens, colunasItens);
    Zebrar(item);
  }
  return r;
}

}  // namespace relatorios

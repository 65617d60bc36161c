/*
 * Builds the queries and the layout of a stock movement report with optional items, instalments
 * and product summary. One set of conditions feeds the listing, its details and the summary, so
 * they select by common rules. The movements can be read whole or in blocks: the block reader
 * pages through them by key and loads the details of each block, and the layout asks for records
 * by number without knowing which way is in use. Bands add to the totals as they print, and the
 * closing grid reads those totals last.
 */
#include "reports/movimentacao_analitico.h"

#include <algorithm>
#include <functional>
#include <map>

#include "base/text_routines.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"

namespace relatorios {

// The base statements name their tables m, i, p, c and t. The conditions added later rely on these
// aliases, so a replacement base must keep them.
const char* const kSQLMovimentacaoAnalitico =
    "SELECT m.idMovimentacao, m.modoMov, m.numNF, m.idPessoa, m.nomePessoa, m.dtMovimentacao, m.tpNota,\n"
    "       m.totalBruto, m.bcICMS, m.valICMS, m.valOutrasDespesas, m.valDesconto, m.totalLiquido\n"
    "FROM movimentacao AS m";

// Both amounts are rounded to three decimals. With quantity 2, unit price 10, freight 3, IPI 1,
// discount 2 and nothing else, subTotal is 20 and totalLiquido is 22.
const char* const kSQLItensAnalitico =
    "SELECT i.idItem, i.idProduto, p.nome, p.un, i.valUn, i.qtde, i.cancelado, ROUND(i.qtde * i.valUn, 3) AS "
    "subTotal,\n"
    "       i.bcICMS, i.vICMS, i.valOutrasDespesas, i.valDesconto, i.idMovimentacao,\n"
    "       ROUND((i.qtde * i.valUn) + i.valFrete + i.vIPI + i.valSeguro + i.valOutrasDespesas - i.valDesconto, 3)\n"
    "         AS totalLiquido\n"
    "FROM itens AS i\n"
    "JOIN produtos AS p ON p.idProduto = i.idProduto";

// Account 42, instalment 1 of 3, reads "000042" and "01/03". idOrigem is renamed idMovimentacao
// because TFaixas looks for that column in every detail dataset.
const char* const kSQLContasAnalitico =
    "SELECT LPAD(c.idConta, 6, '0') AS conta, CONCAT(LPAD(c.parcela, 2, '0'), '/', LPAD(c.qtdeParcelas, 2, '0'))\n"
    "         AS parcelas,\n"
    "       c.dtVencimento, c.valor, c.dtBaixa, c.valBaixa, c.idOrigem AS idMovimentacao, t.descricao\n"
    "FROM contas AS c\n"
    "JOIN tipo_pg AS t ON t.codTipoPg = c.codTipoPg\n"
    "WHERE c.tpOrigem = 'MOV'";

// A direction other than 'E' counts as an exit, the same split that TTotaisMovimentacao::Somar
// makes.
const char* const kSQLResumoAnalitico =
    "SELECT i.idProduto, p.nome, SUM(IF(m.modoMov = 'E', i.qtde, 0)) AS Entrada,\n"
    "       SUM(IF(m.modoMov = 'E', 0, i.qtde)) AS Saida\n"
    "FROM itens AS i\n"
    "JOIN movimentacao AS m ON m.idMovimentacao = i.idMovimentacao\n"
    "JOIN produtos AS p ON p.idProduto = i.idProduto";

// The second list drops the last element of the first, so "TRA" must stay at the end. Both are
// built once and returned by reference.
const std::vector<std::string>& TiposNotaAnalitico(bool resumo) {
  static const std::vector<std::string> lista = {"CF", "NF1", "NFe", "NFCe", "CFe", "NVC", "VB", "TRA"};
  static const std::vector<std::string> semTransferencias(lista.begin(), lista.end() - 1);
  return resumo ? semTransferencias : lista;
}

std::string LabelNota(const std::string& operacao) {
  if (operacao == "E") return "Notas Fiscais de Entrada";
  if (operacao == "S") return "Notas Fiscais de Saída";
  return "Notas Fiscais de Entrada/Saída";
}

namespace {

bool Escolhido(const std::string& codigo) { return !codigo.empty() && codigo != "0"; }
// A product counts only while the item detail is on; a code left in the filters is otherwise
// ignored.
bool ProdutoEscolhido(const TFiltrosMovimentacao& f) { return f.Analitico && Escolhido(f.Produto); }
// A group has to be all digits and not "0": "12" filters, while "12a" is ignored without an error.
bool GrupoEscolhido(const TFiltrosMovimentacao& f) {
  return Escolhido(f.Grupo) && f.Grupo.find_first_not_of("0123456789") == std::string::npos;
}
bool TipoPgEscolhido(const TFiltrosMovimentacao& f) { return f.FormaPgto && !f.TipoPg.empty(); }

// The items and products a product or group condition needs.
std::string JuncoesItens(const TFiltrosMovimentacao& f) {
  // Added just when a condition will name i or p. The joins repeat a movement once per item, and
  // MovimentosDe folds those rows back with GROUP BY.
  if (!ProdutoEscolhido(f) && !GrupoEscolhido(f)) return "";
  return "\nLEFT JOIN itens AS i ON i.idMovimentacao = m.idMovimentacao"
         "\nLEFT JOIN produtos AS p ON p.idProduto = i.idProduto";
}

// The conditions of the movements, in the listing and (resumo) in the summary; the payment type is a semi-join,
// so a movement with several instalments of that type counts once.
void Condicoes(TComandoRelatorio& c, const TFiltrosMovimentacao& f, bool resumo) {
  // Effective movements are the fixed starting point; the optional conditions below are added just
  // for filters that hold a choice.
  c.Condicao("m.stMov = 'E'");
  std::string tipos;
  // Produces 'CF', 'NF1', 'NFe' and so on as quoted literals. The values come from the fixed list
  // above and not from user input, so they need no parameters.
  for (const std::string& t : TiposNotaAnalitico(resumo)) tipos += (tipos.empty() ? "'" : ", '") + t + "'";
  c.Condicao("m.tpNota IN (" + tipos + ")");
  // The movement's time, else its issue time, else zero is added to the date, and both ends of the
  // range are included. A movement with neither time counts as midnight of its day.
  c.Condicao("ADDTIME(m.dtMovimentacao, COALESCE(COALESCE(m.hrMovimentacao, m.hrEmissao), 0)) BETWEEN :inicio AND :fim",
             "inicio", Variant::DateTime(f.Inicio));
  // The condition above names two parameters but passes one value, so :fim is registered
  // separately.
  c.Parametro("fim", Variant::DateTime(f.Fim));
  if (!f.Operacao.empty()) c.Condicao("m.modoMov = :modoMov", "modoMov", Variant(f.Operacao));
  // A blank or null species falls back to the note type: with no species and tpNota 'NFe', the
  // movement matches the filter "NFe".
  if (!f.Especie.empty())
    c.Condicao("COALESCE(IF(m.especie = '', NULL, m.especie), m.tpNota) = :especie", "especie", Variant(f.Especie));
  if (!f.NatOp.empty()) c.Condicao("m.idNatOp = :idNatOp", "idNatOp", Variant(f.NatOp));
  if (TipoPgEscolhido(f))
    c.Condicao(
        "EXISTS (SELECT 1 FROM contas AS c WHERE c.tpOrigem = 'MOV' AND c.idOrigem = m.idMovimentacao\n"
        "          AND c.codTipoPg = :codTipoPg)",
        "codTipoPg", Variant(f.TipoPg));
  if (ProdutoEscolhido(f)) c.Condicao("i.idProduto = :idProduto", "idProduto", Variant(f.Produto));
  // The group narrows the listing and not the summary, which is why the test looks at resumo as
  // well.
  if (!resumo && GrupoEscolhido(f))
    c.Condicao("p.idGrupoProduto = :idGrupoProduto", "idGrupoProduto", Variant(f.Grupo));
  if (Escolhido(f.Pessoa)) c.Condicao("m.idPessoa = :idPessoa", "idPessoa", Variant(f.Pessoa));
  // The summary sums what the detail shows: a cancelled item is struck out there and counts for nothing.
  if (resumo) c.Condicao("IFNULL(i.cancelado, 'N') <> 'S'");
}

// The movements of one block: its place in the order's first key, its last key and the keys it holds.
struct TBloco {
  // -1, 0 or 1, matching the values of kFase and starting at the lowest.
  int Fase = 0;
  // The greatest movement id already read in this phase; the next block starts above it.
  Variant Ultimo;
  // Filled for a block whose details are to be loaded, and left empty when the struct just marks a
  // place to continue from.
  std::vector<int64_t> Chaves;
};

// The order's first key: -1 without a direction, 0 for an entry (or "-"), 1 for an exit.
constexpr const char* kFase = "COALESCE(m.modoMov = 'S', -1)";

// "<coluna> IN (the listed movements)", with the listing's values. Of a block, its own keys written out instead, in
// lists of at most 500: the server reads those through the column's index, where from the listing's subquery or a
// range of keys it could not tell how few rows a block holds and read every item of the month for each block; a
// list of 1,000 constants or more it turns back into a subquery (in_predicate_conversion_threshold).
void DosMovimentosListados(TComandoRelatorio& c, const std::string& coluna, const TFiltrosMovimentacao& f,
                           const TBloco* bloco = nullptr) {
  // Keys 7, 8 and 9 give "(col IN (7, 8, 9))"; a 501st key closes the first list and opens another
  // after OR. The outer parentheses keep the ORs together among the other conditions. At least one
  // key is required, or the text would not be valid SQL; AbrirBloco skips empty blocks before
  // calling.
  if (bloco) {
    constexpr size_t kPorLista = 500;
    std::string listas;
    for (size_t k = 0; k < bloco->Chaves.size(); ++k) {
      if (k % kPorLista == 0) listas += (k ? ") OR " : "") + coluna + " IN (";
      else listas += ", ";
      // The keys are 64-bit integers, so they can be written into the text without quoting or
      // parameters.
      listas += std::to_string(bloco->Chaves[k]);
    }
    c.Condicao("(" + listas + "))");
    return;
  }
  // The joins may repeat an id in this subquery, which makes no difference to IN.
  TComandoRelatorio listados("SELECT m.idMovimentacao FROM movimentacao AS m" + JuncoesItens(f));
  Condicoes(listados, f, false);
  c.Condicao(coluna + " IN (" + listados.SQL() + ")");
  // The subquery's text carries its placeholders into the outer command, so their values have to
  // be copied too.
  for (const auto& [nome, valor] : listados.Parametros()) c.Parametro(nome, valor);
}

// A block's rows read in the order the base names its tables: the server would otherwise start from every product
// and look for its items.
std::string NaOrdemEscrita(const std::string& base, const TBloco* bloco) {
  // The hint is inserted only after a base that begins exactly with "SELECT "; a different
  // beginning, or no block, returns the text unchanged.
  const std::string select = "SELECT ";
  if (!bloco || base.compare(0, select.size(), select) != 0) return base;
  return select + "STRAIGHT_JOIN " + base.substr(select.size());
}

TComandoRelatorio ItensDe(const std::string& base, const TFiltrosMovimentacao& f, const TBloco* bloco) {
  TComandoRelatorio c(NaOrdemEscrita(base, bloco));
  DosMovimentosListados(c, "i.idMovimentacao", f, bloco);
  // The listing picks movements that contain the product, and this drops their other items.
  // Without a block the name is also used in the subquery, with the same value.
  if (ProdutoEscolhido(f)) c.Condicao("i.idProduto = :idProduto", "idProduto", Variant(f.Produto));
  // Ordering by movement first is required: TFaixas stores each movement's rows as one contiguous
  // range.
  c.Linha("ORDER BY i.idMovimentacao, i.idItem");
  return c;
}

// The payment type filter chooses movements, not instalments, so a movement picked for one type
// shows its instalments of other types too. The movement has to lead the order here as well, for
// TFaixas.
TComandoRelatorio ContasDe(const std::string& base, const TFiltrosMovimentacao& f, const TBloco* bloco) {
  TComandoRelatorio c(NaOrdemEscrita(base, bloco));
  DosMovimentosListados(c, "c.idOrigem", f, bloco);
  c.Linha("ORDER BY c.idOrigem, c.idConta");
  return c;
}

// The movements in the report's order; with a block, the next `tamanho` of the block's place in the order after
// its last key.
TComandoRelatorio MovimentosDe(const std::string& base, const TFiltrosMovimentacao& f, const TBloco* anterior,
                               int tamanho) {
  TComandoRelatorio c(base + JuncoesItens(f));
  Condicoes(c, f, false);
  // Continues by key instead of by offset: after id 812 in phase 0, the next block asks for phase
  // 0 and ids above 812. No rows are counted and skipped as the report advances.
  if (anterior) {
    c.Condicao(std::string(kFase) + " = :faseBloco", "faseBloco", Variant(anterior->Fase));
    c.Condicao("m.idMovimentacao > :ultimoBloco", "ultimoBloco", anterior->Ultimo);
  }
  // One row per movement even when the item joins repeat it, so neither LIMIT nor the totals count
  // it twice.
  c.Linha("GROUP BY m.idMovimentacao");
  // Inside a block the phase is constant, so the id alone orders it. The full listing sorts by the
  // direction test, where null comes first, then 0, then 1; the phases -1, 0 and 1 repeat that
  // order.
  c.Linha(anterior ? "ORDER BY m.idMovimentacao LIMIT " + std::to_string(tamanho)
                   : "ORDER BY m.modoMov = 'S', m.idMovimentacao");
  return c;
}

}  // namespace

// A null place asks for the full listing, in which case the block size is not used.
TComandoRelatorio ComandoMovimentacaoAnalitico(const std::string& base, const TFiltrosMovimentacao& f) {
  return MovimentosDe(base, f, nullptr, 0);
}

TComandoRelatorio ComandoItensAnalitico(const std::string& base, const TFiltrosMovimentacao& f) {
  return ItensDe(base, f, nullptr);
}

TComandoRelatorio ComandoContasAnalitico(const std::string& base, const TFiltrosMovimentacao& f) {
  return ContasDe(base, f, nullptr);
}

// The size is raised to at least 1. With 0 an empty result would not count as a short block, and
// AbrirBloco would repeat the same statement without end.
TMovimentosEmBlocos::TMovimentosEmBlocos(db::TConnection& conn, TFiltrosMovimentacao f, std::string baseMestre,
                                         std::string baseItens, std::string baseContas, int tamanho)
    : fFiltros(std::move(f)),
      fBaseMestre(std::move(baseMestre)),
      fBaseItens(std::move(baseItens)),
      fBaseContas(std::move(baseContas)),
      fTamanho(std::max(1, tamanho)),
      fMestre(conn, "zqMestre"),
      fItens(conn, "zqDetalhe"),
      fContas(conn, "zqContas") {}

// Puts the master on the given record, counted from 1 over the whole report, and returns false
// when there are no more. Records are expected one after another, or again from 1: blocks are read
// forwards, and asking for the first record after later blocks starts the reading over.
bool TMovimentosEmBlocos::Registro(int registro) {
  // The first block, still held since it was opened, is not read again (a look for rows before the layout).
  if (registro <= 1 && !(fBloco > 0 && fInicio == 1)) {
    // The reading restarts in the lowest phase with -1 as the last key, so that ids from 0 upwards
    // qualify.
    fFase = -1;
    fUltimo = Variant(int64_t{-1});
    fFimDaFase = false;
    fInicio = 1;
    fMestre.Close();
    if (!AbrirBloco()) return false;
  } else if (registro - fInicio >= fMestre.RecordCount()) {
    // With no rows held there is no block to advance from, so the end is reported without another
    // statement.
    if (fMestre.RecordCount() == 0) return false;
    // Has to use the count of the block being left, before AbrirBloco replaces its rows. With 500
    // rows starting at record 1, record 501 moves the start to 501.
    fInicio += fMestre.RecordCount();
    if (!AbrirBloco()) return false;
  }
  // Turns the report's number into a row of the block: record 503 in a block that starts at 501 is
  // row 3.
  fMestre.SetRecNo(registro - fInicio + 1);
  return true;
}

// Loads the next block that has rows, moving on to later phases as needed, and returns false after
// phase 1 is used up. Details are loaded in the same call, so they match the movements held.
bool TMovimentosEmBlocos::AbrirBloco() {
  for (;;) {
    if (fFimDaFase) {
      if (fFase == 1) return false;
      ++fFase;
      // Keys start again in each phase, since an exit may have a lower id than the last entry.
      fUltimo = Variant(int64_t{-1});
      fFimDaFase = false;
    }
    const TBloco anterior{fFase, fUltimo, {}};
    MovimentosDe(fBaseMestre, fFiltros, &anterior, fTamanho).Abrir(fMestre);
    // A short block is the last of its place in the order: the next one needs no statement to know it is empty.
    fFimDaFase = fMestre.RecordCount() < fTamanho;
    // An empty result has just been marked as the end of its phase, so the next pass moves to the
    // next phase or returns.
    if (fMestre.IsEmpty()) continue;
    const int id = fMestre.FieldIndex("idMovimentacao");
    // Rows are ordered by id, so the last one holds the greatest key, from which the next block
    // continues.
    TBloco bloco{fFase, fMestre.RowValue(fMestre.RecordCount(), id), {}};
    bloco.Chaves.reserve(fMestre.RecordCount());
    for (int r = 1; r <= fMestre.RecordCount(); ++r) bloco.Chaves.push_back(fMestre.RowValue(r, id).AsInt64());
    fUltimo = bloco.Ultimo;
    if (fFiltros.Analitico) ItensDe(fBaseItens, fFiltros, &bloco).Abrir(fItens);
    if (fFiltros.FormaPgto) ContasDe(fBaseContas, fFiltros, &bloco).Abrir(fContas);
    // The new number tells TFaixas that its row ranges are out of date. It changes after the
    // details have been opened.
    ++fBloco;
    return true;
  }
}

// No extra joins are added, because the summary's base already names the items and products that
// the conditions use.
TComandoRelatorio ComandoResumoAnalitico(const std::string& base, const TFiltrosMovimentacao& f) {
  TComandoRelatorio c(base);
  Condicoes(c, f, true);
  c.Linha("GROUP BY i.idProduto");
  c.Linha("ORDER BY i.idProduto");
  return c;
}

std::string FiltroMovimentacao(TDateTime inicio, TDateTime fim, const std::string& itemOperacao,
                               const std::string& itemEspecie, const std::string& itemNatOp) {
  return "Período de: " + FormatarDataHoraBR(inicio) + " a " + FormatarDataHoraBR(fim) + " Operação: " + itemOperacao +
         " Espécie: " + ExtrairDescricao(itemEspecie) + " Nat. Op.: " + ExtrairDescricao(itemNatOp);
}

// Adds to what is already there, so the caller has to clear the totals before a new run. A
// direction other than "E" goes to the exits.
void TTotaisMovimentacao::Somar(const std::string& modoMov, const TTotaisDirecao& v) {
  TTotaisDirecao& d = modoMov == "E" ? Entrada : Saida;
  d.TotalBruto += v.TotalBruto;
  d.BcIcms += v.BcIcms;
  d.ValIcms += v.ValIcms;
  d.OutrDesp += v.OutrDesp;
  d.Desconto += v.Desconto;
  d.ValorTotal += v.ValorTotal;
}

std::string TTotaisMovimentacao::Texto(Currency valor) { return NumeroBR(valor.ToDouble(), 2); }

// Lines are 100 characters wide: 52 for the product and three columns of 2 + 14. Entries of 10 and
// exits of 4 show a balance of 6. The padding assumes the fixed-width font that the layout gives
// this text.
std::vector<std::string> TextoResumo(const std::vector<TLinhaResumo>& linhas) {
  auto numero = [](double v) { return "  " + CompletarEsquerda(FloatParaTexto(v, ',', ""), " ", 14); };
  std::vector<std::string> texto = {
      "PRODUTO                                                      ENTRADA           SAIDA           SALDO",
      std::string(100, '=')};
  for (const TLinhaResumo& l : linhas)
    texto.push_back(CompletarDireita(l.IdProduto + "-" + l.Nome, " ", 52) + numero(l.Entrada) + numero(l.Saida) +
                    numero(l.Entrada - l.Saida));
  texto.push_back(std::string(100, '-'));
  return texto;
}

// A dataset that was not opened gives no lines, and a null sum becomes zero.
std::vector<TLinhaResumo> LinhasResumo(db::TQueryDataSet& resumo) {
  std::vector<TLinhaResumo> linhas;
  if (!resumo.Active()) return linhas;
  const int id = resumo.FieldIndex("idProduto"), nome = resumo.FieldIndex("nome");
  const int entrada = resumo.FieldIndex("Entrada"), saida = resumo.FieldIndex("Saida");
  for (int r = 1; r <= resumo.RecordCount(); ++r) {
    auto numero = [&](int campo) {
      const Variant& v = resumo.RowValue(r, campo);
      return v.IsNull() ? 0.0 : v.AsFloat();
    };
    linhas.push_back(
        {resumo.RowValue(r, id).AsString(), resumo.RowValue(r, nome).AsString(), numero(entrada), numero(saida)});
  }
  return linhas;
}

namespace {

using report::TAlignment;

// The rows of a detail dataset ordered by movement: where each movement's rows start and how many there are, read
// again when the rows held are another block's.
class TFaixas {
 public:
  TFaixas(db::TQueryDataSet* ds, std::function<uint64_t()> bloco) : fDs(ds), fBloco(std::move(bloco)) {}
  // The first row and the count of the movement's rows; {0, 0} for none.
  std::pair<int, int> De(const std::string& idMovimentacao) {
    // fLido is needed besides the number: a report read whole stays at block 0, which equals the
    // initial fLidoBloco, and its rows would otherwise not be read.
    if (const uint64_t bloco = fBloco(); !fLido || bloco != fLidoBloco) Ler(bloco);
    auto it = fFaixas.find(idMovimentacao);
    return it == fFaixas.end() ? std::pair<int, int>{0, 0} : it->second;
  }

 private:
  // Walks the rows once per block and stores where each movement begins. Rows 1 to 3 of one
  // movement and 4 to 5 of the next give {1, 3} and {4, 2}.
  void Ler(uint64_t bloco) {
    fFaixas.clear();
    // Marked as read even when there is no open dataset, so the lookup then finds nothing and does
    // not try again for each movement.
    fLido = true;
    fLidoBloco = bloco;
    if (!fDs || !fDs->Active()) return;
    const int campo = fDs->FieldIndex("idMovimentacao");
    for (int r = 1; r <= fDs->RecordCount(); ++r) {
      auto& faixa = fFaixas[fDs->RowValue(r, campo).AsString()];
      // A new map entry starts as {0, 0}, so a zero count identifies the movement's first row.
      if (faixa.second == 0) faixa.first = r;
      ++faixa.second;
    }
  }
  db::TQueryDataSet* fDs;
  std::function<uint64_t()> fBloco;
  bool fLido = false;
  uint64_t fLidoBloco = 0;
  std::map<std::string, std::pair<int, int>> fFaixas;
};

// Where the layout reads its rows: the whole month opened, or one block at a time.
struct TFonte {
  db::TQueryDataSet& Mestre;
  // Null leaves this detail out of the layout; the same holds for Contas.
  db::TQueryDataSet* Itens = nullptr;
  db::TQueryDataSet* Contas = nullptr;
  // Moves the master to a record by number and reports the end; the block reader loads new rows
  // from inside this call.
  report::TDataRecordEvent Registros;
  // The number of the block now held, constant when the rows were opened all at once.
  std::function<uint64_t()> Bloco;
};

// A null amount counts as zero in the totals.
Currency Valor(db::TQueryDataSet& ds, const char* campo) {
  db::TDataField& f = ds.FieldByName(campo);
  return f.IsNull() ? Currency() : Currency::FromDouble(f.AsFloat());
}

// The rows of one movement under its master line: a title band, then one striped band per row.
report::TBand& Detalhe(report::TReport& r, db::TQueryDataSet& mestre, db::TQueryDataSet& ds,
                       std::shared_ptr<TFaixas> faixas, const std::string& nome, const std::string& titulos,
                       const std::string& linhas, const std::vector<TColuna>& colunas) {
  report::TSubDetail& sub = r.AddSubDetail(nome);
  // Shared by the two handlers below, which run long after this function has returned: the first
  // stores the current movement's range and the second walks it.
  auto faixa = std::make_shared<std::pair<int, int>>();
  sub.BeforePrint = [&mestre, faixas, faixa](report::TSubDetail&, bool& imprimir) {
    *faixa = faixas->De(mestre.FieldByName("idMovimentacao").AsString());
    // A movement without rows prints no titles.
    imprimir = faixa->second > 0;
  };
  sub.OnDataRecord = [&ds, faixa](int registro, bool& fim) {
    // Record numbers start at 1 for each movement. With the range {4, 2}, records 1 and 2 go to
    // rows 4 and 5, and record 3 ends the detail.
    fim = registro > faixa->second;
    if (!fim) ds.SetRecNo(faixa->first + registro - 1);
  };
  TitulosColunas(sub.AddBand(titulos, report::TBandType::Header, 18), colunas);
  report::TBand& banda = sub.AddBand(linhas, report::TBandType::Detail, 18);
  ColunasDeDados(banda, ds, colunas);
  Zebrar(banda);
  // Returned so that the caller can extend BeforePrint; it has to call the handler already set
  // here.
  return banda;
}

// The grid of the entry and exit totals.
report::TBand& GradeTotais(report::TReport& r, const TTotaisMovimentacao& totais) {
  // The value labels are created empty and their pointers kept, because the amounts are known only
  // after the rows have printed. The totals are held by reference and must outlive the report.
  report::TBand& banda = r.AddBand("ReportSummary1", report::TBandType::Summary, 66);
  banda.Borders.Top = true;
  // The titles, the field names and the values listed in preencher are matched by position, so a
  // new column has to be inserted at the same place in each.
  const char* titulos[] = {"TOTAL BRUTO", "BC ICMS", "VAL ICMS", "OUTR. DESP", "VALOR TOTAL"};
  const char* campos[] = {"TotalBruto", "BcIcms", "ValIcms", "OutrDesp", "ValorTotal"};
  const int rotulo = 120, largura = 150;
  auto texto = [&banda](const std::string& nome, int left, int top, int width, const std::string& caption,
                        TAlignment alinhamento, bool negrito) -> report::TLabel& {
    report::TLabel& l = banda.Add<report::TLabel>(nome, left, top, width, 18);
    l.Caption = caption;
    l.Alignment = alinhamento;
    l.Font.Size = 9;
    l.Font.Bold = negrito;
    return l;
  };
  for (int c = 0; c < 5; ++c)
    texto(std::string("tit") + campos[c], rotulo + c * largura, 4, largura - 6, titulos[c], TAlignment::Right, true);
  texto("lblEntrada", 0, 24, rotulo, "ENTRADA", TAlignment::Left, true);
  texto("lblSaida", 0, 44, rotulo, "SAÍDA", TAlignment::Left, true);
  std::vector<report::TLabel*> entrada, saida;
  for (int c = 0; c < 5; ++c) {
    entrada.push_back(&texto(std::string("Entrada") + campos[c], rotulo + c * largura, 24, largura - 6, "",
                             TAlignment::Right, false));
    saida.push_back(
        &texto(std::string("Saida") + campos[c], rotulo + c * largura, 44, largura - 6, "", TAlignment::Right, false));
  }
  // PreencherTotais: the texts of the accumulators once the rows have been laid out.
  banda.BeforePrint = [&totais, entrada, saida](report::TBand&, bool&) {
    auto preencher = [](const TTotaisDirecao& d, const std::vector<report::TLabel*>& l) {
      const Currency valores[] = {d.TotalBruto, d.BcIcms, d.ValIcms, d.OutrDesp, d.ValorTotal};
      for (int c = 0; c < 5; ++c) l[c]->Caption = TTotaisMovimentacao::Texto(valores[c]);
    };
    preencher(totais.Entrada, entrada);
    preencher(totais.Saida, saida);
  };
  return banda;
}

std::unique_ptr<report::TReport> Relatorio(const TFonte& fonte, const TOpcoesAnalitico& opcoes,
                                           const TEmpresa& empresa, TTotaisMovimentacao& totais) {
  db::TQueryDataSet& mestre = fonte.Mestre;
  auto r = std::make_unique<report::TReport>();
  r->Name = "frxReport";
  r->Page.SetOrientation(report::TOrientation::Landscape);
  // PreencherCabecalho: the accumulators start from zero at each preparation.
  r->BeforePrint = [&totais](report::TReport&, bool&) { totais = {}; };
  const int largura = r->Page.PrintableWidthPixels();
  const TCabecalho cabecalho = MontarCabecalho(*r, empresa, "Movimentacação do Estoque");
  cabecalho.Filtro->Caption = opcoes.Filtro;
  // Relies on MontarCabecalho having already added a band with this name, since the result is used
  // without a check.
  report::TLabel& nota = r->FindBand("ChildBand2")->Add<report::TLabel>("QRLabelNota", 420, 8, largura - 600, 18);
  nota.Caption = opcoes.LabelNota;
  nota.Font.Size = 10;
  nota.Font.Bold = true;

  const std::vector<TColuna> colunas = {
      {"NF", "numNF", 0, 68},
      {"Esp.", "tpNota", 70, 44},
      {"Tipo", "modoMov", 116, 32},
      {"Destinatário/Emitente", "nomePessoa", 150, 298},
      {"Dt. Mov", "dtMovimentacao", 450, 72, TFormato::Data},
      {"Total Bruto", "totalBruto", 524, 85, TFormato::Moeda, TAlignment::Right},
      {"BC ICMS", "bcICMS", 611, 85, TFormato::Numero, TAlignment::Right},
      {"Val. ICMS", "valICMS", 698, 85, TFormato::Moeda, TAlignment::Right},
      {"Outr. Desp", "valOutrasDespesas", 785, 85, TFormato::Moeda, TAlignment::Right},
      {"Desconto", "valDesconto", 872, 85, TFormato::Moeda, TAlignment::Right},
      {"Valor Total", "totalLiquido", 959, 88, TFormato::Moeda, TAlignment::Right}};
  TitulosColunas(r->AddBand("Header1", report::TBandType::ColumnHeader, 18), colunas);
  report::TBand& movimento = r->AddBand("MasterData2", report::TBandType::Detail, 18);
  movimento.Borders.Top = true;
  movimento.Borders.Color = report::clSilver;
  ColunasDeDados(movimento, mestre, colunas);
  // Copied to a local so the handlers capture the value: they run when the report is prepared,
  // when opcoes may be gone.
  const bool produtoUnico = opcoes.ProdutoUnico;
  // SomarTotaisMovimentacao: the movement's stored totals, unless one product's lines make the totals.
  movimento.BeforePrint = [&mestre, &totais, produtoUnico, preencher = movimento.BeforePrint](report::TBand& b,
                                                                                              bool& imprimir) {
    // The handler installed by ColunasDeDados was saved in the capture and runs first; replacing
    // it without this call would leave the columns unfilled.
    preencher(b, imprimir);
    // The stored totals cover the whole movement. If the chosen product makes up 30 of a movement
    // of 100, the report has to total 30, which the item band adds.
    if (produtoUnico) return;
    totais.Somar(mestre.FieldByName("modoMov").AsString(),
                 {Valor(mestre, "totalBruto"), Valor(mestre, "bcICMS"), Valor(mestre, "valICMS"),
                  Valor(mestre, "valOutrasDespesas"), Valor(mestre, "valDesconto"), Valor(mestre, "totalLiquido")});
  };

  if (fonte.Itens) {
    db::TQueryDataSet& itens = *fonte.Itens;
    report::TBand& item = Detalhe(*r, mestre, itens, std::make_shared<TFaixas>(&itens, fonte.Bloco), "Detalhamento",
                                  "HeaderDetalhamento", "DetailDetalhamento",
                                  {{"Item", "idItem", 40, 40},
                                   {"Cod.Prod", "idProduto", 82, 60},
                                   {"Nome do Produto", "nome", 144, 376},
                                   {"UN", "un", 522, 36},
                                   {"Qtde", "qtde", 560, 80, TFormato::Quantidade, TAlignment::Right},
                                   {"Val. Unit", "valUn", 642, 90, TFormato::Moeda, TAlignment::Right},
                                   {"SubTotal", "subTotal", 734, 90, TFormato::Moeda, TAlignment::Right}});
    // SomarTotaisItem: a cancelled item is struck out and adds nothing; with one product its lines make the
    // totals.
    item.BeforePrint = [&mestre, &itens, &totais, produtoUnico, anterior = item.BeforePrint](report::TBand& b,
                                                                                             bool& imprimir) {
      // Keeps the column filling and the striping that Detalhe had set up before this handler took
      // its place.
      anterior(b, imprimir);
      const bool cancelado = itens.FieldByName("cancelado").AsString() == "S";
      // Assigned for each row in both directions, because the band is reused and would otherwise
      // stay struck out after a cancelled item.
      b.StrikeOut = cancelado;
      if (cancelado || !produtoUnico) return;
      // The direction comes from the master, which stays on the item's movement while its details
      // print.
      totais.Somar(mestre.FieldByName("modoMov").AsString(),
                   {Valor(itens, "subTotal"), Valor(itens, "bcICMS"), Valor(itens, "vICMS"),
                    Valor(itens, "valOutrasDespesas"), Valor(itens, "valDesconto"), Valor(itens, "totalLiquido")});
    };
  }
  if (fonte.Contas) {
    db::TQueryDataSet& contas = *fonte.Contas;
    Detalhe(*r, mestre, contas, std::make_shared<TFaixas>(&contas, fonte.Bloco), "FormaPg", "HeaderFormaPg", "DetailFormaPg",
            {{"Conta", "conta", 40, 60},
             {"Parcela", "parcelas", 102, 60},
             {"Dt. Vencimento", "dtVencimento", 164, 90, TFormato::Data},
             {"Valor", "valor", 256, 90, TFormato::Moeda, TAlignment::Right},
             {"Dt. Baixa", "dtBaixa", 360, 90, TFormato::Data},
             {"V. Pago", "valBaixa", 452, 90, TFormato::Moeda, TAlignment::Right},
             {"Forma Pgto.", "descricao", 556, 200}});
  }
  // Set on the report itself, so this one handler paces the master rows and, in block mode, the
  // loading of their details.
  r->OnDataRecord = fonte.Registros;
  report::TBand& grade = GradeTotais(*r, totais);

  if (opcoes.Resumo) {
    // The summary on pages of its own.
    report::TBand& resumo = grade.AddChild("ChildResumo", 26);
    // Starts a new page before the summary, which hangs from the totals grid and therefore follows
    // it.
    resumo.PageBreaking = report::TPageBreaking::BeforePrint;
    report::TLabel& titulo = resumo.Add<report::TLabel>("lblResumo", 0, 2, 200, 22);
    titulo.Caption = "Resumo";
    titulo.Font.Size = 12;
    titulo.Font.Bold = true;
    MemoFixo(resumo, "mResumo", 26, largura, opcoes.mResumo, FonteFixa(8));
  }
  return r;
}

}  // namespace

std::unique_ptr<report::TReport> RelatorioMovimentacaoAnalitico(db::TQueryDataSet& mestre,
                                                                const TOpcoesAnalitico& opcoes, const TEmpresa& empresa,
                                                                TTotaisMovimentacao& totais) {
  // The constant block number makes TFaixas read its ranges once, which suits datasets that stay
  // open and unchanged through the layout.
  return Relatorio({mestre, opcoes.Itens, opcoes.Contas, RegistrosDe(mestre), [] { return uint64_t{0}; }}, opcoes,
                   empresa, totais);
}

std::unique_ptr<report::TReport> RelatorioMovimentacaoAnalitico(TMovimentosEmBlocos& blocos,
                                                                const TOpcoesAnalitico& opcoes, const TEmpresa& empresa,
                                                                TTotaisMovimentacao& totais) {
  // Registro answers whether a record exists, while the report asks whether the data has ended,
  // hence the negation. The reader is captured by reference here and below, so it has to live as
  // long as the report does.
  auto registros = [&blocos](int registro, bool& fim) { fim = !blocos.Registro(registro); };
  return Relatorio({blocos.Mestre(), blocos.Itens(), blocos.Contas(), registros, [&blocos] { return blocos.Bloco(); }},
                   opcoes, empresa, totais);
}

}  // namespace relatorios

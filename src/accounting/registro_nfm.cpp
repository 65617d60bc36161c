/*
 * Writes the goods notes of the export: an NFM line per note and, for a note in effect, a PNM line
 * per item and an INM line per group of items with the same CFOP, ICMS rate and tax codes. It also
 * holds what the note writers share: the count that splits a period into blocks, the loading of
 * the products, and a reader that fetches the next step of notes while the current one is written.
 * The run counts first, then loads products, then walks the blocks, handing item rows to one
 * callback and finished notes to another; both fill buffers that are emptied after each note.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "accounting/cfops_st.h"
#include "accounting/registros_notas.h"
#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "entities/valida_chave_nfe.h"
#include "platform/db/field_lookup.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"
#include "platform/rtl/variant.h"

namespace fortes {

namespace {

// A cancelled entry of the company's own issue belongs to the exits; `t` is the note's alias.
std::string ModoNFM(const char* t) {
  return Concat("IF(", t, ".stMov = 'C' AND ", t, ".modoMov = 'E' AND ", t, ".docProprio = 'S', 'S', ", t, ".modoMov)");
}

// A CFOP as the registry's key compares it: without letter case or trailing blanks.
std::string ChaveCfop(std::string_view codigo) { return UpperCase(TrimRight(codigo)); }

// Whether each registered CFOP describes a return, asked once of the server so that its collation matches the
// description as it did per item row.
std::map<std::string, bool> CfopsDeDevolucao(db::TConnection& conexao) {
  // Filled and searched through ChaveCfop, so both sides must use it. A null description makes
  // LIKE null, which is stored as false.
  std::map<std::string, bool> devolucoes;
  db::TQuery q(conexao, "SELECT codCfop, descricao LIKE '%Devolução%' AS devolucao FROM cfops");
  for (q.OpenForward(); !q.Eof(); q.Next())
    devolucoes[ChaveCfop(q.Field(0).AsString())] = !q.Field(1).IsNull() && q.Field(1).AsInt64() != 0;
  return devolucoes;
}

// The goods notes' species (alias m): NF1 and NF-e without the NFC-e.
const char* const kEspeciesNFM = "m.tpNota IN ('NF1', 'NFe') AND UPPER(COALESCE(m.especie, '')) <> 'NFCE'";

// The run's goods notes (alias m): every status but the one being assembled.
std::string NotasNFM() {
  // Leaves :inicio, :fim and :modo to be set by Parametros. The direction compared is the computed
  // one, so a cancelled entry of own issue is found when :modo is 'S'.
  return Concat(kEspeciesNFM,
                " AND m.stMov <> 'M'\n"
                "  AND m.dtMovimentacao BETWEEN :inicio AND :fim AND ",
                ModoNFM("m"), " = :modo");
}

constexpr std::array<std::string_view, 23> kCfopsEntradaCombustivel = {
    "1651", "1652", "1653", "1658", "1659", "1660", "1661", "1662", "1663", "1664", "2651", "2652",
    "2653", "2658", "2659", "2660", "2661", "2662", "2663", "2664", "3651", "3652", "3653"};

// The match is on the exact text, so a code with trailing blanks or punctuation is not found.
bool EhCfopEntradaCombustivel(std::string_view cfop) {
  return std::find(kCfopsEntradaCombustivel.begin(), kCfopsEntradaCombustivel.end(), cfop) !=
         kCfopsEntradaCombustivel.end();
}

// The ICMS codes whose FCP values a note from Ceará carries.
bool NoConjuntoFCP(const std::string& cstICMS) {
  // The code is tested in two ways, as it may come in either form: 020 matches through its part,
  // 20, while 102 has part 2 and matches only as the whole number 102.
  const int parte = ParteCst(cstICMS);
  const int64_t codigo = InteiroOuZero(cstICMS);
  for (int p : {0, 10, 20, 40, 41, 50, 51, 70, 90})
    if (parte == p) return true;
  for (int c : {101, 102, 103, 300, 400})
    if (codigo == c) return true;
  return false;
}

// PNM asks this with the item's code and INM with the group's, so both line types inform the FCP
// fields under the same rule.
bool CondicaoFCP(bool entrada, const std::string& docProprio, const std::string& uf, const std::string& tpNota,
                 const std::string& cstICMS) {
  return entrada && docProprio != "S" && uf == "CE" && tpNota == "NFe" && NoConjuntoFCP(cstICMS);
}

// Drops the time of day, so a note issued at 18:00 and moved at 00:00 of the same day is not
// reported as issued after its movement.
int64_t Dia(TDateTime data) { return static_cast<int64_t>(std::floor(data)); }

}  // namespace

// Takes the second and third characters and leaves out the first, the origin digit of a
// three-digit code: 060 gives 60. A three-digit code such as 102 gives 2, so callers that need the
// whole code read it apart. A text shorter than two characters goes on as empty.
int ParteCst(const std::string& cstICMS) {
  return static_cast<int>(InteiroOuZero(cstICMS.size() > 1 ? cstICMS.substr(1, 2) : std::string()));
}

// Brings the three-digit codes of the simplified regime to a two-digit situation, as in 102 to 00
// or 500 to 60. The result is text because the leading zero of 00 matters.
std::string ConverterCstIcms(int64_t codigo) {
  switch (codigo) {
    case 0: return "00";
    case 101:
    case 102: return "00";
    case 201:
    case 202: return "10";
    case 203: return "30";
    case 300: return "41";
    case 400: return "40";
    case 500: return "60";
    case 900: return "90";
    default: {
      // Other codes keep their last two digits, which removes an origin digit: 160 gives 60. A
      // number of one digit goes out as it is, without a zero in front.
      const std::string s = std::to_string(codigo);
      return s.size() > 2 ? s.substr(s.size() - 2) : s;
    }
  }
}

// Expects the result of ParteCst, not the whole code: 040 must arrive as 40 to be given type 2.
// Parts such as 20 and 60 fall to type 3.
std::string TipoTributacaoIcms(int parteCst) {
  if (parteCst == 0) return "1";
  if (parteCst == 40 || parteCst == 41) return "2";
  return "3";
}

// Must agree with Valores: when the codes come from the product no columns are asked for, and
// Valores then does not look for them in the row. The text opens with a comma because it is
// appended to a list of columns.
std::string TColunasCst::Selecao() const {
  return doProduto ? std::string() : ", i.orig AS origem, i.cstICMS, i.cstCOFINS, i.cstPIS";
}

// The order is fixed as origin, ICMS, COFINS, PIS, since Ler and ChaveDoItem pick by index. The
// pointers lead into the row or the product, so they must be used before the row moves on.
std::array<const Variant*, 4> TColunasCst::Valores(db::TCamposConsulta& c, const TProdutoNota& p) const {
  if (!doProduto) return {&c["origem"], &c["cstICMS"], &c["cstCOFINS"], &c["cstPIS"]};
  if (entradas) return {&p.origemEnt, &p.cstICMSEnt, &p.cstCOFINSEnt, &p.cstPISEnt};
  return {&p.origem, &p.cstICMS, &p.cstCOFINS, &p.cstPIS};
}

TProdutosNotas ProdutosDoPeriodo(db::TConnection& conexao, TDateTime inicio, TDateTime fim) {
  // Each product looks among its own items, by its index, only between the least and the greatest item key of
  // the period's notes' keys, and stops at the first of the period.
  const char* const periodo = "m.dtMovimentacao BETWEEN :inicio AND :fim";
  db::TQuery faixa(conexao, FaixaItensDoPeriodo(periodo));
  faixa.ParamByName("inicio") = Variant::Date(inicio);
  faixa.ParamByName("fim") = Variant::Date(fim);
  faixa.Open();
  // No items in the period means no key range, so the product query is not run and the result is
  // empty.
  if (faixa.Eof() || faixa.Field(0).IsNull()) return {};
  db::TQuery q(conexao,
               Concat("SELECT p.idProduto, p.un, p.nome, p.idNatReceitaPIS, p.idNatReceitaCOFINS,\n"
                      "  p.natComtribuicaoEstPIS, p.natCreditoEstPIS, p.natComtribuicaoEstCOFINS, p.natCreditoEstCOFINS, p.decreto29560,\n"
                      "  p.origem, p.cstICMS, p.cstCOFINS, p.cstPIS, p.origemEnt, p.cstICMSEnt, p.cstCOFINSEnt,"
                      " p.cstPISEnt\n"
                      "FROM produtos p\n"
                      // A first item per product, not EXISTS: the server would make EXISTS a join that reads every
                      // item of the period.
                      "WHERE (SELECT i.idMovimentacaoItem FROM itens i\n"
                      "  JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                      "  WHERE i.idProduto = p.idProduto AND i.idMovimentacaoItem BETWEEN :primeiro AND :ultimo AND ",
                      periodo, " LIMIT 1) IS NOT NULL"));
  q.ParamByName("primeiro") = faixa.Field(0);
  q.ParamByName("ultimo") = faixa.Field(1);
  q.ParamByName("inicio") = Variant::Date(inicio);
  q.ParamByName("fim") = Variant::Date(fim);
  TProdutosNotas produtos;
  for (q.OpenForward(); !q.Eof(); q.Next()) {
    TProdutoNota& p = produtos[q.Field(0).AsInt64()];
    // This list follows the order of the SELECT, shifted by one because column 0 is the key. A
    // column added to one must be added at the same place in the other.
    Variant* const colunas[] = {&p.un, &p.nome, &p.idNatReceitaPIS, &p.idNatReceitaCOFINS, &p.natComtribuicaoEstPIS,
                                &p.natCreditoEstPIS, &p.natComtribuicaoEstCOFINS, &p.natCreditoEstCOFINS,
                                &p.decreto29560, &p.origem, &p.cstICMS, &p.cstCOFINS, &p.cstPIS, &p.origemEnt,
                                &p.cstICMSEnt, &p.cstCOFINSEnt, &p.cstPISEnt};
    for (size_t k = 0; k < std::size(colunas); ++k) *colunas[k] = q.Field(static_cast<int>(k) + 1);
  }
  return produtos;
}

// A blank origin counts as 0 before any conversion is tried; other text is left to Variant to
// convert.
int64_t OrigemInteira(const std::string& origem) {
  const std::string t = Trim(origem);
  return t.empty() ? 0 : Variant(t).AsInt64();
}

std::string Observacoes(const std::string& infAdFisco, const std::string& infCpl) {
  std::string r = infAdFisco + " " + infCpl;
  // Line breaks would split the record, so they are removed, not replaced: "a\r\nb" becomes "ab".
  // The blank between the two texts is there even when both are empty.
  r.erase(std::remove_if(r.begin(), r.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), r.end());
  return r;
}

// Sets only the values that stay the same for the whole run. The stored direction is set for each
// pass and the key limits for each step.
void TRegistroNotas::Parametros(db::TQuery& q) const {
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.ParamByName("modo") = Variant(ModoMovimentacao);
}

void TRegistroNotas::TItemNota::Ler(db::TCamposConsulta& c, const TProdutoNota& p, const TColunasCst& cst,
                                    bool normal) {
  // The codes come from the product or from the row, as cst decides, and are copied to text here
  // because the row will move on.
  const std::array<const Variant*, 4> codigos = cst.Valores(c, p);
  idMovimentacaoItem = c["idMovimentacaoItem"].AsInt64();
  idItem = c["idItem"].AsInt64();
  idProduto = c["idProduto"].AsInt64();
  un = p.un.AsString();
  codCfop = c["codCfop"].AsString();
  origem = codigos[0]->AsString();
  cstICMS = codigos[1]->AsString();
  cstCOFINS = codigos[2]->AsString();
  cstPIS = codigos[3]->AsString();
  idNatReceitaPIS = p.idNatReceitaPIS.AsString();
  idNatReceitaCOFINS = p.idNatReceitaCOFINS.AsString();
  qtde = c["qtde"].AsCurrency();
  subTotal = c["subTotal"].AsCurrency();
  valDesconto = c["iValDesconto"].AsCurrency();
  valFrete = c["iValFrete"].AsCurrency();
  valSeguro = c["iValSeguro"].AsCurrency();
  valOutrasDespesas = c["iValOutrasDespesas"].AsCurrency();
  bcICMS = c["bcICMS"].AsCurrency();
  pICMS = c["pICMS"].AsCurrency();
  vICMS = c["vICMS"].AsCurrency();
  // The key is built from the raw values, not from the texts above, so that a null stays distinct
  // from an empty text.
  chave = ChaveDoItem(c["codCfop"], c["pICMS"], codigos, normal);
}

std::string TRegistroNotas::BlocoDeNotas() {
  // Pages by key instead of by offset: each step starts after the last key read. That works only
  // with this ascending order, because the last row's key becomes the next :depois.
  return " AND m.idMovimentacao > :depois AND m.idMovimentacao <= :limite\nORDER BY m.idMovimentacao LIMIT " +
         std::to_string(kLidasPorVez);
}

const char* TRegistroNotas::ItensDoBloco() {
  // Has no LIMIT: :ate is the key of the last note actually read, so the step brings the items of
  // exactly those notes, in the same key order.
  return " AND m.idMovimentacao > :depois AND m.idMovimentacao <= :ate\nORDER BY m.idMovimentacao";
}

namespace {

// A query of the same text as `q`, given the same values.
void MesmosValores(const db::TQuery& q, db::TQuery& copia) {
  // Copying by position is right only because both queries have the same text. Values not yet
  // assigned, such as the key limits, stay unassigned and are set for each step.
  for (size_t k = 0; k < q.Params().size(); ++k)
    if (q.Params()[k].Assigned()) copia.Param(k) = q.Params()[k].Value();
}

}  // namespace

// Holds two pairs of queries, the caller's and a copy, so that one can be written while the other
// loads. The caller must have set the run's values and :guardado beforehand, since they are copied
// once, here.
TLeituraNotas::TLeituraNotas(db::TQuery& notas, db::TQuery& itens, db::TCamposConsulta& n, db::TCamposConsulta& c,
                             const TBlocosNotas& blocos)
    : n_(n),
      c_(c),
      inicios_(blocos.inicios),
      notas1_(notas),
      itens1_(itens),
      notas2_(notas.Connection(), notas.SQL()),
      itens2_(itens.Connection(), itens.SQL()),
      atual_{&notas, &itens, {}},
      proxima_{&notas2_, &itens2_, {}} {
  MesmosValores(notas, notas2_);
  MesmosValores(itens, itens2_);
}

TLeituraNotas::~TLeituraNotas() {
  // The pairs may have been swapped, so the four are reached through the two stages. This also
  // closes a query that was sent and not yet received, when a walk ends early.
  for (db::TQuery* q : {atual_.notas, atual_.itens, proxima_.notas, proxima_.itens}) q->Close();
  // The look-ups may have followed the second pair, which goes with this walk: the caller's next walk reads
  // through them again.
  n_.Ler(notas1_);
  c_.Ler(itens1_);
}

// Turns a block into limits on the key, the lower one excluded. With starts 10 and 5000, block 0
// reads after 9 up to 4999, and block 1 after 4999 with no upper end. Past the last block there is
// no step.
std::optional<TLeituraNotas::TPasso> TLeituraNotas::DoBloco(size_t bloco) const {
  if (bloco >= inicios_.size()) return std::nullopt;
  // The last block has no end: notes written since the count are read too.
  const int64_t limite = bloco + 1 < inicios_.size() ? inicios_[bloco + 1] - 1 : std::numeric_limits<int64_t>::max();
  return TPasso{bloco, inicios_[bloco] - 1, limite};
}

std::optional<TLeituraNotas::TPasso> TLeituraNotas::Seguinte(const TEtapa& e) const {
  // A full step that ended before the block's limit may have left notes behind, so the next one
  // goes on from its last key: with limit 4999 and last key 3000, it reads from 3001 to 4999. A
  // short step means the block is finished. Depends on NotasLidas having set lidas and ate.
  if (e.lidas == static_cast<uint64_t>(TRegistroNotas::kLidasPorVez) && e.ate < e.passo.limite)
    return TPasso{e.passo.bloco, e.ate, e.passo.limite};
  return DoBloco(e.passo.bloco + 1);
}

// Must run before the notes query is opened or sent. The items query gets its limits later, as
// they depend on the last note read.
void TLeituraNotas::Posicionar(TEtapa& e, const TPasso& p) {
  e.passo = p;
  e.notas->ParamByName("depois") = Variant(p.depois);
  e.notas->ParamByName("limite") = Variant(p.limite);
}

void TLeituraNotas::NotasLidas(TEtapa& e) {
  e.lidas = e.notas->RecordCount();
  // An empty step leaves the items query without new limits, so the callers must not open or send
  // it.
  if (e.lidas == 0) return;
  // Jumps to the last row for its key, which is the greatest because of the ORDER BY, then returns
  // to the first so that the walk starts there.
  e.notas->MoveTo(e.lidas - 1);
  e.ate = e.notas->FieldByName("idMovimentacao").AsInt64();
  e.notas->MoveTo(0);
  e.itens->ParamByName("depois") = Variant(e.passo.depois);
  e.itens->ParamByName("ate") = Variant(e.ate);
}

// The first step has nothing to run beside, so it is opened directly; the second is sent before
// returning. False means there are no blocks at all; a block that turns out empty still returns
// true.
bool TLeituraNotas::Primeira() {
  const std::optional<TPasso> passo = DoBloco(0);
  if (!passo) return false;
  Posicionar(atual_, *passo);
  atual_.notas->Open();
  NotasLidas(atual_);
  if (atual_.lidas > 0) atual_.itens->Open();
  EnviarSeguinte();
  return true;
}

void TLeituraNotas::EnviarSeguinte() {
  // The two fields are the state of the next step: haProxima_ says that there is one, envio_ which
  // of its queries is on its way. They are cleared first so that the early return leaves neither
  // set.
  haProxima_ = false;
  envio_ = TEnvio::nenhum;
  const std::optional<TPasso> seguinte = Seguinte(atual_);
  if (!seguinte) return;
  Posicionar(proxima_, *seguinte);
  // Only the notes can be sent now, because the items need the key of the last note received.
  proxima_.notas->Start();
  haProxima_ = true;
  envio_ = TEnvio::notas;
}

// To be called only while envio_ is notas. It takes in the notes and sends their items; with no
// notes envio_ stays at nenhum, so Proxima does not wait for items that were not asked for.
void TLeituraNotas::ReceberNotas() {
  proxima_.notas->OpenStarted();
  NotasLidas(proxima_);
  envio_ = TEnvio::nenhum;
  if (proxima_.lidas == 0) return;
  proxima_.itens->Start();
  envio_ = TEnvio::itens;
}

void TLeituraNotas::Adiantar() {
  // Does not wait: it acts only when the notes are ready, and getting the items under way early
  // shortens the wait in Proxima. Repeated calls do no harm, as ReceberNotas changes envio_.
  if (envio_ == TEnvio::notas && proxima_.notas->Ready()) ReceberNotas();
}

bool TLeituraNotas::Proxima() {
  if (!haProxima_) {
    atual_.notas->Close();
    atual_.itens->Close();
    return false;
  }
  // The two tests run in sequence, not as alternatives: ReceberNotas may move envio_ from notas to
  // itens, and the second must then see it.
  if (envio_ == TEnvio::notas) ReceberNotas();
  if (envio_ == TEnvio::itens) proxima_.itens->OpenStarted();
  // The step written is dropped before the one after the next is sent.
  atual_.notas->Close();
  atual_.itens->Close();
  // The stages hold pointers, so the swap moves no rows. The look-ups are then pointed at the new
  // current pair, or they would go on reading the closed one.
  std::swap(atual_, proxima_);
  n_.Ler(*atual_.notas);
  c_.Ler(*atual_.itens);
  // Has to follow the swap, because Seguinte works out the next step from atual_.
  EnviarSeguinte();
  return true;
}

TNotasDaExecucao TRegistroNotas::IniciarBarraNotas() {
  TNotasDaExecucao porModo;
  // A count handed in beforehand is used once and cleared, so a second run counts afresh. Without
  // one, the writer counts its own direction.
  if (Contadas) {
    porModo = std::move(*Contadas);
    Contadas.reset();
  } else {
    porModo = ContarNotas(Conexao(), DtInicio, DtFim, {ModoMovimentacao}).Execucao(Registro(), ModoMovimentacao);
  }
  uint64_t total = 0;
  // The bar covers the whole run, so the notes of each stored direction are added together.
  for (const auto& [modo, blocos] : porModo) total += blocos.quantas;
  IniciarBarra(total);
  return porModo;
}

std::shared_ptr<const TProdutosNotas> TRegistroNotas::ProdutosDaExecucao(const TNotasDaExecucao& notas) {
  // Takes the products handed in and clears the member, so they are not kept for a later run.
  // Otherwise they are loaded, and a run without notes gets an empty set with no query.
  std::shared_ptr<const TProdutosNotas> produtos = std::exchange(Produtos, nullptr);
  if (!produtos)
    produtos = std::make_shared<const TProdutosNotas>(notas.empty() ? TProdutosNotas{}
                                                                    : ProdutosDoPeriodo(Conexao(), DtInicio, DtFim));
  return produtos;
}

TChaveResumo TRegistroNotas::ChaveDoItem(const Variant& codCfop, const Variant& pICMS,
                                         const std::array<const Variant*, 4>& codigos, bool normal) {
  // After the CFOP and the rate, the key takes origin and ICMS code (indexes 0 and 1) when normal,
  // otherwise COFINS and PIS (2 and 3). Items that differ in the other two codes fall in one
  // group.
  return {ChaveTexto(codCfop), ChaveValor(pICMS), ChaveTexto(*codigos[normal ? 0 : 2]),
          ChaveTexto(*codigos[normal ? 1 : 3])};
}

bool CstsDoProduto(db::TConnection& conexao) {
  // With no setting the default is "0", which takes the codes from the product; any other value
  // takes them from the note's items.
  return Trim(GetConfig("fortes", "OrigemCSTs", Variant(std::string("0")), conexao).AsString()) == "0";
}

// The flag in front keeps a null apart from an empty text, so the two do not share a group;
// ChaveValor does the same for a null and a zero rate.
TCampoChave<std::string> ChaveTexto(const Variant& v) {
  if (v.IsNull()) return {};
  return {true, v.AsString()};
}

TCampoChave<Currency> ChaveValor(const Variant& v) {
  if (v.IsNull()) return {};
  return {true, v.AsCurrency()};
}

TNotasDaExecucao TContagemNotas::Execucao(const std::string& registro, const std::string& modo) const {
  // Searches without inserting; a registry and direction that were not counted give an empty
  // result, which the writers read as no notes.
  const auto e = execucoes.find({registro, modo});
  return e == execucoes.end() ? TNotasDaExecucao{} : e->second;
}

TContagemNotas ContarNotas(db::TConnection& conexao, TDateTime inicio, TDateTime fim,
                          const std::vector<std::string>& modos) {
  std::string lista;
  for (const std::string& modo : modos) lista += Concat(lista.empty() ? "'" : ", '", modo, "'");
  // An empty list would produce "IN ()", which is not valid SQL, so no directions gives zero
  // counts with no query.
  if (lista.empty()) return TContagemNotas{};
  // Both families in both stored directions, as the exits of the goods notes hold the company's cancelled
  // entries; the size counts only the directions asked for. Each writer's run and stored direction is a
  // partition numbered in key order, whose first note of each block is sent with the partition's count.
  const std::string notas = Concat("(m.tpNota IN ('NF1', 'NFe', 'NVC') OR UPPER(COALESCE(m.especie, '')) = 'NFCE')",
                                   " AND m.dtMovimentacao BETWEEN :inicio AND :fim");
  // Numbers the notes of each partition and keeps the first of every block: with blocks of 1000
  // notes, positions 1, 1001 and 2001. Position 1 is kept in any partition, so its count arrives
  // however few notes it has.
  db::TQuery q(conexao,
               Concat("SELECT b.registro, b.modo, b.modoMov, b.idMovimentacao, b.quantas, b.notas,\n"
                      "  (SELECT COUNT(*) FROM movimentacao m\n"
                      "   JOIN itens i ON i.idMovimentacao = m.idMovimentacao AND i.cancelado = 'N'\n"
                      "   WHERE m.stMov = 'E' AND m.modoMov IN (",
                      lista, ") AND ", notas,
                      ") AS itens\n"
                      "FROM (SELECT n.*, COUNT(*) OVER (PARTITION BY n.registro, n.modo, n.modoMov) AS quantas,\n"
                      "    ROW_NUMBER() OVER (PARTITION BY n.registro, n.modo, n.modoMov ORDER BY n.idMovimentacao)"
                      " AS posicao,\n"
                      "    SUM(n.pesa) OVER () AS notas\n"
                      "  FROM (SELECT m.idMovimentacao, m.modoMov, IF(",
                      kEspeciesNFM, ", 'NFM', 'NVC') AS registro,\n      IF(", kEspeciesNFM, ", ", ModoNFM("m"),
                      ", m.modoMov) AS modo, m.modoMov IN (", lista,
                      ") AS pesa\n"
                      "    FROM movimentacao m\n"
                      "    WHERE m.stMov <> 'M' AND m.modoMov IN ('E', 'S') AND ",
                      notas,
                      ") n) b\n"
                      "WHERE (b.posicao - 1) % ",
                      std::to_string(TRegistroNotas::kNotasPorBloco),
                      " = 0\nORDER BY b.registro, b.modo, b.modoMov, b.idMovimentacao"));
  q.ParamByName("inicio") = Variant::Date(inicio);
  q.ParamByName("fim") = Variant::Date(fim);
  TContagemNotas contagem;
  for (q.Open(); !q.Eof(); q.Next()) {
    // The two totals are repeated on each row, so assigning them again changes nothing. With no
    // rows they keep their initial values.
    contagem.notas = static_cast<uint64_t>(q.Field(5).AsInt64());
    contagem.itens = static_cast<uint64_t>(q.Field(6).AsInt64());
    // The run's direction as the writers' own statements compare it.
    TBlocosNotas& blocos =
        contagem.execucoes[{q.Field(0).AsString(), UpperCase(q.Field(1).AsString())}][q.Field(2).AsString()];
    blocos.quantas = static_cast<uint64_t>(q.Field(4).AsInt64());
    // The rows come in key order within a partition, so the starts are ascending, as DoBloco needs
    // when it ends one block just before the next.
    blocos.inicios.push_back(q.Field(3).AsInt64());
  }
  return contagem;
}

// One sum that received no value makes the whole operation zero, as a null term does in SQL.
// Otherwise the discount is subtracted from the other six: 100.00 of goods, 10.00 of freight and
// 5.00 of IPI less 3.00 give 112.00.
Currency TNFM::TGrupo::ValOperacao() const {
  for (const TSoma* s : {&vICMSST, &subTotal, &valFrete, &vIPI, &valSeguro, &valOutrasDespesas, &valDesconto})
    if (!s->presente) return Currency();
  return vICMSST.valor + subTotal.valor + valFrete.valor + vIPI.valor + valSeguro.valor + valOutrasDespesas.valor -
         valDesconto.valor;
}

void TNFM::Executar() {
  const bool normal = DadosEmpresa.CRT == 3;
  const bool doProduto = CstsDoProduto(Conexao());
  // Must exist before the first note is written, as GerarPNM checks each item through it. It is
  // made anew for each run with the same choice of codes as cst.
  fVerificacao = std::make_unique<TVerificacaoTributos>(doProduto, ModoMovimentacao == "E");
  const TColunasCst cst = TColunasCst::Das(doProduto, ModoMovimentacao == "E");
  // Counting comes before the products because a run without notes needs none of them.
  const TNotasDaExecucao notas = IniciarBarraNotas();
  const std::shared_ptr<const TProdutosNotas> produtos = ProdutosDaExecucao(notas);
  // Each block of notes with their own columns, then their items; the items of a note not in effect are not
  // read, as it carries no children. Items of products no longer registered count in the note only.
  db::TQuery q(Conexao(),
               "SELECT m.idMovimentacao, m.tpNota, m.stMov, " + ModoNFM("m") +
                   " AS modoMov,\n"
                   "  m.finNFe, m.especie, m.docProprio, m.serie, m.uf, m.numNF, m.dtEmissao, m.dtMovimentacao,\n"
                   "  m.idPessoa, m.totalBruto, m.valDesconto, m.valFrete, m.valSeguro, m.valOutrasDespesas,\n"
                   "  m.valICMSST, m.totalLiquido, m.bcICMSST, m.modFrete, m.chaveNFe, m.motivoCancelamento,\n"
                   "  m.idNatOp, m.hrMovimentacao, m.infAdFisco, m.infCpl, a.aidf,\n"
                   // Only the note's own instalments: other origins reuse the same numbers.
                   "  EXISTS (SELECT 1 FROM contas ct WHERE ct.tpOrigem = 'MOV' AND ct.idOrigem = m.idMovimentacao)"
                   " AS parcelas\n"
                   "FROM movimentacao m\n"
                   "LEFT JOIN aidfs a ON a.idAidf = m.idAidf\n"
                   "WHERE " +
                   NotasNFM() + " AND m.modoMov = :guardado" + BlocoDeNotas());
  // The status test stands in the join and not in the WHERE, so a note that is not in effect still
  // gives one row, with null item columns, and the items stay in step with the notes. The aliases
  // starting with i keep item amounts apart from the note's columns of the same name.
  db::TQuery qi(Conexao(),
                "SELECT m.idMovimentacao, i.idMovimentacaoItem, i.idItem, i.idProduto, i.codCfop, i.qtde, i.subTotal,\n"
                "  i.bcICMS, i.pICMS, i.vICMS, i.bcICMSST AS iBcICMSST, i.vICMSST, i.pICMSST,"
                " i.valFrete AS iValFrete,\n"
                "  i.valSeguro AS iValSeguro, i.vIPI, i.valDesconto AS iValDesconto,"
                " i.valOutrasDespesas AS iValOutrasDespesas" +
                    cst.Selecao() +
                    ",\n  i.bcFCP, i.pFCP, i.vFCP, i.bcFCPST, i.pFCPST, i.vFCPST, i.bcCOFINS, i.bcPIS,\n"
                    "  ROUND(i.subTotal + i.valFrete + i.valSeguro + i.valOutrasDespesas - i.valDesconto, 2) AS total\n"
                    "FROM movimentacao m\n"
                    "LEFT JOIN itens i ON i.idMovimentacao = m.idMovimentacao AND m.stMov = 'E'\n"
                    "WHERE " +
                    NotasNFM() + " AND m.modoMov = :guardado" + ItensDoBloco());
  // Both queries need the run's values before a walk starts, because the reader copies them when
  // it is built.
  Parametros(q);
  Parametros(qi);
  const std::map<std::string, bool> devolucoes = CfopsDeDevolucao(Conexao());
  TValidaChaveNFe validador{std::string()};
  db::TCamposConsulta n(q), c(qi);
  std::vector<TItem> itens;
  std::map<TChaveResumo, TGrupo> grupos;
  std::vector<TGrupo> resumo;
  const Currency zero;
  TSoma vIPI, vFCPST;
  // Gathers one item row into the buffers of the current note. The IPI and FCP-ST sums come before
  // the product test so that the header counts them even when the item gets no line.
  auto item = [&](const TProdutoNota* produto) {
    vIPI.Somar(c["vIPI"]);
    vFCPST.Somar(c["vFCPST"]);
    if (!produto) return;
    const TProdutoNota& p = *produto;
    TItem& t = itens.emplace_back();
    t.Ler(c, p, cst, normal);
    t.nome = p.nome.AsString();
    t.natComtribuicaoEstPIS = p.natComtribuicaoEstPIS.AsString();
    t.natCreditoEstPIS = p.natCreditoEstPIS.AsString();
    t.natComtribuicaoEstCOFINS = p.natComtribuicaoEstCOFINS.AsString();
    t.natCreditoEstCOFINS = p.natCreditoEstCOFINS.AsString();
    const Variant& cfop = c["codCfop"];
    if (!cfop.IsNull()) {
      // A CFOP missing from the registry counts as no return.
      const auto d = devolucoes.find(ChaveCfop(cfop.AsString()));
      t.devolucao = d != devolucoes.end() && d->second;
    }
    t.bcICMSST = c["iBcICMSST"].AsCurrency();
    t.vICMSST = c["vICMSST"].AsCurrency();
    t.pICMSST = c["pICMSST"].AsCurrency();
    t.vIPI = c["vIPI"].AsCurrency();
    t.bcFCP = c["bcFCP"].AsCurrency();
    t.pFCP = c["pFCP"].AsCurrency();
    t.vFCP = c["vFCP"].AsCurrency();
    t.bcFCPST = c["bcFCPST"].AsCurrency();
    t.pFCPST = c["pFCPST"].AsCurrency();
    t.vFCPST = c["vFCPST"].AsCurrency();
    // A null term leaves the total null, written as 0.00.
    t.total = c["total"].AsCurrency();

    t.decreto29560 = p.decreto29560.AsString();
    // The order gives each term its bit, and the two arrays in the group loop must keep it: a null
    // vIPI is term 3 and sets the value 8. Seven terms fit in the eight bits.
    const char* const termos[] = {"vICMSST", "subTotal", "iValFrete", "vIPI", "iValSeguro", "iValOutrasDespesas",
                                  "iValDesconto"};
    for (size_t k = 0; k < std::size(termos); ++k)
      if (c[termos[k]].IsNull()) t.termosNulos |= static_cast<uint8_t>(1u << k);
  };
  // Writes one finished note. It groups the gathered items, checks the note, adds the NFM line and
  // then its children, and empties the buffers.
  auto nota = [&](int64_t id, const TTotaisItens& totais) {
    // The order also decides which item is first in each group, and so which codes the group takes
    // for those outside its key.
    OrdenarItens(itens, false);
    // One rate and one situation per line, so that each line's base times its rate is its ICMS; the codes not
    // grouped by are the first item's.
    for (const TItem& t : itens) {
      auto [posicao, novo] = grupos.try_emplace(t.chave);
      TGrupo& g = posicao->second;
      if (novo) {
        g.codCfop = t.codCfop;
        g.origem = t.origem;
        g.cstICMS = t.cstICMS;
        g.cstCOFINS = t.cstCOFINS;
        g.cstPIS = t.cstPIS;
        g.decreto29560 = t.decreto29560;
        g.pICMS = t.pICMS;
      }
      g.bcFCP += t.bcFCP;
      g.pFCP += t.pFCP;
      g.vFCP += t.vFCP;
      g.bcFCPST += t.bcFCPST;
      g.pFCPST += t.pFCPST;
      g.vFCPST += t.vFCPST;
      const Currency termos[] = {t.vICMSST, t.subTotal, t.valFrete, t.vIPI, t.valSeguro, t.valOutrasDespesas,
                                 t.valDesconto};
      TSoma* somas[] = {&g.vICMSST, &g.subTotal, &g.valFrete, &g.vIPI, &g.valSeguro, &g.valOutrasDespesas,
                        &g.valDesconto};
      // Null terms are skipped instead of added as zero, so a group whose items all lack a term
      // keeps that sum absent, which ValOperacao tests.
      for (size_t k = 0; k < std::size(termos); ++k)
        if (!(t.termosNulos & (1u << k))) somas[k]->Somar(termos[k]);
      // Here valor adds up the ICMS amounts, not the value of the operation, which ValOperacao
      // works out.
      g.valor += t.vICMS;
      // The base sums the rows that carry ICMS.
      if (t.vICMS > zero) g.bcICMS += t.bcICMS;
    }

    const std::string modo = n["modoMov"].AsString(), stMov = n["stMov"].AsString();
    const std::string tpNota = n["tpNota"].AsString(), especie = n["especie"].AsString();
    const std::string docProprio = n["docProprio"].AsString(), chave = n["chaveNFe"].AsString();
    const std::string uf = n["uf"].AsString();
    const bool vigor = stMov == "E", nfe = UpperCase(tpNota) == "NFE", entrada = modo == "E";
    const TDateTime dtMov = n["dtMovimentacao"].AsDateTime(), dtEmi = n["dtEmissao"].AsDateTime();

    const std::string prefixo = "NFM " + modo + std::to_string(id);
    // These checks only add messages; the note's lines are written all the same.
    if (especie.empty()) Erros.push_back(prefixo + " Campo especie em branco");
    if (n["serie"].AsString().empty()) Erros.push_back(prefixo + " Campo serie em branco");
    if (n["numNF"].IsNull()) Erros.push_back(prefixo + " Campo número em branco");
    if (especie == "NFe" && chave.empty()) Erros.push_back(prefixo + " Falta a Chave da NFe");
    if (n["idPessoa"].IsNull()) Erros.push_back(prefixo + " Sem Emitente\\Destinatario");
    if (Dia(dtMov) < Dia(dtEmi)) Erros.push_back(prefixo + " Data da emissão posterior a data de movimentação");
    if (nfe) {
      // One validator serves the whole run, so the key must be set before each result is read, or
      // the previous note's result would be taken.
      validador.SetChaveNFe(chave);
      const TReturnBoolean r = validador.GetResultado();
      if (!r.Value) Erros.push_back("NFM" + modo + std::to_string(id) + r.Mensage);
    }

    // Amounts are informed only for a note in effect. The currency of the row is read either way,
    // so the line is built the same for cancelled notes.
    auto valor = [&](const char* campo, bool informar = true) {
      return GetStrValor(2, vigor && informar, n[campo].AsCurrency());
    };
    auto soma = [&](const TSoma& s) { return GetStrValor(2, vigor, s.valor); };
    const int64_t idPessoa = n["idPessoa"].AsInt64();
    std::string linha = "NFM";
    linha.reserve(400);
    // The line is positional: each call or bare pipe is one field. The first fields identify the
    // note and are mostly informed even when it is cancelled.
    linha += Concat(GetStrTexto(Estabelecimento), GetStrTexto(modo), GetStrTexto(UpperCaseUtf8(especie)),
                    GetStrTexto(docProprio), GetStrTexto(n["aidf"].AsString(), !nfe),
                    GetStrTexto(n["serie"].AsString()), "|", GetStrInteiro(!n["numNF"].IsNull(), n["numNF"].AsInt64()),
                    "||", GetStrData("yyyymmdd", true, dtEmi), GetStrTexto(vigor ? "0" : "1", modo == "S"),
                    GetStrData("yyyymmdd", vigor, dtMov), GetStrInteiro(vigor && idPessoa >= 1, idPessoa),
                    GetStrTexto("N", vigor), std::string(9, '|'));
    linha += Concat(valor("totalBruto"), valor("valFrete"), valor("valSeguro"), valor("valOutrasDespesas"),
                    GetStrValor(2, vigor, zero), GetStrValor(2, vigor, Currency::FromRaw(9900)), soma(vIPI),
                    valor("valICMSST"), GetStrValor(2, vigor, zero), valor("valDesconto"), valor("totalLiquido"),
                    GetStrInteiro(vigor, totais.quantidade));
    // Loop bounds here and in the PNM and INM lines are field positions counted after the tag, so
    // 37 to 39 writes three fields. A field added earlier shifts them.
    for (int i = 37; i <= 39; ++i) linha += GetStrTexto("N", vigor);
    linha += Concat(GetStrValor(2, vigor, zero), valor("bcICMSST", entrada || n["bcICMSST"].AsCurrency() > zero),
                    GetStrValor(2, vigor, zero), GetStrTexto("N", vigor), "|||",
                    GetStrTexto(n["modFrete"].AsInt64() == 0 ? "R" : "D", vigor),
                    GetStrTexto(n["parcelas"].AsInt64() > 0 ? "P" : "V", vigor), "||", soma(totais.bcCOFINS),
                    soma(totais.bcPIS));
    for (int i = 53; i <= 61; ++i) linha += GetStrValor(2, vigor, zero);
    const std::string observacao = Observacoes(n["infAdFisco"].AsString(), n["infCpl"].AsString());
    linha += Concat(GetStrValor(2, vigor && !entrada, zero), GetStrTexto("N", vigor), GetStrTexto(observacao, vigor),
                    GetStrValor(2, vigor && !entrada, zero), GetStrTexto(chave, nfe), GetStrValor(2, vigor, zero),
                    GetStrValor(2, vigor, zero), GetStrTexto(n["motivoCancelamento"].AsString(), !vigor),
                    GetStrInteiro(vigor && docProprio == "S" && !n["idNatOp"].IsNull(), n["idNatOp"].AsInt64()), "||",
                    GetStrData("hh:nn:ss", vigor, n["hrMovimentacao"].AsDateTime()), std::string(5, '|'),
                    GetStrTexto(modo == "S" ? "S" : "N"), GetStrTexto("2"), std::string(5, '|'), GetStrTexto("0"), "|",
                    GetStrData("yyyymmdd", vigor && n["finNFe"].AsInt64() == 1, dtMov), soma(vFCPST), "|");
    // The header goes out before the PNM and INM lines, which carry no note key and belong to it
    // by order alone.
    Add(std::move(linha));

    if (vigor) {
      GerarPNM(id, itens, normal, entrada, docProprio, uf, tpNota);
      resumo.clear();
      // The map gives the groups in key order, so the INM lines come out the same on each run.
      // They are moved from, and the map is cleared below.
      for (auto& [k, g] : grupos) resumo.push_back(std::move(g));
      GerarINM(resumo, docProprio, entrada, uf, tpNota, normal);
    }
    itens.clear();
    grupos.clear();
    // The buffers live outside the callbacks; without this reset the next note would include this
    // one's items, groups and totals.
    vIPI = vFCPST = TSoma{};
  };
  // The exits hold the company's cancelled entries, listed first: one pass per stored direction, each in key
  // order, so that the server sorts nothing and sends the first rows at once.
  std::vector<std::string> guardados{"E"};
  // For the exits two passes run: stored 'E', where the computed direction lets through only
  // cancelled entries of own issue, then stored 'S'. For the entries one pass is enough.
  if (ModoMovimentacao != "E") guardados.push_back(ModoMovimentacao);
  for (const std::string& guardado : guardados) {
    const auto blocos = notas.find(guardado);
    if (blocos == notas.end()) continue;
    // Both queries must have the direction before the walk, which makes its second pair from their
    // values.
    q.ParamByName("guardado") = Variant(guardado);
    qi.ParamByName("guardado") = Variant(guardado);
    PercorrerNotas(q, qi, n, c, blocos->second, *produtos, item, nota);
  }
}

// A failure stops the remaining items of this note and becomes a message; the INM lines and the
// following notes still go out.
void TNFM::GerarPNM(int64_t idMovimentacao, const std::vector<TItem>& itens, bool normal, bool entrada,
                    const std::string& docProprio, const std::string& uf, const std::string& tpNota) {
  const Currency zero;
  const bool lucroReal = DadosEmpresa.Lucro == "R";
  const bool decreto = DadosEmpresa.Decreto29560;
  try {
    for (const TItem& i : itens) {
      // The checker keeps its warnings across items, so only those added by this call are copied:
      // with 3 before and 5 after, the last 2. A position is kept, not an iterator, because the
      // list may be reallocated as it grows.
      const size_t avisos = fVerificacao->Avisos().size();
      fVerificacao->Conferir({idMovimentacao, i.idItem, i.idProduto, i.nome, i.cstICMS, i.cstPIS, i.cstCOFINS});
      Erros.insert(Erros.end(), fVerificacao->Avisos().begin() + static_cast<std::ptrdiff_t>(avisos),
                   fVerificacao->Avisos().end());

      const int64_t origem = OrigemInteira(i.origem), codigo = InteiroOuZero(i.cstICMS);
      const int parte = ParteCst(i.cstICMS);
      const int64_t cofins = InteiroOuZero(i.cstCOFINS), pis = InteiroOuZero(i.cstPIS);
      // The revenue natures test a code that is no number as -1.
      const int64_t cofinsNat = InteiroOu(i.cstCOFINS, -1), pisNat = InteiroOu(i.cstPIS, -1);
      // Entries inform their ICMS fields even when zero. Exits need a base and a rate above zero,
      // and for ST an ST base as well.
      const bool icms = entrada || (i.bcICMS > zero && i.pICMS > zero);
      const bool st = entrada || (i.bcICMS > zero && i.pICMS > zero && i.bcICMSST > zero);
      // Exits inform the PIS and COFINS codes in any regime; entries do so only with CRT 3 and
      // Lucro "R".
      const bool cstsPisCofins = !entrada || (normal && lucroReal);
      const bool fcp = CondicaoFCP(entrada, docProprio, uf, tpNota, i.cstICMS);

      // The order of the chained calls is the layout, so a conditional field keeps its call and
      // passes a condition instead of being left out.
      TLinha linha("PNM", 512);
      linha.Inteiro(true, i.idProduto)
          .Texto(i.codCfop)
          .Vazios(1)
          .Inteiro(entrada || normal, origem)
          .Texto(ConverterCstIcms(codigo), entrada || normal)
          .Texto(i.un)
          .Valor(2, true, i.qtde)
          .Valor(2, true, i.subTotal)
          .Valor(2, true, entrada ? i.vIPI : zero)
          .Texto(TipoTributacaoIcms(parte))
          .Valor(2, icms, i.bcICMS)
          .Valor(2, icms, i.pICMS)
          .Valor(2, st, i.bcICMSST)
          .Valor(2, st, i.vICMSST)
          .Texto("0")
          .Texto("1");
      for (int f = 17; f <= 20; ++f) linha.Valor(2, true, zero);
      for (int f = 21; f <= 30; ++f) linha.Valor(2, entrada, zero);
      linha.Texto("3");
      for (int f = 32; f <= 34; ++f) linha.Valor(2, true, zero);
      // Some rules of this stretch: codes 7, 8 and 49 inform no base, so 07 leaves it out. Revenue
      // natures need an exit, CRT 3 and a code from 2 to 9. A part below 10 informs origin and
      // whole code, so 102 passes and 060 does not. The contribution and credit natures need CRT 3
      // and a return CFOP: code 98 or 99 on entries, 49 on exits.
      linha.Texto(entrada ? "49" : "99")
          .Texto(i.cstCOFINS, cstsPisCofins)
          .Texto(i.cstPIS, cstsPisCofins)
          .Valor(2, cofins != 7 && cofins != 8 && cofins != 49, i.total)
          .Valor(2, pis != 7 && pis != 8 && pis != 49, i.total)
          .Valor(2, true, i.valFrete)
          .Valor(2, true, i.valSeguro)
          .Valor(2, true, i.valDesconto)
          .Valor(2, true, i.total)
          .Inteiro(!entrada && normal && cofinsNat >= 2 && cofinsNat <= 9, InteiroOuZero(i.idNatReceitaCOFINS))
          .Inteiro(!entrada && normal && pisNat >= 2 && pisNat <= 9, InteiroOuZero(i.idNatReceitaPIS))
          .Vazios(2)
          .Inteiro(parte < 10, origem)
          .Inteiro(parte < 10, codigo)
          .Texto("1")
          .Vazios(3)
          .Texto("1")
          .Vazios(6)
          .Valor(2, true, i.valOutrasDespesas)
          .Vazios(1)
          .Texto("0")
          .Texto(i.natComtribuicaoEstCOFINS, normal && entrada && (cofins == 98 || cofins == 99) && i.devolucao)
          .Texto(i.natComtribuicaoEstPIS, normal && entrada && (pis == 98 || pis == 99) && i.devolucao)
          .Texto(i.natCreditoEstCOFINS, normal && !entrada && cofins == 49 && i.devolucao)
          .Texto(i.natCreditoEstPIS, normal && !entrada && pis == 49 && i.devolucao)
          .Vazios(1)
          .Logico(EhCfopEntradaCombustivel(i.codCfop), entrada)
          .Vazios(1)
          .Valor(2, true, zero)
          .Vazios(8)
          .Logico(decreto)
          .Vazios(3)
          .Valor(2, fcp, i.bcFCP)
          .Valor(2, fcp, i.pFCP)
          .Valor(2, fcp, i.vFCP)
          .Valor(2, fcp, i.bcFCPST)
          .Valor(2, fcp, i.pFCPST)
          .Valor(2, fcp, i.vFCPST)
          .Texto("N")
          .Vazios(32);
      Add(linha.Tirar());
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("PNM: ") + e.what());
  }
}

// Writes one line per group, in the order received. Errors are caught as in GerarPNM, so the note
// keeps the lines already added.
void TNFM::GerarINM(const std::vector<TGrupo>& grupos, const std::string& docProprio, bool entrada,
                    const std::string& uf, const std::string& tpNota, bool normal) {
  const Currency zero;
  try {
    for (const TGrupo& g : grupos) {
      const int64_t origem = OrigemInteira(g.origem), codigo = InteiroOuZero(g.cstICMS);
      const bool fcp = CondicaoFCP(entrada, docProprio, uf, tpNota, g.cstICMS);
      const Currency valOperacao = g.ValOperacao();
      Currency outras = valOperacao;
      // What the ICMS base does not cover goes to the other column: an operation of 1000.00 with
      // base 800.00 leaves 200.00, and with base 1100.00 leaves zero, not a negative. Without a
      // base, the whole 1000.00 goes there.
      if (g.bcICMS != zero) outras = valOperacao > g.bcICMS ? valOperacao - g.bcICMS : zero;
      std::string linha = "INM";
      linha.reserve(200);
      linha += Concat(GetStrValor(2, true, valOperacao), GetStrTexto(uf), GetStrTexto(g.codCfop), "|",
                      GetStrValor(2, true, g.bcICMS), GetStrValor(2, true, g.pICMS), GetStrValor(2, true, g.valor),
                      GetStrZeros(2, true, 0), GetStrValor(2, true, outras));
      for (int f = 10; f <= 13; ++f) linha += GetStrValor(2, true, zero);
      // The COFINS and PIS tests are informed only outside CRT 3, where the groups are formed by
      // those two codes, so the answer holds for the whole group. With CRT 3 the codes would be
      // just the first item's.
      linha += Concat(GetStrLogico(EhCfopSaidaST(g.codCfop), !normal), "|||", GetStrInteiro(true, origem),
                      GetStrTexto(ConverterCstIcms(codigo)), GetStrInteiro(!normal, origem),
                      GetStrInteiro(!normal, codigo), "|", GetStrLogico(InteiroOuZero(g.cstCOFINS) == 4, !normal),
                      GetStrLogico(InteiroOuZero(g.cstPIS) == 4, !normal), GetStrLogico(g.decreto29560 == "S"), "|",
                      GetStrValor(2, fcp, g.bcFCP), GetStrValor(2, fcp, g.pFCP), GetStrValor(2, fcp, g.vFCP),
                      GetStrValor(2, fcp, g.bcFCPST), GetStrValor(2, fcp, g.pFCPST), GetStrValor(2, fcp, g.vFCPST),
                      GetStrTexto("00"));
      Add(std::move(linha));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("INM: ") + e.what());
  }
}

}  // namespace fortes

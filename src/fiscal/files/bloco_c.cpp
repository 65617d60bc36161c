/*
 * Writes the goods notes of a period with their items and tax summaries, then runs the steps that
 * depend on the profile letter. GerarC100 reads notes and items from one ordered cursor, and for
 * each effective note Grupos sums the items by situation code, CFOP and rate. GerarC190 then runs
 * twice over those groups: first only to total them for the C100 line, then to write the C190 and
 * C191 lines below it. The second run also stores the note's totals in fLstC190, from which block
 * E takes its ST credits.
 */
#include "fiscal/files/bloco_c.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "base/empresa.h"
#include "entities/valida_chave_nfe.h"
#include "fiscal/files/consultas_efd.h"
#include "fiscal/files/verificacao_tributos.h"
#include "platform/db/field_lookup.h"
#include "platform/db/query.h"

namespace efd {

namespace {

// The goods notes of the period: NF-e and NFC-e issued, cancelled, defaced or denied, entries and exits.
const char* const kNotasDoPeriodo =
    "m.tpNota IN ('NFe', 'NFCe')\n"
    "  AND m.stMov IN ('E', 'C', 'R', 'D')\n"
    "  AND m.modoMov IN ('S', 'E')\n"
    "  AND m.dtMovimentacao BETWEEN :inicio AND :fim";

using TCampos = db::TCamposConsulta;

Currency Valor(TCampos& c, const char* campo) { return c[campo].AsCurrency(); }
std::string Texto(TCampos& c, const char* campo) { return c[campo].AsString(); }

const Currency kZero;
const Currency kCem = Currency(100);

// The situation codes each field of C191 may be filled for: the last two digits of a CST, or a whole CSOSN.
struct TCstsFcp {
  // An initializer_list only points at its array. The arrays live as long as the constants below
  // because those are brace-initialised at namespace scope; a list assigned later from a temporary
  // would dangle.
  std::initializer_list<const char*> cst, csosn;
};
const TCstsFcp kFcpOperacao{{"00", "10", "20", "51", "70", "90"}, {}};
const TCstsFcp kFcpSt{{"10", "30", "70", "90"}, {"201", "202", "203", "900"}};
const TCstsFcp kFcpRetido{{"60"}, {"500"}};

// A CSOSN must match whole, while a CST matches on its last two digits, since the first is the
// origin: "010" is found in kFcpSt as "10", and "201" is found there as a CSOSN. A code that is
// not three characters long and not in the csosn list gives false.
bool CstComFcp(const std::string& cst, const TCstsFcp& lista) {
  for (const char* c : lista.csosn)
    if (cst == c) return true;
  if (cst.size() != 3) return false;
  const std::string fim = cst.substr(1);
  for (const char* c : lista.cst)
    if (fim == c) return true;
  return false;
}

}  // namespace

void TBlocoC::GerarRegistros() {
  // Emptied first, so that a second run does not leave block E summing the same notes twice.
  fLstC190.clear();
  Passo("C100");
  GerarC100();
  // The profile letter is compared exactly: another letter writes only the goods notes and the printers.
  if (Perffil == "B") {
    Passo("C300");
    GerarC300();
    Passo("C310");
    GerarC310();
    Passo("C320");
    GerarC320();
    Passo("C321");
    GerarC321();
    for (const auto& c : fLstC300)
      for (std::string& l : c->GetRegistros()) Add(std::move(l));
  }
  if (Perffil == "A") {
    Passo("C350");
    GerarC350();
  }
  // Runs for every profile, and stands between the two profile tests so that the records come out
  // in ascending code order.
  Passo("C400");
  GerarC400();
  if (Perffil == "A") {
    Passo("C800");
    GerarC800();
    Passo("C850");
    GerarC850();
    for (const auto& c : fLstC800)
      for (std::string& l : c->GetRegistros()) Add(std::move(l));
  }
  if (Perffil == "B") {
    Passo("C860");
    GerarC860();
    Passo("C890");
    GerarC890();
    for (const auto& c : fLstC860)
      for (std::string& l : c->GetRegistros()) Add(std::move(l));
  }
}

namespace {

// A note's own columns, kept from its first row while the cursor moves over its items.
class TCabecalho {
 public:
  explicit TCabecalho(const db::TQuery& q) : q_(q) {}
  // Copies the values of the current row, so it must run before the cursor leaves the note's first
  // row. Each call overwrites the previous note, and with it whatever a reference from operator[]
  // pointed to.
  void Guardar() {
    valores_.resize(static_cast<size_t>(q_.FieldCount()));
    for (int k = 0; k < q_.FieldCount(); ++k) valores_[static_cast<size_t>(k)] = q_.Field(k);
  }
  // The column index is looked up once per name and kept for all later notes, as the columns of
  // the query do not change. The map stores only a view of the name, so pass string literals. A
  // name without an index is read from the live cursor instead of the saved row.
  const Variant& operator[](const char* nome) {
    auto [it, novo] = posicoes_.try_emplace(nome, -1);
    if (novo) it->second = q_.FieldIndex(nome);
    return it->second < 0 ? q_.FieldByName(nome) : valores_[static_cast<size_t>(it->second)];
  }

 private:
  const db::TQuery& q_;
  std::vector<Variant> valores_;
  std::unordered_map<std::string_view, int> posicoes_;
};

Currency Valor(TCabecalho& c, const char* campo) { return c[campo].AsCurrency(); }
std::string Texto(TCabecalho& c, const char* campo) { return c[campo].AsString(); }

}  // namespace

// Both flags for missing registrations come from the LEFT JOINs: produto and cfop are the keys of
// the joined tables, so they are null when the item's own idProduto or codCfop has no match.
TBlocoC::TItem TBlocoC::LerItem(db::TCamposConsulta& c) {
  TItem t;
  t.idMovimentacaoItem = c["idMovimentacaoItem"].AsInt64();
  t.idItem = c["idItem"].AsInt64();
  t.idProduto = c["idProduto"].AsInt64();
  t.semCadastro = c["produto"].IsNull();
  t.semCfop = c["cfop"].IsNull();
  // Anything other than "N" counts as cancelled.
  t.cancelado = Texto(c, "cancelado") != "N";
  t.cstICMS = Texto(c, "cstICMS");
  t.codCfop = Texto(c, "codCfop");
  t.cstPIS = Texto(c, "cstPIS");
  t.cstCOFINS = Texto(c, "cstCOFINS");
  t.cstIPI = Texto(c, "cstIPI");
  t.nome = Texto(c, "nome");
  t.un = Texto(c, "un");
  t.estoque = Texto(c, "estoque");
  // The first pair spells out its type so that the plain braces after it can take the same one.
  // Each pointer aims at a member of t, so a new money column needs only one more pair.
  for (auto [campo, valor] :
       {std::pair{"qtde", &t.qtde}, {"subTotal", &t.subTotal}, {"valDesconto", &t.valDesconto},
        {"bcICMS", &t.bcICMS}, {"pICMS", &t.pICMS}, {"vICMS", &t.vICMS}, {"bcICMSST", &t.bcICMSST},
        {"pICMSST", &t.pICMSST}, {"vICMSST", &t.vICMSST}, {"bcPIS", &t.bcPIS}, {"pPIS", &t.pPIS},
        {"vPIS", &t.vPIS}, {"bcCOFINS", &t.bcCOFINS}, {"pCOFINS", &t.pCOFINS}, {"vCOFINS", &t.vCOFINS},
        {"bcIPI", &t.bcIPI}, {"pIPI", &t.pIPI}, {"vIPI", &t.vIPI}, {"valAcrecimo", &t.valAcrecimo},
        {"valFrete", &t.valFrete}, {"valSeguro", &t.valSeguro}, {"valOutrasDespesas", &t.valOutrasDespesas},
        {"pRedICMS", &t.pRedICMS}, {"pFCPUFDest", &t.pFCPUFDest}, {"vFCPST", &t.vFCPST},
        {"vFCPSTRet", &t.vFCPSTRet}})
    *valor = Valor(c, campo);
  // Kept as a Variant so that a missing tank stays distinct from number 0.
  t.idTanque = c["idTanque"];
  return t;
}

std::vector<TBlocoC::TGrupo> TBlocoC::Grupos(int64_t idMovimentacao, const std::vector<TItem>& itens,
                                             TVerificacaoTributos& verificacao) {
  // The groups by code, CFOP and rate in ascending order; the FCP rate of a group is its first row's. Items of
  // products no longer registered belong to no group.
  std::map<std::tuple<std::string, std::string, Currency>, std::pair<TGrupo, Currency>> grupos;
  for (const TItem& t : itens) {
    if (t.cancelado || t.semCadastro) continue;
    // The same rows are the ones whose ICMS, PIS and COFINS codes the file needs.
    verificacao.Conferir({idMovimentacao, t.idItem, t.idProduto, t.nome, t.cstICMS, t.cstPIS, t.cstCOFINS});
    // Items that differ only in rate fall in separate groups, so one CFOP can give several C190
    // lines.
    auto chave = std::make_tuple(t.cstICMS, t.codCfop, t.pICMS);
    auto [posicao, novo] = grupos.try_emplace(chave);
    TGrupo& g = posicao->second.first;
    if (novo) {
      g.cst = t.cstICMS;
      g.cfop = t.codCfop;
      g.pICMS = t.pICMS;
      posicao->second.second = t.pFCPUFDest;
    }
    // An item of 100 with discount 10, freight 5, IPI 3 and ST 8 adds 106.
    g.valOperacao += t.subTotal - t.valDesconto + t.valAcrecimo + t.valFrete + t.valSeguro + t.valOutrasDespesas +
                     t.vIPI + t.vICMSST;
    g.valBcIcms += t.bcICMS;
    g.valIcms += t.vICMS;
    g.valBcIcmsSt += t.bcICMSST;
    // An ST value without a positive base is left out of the group.
    if (t.bcICMSST > kZero) g.valIcmsSt += t.vICMSST;
    // One reduced item is enough to mark the whole group.
    g.reducao = g.reducao || t.pRedICMS > kZero;
    g.valIpi += t.vIPI;
    g.fcpSt += t.vFCPST;
    g.fcpRet += t.vFCPSTRet;
  }
  std::vector<TGrupo> lista;
  for (auto& [chave, par] : grupos) {
    TGrupo& g = par.first;
    // The fund has to be added before the reduction is worked out, which compares the full
    // operation with the base. With operation 100, base 60, ICMS 10.80 and rate 2, the fund is
    // 1.20, the operation 101.20, the ICMS 12.00 and the reduction 41.20.
    g.fcp = g.valBcIcms * par.second / kCem;
    g.valOperacao += g.fcp;
    g.valIcms += g.fcp;
    // What the reduction leaves untaxed: the operation less its reduced base.
    if (g.reducao && g.valOperacao > g.valBcIcms) g.valRedBcIcms = g.valOperacao - g.valBcIcms;
    lista.push_back(std::move(g));
  }
  return lista;
}

void TBlocoC::GerarC100() {
  // Chooses whether the ICMS, PIS and COFINS codes come from the product's register or from the
  // item as stored; the IPI code comes from the item either way.
  const std::string origem = OrigemCSTs == cstProdutos ? "p." : "i.";
  // Every note of the period with all its items in one ordered statement read row by row: a note's items are
  // grouped here as the cursor passes them, so memory holds one note at a time.
  db::TQuery q(Conector(),
               std::string("SELECT m.idMovimentacao, IF(m.modoMov = 'E', 0, 1) AS indOper,\n"
                           "  IF(m.docProprio = 'S', 0, 1) AS indEmit, m.docProprio, m.stMov,\n"
                           "  CASE m.stMov WHEN 'E' THEN '00' WHEN 'D' THEN '04' ELSE '02' END AS codSit, m.idPessoa, m.serie, m.numNF, m.chaveNFe,\n"
                           "  m.dtEmissao, m.dtMovimentacao, m.totalLiquido, m.valDesconto AS valDescontoNota,"
                           " m.totalBruto, m.valFrete AS valFreteNota,\n"
                           "  IF(IFNULL(m.valFrete, 0) = 0, '9', m.modFrete) AS indFrete, m.valSeguro AS valSeguroNota,"
                           " m.valOutrasDespesas AS valOutrasDespesasNota,\n"
                           "  m.valPIS, m.valCOFINS, m.valIPI, SUBSTRING(m.chaveNFe, 21, 2) AS modelo, m.uf, m.idNatOp,\n"
                           "  EXISTS (SELECT 1 FROM contas c WHERE c.tpOrigem = 'MOV'"
                           " AND c.idOrigem = m.idMovimentacao) AS aPrazo,\n"
                           "  i.idMovimentacaoItem, i.cancelado, i.idItem, i.idProduto, i.qtde, i.subTotal, i.valDesconto, ") +
                   origem + "cstICMS AS cstICMS, i.codCfop,\n"
                   "  i.bcICMS, i.pICMS, i.vICMS, i.bcICMSST, i.pICMSST, i.vICMSST, " + origem +
                   "cstPIS AS cstPIS, i.bcPIS, i.pPIS, i.vPIS,\n"
                   "  " + origem + "cstCOFINS AS cstCOFINS, i.bcCOFINS, i.pCOFINS, i.vCOFINS, i.cstIPI, i.bcIPI, "
                   "i.pIPI, i.vIPI, i.valAcrecimo, i.valFrete, i.valSeguro, i.valOutrasDespesas, i.pRedICMS,\n"
                   "  i.pFCPUFDest, i.vFCPST, i.vFCPSTRet, p.nome, p.un, c.estoque, i.idTanque, p.idProduto AS produto,"
                   " c.codCfop AS cfop\n"
                   "FROM movimentacao m\n"
                   "LEFT JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n"
                   "LEFT JOIN produtos p ON p.idProduto = i.idProduto\n"
                   "LEFT JOIN cfops c ON c.codCfop = i.codCfop\n"
                   "WHERE " + kNotasDoPeriodo + "\n"
                   "ORDER BY m.modoMov, m.dtMovimentacao, m.idMovimentacao, i.idMovimentacaoItem");
  Periodo(q, DataInicio, DataFim);
  TCampos c(q);
  TCabecalho n(q);
  TVerificacaoTributos verificacao(OrigemCSTs == cstProdutos);
  // The notices about the items' codes go before the notes' own, as the codes are checked first.
  const size_t inicioErros = fLstErros.size();
  std::vector<TItem> itens;
  const Currency zero;
  for (q.OpenForward(); !q.Eof();) {
    // The loop below leaves the cursor on the next note or past the end, so from here on the
    // note's own columns are read through n and not through c.
    n.Guardar();
    const int64_t id = c["idMovimentacao"].AsInt64();
    itens.clear();
    // This loop does the advancing for the outer one, and always passes at least the row that gave
    // id. It relies on the ORDER BY keeping a note's rows together. A note without items still has
    // one row, with a null item id, which is passed but not stored.
    for (; !q.Eof() && c["idMovimentacao"].AsInt64() == id; q.Next())
      if (!c["idMovimentacaoItem"].IsNull()) itens.push_back(LerItem(c));
    const std::string ids = std::to_string(id);
    const bool efetivo = Texto(n, "stMov") == "E";
    const std::vector<TGrupo> grupos = efetivo ? Grupos(id, itens, verificacao) : std::vector<TGrupo>{};
    const std::string modelo = Texto(n, "modelo");
    // The model is read from positions 21 and 22 of the access key, so a note without a key is not
    // treated as model 55 and gets neither the party field nor C170.
    const bool m55 = modelo == "55";
    const std::string chave = Texto(n, "chaveNFe");
    if (Texto(n, "serie").empty()) AddErro("C100", ids, "Campo serie em branco");
    if (Texto(n, "numNF").empty()) AddErro("C100", ids, "Campo número em branco");
    if (chave.empty()) AddErro("C100", ids, "Falta a Chave da NFe");
    if (m55 && Texto(n, "idPessoa").empty()) AddErro("C100", ids, "Sem Emitente\\Destinatario");
    const TReturnBoolean chaveValida = TValidaChaveNFe(chave).GetResultado();
    if (chaveValida.HasError || !chaveValida.Value) AddErro("C100", ids, chaveValida.Mensage);

    const bool entrada = n["indOper"].AsInteger() == 0;
    // Effective entries keep both flags, so their ICMS fields are written even when they are 0,00.
    // Exits leave them empty unless base and value are both positive over the items that stand,
    // and the ST fields also need the ICMS ones.
    bool icms = efetivo, st = efetivo;
    if (!entrada) {
      // The note's taxes over its items that stand.
      Currency bcIcms, vIcms, bcIcmsSt, vIcmsSt;
      for (const TItem& t : itens) {
        if (t.cancelado) continue;
        bcIcms += t.bcICMS;
        vIcms += t.vICMS;
        bcIcmsSt += t.bcICMSST;
        vIcmsSt += t.vICMSST;
      }
      icms = efetivo && bcIcms > zero && vIcms > zero;
      st = icms && bcIcmsSt > zero && vIcmsSt > zero;
    }
    const std::string uf = Texto(n, "uf");
    // C100 carries the totals of the C190 lines that must follow it, so the groups are summed here
    // without writing anything.
    const TC190 totais = efetivo ? GerarC190(grupos, uf, false) : TC190{};
    const bool partes = efetivo && m55;
    // A note that is not effective keeps only its identifying fields; the others shrink to their
    // delimiter. The party, IPI, PIS and COFINS fields are further limited to model 55.
    Add("|C100|" + GetStrEFD(Texto(n, "indOper")) + GetStrEFD(Texto(n, "indEmit")) +
        GetStrEFD(Texto(n, "idPessoa"), partes) + GetStrEFD(modelo) + GetStrEFD(Texto(n, "codSit")) +
        GetStrEFD(Texto(n, "serie")) + GetStrEFD(Texto(n, "numNF")) + GetStrEFD(chave) +
        GetStrEFD(n["dtEmissao"].AsDateTime(), "ddmmyyyy", efetivo) +
        GetStrEFD(n["dtMovimentacao"].AsDateTime(), "ddmmyyyy", efetivo) +
        GetStrEFD(Valor(n, "totalLiquido"), 2, efetivo) +
        GetStrEFD(static_cast<int64_t>(n["aPrazo"].AsInteger() ? 1 : 0), efetivo) +
        GetStrEFD(Valor(n, "valDescontoNota"), 2, efetivo) + GetStrEFD(zero, 2, efetivo) +
        GetStrEFD(Valor(n, "totalBruto"), 2, efetivo) + GetStrEFD(Texto(n, "indFrete"), efetivo) +
        GetStrEFD(Valor(n, "valFreteNota"), 2, efetivo) + GetStrEFD(Valor(n, "valSeguroNota"), 2, efetivo) +
        GetStrEFD(Valor(n, "valOutrasDespesasNota"), 2, efetivo) + GetStrEFD(totais.BcIcms, 2, icms) +
        GetStrEFD(totais.ValIcms, 2, icms) + GetStrEFD(totais.BcIcmsSt, 2, st && m55) +
        GetStrEFD(totais.ValIcmsSt, 2, st && m55) + GetStrEFD(Valor(n, "valIPI"), 2, partes) +
        GetStrEFD(Valor(n, "valPIS"), 2, partes) + GetStrEFD(Valor(n, "valCOFINS"), 2, partes) +
        GetStrEFD(zero, 2, partes) + GetStrEFD(zero, 2, partes));
    // A cancelled or defaced note carries no children.
    if (efetivo && Texto(n, "docProprio") == "N" && m55) GerarC170(id, itens, Texto(n, "idNatOp"));
    // Comes after C170 to keep the children in code order. The groups were built before GerarC170
    // sorts the items, so the sorting does not affect them.
    if (efetivo) GerarC190(grupos, uf, true);
  }
  // The place is kept as an index because push_back may have moved the vector in the meantime.
  // With 3 notices present at the start, the code notices go in at index 3 and those added by this
  // method follow them.
  fLstErros.insert(fLstErros.begin() + static_cast<std::ptrdiff_t>(inicioErros), verificacao.Avisos().begin(),
                   verificacao.Avisos().end());
}

// Sorts the caller's vector in place. A note without items gets a notice and no line.
void TBlocoC::GerarC170(int64_t idMovimentacao, std::vector<TItem>& itens, const std::string& idNatOp) {
  if (itens.empty()) {
    AddErro("C170", std::to_string(idMovimentacao), "O registro não possui itens atrelados.");
    return;
  }
  // In the note's item numbers; the rows came in the order they were entered.
  std::stable_sort(itens.begin(), itens.end(), [](const TItem& a, const TItem& b) { return a.idItem < b.idItem; });
  // The written number counts from 1 without gaps, whatever the values of idItem.
  int64_t numero = 0;
  for (const TItem& t : itens) {
    // The item is written all the same: dropping it would leave the note short of an item.
    if (t.semCadastro || t.semCfop)
      AddErro("C170", std::to_string(idMovimentacao),
              "Item " + std::to_string(t.idItem) + " sem produto ou CFOP cadastrado.");
    const bool icms = t.bcICMS > kZero && t.vICMS > kZero;
    const bool st = t.bcICMSST > kZero && t.vICMSST > kZero;
    // Writes 0,00 where the tax does not apply, unlike informar, which would leave the field
    // empty.
    auto ou0 = [](bool informado, Currency v) { return GetStrEFD(informado ? v : kZero, 2); };
    // The bare "|" and "||" pieces are empty fields that hold the place of the ones after them.
    Add("|C170|" + GetStrEFD(++numero) + GetStrEFD(Variant(t.idProduto)) + GetStrEFD(t.nome) + GetStrEFD(t.qtde, 2) +
        GetStrEFD(t.un) + GetStrEFD(t.subTotal, 2) + GetStrEFD(t.valDesconto, 2) +
        (t.semCfop ? std::string("|") : GetStrEFD(Variant(t.estoque))) + GetStrEFD(t.cstICMS) +
        GetStrEFD(t.codCfop) + GetStrEFD(Variant(idNatOp)) + ou0(icms, t.bcICMS) + ou0(icms, t.pICMS) +
        ou0(icms, t.vICMS) + ou0(st, t.bcICMSST) + ou0(st, t.pICMSST) + ou0(st, t.vICMSST) + GetStrEFD(int64_t{0}) +
        GetStrEFD(t.cstIPI) + "|" + GetStrEFD(t.bcIPI, 2) + GetStrEFD(t.pIPI, 2) + GetStrEFD(t.vIPI, 2) +
        GetStrEFD(t.cstPIS) + GetStrEFD(t.bcPIS, 2) + GetStrEFD(t.pPIS, 2) + "||" + GetStrEFD(t.vPIS, 2) +
        GetStrEFD(t.cstCOFINS) + GetStrEFD(t.bcCOFINS, 2) + GetStrEFD(t.pCOFINS, 2) + "||" +
        GetStrEFD(t.vCOFINS, 2) + GetStrEFD(int64_t{0}) + GetStrEFD(int64_t{0}));
    GerarC171(t);
  }
}

// Called right after the item's C170, which it belongs to. The quantity has three decimals here
// and two there: 500.125 is written as 500,125 here and as 500,12 in C170.
void TBlocoC::GerarC171(const TItem& item) {
  // Only a fuel retailer's fuel has a tank: an item without one is no fuel entry.
  if (!GravarDadosLMC || item.idTanque.IsNull() || item.idTanque.AsInt64() <= 0) return;
  // The tank the item itself was unloaded into, not those of the note's other items of the product.
  Add("|C171|" + GetStrEFD(item.idTanque.IsNull() ? int64_t{0} : item.idTanque.AsInt64()) +
      GetStrEFD(item.qtde, 3));
}

// Sums the groups into the note's totals and, when gravar is true, also writes their lines. Both
// runs must take the same path up to the gravar test, or the C100 totals would no longer equal the
// sum of the C190 lines.
TC190 TBlocoC::GerarC190(const std::vector<TGrupo>& grupos, const std::string& uf, bool gravar) {
  TC190 nota;
  const bool c191 = DadosEmpresa.UF != "PI" && DadosEmpresa.UF != "RN";
  for (const TGrupo& g : grupos) {
    // Base and value count only as a pair: if either is not positive, both are written and summed
    // as zero. The value tested already includes the fund added in Grupos.
    const bool icms = g.valBcIcms > kZero && g.valIcms > kZero;
    const bool st = g.valBcIcmsSt > kZero && g.valIcmsSt > kZero;
    const Currency bc = icms ? g.valBcIcms : kZero, valor = icms ? g.valIcms : kZero;
    const Currency bcSt = st ? g.valBcIcmsSt : kZero, valorSt = st ? g.valIcmsSt : kZero;
    nota.Uf = uf;
    nota.BcIcms += bc;
    nota.ValIcms += valor;
    nota.BcIcmsSt += bcSt;
    nota.ValIcmsSt += valorSt;
    // Only entries from within the country (CFOP 1 and 2) feed the ST credit that block E reads.
    if (!g.cfop.empty() && (g.cfop[0] == '1' || g.cfop[0] == '2')) nota.ValIcmsStEntradas += valorSt;
    nota.ValIpi += g.valIpi;
    if (!gravar) continue;
    Add("|C190|" + GetStrEFD(g.cst) + GetStrEFD(g.cfop) + GetStrEFD(g.pICMS, 2) + GetStrEFD(g.valOperacao, 2) +
        GetStrEFD(bc, 2) + GetStrEFD(valor, 2) + GetStrEFD(bcSt, 2) + GetStrEFD(valorSt, 2) +
        GetStrEFD(g.valRedBcIcms, 2) + GetStrEFD(g.valIpi, 2) + "|");
    if (!c191) continue;
    // Each fund field only for the situation codes that bear it; no record for a group without any.
    const Currency fcp = CstComFcp(g.cst, kFcpOperacao) ? g.fcp : kZero;
    const Currency fcpSt = CstComFcp(g.cst, kFcpSt) ? g.fcpSt : kZero;
    const Currency fcpRet = CstComFcp(g.cst, kFcpRetido) ? g.fcpRet : kZero;
    if (fcp != kZero || fcpSt != kZero || fcpRet != kZero) GerarC191(fcp, fcpSt, fcpRet);
  }
  // The summing run must not store anything, or each note would count twice in block E.
  if (gravar && !grupos.empty()) fLstC190.push_back(std::make_unique<TC190>(nota));
  return nota;
}

// The caller makes sure that at least one value is not zero; the others are written as 0,00.
void TBlocoC::GerarC191(Currency fcp, Currency fcpSt, Currency fcpRet) {
  Add("|C191|" + GetStrEFD(fcp, 2) + GetStrEFD(fcpSt, 2) + GetStrEFD(fcpRet, 2));
}

}  // namespace efd

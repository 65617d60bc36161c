#include "fiscal/files/bloco_c.h"

#include <initializer_list>
#include <tuple>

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
  std::initializer_list<const char*> cst, csosn;
};
const TCstsFcp kFcpOperacao{{"00", "10", "20", "51", "70", "90"}, {}};
const TCstsFcp kFcpSt{{"10", "30", "70", "90"}, {"201", "202", "203", "900"}};
const TCstsFcp kFcpRetido{{"60"}, {"500"}};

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

void TBlocoC::LerGrupos() {
  fGrupos.clear();
  const std::string cst = ColunaCst();
  const std::string origem = OrigemCSTs == cstProdutos ? "p." : "i.";
  db::TQuery q(Conector(),
               "SELECT i.idMovimentacao, " + cst +
                   " AS cst, i.codCfop, i.pICMS, i.subTotal, i.valDesconto, i.valAcrecimo, i.valFrete, i.valSeguro,\n"
                   "  i.valOutrasDespesas, i.vIPI, i.bcICMS, i.vICMS, i.bcICMSST, i.vICMSST, i.pRedICMS, i.pFCPUFDest,\n"
                   "  i.vFCPST, i.vFCPSTRet, i.idItem, i.idProduto, p.nome, " + origem + "cstPIS AS cstPIS, " + origem +
                   "cstCOFINS AS cstCOFINS\n"
                   "FROM itens i\n"
                   "JOIN produtos p ON p.idProduto = i.idProduto\n"
                   "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                   "WHERE " + kNotasDoPeriodo + "\n  AND m.stMov = 'E' AND i.cancelado = 'N'\n"
                   "ORDER BY i.idMovimentacao, i.idMovimentacaoItem");
  Periodo(q, DataInicio, DataFim);
  TCampos c(q);
  // Per note, the groups by code, CFOP and rate in ascending order; the FCP rate of a group is its first row's.
  std::map<int64_t, std::map<std::tuple<std::string, std::string, Currency>, TGrupo>> grupos;
  std::map<std::pair<int64_t, std::tuple<std::string, std::string, Currency>>, Currency> taxaFcp;
  // The same rows are the ones whose ICMS, PIS and COFINS codes the file needs.
  TVerificacaoTributos verificacao(OrigemCSTs == cstProdutos);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int64_t id = c["idMovimentacao"].AsInt64();
    verificacao.Conferir({id, c["idItem"].AsInt64(), c["idProduto"].AsInt64(), Texto(c, "nome"), Texto(c, "cst"),
                          Texto(c, "cstPIS"), Texto(c, "cstCOFINS")});
    auto chave = std::make_tuple(Texto(c, "cst"), Texto(c, "codCfop"), Valor(c, "pICMS"));
    auto [posicao, novo] = grupos[id].try_emplace(chave);
    TGrupo& g = posicao->second;
    if (novo) {
      g.cst = std::get<0>(chave);
      g.cfop = std::get<1>(chave);
      g.pICMS = std::get<2>(chave);
      taxaFcp.try_emplace({id, chave}, Valor(c, "pFCPUFDest"));
    }
    g.valOperacao += Valor(c, "subTotal") - Valor(c, "valDesconto") + Valor(c, "valAcrecimo") + Valor(c, "valFrete") +
                     Valor(c, "valSeguro") + Valor(c, "valOutrasDespesas") + Valor(c, "vIPI") + Valor(c, "vICMSST");
    g.valBcIcms += Valor(c, "bcICMS");
    g.valIcms += Valor(c, "vICMS");
    g.valBcIcmsSt += Valor(c, "bcICMSST");
    if (Valor(c, "bcICMSST") > kZero) g.valIcmsSt += Valor(c, "vICMSST");
    g.reducao = g.reducao || Valor(c, "pRedICMS") > kZero;
    g.valIpi += Valor(c, "vIPI");
    g.fcpSt += Valor(c, "vFCPST");
    g.fcpRet += Valor(c, "vFCPSTRet");
  }
  fLstErros.insert(fLstErros.end(), verificacao.Avisos().begin(), verificacao.Avisos().end());
  for (auto& [id, mapa] : grupos) {
    std::vector<TGrupo>& lista = fGrupos[id];
    for (auto& [chave, g] : mapa) {
      g.fcp = g.valBcIcms * taxaFcp[{id, chave}] / kCem;
      g.valOperacao += g.fcp;
      g.valIcms += g.fcp;
      // What the reduction leaves untaxed: the operation less its reduced base.
      if (g.reducao && g.valOperacao > g.valBcIcms) g.valRedBcIcms = g.valOperacao - g.valBcIcms;
      lista.push_back(g);
    }
  }
}

void TBlocoC::LerItens() {
  fItens.clear();
  const bool produto = OrigemCSTs == cstProdutos;
  const std::string origem = produto ? "p." : "i.";
  db::TQuery q(Conector(),
               "SELECT i.idMovimentacao, i.idItem, i.idProduto, i.qtde, i.subTotal, i.valDesconto, " + origem +
                   "cstICMS AS cstICMS, i.codCfop,\n"
                   "  i.bcICMS, i.pICMS, i.vICMS, i.bcICMSST, i.pICMSST, i.vICMSST, " + origem +
                   "cstPIS AS cstPIS, i.bcPIS, i.pPIS, i.vPIS,\n"
                   "  " + origem + "cstCOFINS AS cstCOFINS, i.bcCOFINS, i.pCOFINS, i.vCOFINS, i.cstIPI, i.bcIPI, "
                   "i.pIPI, i.vIPI, p.nome, p.un,\n"
                   "  m.idNatOp, c.estoque, i.idTanque, p.idProduto AS produto, c.codCfop AS cfop\n"
                   "FROM itens i\n"
                   "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                   "LEFT JOIN produtos p ON p.idProduto = i.idProduto\n"
                   "LEFT JOIN cfops c ON c.codCfop = i.codCfop\n"
                   "WHERE " + kNotasDoPeriodo + "\n"
                   "  AND m.docProprio = 'N'\n"
                   "  AND SUBSTRING(m.chaveNFe, 21, 2) = '55'\n"
                   "ORDER BY i.idMovimentacao, i.idItem, i.idMovimentacaoItem");
  Periodo(q, DataInicio, DataFim);
  TCampos c(q);
  for (q.Open(); !q.Eof(); q.Next()) {
    TItem t;
    t.idItem = c["idItem"].AsInt64();
    t.idProduto = c["idProduto"].AsInt64();
    t.semCadastro = c["produto"].IsNull();
    t.semCfop = c["cfop"].IsNull();
    t.cstICMS = Texto(c, "cstICMS");
    t.codCfop = Texto(c, "codCfop");
    t.cstPIS = Texto(c, "cstPIS");
    t.cstCOFINS = Texto(c, "cstCOFINS");
    t.cstIPI = Texto(c, "cstIPI");
    t.nome = Texto(c, "nome");
    t.un = Texto(c, "un");
    t.estoque = Texto(c, "estoque");
    t.idNatOp = Texto(c, "idNatOp");
    for (auto [campo, valor] :
         {std::pair{"qtde", &t.qtde}, {"subTotal", &t.subTotal}, {"valDesconto", &t.valDesconto},
          {"bcICMS", &t.bcICMS}, {"pICMS", &t.pICMS}, {"vICMS", &t.vICMS}, {"bcICMSST", &t.bcICMSST},
          {"pICMSST", &t.pICMSST}, {"vICMSST", &t.vICMSST}, {"bcPIS", &t.bcPIS}, {"pPIS", &t.pPIS},
          {"vPIS", &t.vPIS}, {"bcCOFINS", &t.bcCOFINS}, {"pCOFINS", &t.pCOFINS}, {"vCOFINS", &t.vCOFINS},
          {"bcIPI", &t.bcIPI}, {"pIPI", &t.pIPI}, {"vIPI", &t.vIPI}})
      *valor = Valor(c, campo);
    t.idTanque = c["idTanque"];
    fItens[c["idMovimentacao"].AsInt64()].push_back(std::move(t));
  }
}

void TBlocoC::GerarC100() {
  db::TQuery q(Conector(),
               std::string("SELECT m.idMovimentacao, IF(m.modoMov = 'E', 0, 1) AS indOper,\n"
                           "  IF(m.docProprio = 'S', 0, 1) AS indEmit, m.docProprio, m.stMov,\n"
                           "  CASE m.stMov WHEN 'E' THEN '00' WHEN 'D' THEN '04' ELSE '02' END AS codSit, m.idPessoa, m.serie, m.numNF, m.chaveNFe,\n"
                           "  m.dtEmissao, m.dtMovimentacao, m.totalLiquido, m.valDesconto, m.totalBruto, m.valFrete,\n"
                           "  IF(IFNULL(m.valFrete, 0) = 0, '9', m.modFrete) AS indFrete, m.valSeguro,"
                           " m.valOutrasDespesas,\n"
                           "  SUM(i.bcICMS) AS bcICMS, SUM(i.vICMS) AS vICMS, SUM(i.bcICMSST) AS bcICMSST,"
                           " SUM(i.vICMSST) AS vICMSST,\n"
                           "  m.valPIS, m.valCOFINS, m.valIPI, SUBSTRING(m.chaveNFe, 21, 2) AS modelo, m.uf,\n"
                           "  EXISTS (SELECT 1 FROM contas c WHERE c.tpOrigem = 'MOV'"
                           " AND c.idOrigem = m.idMovimentacao) AS aPrazo\n"
                           "FROM movimentacao m\n"
                           "LEFT JOIN itens i ON i.idMovimentacao = m.idMovimentacao AND i.cancelado = 'N'\n"
                           "WHERE ") +
                   kNotasDoPeriodo +
                   "\nGROUP BY m.idMovimentacao\n"
                   "ORDER BY m.modoMov, m.dtMovimentacao, m.idMovimentacao");
  Periodo(q, DataInicio, DataFim);
  TCampos c(q);
  q.Open();
  if (q.Eof()) return;
  LerGrupos();
  LerItens();
  const Currency zero;
  for (; !q.Eof(); q.Next()) {
    const int64_t id = c["idMovimentacao"].AsInt64();
    const std::string ids = std::to_string(id);
    const bool efetivo = Texto(c, "stMov") == "E";
    const std::string modelo = Texto(c, "modelo");
    const bool m55 = modelo == "55";
    const std::string chave = Texto(c, "chaveNFe");
    if (Texto(c, "serie").empty()) AddErro("C100", ids, "Campo serie em branco");
    if (Texto(c, "numNF").empty()) AddErro("C100", ids, "Campo número em branco");
    if (chave.empty()) AddErro("C100", ids, "Falta a Chave da NFe");
    if (m55 && Texto(c, "idPessoa").empty()) AddErro("C100", ids, "Sem Emitente\\Destinatario");
    const TReturnBoolean chaveValida = TValidaChaveNFe(chave).GetResultado();
    if (chaveValida.HasError || !chaveValida.Value) AddErro("C100", ids, chaveValida.Mensage);

    const bool entrada = c["indOper"].AsInteger() == 0;
    bool icms = efetivo, st = efetivo;
    if (!entrada) {
      icms = efetivo && Valor(c, "bcICMS") > zero && Valor(c, "vICMS") > zero;
      st = icms && Valor(c, "bcICMSST") > zero && Valor(c, "vICMSST") > zero;
    }
    const std::string uf = Texto(c, "uf");
    const TC190 totais = efetivo ? GerarC190(id, uf, false) : TC190{};
    const bool partes = efetivo && m55;
    Add("|C100|" + GetStrEFD(Texto(c, "indOper")) + GetStrEFD(Texto(c, "indEmit")) +
        GetStrEFD(Texto(c, "idPessoa"), partes) + GetStrEFD(modelo) + GetStrEFD(Texto(c, "codSit")) +
        GetStrEFD(Texto(c, "serie")) + GetStrEFD(Texto(c, "numNF")) + GetStrEFD(chave) +
        GetStrEFD(c["dtEmissao"].AsDateTime(), "ddmmyyyy", efetivo) +
        GetStrEFD(c["dtMovimentacao"].AsDateTime(), "ddmmyyyy", efetivo) +
        GetStrEFD(Valor(c, "totalLiquido"), 2, efetivo) +
        GetStrEFD(static_cast<int64_t>(c["aPrazo"].AsInteger() ? 1 : 0), efetivo) +
        GetStrEFD(Valor(c, "valDesconto"), 2, efetivo) + GetStrEFD(zero, 2, efetivo) +
        GetStrEFD(Valor(c, "totalBruto"), 2, efetivo) + GetStrEFD(Texto(c, "indFrete"), efetivo) +
        GetStrEFD(Valor(c, "valFrete"), 2, efetivo) + GetStrEFD(Valor(c, "valSeguro"), 2, efetivo) +
        GetStrEFD(Valor(c, "valOutrasDespesas"), 2, efetivo) + GetStrEFD(totais.BcIcms, 2, icms) +
        GetStrEFD(totais.ValIcms, 2, icms) + GetStrEFD(totais.BcIcmsSt, 2, st && m55) +
        GetStrEFD(totais.ValIcmsSt, 2, st && m55) + GetStrEFD(Valor(c, "valIPI"), 2, partes) +
        GetStrEFD(Valor(c, "valPIS"), 2, partes) + GetStrEFD(Valor(c, "valCOFINS"), 2, partes) +
        GetStrEFD(zero, 2, partes) + GetStrEFD(zero, 2, partes));
    // A cancelled or defaced note carries no children.
    if (efetivo && Texto(c, "docProprio") == "N" && m55) GerarC170(id);
    if (efetivo) GerarC190(id, uf, true);
  }
}

void TBlocoC::GerarC170(int64_t idMovimentacao) {
  auto it = fItens.find(idMovimentacao);
  if (it == fItens.end() || it->second.empty()) {
    AddErro("C170", std::to_string(idMovimentacao), "O registro não possui itens atrelados.");
    return;
  }
  int64_t numero = 0;
  for (const TItem& t : it->second) {
    // The item is written all the same: dropping it would leave the note short of an item.
    if (t.semCadastro || t.semCfop)
      AddErro("C170", std::to_string(idMovimentacao),
              "Item " + std::to_string(t.idItem) + " sem produto ou CFOP cadastrado.");
    const bool icms = t.bcICMS > kZero && t.vICMS > kZero;
    const bool st = t.bcICMSST > kZero && t.vICMSST > kZero;
    auto ou0 = [](bool informado, Currency v) { return GetStrEFD(informado ? v : kZero, 2); };
    Add("|C170|" + GetStrEFD(++numero) + GetStrEFD(Variant(t.idProduto)) + GetStrEFD(t.nome) + GetStrEFD(t.qtde, 2) +
        GetStrEFD(t.un) + GetStrEFD(t.subTotal, 2) + GetStrEFD(t.valDesconto, 2) +
        (t.semCfop ? std::string("|") : GetStrEFD(Variant(t.estoque))) + GetStrEFD(t.cstICMS) +
        GetStrEFD(t.codCfop) + GetStrEFD(Variant(t.idNatOp)) + ou0(icms, t.bcICMS) + ou0(icms, t.pICMS) +
        ou0(icms, t.vICMS) + ou0(st, t.bcICMSST) + ou0(st, t.pICMSST) + ou0(st, t.vICMSST) + GetStrEFD(int64_t{0}) +
        GetStrEFD(t.cstIPI) + "|" + GetStrEFD(t.bcIPI, 2) + GetStrEFD(t.pIPI, 2) + GetStrEFD(t.vIPI, 2) +
        GetStrEFD(t.cstPIS) + GetStrEFD(t.bcPIS, 2) + GetStrEFD(t.pPIS, 2) + "||" + GetStrEFD(t.vPIS, 2) +
        GetStrEFD(t.cstCOFINS) + GetStrEFD(t.bcCOFINS, 2) + GetStrEFD(t.pCOFINS, 2) + "||" +
        GetStrEFD(t.vCOFINS, 2) + GetStrEFD(int64_t{0}) + GetStrEFD(int64_t{0}));
    GerarC171(t);
  }
}

void TBlocoC::GerarC171(const TItem& item) {
  // Only a fuel retailer's fuel has a tank: an item without one is no fuel entry.
  if (!GravarDadosLMC || item.idTanque.IsNull() || item.idTanque.AsInt64() <= 0) return;
  // The tank the item itself was unloaded into, not those of the note's other items of the product.
  Add("|C171|" + GetStrEFD(item.idTanque.IsNull() ? int64_t{0} : item.idTanque.AsInt64()) +
      GetStrEFD(item.qtde, 3));
}

TC190 TBlocoC::GerarC190(int64_t idMovimentacao, const std::string& uf, bool gravar) {
  TC190 nota;
  auto it = fGrupos.find(idMovimentacao);
  if (it == fGrupos.end()) return nota;
  const bool c191 = DadosEmpresa.UF != "PI" && DadosEmpresa.UF != "RN";
  for (const TGrupo& g : it->second) {
    const bool icms = g.valBcIcms > kZero && g.valIcms > kZero;
    const bool st = g.valBcIcmsSt > kZero && g.valIcmsSt > kZero;
    const Currency bc = icms ? g.valBcIcms : kZero, valor = icms ? g.valIcms : kZero;
    const Currency bcSt = st ? g.valBcIcmsSt : kZero, valorSt = st ? g.valIcmsSt : kZero;
    nota.Uf = uf;
    nota.BcIcms += bc;
    nota.ValIcms += valor;
    nota.BcIcmsSt += bcSt;
    nota.ValIcmsSt += valorSt;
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
  if (gravar && !it->second.empty()) fLstC190.push_back(std::make_unique<TC190>(nota));
  return nota;
}

void TBlocoC::GerarC191(Currency fcp, Currency fcpSt, Currency fcpRet) {
  Add("|C191|" + GetStrEFD(fcp, 2) + GetStrEFD(fcpSt, 2) + GetStrEFD(fcpRet, 2));
}

}  // namespace efd

#include "fiscal/files/bloco_c.h"

#include <tuple>

#include "base/empresa.h"
#include "entities/valida_chave_nfe.h"
#include "platform/db/query.h"

namespace efd {

namespace {

// The goods notes of the period: NF-e and NFC-e issued, cancelled or defaced, entries and exits.
const char* const kNotasDoPeriodo =
    "m.tpNota IN ('NFe', 'NFCe')\n"
    "  AND m.stMov IN ('E', 'C', 'R')\n"
    "  AND m.modoMov IN ('S', 'E')\n"
    "  AND m.dtMovimentacao BETWEEN :inicio AND :fim";

void Periodo(db::TQuery& q, TDateTime inicio, TDateTime fim) {
  q.ParamByName("inicio") = Variant::Date(inicio);
  q.ParamByName("fim") = Variant::Date(fim);
}

Currency Valor(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsCurrency(); }
std::string Texto(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsString(); }

const Currency kZero;
const Currency kCem = Currency(100);

}  // namespace

void TBlocoC::GerarRegistros() {
  fLstC190.clear();
  Passo("C100");
  GerarC100();
  // The profile letter is compared exactly: another letter writes only the goods notes and the printers.
  if (Perffil == "B") {
    for (const char* r : {"C300", "C310", "C320", "C321"}) Passo(r);
    GerarC300();
  }
  if (Perffil == "A") {
    Passo("C350");
    GerarC350();
  }
  Passo("C400");
  GerarC400();
  if (Perffil == "A") {
    Passo("C800");
    Passo("C850");
    GerarC800();
  }
  if (Perffil == "B") {
    Passo("C860");
    Passo("C890");
    GerarC860();
  }
}

void TBlocoC::LerGrupos() {
  fGrupos.clear();
  const std::string cst = OrigemCSTs == cstProdutos ? "p.cstICMS" : "i.cstICMS";
  db::TQuery q(Conector(),
               "SELECT i.idMovimentacao, " + cst +
                   " AS cst, i.codCfop, i.pICMS, i.subTotal, i.valDesconto, i.valAcrecimo, i.valFrete, i.valSeguro,\n"
                   "  i.valOutrasDespesas, i.vIPI, i.bcICMS, i.vICMS, i.bcICMSST, i.vICMSST, i.pRedICMS, i.pFCPUFDest\n"
                   "FROM itens i\n"
                   "JOIN produtos p ON p.idProduto = i.idProduto\n"
                   "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                   "WHERE " + kNotasDoPeriodo + "\n  AND m.stMov = 'E'\n"
                   "ORDER BY i.idMovimentacao, i.idMovimentacaoItem");
  Periodo(q, DataInicio, DataFim);
  // Per note, the groups by code, CFOP and rate in ascending order; the FCP rate of a group is its first row's.
  std::map<int64_t, std::map<std::tuple<std::string, std::string, Currency>, TGrupo>> grupos;
  std::map<std::pair<int64_t, std::tuple<std::string, std::string, Currency>>, Currency> taxaFcp;
  for (q.Open(); !q.Eof(); q.Next()) {
    const int64_t id = q.FieldByName("idMovimentacao").AsInt64();
    auto chave = std::make_tuple(Texto(q, "cst"), Texto(q, "codCfop"), Valor(q, "pICMS"));
    auto [posicao, novo] = grupos[id].try_emplace(chave);
    TGrupo& g = posicao->second;
    if (novo) {
      g.cst = std::get<0>(chave);
      g.cfop = std::get<1>(chave);
      g.pICMS = std::get<2>(chave);
      taxaFcp.try_emplace({id, chave}, Valor(q, "pFCPUFDest"));
    }
    g.valOperacao += Valor(q, "subTotal") - Valor(q, "valDesconto") + Valor(q, "valAcrecimo") + Valor(q, "valFrete") +
                     Valor(q, "valSeguro") + Valor(q, "valOutrasDespesas") + Valor(q, "vIPI") + Valor(q, "vICMSST");
    g.valBcIcms += Valor(q, "bcICMS");
    g.valIcms += Valor(q, "vICMS");
    g.valBcIcmsSt += Valor(q, "bcICMSST");
    if (Valor(q, "bcICMSST") > kZero) g.valIcmsSt += Valor(q, "vICMSST");
    g.valRedBcIcms += Valor(q, "bcICMS") * Valor(q, "pRedICMS") / kCem;
    g.valIpi += Valor(q, "vIPI");
  }
  for (auto& [id, mapa] : grupos) {
    std::vector<TGrupo>& lista = fGrupos[id];
    for (auto& [chave, g] : mapa) {
      g.fcp = g.valBcIcms * taxaFcp[{id, chave}] / kCem;
      g.valOperacao += g.fcp;
      g.valIcms += g.fcp;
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
  for (q.Open(); !q.Eof(); q.Next()) {
    TItem t;
    t.idItem = q.FieldByName("idItem").AsInt64();
    t.idProduto = q.FieldByName("idProduto").AsInt64();
    t.semCadastro = q.FieldByName("produto").IsNull();
    t.semCfop = q.FieldByName("cfop").IsNull();
    t.cstICMS = Texto(q, "cstICMS");
    t.codCfop = Texto(q, "codCfop");
    t.cstPIS = Texto(q, "cstPIS");
    t.cstCOFINS = Texto(q, "cstCOFINS");
    t.cstIPI = Texto(q, "cstIPI");
    t.nome = Texto(q, "nome");
    t.un = Texto(q, "un");
    t.estoque = Texto(q, "estoque");
    t.idNatOp = Texto(q, "idNatOp");
    for (auto [campo, valor] :
         {std::pair{"qtde", &t.qtde}, {"subTotal", &t.subTotal}, {"valDesconto", &t.valDesconto},
          {"bcICMS", &t.bcICMS}, {"pICMS", &t.pICMS}, {"vICMS", &t.vICMS}, {"bcICMSST", &t.bcICMSST},
          {"pICMSST", &t.pICMSST}, {"vICMSST", &t.vICMSST}, {"bcPIS", &t.bcPIS}, {"pPIS", &t.pPIS},
          {"vPIS", &t.vPIS}, {"bcCOFINS", &t.bcCOFINS}, {"pCOFINS", &t.pCOFINS}, {"vCOFINS", &t.vCOFINS},
          {"bcIPI", &t.bcIPI}, {"pIPI", &t.pIPI}, {"vIPI", &t.vIPI}})
      *valor = Valor(q, campo);
    t.idTanque = q.FieldByName("idTanque");
    fItens[q.FieldByName("idMovimentacao").AsInt64()].push_back(std::move(t));
  }
}

void TBlocoC::GerarC100() {
  db::TQuery q(Conector(),
               std::string("SELECT m.idMovimentacao, IF(m.modoMov = 'E', 0, 1) AS indOper,\n"
                           "  IF(m.docProprio = 'S', 0, 1) AS indEmit, m.docProprio, m.stMov,\n"
                           "  IF(m.stMov = 'E', '00', '02') AS codSit, m.idPessoa, m.serie, m.numNF, m.chaveNFe,\n"
                           "  m.dtEmissao, m.dtMovimentacao, m.totalLiquido, m.valDesconto, m.totalBruto, m.valFrete,\n"
                           "  IF(IFNULL(m.valFrete, 0) = 0, '9', m.modFrete) AS indFrete, m.valSeguro,"
                           " m.valOutrasDespesas,\n"
                           "  SUM(i.bcICMS) AS bcICMS, SUM(i.vICMS) AS vICMS, SUM(i.bcICMSST) AS bcICMSST,"
                           " SUM(i.vICMSST) AS vICMSST,\n"
                           "  m.valPIS, m.valCOFINS, m.valIPI, SUBSTRING(m.chaveNFe, 21, 2) AS modelo, m.uf,\n"
                           "  EXISTS (SELECT 1 FROM contas c WHERE c.tpOrigem = 'MOV'"
                           " AND c.idOrigem = m.idMovimentacao) AS aPrazo\n"
                           "FROM movimentacao m\n"
                           "LEFT JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n"
                           "WHERE ") +
                   kNotasDoPeriodo +
                   "\nGROUP BY m.idMovimentacao\n"
                   "ORDER BY m.modoMov, m.dtMovimentacao, m.idMovimentacao");
  Periodo(q, DataInicio, DataFim);
  q.Open();
  if (q.Eof()) return;
  LerGrupos();
  LerItens();
  const Currency zero;
  for (; !q.Eof(); q.Next()) {
    const int64_t id = q.FieldByName("idMovimentacao").AsInt64();
    const std::string ids = std::to_string(id);
    const bool efetivo = Texto(q, "stMov") == "E";
    const std::string modelo = Texto(q, "modelo");
    const bool m55 = modelo == "55";
    const std::string chave = Texto(q, "chaveNFe");
    if (Texto(q, "serie").empty()) AddErro("C100", ids, "Campo serie em branco");
    if (Texto(q, "numNF").empty()) AddErro("C100", ids, "Campo número em branco");
    if (chave.empty()) AddErro("C100", ids, "Falta a Chave da NFe");
    if (m55 && Texto(q, "idPessoa").empty()) AddErro("C100", ids, "Sem Emitente\\Destinatario");
    const TReturnBoolean chaveValida = TValidaChaveNFe(chave).GetResultado();
    if (chaveValida.HasError || !chaveValida.Value) AddErro("C100", ids, chaveValida.Mensage);

    const bool entrada = q.FieldByName("indOper").AsInteger() == 0;
    bool icms = efetivo, st = efetivo;
    if (!entrada) {
      icms = efetivo && Valor(q, "bcICMS") > zero && Valor(q, "vICMS") > zero;
      st = icms && Valor(q, "bcICMSST") > zero && Valor(q, "vICMSST") > zero;
    }
    const std::string uf = Texto(q, "uf");
    const TC190 totais = efetivo ? GerarC190(id, uf, false) : TC190{};
    const bool partes = efetivo && m55;
    Add("|C100|" + GetStrEFD(Texto(q, "indOper")) + GetStrEFD(Texto(q, "indEmit")) +
        GetStrEFD(Texto(q, "idPessoa"), partes) + GetStrEFD(modelo) + GetStrEFD(Texto(q, "codSit")) +
        GetStrEFD(Texto(q, "serie")) + GetStrEFD(Texto(q, "numNF")) + GetStrEFD(chave) +
        GetStrEFD(q.FieldByName("dtEmissao").AsDateTime(), "ddmmyyyy", efetivo) +
        GetStrEFD(q.FieldByName("dtMovimentacao").AsDateTime(), "ddmmyyyy", efetivo) +
        GetStrEFD(Valor(q, "totalLiquido"), 2, efetivo) +
        GetStrEFD(static_cast<int64_t>(q.FieldByName("aPrazo").AsInteger() ? 1 : 0), efetivo) +
        GetStrEFD(Valor(q, "valDesconto"), 2, efetivo) + GetStrEFD(zero, 2, efetivo) +
        GetStrEFD(Valor(q, "totalBruto"), 2, efetivo) + GetStrEFD(Texto(q, "indFrete"), efetivo) +
        GetStrEFD(Valor(q, "valFrete"), 2, efetivo) + GetStrEFD(Valor(q, "valSeguro"), 2, efetivo) +
        GetStrEFD(Valor(q, "valOutrasDespesas"), 2, efetivo) + GetStrEFD(totais.BcIcms, 2, icms) +
        GetStrEFD(totais.ValIcms, 2, icms) + GetStrEFD(totais.BcIcmsSt, 2, st && m55) +
        GetStrEFD(totais.ValIcmsSt, 2, st && m55) + GetStrEFD(Valor(q, "valIPI"), 2, partes) +
        GetStrEFD(Valor(q, "valPIS"), 2, partes) + GetStrEFD(Valor(q, "valCOFINS"), 2, partes) +
        GetStrEFD(zero, 2, partes) + GetStrEFD(zero, 2, partes));
    if (Texto(q, "docProprio") == "N" && m55) GerarC170(id);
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
  if (!GravarDadosLMC) return;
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
    nota.ValIpi += g.valIpi;
    if (!gravar) continue;
    Add("|C190|" + GetStrEFD(g.cst) + GetStrEFD(g.cfop) + GetStrEFD(g.pICMS, 2) + GetStrEFD(g.valOperacao, 2) +
        GetStrEFD(bc, 2) + GetStrEFD(valor, 2) + GetStrEFD(bcSt, 2) + GetStrEFD(valorSt, 2) +
        GetStrEFD(g.valRedBcIcms, 2) + GetStrEFD(g.valIpi, 2) + "|");
    if (c191) GerarC191(g.fcp, kZero, kZero);
  }
  if (gravar && !it->second.empty()) fLstC190.push_back(std::make_unique<TC190>(nota));
  return nota;
}

void TBlocoC::GerarC191(Currency fcp, Currency fcpSt, Currency fcpRet) {
  Add("|C191|" + GetStrEFD(fcp, 2) + GetStrEFD(fcpSt, 2) + GetStrEFD(fcpRet, 2));
}

}  // namespace efd

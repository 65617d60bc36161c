#include "sped/bloco_c.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "base/empresa.h"
#include "entities/valida_chave_nfe.h"
#include "emission/partilha_icms.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "sped/consultas_efd.h"
#include "sped/verificacao_tributos.h"

namespace efd {

namespace {

const Currency kZero;

// The situation codes each field of C191 may be filled for: the last two digits of a CST, or a whole CSOSN.
struct TCstsFcp {
  std::initializer_list<const char*> cst, csosn;
};
const TCstsFcp kFcpOperacao{{"00", "10", "20", "51", "70", "90"}, {}};
const TCstsFcp kFcpSt{{"10", "30", "70", "90"}, {"201", "202", "203", "900"}};
const TCstsFcp kFcpRetido{{"60"}, {"500"}};

// The server compares codes without the blanks at their ends.
std::string SemBrancosAoFim(std::string codigo) {
  while (!codigo.empty() && codigo.back() == ' ') codigo.pop_back();
  return codigo;
}

bool Em(std::string_view valor, std::initializer_list<const char*> lista) {
  for (const char* v : lista)
    if (valor == v) return true;
  return false;
}

// An entry's ST is the declarant's credit only when the shop itself retained it: a return of a sale that retained
// it (E210's VL_DEVOL_ST) or its reimbursement (VL_RESSARC_ST). Goods bought with the ST already retained give no
// credit, so their notes carry no ST values.
bool DevolucaoComSt(std::string_view cfop) {
  return Em(cfop, {"1410", "1411", "1414", "1415", "1660", "1661", "1662", "2410", "2411", "2414", "2415", "2660",
                   "2661", "2662"});
}
bool RessarcimentoDeSt(std::string_view cfop) { return Em(cfop, {"1603", "2603"}); }
bool StComCredito(bool entrada, const std::string& cfop) {
  const std::string c = SemBrancosAoFim(cfop);
  return !entrada || DevolucaoComSt(c) || RessarcimentoDeSt(c);
}

// A code of digits read as a number, 0 for anything else.
int Inteiro(const std::string& codigo) {
  const std::string c = Trim(codigo);
  if (c.empty() || c.size() > 9 || c.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(c);
}

// The base reduction of codes 20 and 70: what it leaves untaxed of the item.
bool CstComReducao(std::string_view cst) { return cst.size() == 3 && Em(cst.substr(1), {"20", "70"}); }
Currency ReducaoDaBase(Currency bcICMS, Currency pRedICMS) {
  const Currency cem(100);
  if (pRedICMS <= kZero || pRedICMS >= cem || bcICMS <= kZero) return kZero;
  // The base before the reduction is bcICMS / (1 - pRedICMS / 100).
  return Currency::FromLongDouble(bcICMS.ToLongDouble() * pRedICMS.ToLongDouble() / (cem - pRedICMS).ToLongDouble());
}

bool CstComFcp(std::string_view cst, const TCstsFcp& lista) {
  for (const char* c : lista.csosn)
    if (cst == c) return true;
  if (cst.size() != 3) return false;
  const std::string_view fim = cst.substr(1);
  for (const char* c : lista.cst)
    if (fim == c) return true;
  return false;
}

}  // namespace

void TBlocoC::GerarRegistros() {
  fLstC190.clear();
  fApuracao.Limpar();
  fNfceSemItens.clear();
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

// A note's own columns, as its row gives them.
struct TBlocoC::TNota {
  int64_t id = 0;
  bool entrada = false, aPrazo = false;
  std::string tpNota, indOper, indEmit, docProprio, stMov, codSit, idPessoa, serie, numNF, chaveNFe, indFrete, modelo,
      uf, idNatOp, finNFe, rgIe, cpfCnpj, codCidade;
  TDateTime dtEmissao = 0, dtMovimentacao = 0;
  Currency totalLiquido, valDesconto, totalBruto, valFrete, valSeguro, valOutrasDespesas, valPIS, valCOFINS, valIPI,
      valICMSST;
};

namespace {

// A statement's columns read by their positions, found once when it opens: the month's items are read by the
// hundred thousand, so no value is looked up by its name.
class TPosicoes {
 protected:
  // EDatabaseError when the statement has no such column.
  static int Posicao(const db::TQuery& q, const char* nome) {
    const int k = q.FieldIndex(nome);
    if (k < 0) static_cast<void>(q.FieldByName(nome));
    return k;
  }
  template <class S, class T>
  static std::vector<std::pair<int, T S::*>> Posicoes(const db::TQuery& q,
                                                      std::initializer_list<std::pair<const char*, T S::*>> campos) {
    std::vector<std::pair<int, T S::*>> r;
    r.reserve(campos.size());
    for (const auto& [nome, campo] : campos) r.emplace_back(Posicao(q, nome), campo);
    return r;
  }
};

}  // namespace

// The rows of a block's notes.
class TBlocoC::TLeituraNotas : TPosicoes {
 public:
  explicit TLeituraNotas(const db::TQuery& notas)
      : qn_(notas),
        id_(Posicao(qn_, "idMovimentacao")),
        indOper_(Posicao(qn_, "indOper")),
        dtEmissao_(Posicao(qn_, "dtEmissao")),
        dtMovimentacao_(Posicao(qn_, "dtMovimentacao")),
        textosNota_(Posicoes<TNota, std::string>(qn_,
            {{"tpNota", &TNota::tpNota}, {"indOper", &TNota::indOper}, {"indEmit", &TNota::indEmit},
             {"docProprio", &TNota::docProprio}, {"stMov", &TNota::stMov}, {"codSit", &TNota::codSit},
             {"idPessoa", &TNota::idPessoa}, {"serie", &TNota::serie}, {"numNF", &TNota::numNF},
             {"chaveNFe", &TNota::chaveNFe}, {"indFrete", &TNota::indFrete}, {"modelo", &TNota::modelo},
             {"uf", &TNota::uf}, {"idNatOp", &TNota::idNatOp}, {"finNFe", &TNota::finNFe},
             {"rgIe", &TNota::rgIe}, {"cpfCnpj", &TNota::cpfCnpj}, {"codCidadeNota", &TNota::codCidade}})),
        valoresNota_(Posicoes<TNota, Currency>(qn_,
            {{"totalLiquido", &TNota::totalLiquido}, {"valDescontoNota", &TNota::valDesconto},
             {"totalBruto", &TNota::totalBruto}, {"valFreteNota", &TNota::valFrete},
             {"valSeguroNota", &TNota::valSeguro}, {"valOutrasDespesasNota", &TNota::valOutrasDespesas},
             {"valPIS", &TNota::valPIS}, {"valCOFINS", &TNota::valCOFINS}, {"valIPI", &TNota::valIPI},
             {"valICMSSTNota", &TNota::valICMSST}})) {}

  void LerNota(TNota& n) const {
    n.id = qn_.Field(id_).AsInt64();
    n.entrada = qn_.Field(indOper_).AsInteger() == 0;
    n.aPrazo = false;
    n.dtEmissao = qn_.Field(dtEmissao_).AsDateTime();
    n.dtMovimentacao = qn_.Field(dtMovimentacao_).AsDateTime();
    for (const auto& [k, campo] : textosNota_) n.*campo = qn_.Field(k).AsString();
    for (const auto& [k, campo] : valoresNota_) n.*campo = qn_.Field(k).AsCurrency();
  }

 private:
  const db::TQuery& qn_;
  int id_, indOper_, dtEmissao_, dtMovimentacao_;
  std::vector<std::pair<int, std::string TNota::*>> textosNota_;
  std::vector<std::pair<int, Currency TNota::*>> valoresNota_;
};

// The rows of a block's items, with or without the columns only C170 and C171 write.
class TBlocoC::TLeituraItens : TPosicoes {
 public:
  // cstsDosProdutos: the ICMS, PIS and COFINS codes are the products', not columns of the items' statement.
  TLeituraItens(const db::TQuery& itens, const TProdutos& produtos, bool cstsDosProdutos, bool completos)
      : qi_(itens),
        produtos_(produtos),
        cstsDosProdutos_(cstsDosProdutos),
        idNotaItem_(Posicao(qi_, "idMovimentacao")),
        idMovimentacaoItem_(Posicao(qi_, "idMovimentacaoItem")),
        idItem_(Posicao(qi_, "idItem")),
        idProduto_(Posicao(qi_, "idProduto")),
        cancelado_(Posicao(qi_, "cancelado")),
        idTanque_(completos ? Posicao(qi_, "idTanque") : -1),
        codCfop_(Posicao(qi_, "codCfop")),
        textosItem_(cstsDosProdutos ? Posicoes<TItem, std::string>(qi_, {{"codCfop", &TItem::codCfop},
                                                                           {"comb_cProdANP", &TItem::anp}})
                                    : Posicoes<TItem, std::string>(qi_,
                                          {{"cstICMS", &TItem::cstICMS}, {"codCfop", &TItem::codCfop},
                                           {"cstPIS", &TItem::cstPIS}, {"cstCOFINS", &TItem::cstCOFINS},
                                           {"comb_cProdANP", &TItem::anp}})),
        valoresItem_(Posicoes<TItem, Currency>(qi_,
            {{"subTotal", &TItem::subTotal}, {"valDesconto", &TItem::valDesconto}, {"bcICMS", &TItem::bcICMS},
             {"pICMS", &TItem::pICMS}, {"vICMS", &TItem::vICMS}, {"bcICMSST", &TItem::bcICMSST},
             {"vICMSST", &TItem::vICMSST}, {"vIPI", &TItem::vIPI}, {"valAcrecimo", &TItem::valAcrecimo},
             {"valFrete", &TItem::valFrete}, {"valSeguro", &TItem::valSeguro},
             {"valOutrasDespesas", &TItem::valOutrasDespesas}, {"pRedICMS", &TItem::pRedICMS},
             {"vFCP", &TItem::vFCP}, {"vFCPST", &TItem::vFCPST}, {"vFCPSTRet", &TItem::vFCPSTRet},
             {"pFCPUFDest", &TItem::pFCPUFDest}, {"pICMSUFDest", &TItem::pICMSUFDest}})) {
    if (!completos) return;
    textosC170_ = Posicoes<TItem, std::string>(qi_, {{"cstIPI", &TItem::cstIPI}});
    valoresC170_ = Posicoes<TItem, Currency>(qi_,
        {{"qtde", &TItem::qtde}, {"pICMSST", &TItem::pICMSST}, {"bcPIS", &TItem::bcPIS}, {"pPIS", &TItem::pPIS},
         {"vPIS", &TItem::vPIS}, {"bcCOFINS", &TItem::bcCOFINS}, {"pCOFINS", &TItem::pCOFINS},
         {"vCOFINS", &TItem::vCOFINS}, {"bcIPI", &TItem::bcIPI}, {"pIPI", &TItem::pIPI}});
  }

  // The note of the current row.
  int64_t IdNota() const { return qi_.Field(idNotaItem_).AsInt64(); }
  bool SemCfop() const { return qi_.Field(codCfop_).IsNull(); }

  void LerItem(TItem& t) const {
    t.idMovimentacaoItem = qi_.Field(idMovimentacaoItem_).AsInt64();
    t.idItem = qi_.Field(idItem_).AsInt64();
    t.idProduto = qi_.Field(idProduto_).AsInt64();
    t.cancelado = qi_.Field(cancelado_).AsString() != "N";
    for (const auto& [k, campo] : textosItem_) t.*campo = qi_.Field(k).AsString();
    const auto p = qi_.Field(idProduto_).IsNull() ? produtos_.end() : produtos_.find(t.idProduto);
    t.semCadastro = p == produtos_.end();
    t.nome = t.semCadastro ? std::string() : p->second.nome;
    t.un = t.semCadastro ? std::string() : p->second.un;
    if (cstsDosProdutos_) {
      t.cstICMS = t.semCadastro ? std::string() : p->second.cstICMS;
      t.cstPIS = t.semCadastro ? std::string() : p->second.cstPIS;
      t.cstCOFINS = t.semCadastro ? std::string() : p->second.cstCOFINS;
    }
    for (const auto& [k, campo] : valoresItem_) t.*campo = qi_.Field(k).AsCurrency();
    for (const auto& [k, campo] : textosC170_) t.*campo = qi_.Field(k).AsString();
    for (const auto& [k, campo] : valoresC170_) t.*campo = qi_.Field(k).AsCurrency();
    if (idTanque_ >= 0) t.idTanque = qi_.Field(idTanque_);
  }

 private:
  const db::TQuery& qi_;
  const TProdutos& produtos_;
  const bool cstsDosProdutos_;
  int idNotaItem_, idMovimentacaoItem_, idItem_, idProduto_, cancelado_, idTanque_, codCfop_;
  std::vector<std::pair<int, std::string TItem::*>> textosItem_, textosC170_;
  std::vector<std::pair<int, Currency TItem::*>> valoresItem_, valoresC170_;
};

std::vector<TBlocoC::TGrupo> TBlocoC::Grupos(int64_t idMovimentacao, const std::vector<TItem>& itens,
                                             TVerificacaoTributos& verificacao) {
  // The groups by code, CFOP and rate in ascending order. Items of products no longer registered belong to no
  // group. A note has a handful: a list searched in turn. The destination state's poverty fund of a sale to
  // another state's consumer (pFCPUFDest) is that state's, not the operation's ICMS: it stays out of the group.
  std::vector<TGrupo> grupos;
  for (const TItem& t : itens) {
    if (t.cancelado || t.semCadastro) continue;
    // The same rows are the ones whose ICMS, PIS and COFINS codes the file needs.
    verificacao.Conferir({idMovimentacao, t.idItem, t.idProduto, t.nome, t.cstICMS, t.cstPIS, t.cstCOFINS});
    auto posicao = std::find_if(grupos.begin(), grupos.end(), [&](const TGrupo& e) {
      return e.cst == t.cstICMS && e.cfop == t.codCfop && e.pICMS == t.pICMS;
    });
    if (posicao == grupos.end()) {
      posicao = grupos.emplace(grupos.end());
      posicao->cst = t.cstICMS;
      posicao->cfop = t.codCfop;
      posicao->pICMS = t.pICMS;
    }
    TGrupo& g = *posicao;
    // The note's value: goods, expenses, ST, the ST's fund and IPI.
    g.valOperacao += t.subTotal - t.valDesconto + t.valAcrecimo + t.valFrete + t.valSeguro + t.valOutrasDespesas +
                     t.vIPI + t.vICMSST + t.vFCPST;
    g.valBcIcms += t.bcICMS;
    g.valIcms += t.vICMS;
    g.valBcIcmsSt += t.bcICMSST;
    if (t.bcICMSST > kZero) g.valIcmsSt += t.vICMSST;
    if (CstComReducao(t.cstICMS)) g.valRedBcIcms += ReducaoDaBase(t.bcICMS, t.pRedICMS);
    g.valIpi += t.vIPI;
    g.fcp += t.vFCP;
    g.fcpSt += t.vFCPST;
    g.fcpRet += t.vFCPSTRet;
  }
  std::sort(grupos.begin(), grupos.end(), [](const TGrupo& a, const TGrupo& b) {
    return std::tie(a.cst, a.cfop, a.pICMS) < std::tie(b.cst, b.cfop, b.pICMS);
  });
  return grupos;
}

namespace {

// The notes C100 reads per statement.
constexpr size_t kNotasPorBloco = 512;

// ":k0, :k1, …" for a block's keys.
std::string ChavesDoBloco() {
  std::string r;
  for (size_t k = 0; k < kNotasPorBloco; ++k) r += (k ? ", :k" : ":k") + std::to_string(k);
  return r;
}

}  // namespace

void TBlocoC::GerarC100() {
  const bool cstsDosProdutos = OrigemCSTs == cstProdutos;
  // The period's notes, in blocks of kNotasPorBloco notes in the file's order, each read by two statements: the
  // notes' own columns, one row per note, then their items, one row per item, so the server sends a note's
  // columns once rather than on every item row. The items come in their notes' order, which the index serves, and
  // each note's are put in the order they were entered here: a sort on the server cost more than the reading.
  // Each block is written while the server runs the next one's and its rows are read, so that work overlaps the
  // writing, and memory holds two blocks.
  // The keys come by the primary key alone: weighing the other indexes against a list of keys cost the server
  // more than reading the notes.
  const std::string notasSql =
      "SELECT m.idMovimentacao, m.tpNota, IF(m.modoMov = 'E', 0, 1) AS indOper,\n"
      "  IF(m.docProprio = 'S', 0, 1) AS indEmit, m.docProprio, m.stMov,\n"
      "  CASE m.stMov WHEN 'E' THEN '00' WHEN 'D' THEN '04' ELSE '02' END AS codSit, m.idPessoa, m.serie, m.numNF,"
      " m.chaveNFe,\n"
      "  m.dtEmissao, m.dtMovimentacao, m.totalLiquido, m.valDesconto AS valDescontoNota,"
      " m.totalBruto, m.valFrete AS valFreteNota,\n"
      "  IF(IFNULL(m.valFrete, 0) = 0, '9', m.modFrete) AS indFrete, m.valSeguro AS valSeguroNota,"
      " m.valOutrasDespesas AS valOutrasDespesasNota,\n"
      "  m.valPIS, m.valCOFINS, m.valIPI, SUBSTRING(m.chaveNFe, 21, 2) AS modelo, m.uf, m.idNatOp,\n"
      "  m.finNFe, m.rgIe, m.cpfCnpj, m.codcidade AS codCidadeNota, m.valICMSST AS valICMSSTNota\n"
      "FROM movimentacao m USE INDEX (PRIMARY)\n"
      "WHERE " + std::string(NotasDoBlocoC()) + "\n  AND m.idMovimentacao IN (" + ChavesDoBloco() + ")\n"
      "ORDER BY m.modoMov, m.dtMovimentacao, m.idMovimentacao";
  // The items' statement of a block; `completos`, with the columns only C170 and C171 write, for a block with a
  // received NF-e. The others (the shop's own notes, nearly all of a month) leave them out.
  const auto itensSql = [&](bool completos) {
    return std::string("SELECT i.idMovimentacao, i.idMovimentacaoItem, i.cancelado, i.idItem, i.idProduto,"
                       " i.subTotal, i.valDesconto, i.codCfop,\n") +
           (cstsDosProdutos ? "" : "  i.cstICMS, i.cstPIS, i.cstCOFINS,\n") +
           "  i.bcICMS, i.pICMS, i.vICMS, i.bcICMSST, i.vICMSST, i.vIPI, i.valAcrecimo, i.valFrete, i.valSeguro,\n"
           "  i.valOutrasDespesas, i.pRedICMS, i.vFCP, i.vFCPST, i.vFCPSTRet, i.pFCPUFDest, i.pICMSUFDest,"
           " i.comb_cProdANP" +
           (completos ? ",\n  i.qtde, i.pICMSST, i.bcPIS, i.pPIS, i.vPIS, i.bcCOFINS, i.pCOFINS, i.vCOFINS, i.cstIPI,"
                        " i.bcIPI, i.pIPI, i.idTanque"
                      : "") +
           "\nFROM itens i\n"
           "WHERE i.idMovimentacao IN (" + ChavesDoBloco() + ")\n"
           "ORDER BY i.idMovimentacao";
  };
  std::vector<int64_t> chaves;
  {
    db::TQuery c(Conector(), std::string("SELECT m.idMovimentacao FROM movimentacao m\nWHERE ") + NotasDoBlocoC() +
                                 "\nORDER BY m.modoMov, m.dtMovimentacao, m.idMovimentacao");
    Periodo(c, DataInicio, DataFim);
    for (c.Open(); !c.Eof(); c.Next()) chaves.push_back(c.Field(0).AsInt64());
  }
  db::TQuery notas[2] = {db::TQuery(Conector(), notasSql), db::TQuery(Conector(), notasSql)};
  const std::string sqlItens = itensSql(false), sqlItensCompletos = itensSql(true);
  // By block parity, then with the columns of C170 or without.
  db::TQuery itensDoBloco[2][2] = {
      {db::TQuery(Conector(), sqlItens), db::TQuery(Conector(), sqlItensCompletos)},
      {db::TQuery(Conector(), sqlItens), db::TQuery(Conector(), sqlItensCompletos)}};
  // Each block's notes as read, and whether its items came with the columns of C170.
  std::vector<TNota> notasLidas[2];
  bool completos[2] = {false, false};
  // Block `b`'s keys bound to `q`; the last block repeats its last key to fill the list.
  const auto chavesDe = [&](db::TQuery& q, size_t b) {
    const size_t inicio = b * kNotasPorBloco;
    for (size_t k = 0; k < kNotasPorBloco; ++k)
      q.ParamByName("k" + std::to_string(k)) = Variant(chaves[std::min(inicio + k, chaves.size() - 1)]);
  };
  const auto itensDe = [&](size_t b) -> db::TQuery& { return itensDoBloco[b % 2][completos[b % 2] ? 1 : 0]; };
  // What of the next block has been sent: the connection runs one statement at a time, so its items go once its
  // notes are read.
  enum class TEnvio { nenhum, notas, itens };
  TEnvio envio = TEnvio::nenhum;
  // Block `b`'s notes sent; false past the last block.
  const auto enviar = [&](size_t b) {
    envio = TEnvio::nenhum;
    if (b * kNotasPorBloco >= chaves.size()) return false;
    db::TQuery& q = notas[b % 2];
    Periodo(q, DataInicio, DataFim);
    chavesDe(q, b);
    q.Start();
    envio = TEnvio::notas;
    return true;
  };
  // An effective NF-e received from a third party lists its items.
  const auto comC170 = [](const TNota& n) { return n.stMov == "E" && n.docProprio == "N" && n.modelo == "55"; };
  // Block `b`'s notes taken in, then its items sent, with the columns of C170 only when a note writes them.
  const auto enviarItens = [&](size_t b) {
    db::TQuery& qn = notas[b % 2];
    qn.OpenStarted();
    std::vector<TNota>& lidas = notasLidas[b % 2];
    bool c170 = false;
    size_t k = 0;
    const TLeituraNotas leitura(qn);
    for (; !qn.Eof(); qn.Next(), ++k) {
      if (k == lidas.size()) lidas.emplace_back();
      leitura.LerNota(lidas[k]);
      c170 = c170 || comC170(lidas[k]);
    }
    lidas.resize(k);
    qn.Close();
    completos[b % 2] = c170;
    db::TQuery& qi = itensDe(b);
    chavesDe(qi, b);
    qi.Start();
    envio = TEnvio::itens;
  };
  // Takes in what has come of block `b`'s answers, sending its items once its notes are read; never waits.
  const auto adiantar = [&](size_t b) {
    if (envio == TEnvio::notas && notas[b % 2].Ready()) enviarItens(b);
    if (envio == TEnvio::itens) itensDe(b).Ready();
  };
  // Block `b`'s notes and items read whole, waiting for the server as needed.
  const auto receber = [&](size_t b) {
    if (envio == TEnvio::notas) enviarItens(b);
    itensDe(b).OpenStarted();
    envio = TEnvio::nenhum;
  };
  // The CFOPs' stock indicators (a table of some hundred rows) and the notes sold on instalments are looked up
  // here, read before the notes, rather than joined to each of the month's item rows.
  std::unordered_map<std::string, std::string> estoques;
  {
    db::TQuery c(Conector(), "SELECT codCfop, estoque FROM cfops WHERE codCfop IS NOT NULL");
    for (c.Open(); !c.Eof(); c.Next())
      estoques.emplace(SemBrancosAoFim(c.Field(0).AsString()), c.Field(1).AsString());
  }
  std::vector<int64_t> aPrazo;
  {
    db::TQuery c(Conector(), std::string("SELECT DISTINCT c.idOrigem\n"
                                         "FROM contas c\n"
                                         "JOIN movimentacao m ON m.idMovimentacao = c.idOrigem\n"
                                         "WHERE c.tpOrigem = 'MOV' AND ") +
                                 NotasDoBlocoC() + "\nORDER BY c.idOrigem");
    Periodo(c, DataInicio, DataFim);
    for (c.Open(); !c.Eof(); c.Next()) aPrazo.push_back(c.Field(0).AsInt64());
  }
  // The products of the notes' items, read once rather than joined to each item row: a month repeats its
  // products over and over.
  TProdutos produtos;
  {
    db::TQuery c(Conector(), std::string("SELECT p.idProduto, p.nome, p.un, p.cstICMS, p.cstPIS, p.cstCOFINS\n"
                                         "FROM produtos p\n"
                                         "WHERE p.idProduto IN (SELECT i.idProduto\n"
                                         "  FROM itens i\n"
                                         "  JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                                         "  WHERE ") +
                                 NotasDoBlocoC() + ")");
    Periodo(c, DataInicio, DataFim);
    for (c.Open(); !c.Eof(); c.Next())
      produtos.emplace(c.Field(0).AsInt64(), TProduto{c.Field(1).AsString(), c.Field(2).AsString(),
                                                      c.Field(3).AsString(), c.Field(4).AsString(),
                                                      c.Field(5).AsString()});
  }
  TVerificacaoTributos verificacao(cstsDosProdutos);
  // The notices about the items' codes go before the notes' own, as the codes are checked first.
  const size_t inicioErros = fLstErros.size();
  std::vector<TItem> itens;
  const Currency zero;
  // A block's items, in its notes' keys order, and the note of each.
  std::vector<TItem> itensLidos;
  std::vector<int64_t> notasDosItens;
  bool haBloco = enviar(0);
  for (size_t b = 0; haBloco; ++b) {
    receber(b);
    db::TQuery& qi = itensDe(b);
    const TLeituraItens leitura(qi, produtos, cstsDosProdutos, completos[b % 2]);
    haBloco = enviar(b + 1);
    itensLidos.clear();
    notasDosItens.clear();
    for (; !qi.Eof(); qi.Next()) {
      const int64_t nota = leitura.IdNota();
      // The next block's rows are taken in as they come, between the notes, so the server never waits for them.
      if (haBloco && (notasDosItens.empty() || notasDosItens.back() != nota)) adiantar(b + 1);
      notasDosItens.push_back(nota);
      TItem& t = itensLidos.emplace_back();
      leitura.LerItem(t);
      const auto cfop = leitura.SemCfop() ? estoques.end() : estoques.find(SemBrancosAoFim(t.codCfop));
      t.semCfop = cfop == estoques.end();
      if (!t.semCfop) t.estoque = cfop->second;
    }
    qi.Close();
    for (TNota& n : notasLidas[b % 2]) {
      if (haBloco) adiantar(b + 1);
      const int64_t id = n.id;
      const auto [de, ate] = std::equal_range(notasDosItens.begin(), notasDosItens.end(), id);
      itens.assign(std::make_move_iterator(itensLidos.begin() + (de - notasDosItens.begin())),
                   std::make_move_iterator(itensLidos.begin() + (ate - notasDosItens.begin())));
      const auto porEntrada = [](const TItem& x, const TItem& y) {
        return x.idMovimentacaoItem < y.idMovimentacaoItem;
      };
      if (!std::is_sorted(itens.begin(), itens.end(), porEntrada)) std::sort(itens.begin(), itens.end(), porEntrada);
      n.aPrazo = std::binary_search(aPrazo.begin(), aPrazo.end(), id);
      // The shop's authorised NFC-e without an item that stands is no document the file can carry (its codes
      // compared as the server compares them, letter case aside).
      if (!n.entrada && SameText(n.tpNota, "NFCe") && SameText(n.stMov, "E") &&
          std::none_of(itens.begin(), itens.end(), [](const TItem& t) { return !t.cancelado; }))
        fNfceSemItens.push_back({id, n.numNF, n.serie});
      const std::string ids = std::to_string(id);
      const bool efetivo = n.stMov == "E";
      const std::vector<TGrupo> grupos = efetivo ? Grupos(id, itens, verificacao) : std::vector<TGrupo>{};
      const bool m55 = n.modelo == "55";
      const std::string& chave = n.chaveNFe;
      if (n.serie.empty()) AddErro("C100", ids, "Campo serie em branco");
      if (n.numNF.empty()) AddErro("C100", ids, "Campo número em branco");
      if (chave.empty()) AddErro("C100", ids, "Falta a Chave da NFe");
      if (m55 && n.idPessoa.empty()) AddErro("C100", ids, "Sem Emitente\\Destinatario");
      const TReturnBoolean chaveValida = TValidaChaveNFe(chave).GetResultado();
      if (chaveValida.HasError || !chaveValida.Value) AddErro("C100", ids, chaveValida.Mensage);

      if (efetivo) {
        const bool nfe = n.tpNota == "NFe";
        for (const TItem& t : itens) {
          if (t.cancelado) continue;
          const bool icmsItem = t.vICMS > zero && t.bcICMS > zero, stItem = t.bcICMSST > zero;
          fApuracao.Somar({n.entrada, nfe, n.uf, t.codCfop, t.vICMS, icmsItem ? n.dtMovimentacao : 0,
                           stItem ? t.vICMSST : zero, stItem && t.vICMSST > zero ? n.dtMovimentacao : 0});
        }
      }
      bool icms = efetivo, st = efetivo;
      if (!n.entrada) {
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
      TC190 totais = efetivo ? GerarC190(grupos, n, false) : TC190{};
      if (efetivo) Partilha(n, itens, totais);
      // A complementary note is a document of its own situation, extemporaneous when the shop's own exit was issued
      // before the period.
      if (efetivo && n.finNFe == "2")
        n.codSit = !n.entrada && n.docProprio == "S" && n.dtEmissao < DataInicio ? "07" : "06";
      const bool partes = efetivo && m55;
      Add("|C100|" + GetStrEFD(n.indOper) + GetStrEFD(n.indEmit) + GetStrEFD(n.idPessoa, partes) +
          GetStrEFD(n.modelo) + GetStrEFD(n.codSit) + GetStrEFD(n.serie) + GetStrEFD(n.numNF) + GetStrEFD(chave) +
          GetStrEFD(n.dtEmissao, "ddmmyyyy", efetivo) + GetStrEFD(n.dtMovimentacao, "ddmmyyyy", efetivo) +
          GetStrEFD(n.totalLiquido, 2, efetivo) + GetStrEFD(static_cast<int64_t>(n.aPrazo ? 1 : 0), efetivo) +
          GetStrEFD(n.valDesconto, 2, efetivo) + GetStrEFD(zero, 2, efetivo) + GetStrEFD(n.totalBruto, 2, efetivo) +
          GetStrEFD(n.indFrete, efetivo) + GetStrEFD(n.valFrete, 2, efetivo) + GetStrEFD(n.valSeguro, 2, efetivo) +
          GetStrEFD(n.valOutrasDespesas, 2, efetivo) + GetStrEFD(totais.BcIcms, 2, icms) +
          GetStrEFD(totais.ValIcms, 2, icms) + GetStrEFD(totais.BcIcmsSt, 2, st && m55) +
          GetStrEFD(totais.ValIcmsSt, 2, st && m55) + GetStrEFD(n.valIPI, 2, partes) +
          GetStrEFD(n.valPIS, 2, partes) + GetStrEFD(n.valCOFINS, 2, partes) + GetStrEFD(zero, 2, partes) +
          GetStrEFD(zero, 2, partes));
      // A cancelled or defaced note carries no children.
      if (efetivo) GerarC101(totais);
      if (comC170(n)) GerarC170(n, itens);
      if (!efetivo) continue;
      GerarC190(grupos, n, true);
      if (grupos.empty()) continue;
      // The share of the sale to another state's consumer goes to block E with the note's totals.
      TC190& escrita = *fLstC190.back();
      escrita.Entrada = totais.Entrada;
      escrita.FcpUfDest = totais.FcpUfDest;
      escrita.IcmsUfDest = totais.IcmsUfDest;
      escrita.IcmsUfRemet = totais.IcmsUfRemet;
    }
  }
  fLstErros.insert(fLstErros.begin() + static_cast<std::ptrdiff_t>(inicioErros), verificacao.Avisos().begin(),
                   verificacao.Avisos().end());
}

void TBlocoC::Partilha(const TNota& n, const std::vector<TItem>& itens, TC190& totais) {
  // Only an operation with another state: a note of the company's own state is none, whatever its city says.
  if (TApuracaoIcms::Chave(n.uf) == TApuracaoIcms::Chave(DadosEmpresa.UF)) return;
  const partilha::TDestinatario destinatario{n.tpNota == "NFCe", n.uf, n.codCidade, n.rgIe, n.cpfCnpj, n.valICMSST};
  if (!partilha::NotaComPartilha(destinatario)) return;
  const int ano = DecodeDate(n.dtEmissao).year;
  for (const TItem& t : itens) {
    if (t.cancelado) continue;
    if (!partilha::ItemComPartilha(Inteiro(t.codCfop), Inteiro(t.anp), partilha::CstSemIcms(t.cstICMS))) continue;
    const partilha::TValores v =
        partilha::Valores(t.bcICMS, t.pFCPUFDest, t.pICMSUFDest, DadosEmpresa.UF, n.uf, ano);
    totais.FcpUfDest += v.vFCPUFDest;
    totais.IcmsUfDest += v.vICMSUFDest;
    totais.IcmsUfRemet += v.vICMSUFRemet;
  }
  totais.Entrada = n.entrada;
}

void TBlocoC::GerarC101(const TC190& totais) {
  if (totais.FcpUfDest <= kZero && totais.IcmsUfDest <= kZero && totais.IcmsUfRemet <= kZero) return;
  Add("|C101|" + GetStrEFD(totais.FcpUfDest, 2) + GetStrEFD(totais.IcmsUfDest, 2) + GetStrEFD(totais.IcmsUfRemet, 2));
}

void TBlocoC::GerarC170(const TNota& n, std::vector<TItem>& itens) {
  const int64_t idMovimentacao = n.id;
  const std::string& idNatOp = n.idNatOp;
  if (itens.empty()) {
    AddErro("C170", std::to_string(idMovimentacao), "O registro não possui itens atrelados.");
    return;
  }
  // In the note's item numbers; the rows came in the order they were entered.
  const auto porNumero = [](const TItem& a, const TItem& b) { return a.idItem < b.idItem; };
  if (!std::is_sorted(itens.begin(), itens.end(), porNumero)) std::stable_sort(itens.begin(), itens.end(), porNumero);
  int64_t numero = 0;
  for (const TItem& t : itens) {
    // The item is written all the same: dropping it would leave the note short of an item.
    if (t.semCadastro || t.semCfop)
      AddErro("C170", std::to_string(idMovimentacao),
              "Item " + std::to_string(t.idItem) + " sem produto ou CFOP cadastrado.");
    const bool icms = t.bcICMS > kZero && t.vICMS > kZero;
    const bool st = StComCredito(n.entrada, t.codCfop) && t.bcICMSST > kZero && t.vICMSST > kZero;
    // With their funds, as the note's groups carry them.
    const Currency vIcms = t.vICMS + (CstComFcp(t.cstICMS, kFcpOperacao) ? t.vFCP : kZero);
    const Currency vIcmsSt = t.vICMSST + (CstComFcp(t.cstICMS, kFcpSt) ? t.vFCPST : kZero);
    auto ou0 = [](bool informado, Currency v) { return GetStrEFD(informado ? v : kZero, 2); };
    Add("|C170|" + GetStrEFD(++numero) + GetStrEFD(Variant(t.idProduto)) + GetStrEFD(t.nome) + GetStrEFD(t.qtde, 2) +
        GetStrEFD(t.un) + GetStrEFD(t.subTotal, 2) + GetStrEFD(t.valDesconto, 2) +
        (t.semCfop ? std::string("|") : GetStrEFD(Variant(t.estoque))) + GetStrEFD(t.cstICMS) +
        GetStrEFD(t.codCfop) + GetStrEFD(Variant(idNatOp)) + ou0(icms, t.bcICMS) + ou0(icms, t.pICMS) +
        ou0(icms, vIcms) + ou0(st, t.bcICMSST) + ou0(st, t.pICMSST) + ou0(st, vIcmsSt) + GetStrEFD(int64_t{0}) +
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

TC190 TBlocoC::GerarC190(const std::vector<TGrupo>& grupos, const TNota& n, bool gravar) {
  TC190 nota;
  const std::string& uf = n.uf;
  const bool c191 = DadosEmpresa.UF != "PI" && DadosEmpresa.UF != "RN";
  for (const TGrupo& g : grupos) {
    const bool icms = g.valBcIcms > kZero && g.valIcms > kZero;
    const bool st = StComCredito(n.entrada, g.cfop) && g.valBcIcmsSt > kZero && g.valIcmsSt > kZero;
    // The ICMS and the ST include their poverty funds, for the situation codes that bear them; C191 details them.
    const Currency fcp = icms && CstComFcp(g.cst, kFcpOperacao) ? g.fcp : kZero;
    const Currency fcpSt = st && CstComFcp(g.cst, kFcpSt) ? g.fcpSt : kZero;
    const Currency fcpRet = CstComFcp(g.cst, kFcpRetido) ? g.fcpRet : kZero;
    const Currency bc = icms ? g.valBcIcms : kZero, valor = icms ? g.valIcms + fcp : kZero;
    const Currency bcSt = st ? g.valBcIcmsSt : kZero, valorSt = st ? g.valIcmsSt + fcpSt : kZero;
    nota.Uf = uf;
    nota.BcIcms += bc;
    nota.ValIcms += valor;
    nota.BcIcmsSt += bcSt;
    nota.ValIcmsSt += valorSt;
    const std::string cfop = SemBrancosAoFim(g.cfop);
    if (n.entrada && DevolucaoComSt(cfop)) nota.StDevolucoes += valorSt;
    if (n.entrada && RessarcimentoDeSt(cfop)) nota.StRessarcimentos += valorSt;
    nota.ValIpi += g.valIpi;
    switch (ApuracaoDoCfop(n.entrada, g.cfop)) {
      case TApuracaoCfop::debito: nota.FcpDebitos += fcp; break;
      case TApuracaoCfop::credito: nota.FcpCreditos += fcp; break;
      case TApuracaoCfop::nenhuma: break;
    }
    if (n.tpNota == "NFe" && !n.entrada && !g.cfop.empty() && (g.cfop[0] == '5' || g.cfop[0] == '6'))
      nota.FcpStRetido += fcpSt;
    if (!gravar) continue;
    Add("|C190|" + GetStrEFD(g.cst) + GetStrEFD(g.cfop) + GetStrEFD(g.pICMS, 2) + GetStrEFD(g.valOperacao, 2) +
        GetStrEFD(bc, 2) + GetStrEFD(valor, 2) + GetStrEFD(bcSt, 2) + GetStrEFD(valorSt, 2) +
        GetStrEFD(g.valRedBcIcms, 2) + GetStrEFD(g.valIpi, 2) + "|");
    if (!c191) continue;
    // No record for a group without any fund.
    if (fcp != kZero || fcpSt != kZero || fcpRet != kZero) GerarC191(g.cst, fcp, fcpSt, fcpRet);
  }
  if (gravar && !grupos.empty()) fLstC190.push_back(std::make_unique<TC190>(nota));
  return nota;
}

void TBlocoC::GerarC191(const std::string& cst, Currency fcp, Currency fcpSt, Currency fcpRet) {
  Add("|C191|" + GetStrEFD(fcp, 2) + GetStrEFD(fcpSt, 2, CstComFcp(cst, kFcpSt)) +
      GetStrEFD(fcpRet, 2, CstComFcp(cst, kFcpRetido)));
}

}  // namespace efd

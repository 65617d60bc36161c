// Block C's CF-e of the SAT devices: one by one for profile "A" (C800, C850), in daily summaries per device for
// profile "B" (C860, C890). A CF-e never confirmed ("M") was never sold nor cancelled, so only "E" and "C" count;
// the values leave out cancelled CF-e and cancelled items.
#include <map>
#include <tuple>

#include "dfe/date_encoding.h"
#include "sped/bloco_c.h"
#include "sped/consultas_efd.h"

namespace efd {

namespace {

const char* const kCFe =
    "m.tpNota = 'CFe' AND m.modoMov = 'S' AND m.stMov IN ('E', 'C') AND m.dtMovimentacao BETWEEN :inicio AND :fim";

const char* const kValorOperacao = "SUM(i.qtde * i.valUn + i.valAcrecimo - i.valDesconto)";

const char* const kSemSerie = "O númeo de fabricação do MFE está em branco";

}  // namespace

void TBlocoC::GerarC800() {
  fLstC800.clear();
  db::TQuery q(Conector(), std::string("SELECT m.idMovimentacao, IF(m.stMov = 'E', 0, 2) AS codSit, m.numNF,"
                                       " m.dtMovimentacao, m.valPIS, m.valCOFINS,\n"
                                       "  m.cpfCnpj, TRIM(IFNULL(m.numFabricacao, '')) AS numFabricacao, m.chaveNFe,"
                                       " m.valDesconto, m.totalBruto,\n"
                                       "  m.valOutrasDespesas\n"
                                       "FROM movimentacao m\n"
                                       "WHERE ") +
                               kCFe + "\nORDER BY m.dtMovimentacao, m.numNF, m.idMovimentacao");
  Periodo(q, DataInicio, DataFim);
  for (q.Open(); !q.Eof(); q.Next()) {
    const int64_t id = q.FieldByName("idMovimentacao").AsInt64();
    const std::string serie = Texto(q, "numFabricacao");
    if (serie.empty()) {
      AddErro("C800", std::to_string(id), kSemSerie);
      continue;
    }
    auto c = std::make_unique<TC800>(id);
    c->CodSit = q.FieldByName("codSit").AsInteger();
    c->NumCfe = q.FieldByName("numNF").AsInteger();
    c->DtDoc = q.FieldByName("dtMovimentacao").AsDateTime();
    c->VlPis = Valor(q, "valPIS");
    c->VlCofins = Valor(q, "valCOFINS");
    c->CnpjCpf = Texto(q, "cpfCnpj");
    c->NrSat = NumeroDeSerie(serie);
    c->ChvCfe = Texto(q, "chaveNFe");
    c->VlDesc = Valor(q, "valDesconto");
    c->VlMerc = Valor(q, "totalBruto");
    c->VlOutDa = Valor(q, "valOutrasDespesas");
    fLstC800.push_back(std::move(c));
  }
}

void TBlocoC::GerarC850() {
  db::TQuery q(Conector(), std::string("SELECT i.idMovimentacao, i.cstICMS, i.codCfop, i.pICMS, ") + kValorOperacao +
                               " AS vlOpr,\n"
                               "  SUM(i.bcICMS) AS bcICMS, SUM(i.vICMS) AS vICMS\n"
                               "FROM itens i\n"
                               "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                               "WHERE " + kCFe + " AND i.cancelado = 'N'" +
                               "\nGROUP BY i.idMovimentacao, i.cstICMS, i.codCfop, i.pICMS\n"
                               "ORDER BY i.idMovimentacao, i.cstICMS, i.codCfop, i.pICMS");
  Periodo(q, DataInicio, DataFim);
  struct TGrupo {
    std::string cst, cfop;
    Currency aliquota, vlOpr, bc, icms;
  };
  std::map<int64_t, std::vector<TGrupo>> grupos;
  for (q.Open(); !q.Eof(); q.Next())
    grupos[q.FieldByName("idMovimentacao").AsInt64()].push_back({Texto(q, "cstICMS"), Texto(q, "codCfop"),
                                                                 Valor(q, "pICMS"), Valor(q, "vlOpr"),
                                                                 Valor(q, "bcICMS"), Valor(q, "vICMS")});
  for (const auto& c800 : fLstC800) {
    auto it = grupos.find(c800->IdMovimentacao());
    if (it == grupos.end()) continue;
    for (const TGrupo& g : it->second) {
      auto c = std::make_unique<TC850>(c800->IdMovimentacao(), *this);
      c->SetCstIcms(g.cst);
      c->SetCfop(g.cfop);
      c->SetAliqIcms(g.aliquota);
      c->VlOpr = g.vlOpr;
      c->SetVlBcIcms(g.bc);
      c->SetVlIcms(g.icms);
      c800->LstC850.push_back(std::move(c));
    }
  }
}

void TBlocoC::GerarC860() {
  fLstC860.clear();
  db::TQuery q(Conector(), std::string("SELECT TRIM(IFNULL(m.numFabricacao, '')) AS serie, m.dtMovimentacao,"
                                       " MIN(m.numNF) AS docIni, MAX(m.numNF) AS docFim\n"
                                       "FROM movimentacao m\n"
                                       "WHERE ") +
                               kCFe +
                               "\nGROUP BY TRIM(IFNULL(m.numFabricacao, '')), m.dtMovimentacao\n"
                               "ORDER BY m.dtMovimentacao, serie");
  Periodo(q, DataInicio, DataFim);
  for (q.Open(); !q.Eof(); q.Next()) {
    const TDateTime dia = q.FieldByName("dtMovimentacao").AsDateTime();
    if (Texto(q, "serie").empty()) {
      // The group holds several movements; its day names it.
      AddErro("C860", FormatarDataBR(dia, "dd/mm/yyyy"), kSemSerie);
      continue;
    }
    auto c = std::make_unique<TC860>();
    c->NrSat = NumeroDeSerie(Texto(q, "serie"));
    c->DtDoc = dia;
    c->DocIni = q.FieldByName("docIni").AsInteger();
    c->DocFim = q.FieldByName("docFim").AsInteger();
    c->Serie = Texto(q, "serie");
    fLstC860.push_back(std::move(c));
  }
}

void TBlocoC::GerarC890() {
  db::TQuery q(Conector(), std::string("SELECT TRIM(IFNULL(m.numFabricacao, '')) AS serie, m.dtMovimentacao,"
                                       " i.cstICMS, i.codCfop, i.pICMS,\n  ") +
                               kValorOperacao +
                               " AS vlOpr, SUM(i.bcICMS) AS bcICMS, SUM(i.vICMS) AS vICMS\n"
                               "FROM itens i\n"
                               "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                               "WHERE " + kCFe + " AND m.stMov = 'E' AND i.cancelado = 'N'" +
                               "\nGROUP BY TRIM(IFNULL(m.numFabricacao, '')), m.dtMovimentacao, i.cstICMS, i.codCfop,"
                               " i.pICMS\n"
                               "ORDER BY m.dtMovimentacao, serie, i.cstICMS, i.codCfop, i.pICMS");
  Periodo(q, DataInicio, DataFim);
  std::map<std::pair<std::string, TDateTime>, std::vector<std::unique_ptr<TC890>>> grupos;
  for (q.Open(); !q.Eof(); q.Next()) {
    auto c = std::make_unique<TC890>();
    c->SetCstIcms(Texto(q, "cstICMS"));
    c->Cfop = Texto(q, "codCfop");
    c->AliqIcms = Valor(q, "pICMS");
    c->VlOpr = Valor(q, "vlOpr");
    c->VlBcIcms = Valor(q, "bcICMS");
    c->VlIcms = Valor(q, "vICMS");
    grupos[{Texto(q, "serie"), q.FieldByName("dtMovimentacao").AsDateTime()}].push_back(std::move(c));
  }
  for (const auto& c860 : fLstC860) {
    auto it = grupos.find({c860->Serie, c860->DtDoc});
    if (it == grupos.end()) continue;
    for (auto& c : it->second) c860->LstC890.push_back(std::move(c));
  }
}

}  // namespace efd

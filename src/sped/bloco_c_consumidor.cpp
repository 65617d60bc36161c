// Block C's consumer sale notes (model 02): daily runs for profile "B", one by one for profile "A".
#include "sped/bloco_c.h"
#include "sped/consultas_efd.h"

namespace efd {

namespace {

// The consumer notes of the period (alias m).
const char* const kNotasConsumidor =
    "m.tpNota = 'NVC' AND m.modoMov = 'S' AND m.dtMovimentacao BETWEEN :inicio AND :fim";

// An item's value with its additions, the discount left to the caller.
const char* const kValorItem =
    "ROUND(i.qtde * i.valUn, 2) + i.valAcrecimo + i.valFrete + i.valSeguro + i.valOutrasDespesas";

// The items of the effective notes of one run: its day, whole series and number range.
// Read from the run's notes to their items: from the items' side a month's items are scanned per statement.
const char* const kItensNotas =
    "FROM movimentacao m\n"
    "STRAIGHT_JOIN itens i ON i.idMovimentacao = m.idMovimentacao\n";
const char* const kDaSerie =
    "WHERE m.tpNota = 'NVC' AND m.modoMov = 'S' AND m.stMov = 'E' AND i.cancelado = 'N'\n"
    "  AND m.dtMovimentacao = :dia AND m.serie = :serie AND m.numNF BETWEEN :ini AND :fin\n";

void Serie(db::TQuery& q, const TC300& c) {
  q.ParamByName("dia") = Variant::Date(c.DtDoc);
  q.ParamByName("serie") = Variant(c.Ser + c.Sub);
  q.ParamByName("ini") = Variant(static_cast<int64_t>(c.NumDocIni));
  q.ParamByName("fin") = Variant(static_cast<int64_t>(c.NumDocFin));
}

}  // namespace

void TBlocoC::GerarC300() {
  fLstC300.clear();
  fCanceladas.clear();
  // Effective and cancelled notes together, so that a cancelled one falls in the run whose range holds it.
  db::TQuery q(Conector(), std::string("SELECT SUBSTRING(m.serie, 1, 1) AS ser, SUBSTRING(m.serie, 2, 9) AS sub,"
                                       " m.numNF, m.dtMovimentacao, m.valPIS, m.valCOFINS, m.stMov\n"
                                       "FROM movimentacao m\n"
                                       "WHERE ") +
                               kNotasConsumidor +
                               " AND m.stMov IN ('E', 'C')\n"
                               "ORDER BY m.numNF, m.serie, m.dtMovimentacao, m.idMovimentacao");
  Periodo(q, DataInicio, DataFim);
  std::string anterior;
  for (q.Open(); !q.Eof(); q.Next()) {
    const TDateTime dia = q.FieldByName("dtMovimentacao").AsDateTime();
    const std::string ser = Texto(q, "ser"), sub = Texto(q, "sub");
    const std::string rotulo = ser + "\x1f" + sub + "\x1f" + GetStrEFD(dia, "dd/mm/yyyy");
    const int32_t numero = q.FieldByName("numNF").AsInteger();
    if (rotulo != anterior) {
      auto c = std::make_unique<TC300>();
      c->Ser = ser;
      c->Sub = sub;
      c->NumDocIni = numero;
      c->DtDoc = dia;
      fLstC300.push_back(std::move(c));
      anterior = rotulo;
    }
    TC300& c = *fLstC300.back();
    c.NumDocFin = numero;
    if (Texto(q, "stMov") == "C") {
      fCanceladas.emplace_back(fLstC300.size() - 1, numero);
      continue;
    }
    c.VlPis += Valor(q, "valPIS");
    c.VlCofins += Valor(q, "valCOFINS");
  }
}

void TBlocoC::GerarC310() {
  for (const auto& [indice, numero] : fCanceladas) {
    auto c = std::make_unique<TC310>();
    c->NumDocCanc = numero;
    fLstC300[indice]->LstC310.push_back(std::move(c));
  }
}

void TBlocoC::GerarC320() {
  db::TQuery q(Conector(), std::string("SELECT i.cstICMS, i.codCfop, i.pICMS, SUM(") + kValorItem +
                               ") AS vlOpr,\n"
                               "  SUM(ROUND(i.bcICMS * i.pRedICMS / 100, 2)) AS vlRedBc\n" +
                               kItensNotas + kDaSerie +
                               "GROUP BY i.cstICMS, i.pICMS, i.codCfop\nORDER BY i.cstICMS, i.pICMS, i.codCfop");
  for (const auto& c300 : fLstC300) {
    Serie(q, *c300);
    for (q.Open(); !q.Eof(); q.Next()) {
      auto c = std::make_unique<TC320>();
      c->CstArmazenado = Texto(q, "cstICMS");
      c->SetCstIcms(c->CstArmazenado);
      c->Cfop = Texto(q, "codCfop");
      c->AliqIcms = Valor(q, "pICMS");
      c->VlOpr = Valor(q, "vlOpr");
      c->VlRedBc = Valor(q, "vlRedBc");
      c300->LstC320.push_back(std::move(c));
    }
    q.Close();
  }
}

void TBlocoC::GerarC321() {
  // One statement per run, its rows handed to the run's groups by the code as the items store it (the padded form
  // is only what is written), the rate and the CFOP.
  db::TQuery q(Conector(), std::string("SELECT i.cstICMS, i.pICMS, i.codCfop, i.idProduto, SUM(i.qtde) AS qtde, p.un,"
                                       " SUM(") + kValorItem +
                               " - i.valDesconto) AS vlItem,\n"
                               "  SUM(i.valDesconto) AS valDesconto, SUM(i.bcICMS) AS bcICMS, SUM(i.vICMS) AS vICMS,"
                               " SUM(i.vPIS) AS vPIS,\n"
                               "  SUM(i.vCOFINS) AS vCOFINS\n" +
                               kItensNotas + "STRAIGHT_JOIN produtos p ON p.idProduto = i.idProduto\n" + kDaSerie +
                               "GROUP BY i.cstICMS, i.pICMS, i.codCfop, i.idProduto, p.un\n"
                               "ORDER BY i.idProduto");
  for (const auto& c300 : fLstC300) {
    if (c300->LstC320.empty()) continue;
    Serie(q, *c300);
    for (q.Open(); !q.Eof(); q.Next()) {
      const std::string cst = Texto(q, "cstICMS"), cfop = Texto(q, "codCfop");
      const Currency aliquota = Valor(q, "pICMS");
      for (const auto& c320 : c300->LstC320) {
        if (c320->CstArmazenado != cst || c320->AliqIcms != aliquota || c320->Cfop != cfop) continue;
        auto c = std::make_unique<TC321>();
        c->CodItem = Texto(q, "idProduto");
        c->Qtd = Valor(q, "qtde");
        c->Unid = Texto(q, "un");
        c->VlItem = Valor(q, "vlItem");
        c->VlDesc = Valor(q, "valDesconto");
        c->VlBcIcms = Valor(q, "bcICMS");
        c->VlIcms = Valor(q, "vICMS");
        c->VlPis = Valor(q, "vPIS");
        c->VlCofins = Valor(q, "vCOFINS");
        c320->LstC321.push_back(std::move(c));
        break;
      }
    }
    q.Close();
  }
}

void TBlocoC::GerarC350() {
  db::TQuery q(Conector(), std::string("SELECT m.idMovimentacao, SUBSTRING(m.serie, 1, 1) AS ser,"
                                       " SUBSTRING(m.serie, 2, 9) AS sub, m.numNF,\n"
                                       "  m.dtMovimentacao, m.cpfCnpj, SUM(ROUND(i.qtde * i.valUn, 2)) AS vlMerc,\n"
                                       "  SUM(") + kValorItem +
                               " - i.valDesconto) AS vlDoc, SUM(i.valDesconto) AS valDesconto,\n"
                               "  SUM(i.vPIS) AS vPIS, SUM(i.vCOFINS) AS vCOFINS\n"
                               "FROM itens i\n"
                               "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                               "WHERE i.cancelado = 'N' AND m.stMov = 'E' AND " + kNotasConsumidor +
                               "\nGROUP BY m.idMovimentacao\n"
                               "ORDER BY m.dtMovimentacao, m.serie, m.numNF, m.idMovimentacao");
  Periodo(q, DataInicio, DataFim);
  struct TNota {
    int64_t id;
    std::string linha;
  };
  std::vector<TNota> notas;
  for (q.Open(); !q.Eof(); q.Next())
    notas.push_back({q.FieldByName("idMovimentacao").AsInt64(),
                     "|C350|" + GetStrEFD(Texto(q, "ser")) + GetStrEFD(Texto(q, "sub")) +
                         GetStrEFD(q.FieldByName("numNF").AsInt64()) +
                         GetStrEFD(q.FieldByName("dtMovimentacao").AsDateTime(), "ddmmyyyy") +
                         GetStrEFD(Texto(q, "cpfCnpj")) + GetStrEFD(Valor(q, "vlMerc"), 2) +
                         GetStrEFD(Valor(q, "vlDoc"), 2) + GetStrEFD(Valor(q, "valDesconto"), 2) +
                         GetStrEFD(Valor(q, "vPIS"), 2) + GetStrEFD(Valor(q, "vCOFINS"), 2) + "|"});
  for (const TNota& n : notas) {
    Add(n.linha);
    GerarC370(n.id);
    GerarC390(n.id);
  }
}

// The note's cancelled items count in none of its records, so that C350, C370 and C390 agree.
void TBlocoC::GerarC370(int64_t idMovimentacao) {
  db::TQuery q(Conector(), std::string("SELECT i.idItem, i.idProduto, i.qtde, p.un, ") + kValorItem +
                               " - i.valDesconto AS vlItem, i.valDesconto\n"
                               "FROM itens i\n"
                               "LEFT JOIN produtos p ON p.idProduto = i.idProduto\n"
                               "WHERE i.idMovimentacao = :mov AND i.cancelado = 'N'\n"
                               "ORDER BY i.idItem, i.idMovimentacaoItem");
  q.ParamByName("mov") = Variant(idMovimentacao);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|C370|" + GetStrEFD(Texto(q, "idItem")) + GetStrEFD(Texto(q, "idProduto")) + GetStrEFD(Valor(q, "qtde"), 3) +
        GetStrEFD(Texto(q, "un")) + GetStrEFD(Valor(q, "vlItem"), 2) + GetStrEFD(Valor(q, "valDesconto"), 2));
}

void TBlocoC::GerarC390(int64_t idMovimentacao) {
  db::TQuery q(Conector(), std::string("SELECT i.cstICMS, i.codCfop, i.pICMS, SUM(") + kValorItem +
                               ") AS vlOpr, SUM(i.bcICMS) AS bcICMS,\n"
                               "  SUM(i.vICMS) AS vICMS, SUM(ROUND(i.bcICMS * i.pRedICMS / 100, 2)) AS vlRedBc\n"
                               "FROM itens i\n"
                               "WHERE i.idMovimentacao = :mov AND i.cancelado = 'N'\n"
                               "GROUP BY i.cstICMS, i.pICMS, i.codCfop\n"
                               "ORDER BY i.cstICMS, i.codCfop, i.pICMS");
  q.ParamByName("mov") = Variant(idMovimentacao);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|C390|" + GetStrEFD(Texto(q, "cstICMS")) + GetStrEFD(Texto(q, "codCfop")) + GetStrEFD(Valor(q, "pICMS"), 2) +
        GetStrEFD(Valor(q, "vlOpr"), 2) + GetStrEFD(Valor(q, "bcICMS"), 2) + GetStrEFD(Valor(q, "vICMS"), 2) +
        GetStrEFD(Valor(q, "vlRedBc"), 2) + "|");
}

}  // namespace efd

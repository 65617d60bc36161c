// Block C's fiscal printers: per printer (C400) its reductions Z of the period (C405) with their totalizers
// (C420), the items per totalizer (C425, profile "B") or the coupons (C460, C470, profile "A"), and the day's
// analytic totals (C490).
#include <map>
#include <vector>

#include "base/text_routines.h"
#include "base/validation.h"
#include "sped/aliquota_ecf.h"
#include "sped/bloco_c.h"
#include "sped/consultas_efd.h"

namespace efd {

namespace {

void Cupons(db::TQuery& q, const std::string& numFabricacao, TDateTime dia) {
  q.ParamByName("serie") = Variant(numFabricacao);
  q.ParamByName("dia") = Variant::Date(dia);
}

// The first two characters of a totalizer code as a whole number; 0 when they are not digits.
int NumeroTotalizador(const std::string& codigo) {
  const std::string inicio = codigo.substr(0, 2);
  if (inicio.empty() || inicio.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(inicio);
}

// A situation code read as a whole number, -1 when it is none.
int NumeroCst(const std::string& cst) {
  if (cst.empty() || cst.size() > 9 || cst.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(cst);
}

}  // namespace

void TBlocoC::GerarC400() {
  if (!GravarDadosECF) return;
  db::TQuery conta(Conector(),
                   "SELECT COUNT(*) FROM movimentacao m WHERE m.tpNota = 'CF' AND m.dtMovimentacao BETWEEN :inicio"
                   " AND :fim");
  Periodo(conta, DataInicio, DataFim);
  conta.Open();
  if (conta.Field(0).AsInt64() == 0) return;
  db::TQuery q(Conector(),
               "SELECT e.modelo, e.numFabricacao, e.numECF\n"
               "FROM ecf e\n"
               "WHERE EXISTS (SELECT 1 FROM reducoes r WHERE r.idEcf = e.idEcf"
               " AND r.dtMovimento BETWEEN :inicio AND :fim)\n"
               "ORDER BY e.numFabricacao, e.idEcf");
  Periodo(q, DataInicio, DataFim);
  std::vector<std::pair<std::string, std::string>> impressoras;
  for (q.Open(); !q.Eof(); q.Next())
    impressoras.emplace_back(Texto(q, "numFabricacao"), "|C400|2D|" + GetStrEFD(Texto(q, "modelo")) +
                                                            GetStrEFD(Texto(q, "numFabricacao")) +
                                                            GetStrEFD(Texto(q, "numECF")));
  for (const auto& [serie, linha] : impressoras) {
    Add(linha);
    GerarC405(serie);
  }
}

void TBlocoC::GerarC405(const std::string& numFabricacao) {
  db::TQuery q(Conector(),
               "SELECT r.idReducao, r.dtMovimento, r.cro, r.crz, r.coo, r.gt,\n"
               "  IF(r.gtInicial = 0, 0, r.gt - r.gtInicial) AS venda\n"
               "FROM reducoes r\n"
               "WHERE r.numFabricacao = :serie AND r.dtMovimento BETWEEN :inicio AND :fim\n"
               "ORDER BY r.dtMovimento, r.idReducao");
  q.ParamByName("serie") = Variant(numFabricacao);
  Periodo(q, DataInicio, DataFim);
  struct TReducao {
    int64_t id;
    TDateTime dia;
    Currency venda;
    std::string linha;
  };
  std::vector<TReducao> reducoes;
  for (q.Open(); !q.Eof(); q.Next()) {
    const TDateTime dia = q.FieldByName("dtMovimento").AsDateTime();
    reducoes.push_back({q.FieldByName("idReducao").AsInt64(), dia, Valor(q, "venda"),
                        "|C405|" + GetStrEFD(dia, "ddmmyyyy") + GetStrEFD(Texto(q, "cro")) +
                            GetStrEFD(Texto(q, "crz")) + GetStrEFD(Texto(q, "coo")) + GetStrEFD(Valor(q, "gt"), 2) +
                            GetStrEFD(Valor(q, "venda"), 2)});
  }
  for (const TReducao& r : reducoes) {
    Add(r.linha);
    if (r.venda <= Currency()) continue;
    GerarC410();
    GerarC420(r.id, numFabricacao, r.dia);
    if (Perffil == "A") GerarC460(numFabricacao, r.dia);
    GerarC490(numFabricacao, r.dia);
  }
}

void TBlocoC::GerarC420(int64_t idReducao, const std::string& numFabricacao, TDateTime dia) {
  db::TQuery q(Conector(),
               "SELECT codTotalizador, valor FROM totalizadores WHERE idReducao = :reducao\n"
               "ORDER BY codTotalizador, idTotalizador");
  q.ParamByName("reducao") = Variant(idReducao);
  std::vector<std::pair<std::string, Currency>> totalizadores;
  for (q.Open(); !q.Eof(); q.Next())
    if (Valor(q, "valor") != Currency()) totalizadores.emplace_back(Texto(q, "codTotalizador"), Valor(q, "valor"));
  for (const auto& [codigo, valor] : totalizadores) {
    const int numero = NumeroTotalizador(codigo);
    Add("|C420|" + codigo + "|" + GetStrEFD(valor, 2) + GetStrEFD(static_cast<int64_t>(numero), numero >= 1) + "|");
    const std::string aliquota = AliquotaEcf(codigo);
    if (Perffil == "B" && !aliquota.empty() && aliquota[0] != 'S') GerarC425(codigo, numFabricacao, dia);
  }
}

void TBlocoC::GerarC425(const std::string& codTotalizador, const std::string& numFabricacao, TDateTime dia) {
  // Only this printer's effective coupons of the day: the other printers' sales have their own totalizers. The
  // items' rate code is compared in its one form, whatever form it was stored in.
  db::TQuery q(Conector(),
               "SELECT i.idProduto, i.codAliquota, SUM(i.qtde) AS qtde, p.un,\n"
               "  SUM(ROUND(i.qtde * i.valUn, 2) + i.valAcrecimo - i.valDesconto) AS vlItem,\n"
               "  SUM(i.vPIS) AS vPIS, SUM(i.vCOFINS) AS vCOFINS\n"
               "FROM itens i\n"
               "JOIN produtos p ON p.idProduto = i.idProduto\n"
               "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
               "WHERE i.cancelado = 'N' AND m.tpNota = 'CF' AND m.stMov = 'E'\n"
               "  AND m.numFabricacao = :serie AND m.dtMovimentacao = :dia\n"
               "GROUP BY i.idProduto, p.un, i.codAliquota\n"
               "ORDER BY i.idProduto");
  Cupons(q, numFabricacao, dia);
  const std::string aliquota = AliquotaEcf(codTotalizador);
  struct TProduto {
    Currency qtde, vlItem, vPIS, vCOFINS;
    std::string un;
  };
  std::map<int64_t, TProduto> produtos;
  for (q.Open(); !q.Eof(); q.Next()) {
    if (AliquotaEcf(Texto(q, "codAliquota")) != aliquota) continue;
    TProduto& p = produtos[q.FieldByName("idProduto").AsInt64()];
    p.qtde += Valor(q, "qtde");
    p.vlItem += Valor(q, "vlItem");
    p.vPIS += Valor(q, "vPIS");
    p.vCOFINS += Valor(q, "vCOFINS");
    p.un = Texto(q, "un");
  }
  for (const auto& [id, p] : produtos)
    Add("|C425|" + GetStrEFD(id) + GetStrEFD(p.qtde, 3) + GetStrEFD(p.un) + GetStrEFD(p.vlItem, 2) +
        GetStrEFD(p.vPIS, 2) + GetStrEFD(p.vCOFINS, 2));
}

void TBlocoC::GerarC460(const std::string& numFabricacao, TDateTime dia) {
  db::TQuery q(Conector(),
               "SELECT m.idMovimentacao, m.numNF, m.dtMovimentacao, m.stMov, m.cpfCnpj, m.nomePessoa,\n"
               "  (SELECT IFNULL(SUM(i.subTotal + i.valAcrecimo - i.valDesconto), 0) FROM itens i\n"
               "   WHERE i.idMovimentacao = m.idMovimentacao AND i.cancelado = 'N') AS total\n"
               "FROM movimentacao m\n"
               "WHERE m.tpNota = 'CF' AND m.stMov IN ('E', 'R', 'C') AND m.numFabricacao = :serie\n"
               "  AND m.dtMovimentacao = :dia\n"
               "ORDER BY m.dtMovimentacao, m.numNF, m.idMovimentacao");
  Cupons(q, numFabricacao, dia);
  std::vector<std::pair<int64_t, std::string>> cupons;
  for (q.Open(); !q.Eof(); q.Next()) {
    const int64_t id = q.FieldByName("idMovimentacao").AsInt64();
    if (Texto(q, "stMov") != "E") {
      cupons.emplace_back(0, "|C460|2D|02|" + Texto(q, "numNF") + "|" + "||||||");
      continue;
    }
    const std::string documento = SomenteNumeros(Texto(q, "cpfCnpj"));
    const bool valido = (ValidarCPF(documento) || ValidarCNPJ(documento)) &&
                        documento.find_first_not_of('0') != std::string::npos;
    cupons.emplace_back(id, "|C460|2D|00|" + GetStrEFD(Texto(q, "numNF")) +
                                GetStrEFD(q.FieldByName("dtMovimentacao").AsDateTime(), "ddmmyyyy") +
                                GetStrEFD(Valor(q, "total"), 2) + "0,00|0,00|" + GetStrEFD(documento, valido) +
                                GetStrEFD(Texto(q, "nomePessoa")));
  }
  for (const auto& [id, linha] : cupons) {
    Add(linha);
    if (id != 0) GerarC470(id);
  }
}

void TBlocoC::GerarC470(int64_t idMovimentacao) {
  const std::string cst = ColunaCst();
  db::TQuery q(Conector(),
               "SELECT i.idProduto, i.qtde, p.un, i.subTotal + i.valAcrecimo - i.valDesconto AS vlItem, " + cst +
                   " AS cst,\n"
                   "  i.codCfop, i.pICMS\n"
                   "FROM itens i\n"
                   "LEFT JOIN produtos p ON p.idProduto = i.idProduto\n"
                   "WHERE i.idMovimentacao = :mov AND i.cancelado = 'N'\n"
                   "ORDER BY i.idProduto, i.idMovimentacaoItem");
  q.ParamByName("mov") = Variant(idMovimentacao);
  bool algum = false;
  for (q.Open(); !q.Eof(); q.Next()) {
    algum = true;
    Add("|C470|" + GetStrEFD(Texto(q, "idProduto")) + GetStrEFD(Valor(q, "qtde"), 3) + "0,000|" +
        GetStrEFD(Texto(q, "un")) + GetStrEFD(Valor(q, "vlItem"), 2) + GetStrEFD(Texto(q, "cst")) +
        GetStrEFD(Texto(q, "codCfop")) + GetStrEFD(Valor(q, "pICMS"), 2) + "0,00|0,00|");
  }
  if (!algum) Add("|C470|" + std::string(10, '|'));
}

void TBlocoC::GerarC490(const std::string& numFabricacao, TDateTime dia) {
  const std::string cst = ColunaCst();
  db::TQuery q(Conector(),
               "SELECT " + cst +
                   " AS cst, i.codCfop, i.pICMS, IFNULL(SUM(i.subTotal), 0) AS vlOpr,\n"
                   "  IFNULL(SUM(i.bcICMS), 0) AS bcICMS, IFNULL(SUM(i.vICMS), 0) AS vICMS\n"
                   "FROM itens i\n"
                   "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao AND m.stMov = 'E' AND m.modoMov <> '-'\n"
                   "JOIN produtos p ON p.idProduto = i.idProduto\n"
                   "WHERE i.cancelado = 'N' AND m.numFabricacao = :serie AND m.dtMovimentacao = :dia\n"
                   "GROUP BY " + cst + ", i.codCfop, i.pICMS\n"
                   "ORDER BY " + cst + ", i.codCfop, i.pICMS");
  Cupons(q, numFabricacao, dia);
  static const int kComIcms[] = {0, 10, 20, 51, 70, 90, 101, 102, 201, 202, 900};
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string codigo = Texto(q, "cst");
    const int numero = NumeroCst(codigo);
    bool comIcms = false;
    for (int c : kComIcms) comIcms = comIcms || c == numero;
    const Currency zero;
    Add("|C490|" + GetStrEFD(codigo) + GetStrEFD(Texto(q, "codCfop")) +
        GetStrEFD(comIcms ? Valor(q, "pICMS") : zero, 2) + GetStrEFD(Valor(q, "vlOpr"), 2) +
        GetStrEFD(comIcms ? Valor(q, "bcICMS") : zero, 2) + GetStrEFD(comIcms ? Valor(q, "vICMS") : zero, 2) + "|");
  }
}

}  // namespace efd

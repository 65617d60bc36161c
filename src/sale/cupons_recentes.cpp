/*
 * Reads issued receipts from the table movimentacao for the cancellation and reprint lists. Both
 * public queries go through Ler, which filters by kind only when it gets a non-empty name and
 * takes a null end as the server's current time. Nothing is cached, so each call queries again.
 */
#include "sale/cupons_recentes.h"

#include <cstdio>

#include "platform/db/query.h"

std::string TCupomRecente::Data() const {
  const TDateParts d = DecodeDate(DtEmissao);
  char texto[16];
  // The modulo holds the year to four digits; a date in March 2024 gives "202403".
  std::snprintf(texto, sizeof texto, "%04d%02d", d.year % 10000, d.month);
  return texto;
}

int TCuponsRecentes::JanelaMinutos(TTipoEmissaoDocumento tipo) {
  switch (tipo) {
    case NFCe: return 1440;
    case CFe: return 30;
    default: return 0;
  }
}

std::string TCuponsRecentes::TipoNota(TTipoEmissaoDocumento tipo) {
  switch (tipo) {
    case NFCe: return "NFCe";
    case CFe: return "CFe";
    default: return "";
  }
}

std::vector<TCupomRecente> TCuponsRecentes::ParaCancelamento(TTipoEmissaoDocumento tipo) {
  const std::string tipoNota = TipoNota(tipo);
  // Ler would take an empty name as no filter and list receipts of every kind.
  if (tipoNota.empty()) return {};
  // A TDateTime counts days, so the minutes are divided by 1440: the 30 of a CF-e are about 0.0208
  // of a day, the 1440 of an NFC-e exactly 1.
  return Ler(tipoNota, Now() - JanelaMinutos(tipo) / 1440.0, nullptr);
}

std::vector<TCupomRecente> TCuponsRecentes::ParaReimpressao(TTipoEmissaoDocumento tipo, TDateTime inicio,
                                                            TDateTime fim) {
  return Ler(TipoNota(tipo), inicio, &fim);
}

std::vector<TCupomRecente> TCuponsRecentes::Ler(const std::string& tipoNota, TDateTime inicio, const TDateTime* fim) {
  std::string sql =
      "SELECT\n"
      "  dtEmissao\n"
      " ,hrEmissao\n"
      " ,numNF\n"
      " ,totalLiquido AS Valor\n"
      " ,chaveNFe AS Chave\n"
      " ,CONCAT_WS(' - ', idPessoa, nomePessoa) AS Cliente\n"
      "FROM movimentacao\n"
      "WHERE stMov = 'E'\n";
  if (!tipoNota.empty()) sql += "  AND tpNota = :tpNota\n";
  // The start is the workstation's moment; the end of the cancellation window is the server's own time.
  sql += fim ? "  AND ADDTIME(dtEmissao, hrEmissao) BETWEEN :inicio AND :fim\n"
             : "  AND ADDTIME(dtEmissao, hrEmissao) BETWEEN :inicio AND NOW()\n";
  sql += "ORDER BY dtEmissao, hrEmissao";
  db::TQuery q(fConector, sql);
  // Bound under the same test that put :tpNota into the SQL. The two must stay in step, and so
  // must the pair for :fim.
  if (!tipoNota.empty()) q.ParamByName("tpNota") = Variant(tipoNota);
  q.ParamByName("inicio") = Variant::DateTime(inicio);
  if (fim) q.ParamByName("fim") = Variant::DateTime(*fim);
  q.Open();
  std::vector<TCupomRecente> cupons;
  for (; !q.Eof(); q.Next()) {
    TCupomRecente c;
    c.DtEmissao = q.FieldByName("dtEmissao").AsDateTime();
    c.HrEmissao = q.FieldByName("hrEmissao").AsDateTime();
    c.Numero = q.FieldByName("numNF").AsInteger();
    c.Valor = q.FieldByName("Valor").AsCurrency();
    c.Chave = q.FieldByName("Chave").AsString();
    c.Cliente = q.FieldByName("Cliente").AsString();
    cupons.push_back(std::move(c));
  }
  return cupons;
}

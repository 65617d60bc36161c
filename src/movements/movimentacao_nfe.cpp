/*
 * Builds the movement list's filter, releases the notes a movement refers to, and sums the items
 * into the movement header. The filter is made as SQL text with named markers plus a list of
 * values, which are then bound to the query before it opens. The kind captions and the kinds
 * themselves come from one table, so a caption's position is also the index the filter expects.
 * Totals read the item rows by number without moving the dataset's cursor, write the header fields
 * and then update the volumes; the header is left in edit, not posted.
 */
#include "movements/movimentacao_nfe.h"

#include "database/sql_helpers.h"
#include "entities/calculo.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/text.h"

namespace movimentacao_nfe {

namespace {

struct TTipoLista {
  const char* Legenda;
  std::vector<std::string> Tipos;
};

// The order is a contract: ItensTipo gives the captions by position and TiposDoIndice looks the
// kinds up by the same position.
const std::vector<TTipoLista>& TiposLista() {
  static const std::vector<TTipoLista> tipos = {
      {"Todos", {}},
      {"Ajuste", {"AJU"}},
      {"Avaria", {"AVA"}},
      {"CF", {"CF"}},
      {"NF-e", {"NFe"}},
      {"NFC-e", {"NFCe"}},
      {"CF-e", {"CFe"}},
      {"NF1", {"NF1"}},
      {"NFVC", {"NVC"}},
      {"Notas", {"CF", "CNF", "NF1", "NFe", "NFCe", "CFe", "NVC"}},
      {"Transferência", {"TRA"}},
      {"Uso/Consumo", {"SUC"}},
      {"Vendas", {"VB"}},
      {"Produção", {"PRO"}},
  };
  return tipos;
}

// Must match the position of "Produção" in the table. As that is the last entry, leaving it out
// shifts no other index.
constexpr int kIndiceProducao = 13;

}  // namespace

std::vector<std::string> ItensTipo(const std::string& modo) {
  std::vector<std::string> itens;
  for (size_t i = 0; i < TiposLista().size(); ++i)
    if (static_cast<int>(i) != kIndiceProducao || modo == "S") itens.emplace_back(TiposLista()[i].Legenda);
  return itens;
}

std::vector<std::string> TiposDoIndice(int indice) {
  if (indice < 0 || indice >= static_cast<int>(TiposLista().size())) indice = 0;
  return TiposLista()[static_cast<size_t>(indice)].Tipos;
}

std::vector<std::string> ItensSituacao() {
  return {"Todos", "[M] Montando", "[E] Emitida", "[C] Cancelada", "[D] Denegada"};
}

TCondicao CondicaoLista(const TFiltroLista& filtro, const std::string& prefixo) {
  TCondicao c;
  // The prefix goes in as SQL text, while the filter values travel as parameters. BETWEEN includes
  // both end dates.
  c.Texto = prefixo + "modoMov = :lstModo AND " + prefixo + "dtMovimentacao BETWEEN :lstInicio AND :lstFim AND ";
  c.Parametros = {{"lstModo", Variant(filtro.Modo)},
                  {"lstInicio", Variant::Date(DateOf(filtro.Inicio))},
                  {"lstFim", Variant::Date(DateOf(filtro.Fim))}};
  const std::vector<std::string> tipos = TiposDoIndice(filtro.IndiceTipo);
  if (tipos.empty()) {
    c.Texto += prefixo + "tpNota <> :lstTipo0";
    c.Parametros.emplace_back("lstTipo0", Variant("CMP"));
  } else {
    c.Texto += prefixo + "tpNota IN (";
    // One marker per kind, as a parameter holds a single value: "Notas" gives :lstTipo0 to
    // :lstTipo6.
    for (size_t i = 0; i < tipos.size(); ++i) {
      const std::string nome = "lstTipo" + std::to_string(i);
      c.Texto += (i ? ", :" : ":") + nome;
      c.Parametros.emplace_back(nome, Variant(tipos[i]));
    }
    c.Texto += ")";
  }
  if (!filtro.Situacao.empty()) {
    c.Texto += " AND " + prefixo + "stMov = :lstSituacao";
    c.Parametros.emplace_back("lstSituacao", Variant(filtro.Situacao));
  }
  if (!filtro.NatOp.empty()) {
    c.Texto += " AND " + prefixo + "idNatOp = :lstNatOp";
    c.Parametros.emplace_back("lstNatOp", Variant(filtro.NatOp));
  }
  return c;
}

void AplicarFiltro(db::TQueryDataSet& ds, const TFiltroLista& filtro) {
  // The dataset's own SQL must use the alias m for movimentacao. The condition goes in before the
  // binding because its markers exist only from then on.
  const TCondicao c = CondicaoLista(filtro, "m.");
  SQLAddWhere(ds, c.Texto, false);
  for (const auto& [nome, valor] : c.Parametros) ds.ParamByName(nome) = valor;
  ds.Open();
}

std::vector<std::string> ChavesReferenciadas(db::TConnection& conn, int64_t id) {
  db::TQuery q(conn, "SELECT refNFe FROM notas_referenciadas WHERE idMovimentacao = :id ORDER BY idNotasReferenciadas");
  q.ParamByName("id") = Variant(id);
  q.Open();
  std::vector<std::string> chaves;
  for (; !q.Eof(); q.Next())
    if (std::string chave = Trim(q.Field(0).AsString()); !chave.empty()) chaves.push_back(chave);
  return chaves;
}

void LiberarChaves(db::TConnection& conn, const std::vector<std::string>& chaves) {
  // Stops here without keys, since an empty IN list is not valid SQL and there is nothing to
  // commit.
  if (chaves.empty()) return;
  std::string sql = "UPDATE movimentacao SET englobamento = 'N' WHERE chaveNFe IN (";
  for (size_t i = 0; i < chaves.size(); ++i) sql += (i ? ", :c" : ":c") + std::to_string(i);
  db::TQuery q(conn, sql + ")");
  for (size_t i = 0; i < chaves.size(); ++i) q.ParamByName(Concat("c", std::to_string(i))) = Variant(chaves[i]);
  q.ExecSQL();
  // The commit is on the caller's connection, so pending work there is committed along with the
  // release.
  conn.Commit();
}

void LiberarNotasReferenciadas(db::TConnection& conn, int64_t id) { LiberarChaves(conn, ChavesReferenciadas(conn, id)); }

namespace {

// A cancelled item is drawn struck out and counts in no sum.
bool Cancelado(db::TQueryDataSet& itens, int recNo, int campoCancelado) {
  // A negative index means the dataset has no such column, and then no item counts as cancelled.
  return campoCancelado >= 0 && UpperCase(itens.RowValue(recNo, campoCancelado).AsString()).starts_with("S");
}

Currency Valor(db::TQueryDataSet& itens, int recNo, int campo) {
  const Variant& v = itens.RowValue(recNo, campo);
  // A null amount counts as zero, so one unfilled column does not spoil a sum.
  return v.IsNull() ? Currency() : v.AsCurrency();
}

// The -2 rounds to hundredths, as the 0 used for the volume count rounds to whole units.
Variant Centavos(Currency soma) { return Variant(Currency::FromDouble(TCalculo::Arredondamento(soma.ToDouble(), -2))); }

void EmEdicao(db::TQueryDataSet& mov) {
  if (!mov.Editing()) mov.Edit();
}

}  // namespace

void RecalcularTotais(db::TQueryDataSet& mov, db::TQueryDataSet& itens, const std::string& modo) {
  EmEdicao(mov);
  // Header column and item column, summed alike.
  static const std::pair<const char*, const char*> kSomas[] = {
      {"bcICMS", "bcICMS"},       {"bcICMSST", "bcICMSST"},
      {"valICMSST", "vICMSST"},   {"totalBruto", "subTotal"},
      {"valDesconto", "valDesconto"}, {"valOutrasDespesas", "valOutrasDespesas"},
      {"valFrete", "valFrete"},   {"valSeguro", "valSeguro"},
      {"valPIS", "vPIS"},         {"valCOFINS", "vCOFINS"},
      {"valIPI", "vIPI"},         {"valII", "vII"},
      {"valFCP", "vFCP"},         {"valFCPST", "vFCPST"},
      {"valFCPSTRet", "vFCPSTRet"}};
  constexpr size_t n = std::size(kSomas);
  Currency somas[n] = {};
  Currency icms;
  // With the items closed the sums stay at zero and the header is still written with them.
  if (itens.Active()) {
    std::vector<int> campos;
    // Column positions are looked up once, ahead of the loop over the rows.
    for (const auto& s : kSomas) campos.push_back(itens.FieldIndex(s.second));
    const int cancelado = itens.FieldIndex("cancelado");
    const int vICMS = itens.FieldIndex("vICMS");
    const int cst = itens.FieldIndex("cstICMS");
    for (int r = 1; r <= itens.RecordCount(); ++r) {
      if (Cancelado(itens, r, cancelado)) continue;
      for (size_t i = 0; i < n; ++i) somas[i] += Valor(itens, r, campos[i]);
      // The ICMS of items with code 101 stays out of valICMS, which is why this sum is kept apart
      // from the table above.
      if (Trim(itens.RowValue(r, cst).AsString()) != "101") icms += Valor(itens, r, vICMS);
    }
  }
  // Looks a sum up by its header name, before rounding, so the net total is rounded only once. A
  // name missing from the table would silently give zero.
  auto soma = [&](const char* cabecalho) {
    for (size_t i = 0; i < n; ++i)
      if (std::string(kSomas[i].first) == cabecalho) return somas[i];
    return Currency();
  };
  for (size_t i = 0; i < n; ++i) mov.FieldByName(kSomas[i].first) = Centavos(somas[i]);
  mov.FieldByName("valICMS") = Centavos(icms);

  // Gross 100 - discount 10 + freight 5 + IPI 8 gives 103. When the header's somaICMSST is "S", an
  // ST of 12 and an FCP ST of 2 bring it to 117.
  Currency liquido = soma("totalBruto") - soma("valDesconto") + soma("valFrete") + soma("valSeguro") +
                     soma("valOutrasDespesas") + soma("valII") + soma("valIPI");
  if (mov.FieldByName("somaICMSST").AsString() == "S") liquido += soma("valICMSST") + soma("valFCPST");
  mov.FieldByName("totalLiquido") = Centavos(liquido);
  RecalcularVolumes(mov, itens, modo);
}

void RecalcularVolumes(db::TQueryDataSet& mov, db::TQueryDataSet& itens, const std::string& modo) {
  if (!itens.Active()) return;
  long double qtde = 0, bruto = 0, liquido = 0;
  const int cancelado = itens.FieldIndex("cancelado");
  const int cQtde = itens.FieldIndex("qtde"), cBruto = itens.FieldIndex("pesoBruto"),
            cLiquido = itens.FieldIndex("pesoLiquido");
  for (int r = 1; r <= itens.RecordCount(); ++r) {
    if (Cancelado(itens, r, cancelado)) continue;
    const long double q = Valor(itens, r, cQtde).ToLongDouble();
    qtde += q;
    // Weights are per unit, so each is multiplied by the quantity: 3 units of 1.5 and 2 of 4 give
    // 12.5.
    bruto += q * Valor(itens, r, cBruto).ToLongDouble();
    liquido += q * Valor(itens, r, cLiquido).ToLongDouble();
  }
  // Items without any weight leave the volume fields as they are, including values typed by hand.
  if (bruto <= 0 && liquido <= 0) return;
  if (modo != "S") return;
  // Either species or brand is enough to go on; only when both are blank are the volumes left
  // alone.
  if (Trim(mov.FieldByName("especieVolumes").AsString()).empty() &&
      Trim(mov.FieldByName("marcaVolumes").AsString()).empty())
    return;
  // Comes after all the checks, so a call that changes nothing does not open an edit on the
  // header.
  EmEdicao(mov);
  mov.FieldByName("qtdeVolumes") =
      Variant(static_cast<int32_t>(TCalculo::Arredondamento(static_cast<double>(qtde), 0)));
  mov.FieldByName("pesoB") = Variant(Currency::FromLongDouble(bruto));
  mov.FieldByName("pesoL") = Variant(Currency::FromLongDouble(liquido));
}

}  // namespace movimentacao_nfe

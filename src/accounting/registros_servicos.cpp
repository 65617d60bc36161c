// The service documents of the accounting export: entries (ESI with IES) and exits (DSS with ITS).
#include "accounting/registros_familias.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "platform/db/query.h"

namespace fortes {

namespace {

// An empty field is just its separator, so n fields are n bars. The count must not be negative:
// the cast would turn it into a huge length.
std::string Vazios(int n) { return std::string(static_cast<size_t>(n), '|'); }

// The documents of one direction issued in the period; `condicao` narrows them further.
std::string Documentos(const char* modo, const char* condicao) {
  // Both arguments become part of the SQL text, so they must stay literals of this file and never
  // carry data. The extra condition lands right after the date test and therefore has to begin
  // with " AND". The caller binds :inicio and :fim. Ordering by idServico after the date keeps
  // documents of the same day in a fixed order.
  return std::string(
             "SELECT idServico, idPessoa, codcidade, modoServ, dtEmissao, dtPrestacao, especie, serie, chaveNFe,\n"
             "  fContinuo, numero, cancelado, vTotal, codServio, vRecTribCofins, vRecTribPis, vRecTribCsl,\n"
             "  vRecTribIrpj, vCofinsRetFonte, vPisRetFonte, vCslRetFonte, vIrpjRetFonte, vInssRetFonte,\n"
             "  vIrrfRetFonte, AMIDF, obs, vSus\n"
             "FROM servicos\n"
             "WHERE modoServ = '") +
         modo + "' AND dtEmissao BETWEEN :inicio AND :fim" + condicao + "\nORDER BY dtEmissao, idServico";
}

}  // namespace

// Writes each entry's ESI line and then its items. The null test in the filter is needed because
// NULL <> 'S' is not true in SQL and would drop entries with no cancel mark. BINARY makes the
// comparison exact, so a lowercase 's' does not count as cancelled, the same as the string
// comparison used for exits.
void TESI::Executar() {
  // A cancelled entry is no purchase to book: it is left out with its items.
  db::TQuery q(Conexao(), Documentos("E", " AND (cancelado IS NULL OR BINARY cancelado <> 'S')"));
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    const std::string especie = Texto(q, "especie");
    // Formatted once because the line carries the total in two places, as it does especie.
    const std::string total = GetStrValor(2, true, Valor(q, "vTotal"));
    // Fields are known by position alone, so the runs of empty fields are part of the layout:
    // filling one of them means shortening its run by one.
    Add("ESI" + GetStrTexto(Estabelecimento) + GetStrTexto(Texto(q, "idPessoa")) + CampoData(q, "dtEmissao") +
        GetStrTexto("S") + GetStrTexto(especie) + GetStrTexto(Texto(q, "fContinuo")) + GetStrTexto(Texto(q, "numero")) +
        total + CampoData(q, "dtPrestacao") + GetStrTexto(Texto(q, "codServio")) +
        GetStrValor(2, true, Valor(q, "vCofinsRetFonte")) + GetStrValor(2, true, Valor(q, "vPisRetFonte")) +
        GetStrValor(2, true, Valor(q, "vCslRetFonte")) + GetStrValor(2, true, Valor(q, "vIrpjRetFonte")) +
        GetStrValor(2, true, Valor(q, "vInssRetFonte")) + GetStrTexto(especie) + GetStrTexto("N") +
        GetStrTexto(Texto(q, "obs")) + GetStrTexto(Texto(q, "chaveNFe")) + total + Vazios(4) + GetStrTexto("0") +
        Vazios(2));
    // The IES lines hold no document number; they belong to the ESI line just before them, so this
    // call must directly follow the Add.
    Itens(q.FieldByName("idServico").AsInt64());
    Passo();
  }
}

// A failure in one document's items goes to Erros and the loop over the documents carries on. The
// ESI line and the items already added remain.
void TESI::Itens(int64_t idServico) {
  try {
    db::TQuery q(Conexao(),
                 "SELECT i.idServico, i.idItem, i.idProduto, i.valUn, i.qtde, i.vSubTotal, i.CodigoISS,\n"
                 "  i.AliquotaISS, i.cstPIS, i.bcPIS, i.pPIS, i.vPIS, i.cstCOFINS, i.bcCOFINS, i.pCOFINS, i.vCOFINS\n"
                 "FROM servicos_itens i\n"
                 "JOIN servicos s ON s.idServico = i.idServico\n"
                 "WHERE i.idServico = :servico\n"
                 "ORDER BY i.idServico, i.idItem");
    q.ParamByName("servico") = Variant(idServico);
    for (q.Open(); !q.Eof(); q.Next()) {
      const std::string subTotal = GetStrValor(2, true, Valor(q, "vSubTotal"));
      // The ISS taxation comes from the company's data and is the same for every item, while the
      // rate comes from the item itself.
      Add("IES" + subTotal + GetStrTexto("N") + GetStrInteiro(true, DadosEmpresa.TributacaoIss) + subTotal +
          GetStrValor(2, true, Valor(q, "AliquotaISS")) + Vazios(2) + GetStrTexto(Texto(q, "cstPIS")) +
          GetStrValor(2, true, Valor(q, "bcPIS")) + Vazios(25));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("IES: ") + e.what());
  }
}

// Unlike the entries, cancelled exits are kept: the query takes no extra condition, and each
// cancelled document gets its DSS line and its items under the flag set below.
void TDSS::Executar() {
  db::TQuery q(Conexao(), Documentos("S", ""));
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    const bool cancelado = Texto(q, "cancelado") == "S";
    // Passed as the condition of the fields that depend on the document being valid, such as the
    // total, the customer and the taxes. The date, number, cancel mark, notes, key and vSus do not
    // use it and are written for a cancelled document too.
    const bool v = !cancelado;
    // The same number fills two neighbouring fields.
    const std::string numero = GetStrTexto(Texto(q, "numero"));
    Add("DSS" + GetStrTexto(Estabelecimento) + CampoData(q, "dtEmissao") + GetStrTexto(Texto(q, "especie")) +
        GetStrTexto(Texto(q, "fContinuo")) + numero + numero + GetStrTexto(Texto(q, "cancelado")) +
        GetStrValor(2, v, Valor(q, "vTotal")) + GetStrTexto(Texto(q, "idPessoa"), v) + GetStrTexto("N", v) + Vazios(1) +
        GetStrValor(2, v, Valor(q, "vRecTribCofins")) + GetStrValor(2, v, Valor(q, "vRecTribPis")) +
        GetStrValor(2, v, Valor(q, "vRecTribCsl")) + GetStrZeros(2, v, 0) +
        GetStrValor(2, v, Valor(q, "vRecTribIrpj")) + GetStrZeros(2, v, 0) + GetStrZeros(2, v, 0) +
        GetStrZeros(2, v, 0) + GetStrValor(2, v, Valor(q, "vCofinsRetFonte")) +
        GetStrValor(2, v, Valor(q, "vPisRetFonte")) + GetStrValor(2, v, Valor(q, "vCslRetFonte")) +
        GetStrValor(2, v, Valor(q, "vIrpjRetFonte")) + GetStrValor(2, v, Valor(q, "vInssRetFonte")) +
        GetStrValor(2, v, Valor(q, "vIrrfRetFonte")) + GetStrTexto(Texto(q, "AMIDF")) + GetStrTexto("N", v) +
        GetStrTexto(Texto(q, "serie"), v) + GetStrTexto(Texto(q, "obs")) + GetStrTexto(Texto(q, "chaveNFe")) +
        CampoData(q, "dtPrestacao") + GetStrValor(2, true, Valor(q, "vSus")) + Vazios(4) + GetStrTexto("0") +
        Vazios(2));
    // The items apply the same cancel rule, so the flag goes with them. They must follow their DSS
    // line at once, since an ITS line does not name its document.
    Itens(q.FieldByName("idServico").AsInt64(), cancelado);
    Passo();
  }
}

// Writes the ITS lines of one exit. The product join is an inner one, so an item whose product no
// longer exists yields no line, whereas a missing customer or city only leaves its fields without
// a value.
void TDSS::Itens(int64_t idServico, bool cancelado) {
  try {
    // A document without a customer or a customer without a city still has its items.
    db::TQuery q(Conexao(),
                 "SELECT si.idServico, si.idItem, si.idProduto, si.valUn, si.qtde, si.vSubTotal, si.CodigoISS,\n"
                 "  si.atividade, si.AliquotaISS, si.cstPIS, si.bcPIS, si.pPIS, si.vPIS, si.cstCOFINS, si.bcCOFINS,\n"
                 "  si.pCOFINS, si.vCOFINS, r.nome, r.idNatReceitaPIS, r.idNatReceitaCOFINS, s.cancelado, c.uf,\n"
                 "  c.cidade\n"
                 "FROM servicos_itens si\n"
                 "JOIN produtos r ON r.idProduto = si.idProduto\n"
                 "JOIN servicos s ON s.idServico = si.idServico\n"
                 "LEFT JOIN pessoas p ON p.idPessoa = s.idPessoa\n"
                 "LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
                 "WHERE si.idServico = :servico\n"
                 "ORDER BY si.idServico, si.idItem");
    q.ParamByName("servico") = Variant(idServico);
    const bool v = !cancelado;
    for (q.Open(); !q.Eof(); q.Next()) {
      // Kept as a number because the line needs it in two formats, through ValorSemPontuacao and
      // as an ordinary value.
      const Currency subTotal = Valor(q, "vSubTotal");
      // Compared as numbers so that a leading zero does not matter: "06" becomes 6 and passes the
      // range of 4 to 9 used below, while "01" becomes 1 and fails it. PIS and COFINS are tested
      // separately, and a cancelled document fails both.
      const int64_t pis = InteiroOuZero(Texto(q, "cstPIS")), cofins = InteiroOuZero(Texto(q, "cstCOFINS"));
      Add("ITS" + GetStrTexto(ValorSemPontuacao(subTotal, 2)) + GetStrTexto(Texto(q, "atividade")) +
          GetStrValor(2, true, subTotal) + GetStrValor(2, true, Valor(q, "AliquotaISS")) +
          GetStrInteiro(true, DadosEmpresa.TributacaoIss) + GetStrTexto(Texto(q, "uf")) +
          GetStrTexto(Texto(q, "cidade")) + GetStrTexto(Esquerda(Texto(q, "nome"), 30)) +
          GetStrTexto(Texto(q, "idProduto")) + GetStrInteiro(v && pis >= 4 && pis <= 9, pis) +
          GetStrValor(2, v, Valor(q, "bcPIS")) + GetStrInteiro(v && cofins >= 4 && cofins <= 9, cofins) +
          GetStrValor(2, v, Valor(q, "bcCOFINS")) + Vazios(1) + GetStrTexto(Texto(q, "idNatReceitaPIS")) +
          GetStrTexto(Texto(q, "idNatReceitaCOFINS")) + Vazios(24));
    }
  } catch (const std::exception& e) {
    // As with the entries, the error is noted under the line type and the next document is still
    // processed.
    Erros.push_back(std::string("ITS: ") + e.what());
  }
}

}  // namespace fortes

/*
 * Writes block 0 of the EFD: the company, its accountant, the participants, units, products with
 * their compositions, and operation natures. The product ids are collected first from sales,
 * notes, tanks and stock, because the unit and product records both query by that same list. A
 * table of steps then writes the records in order, and the opening record is adjusted after all of
 * them. Records are built by joining fields that already end in "|", so a bare "|" in a line is an
 * empty field.
 */
#include "sped/bloco0.h"

#include <algorithm>
#include <map>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/unidades.h"
#include "base/validation.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "sped/consultas_efd.h"
#include "sped/leiaute_efd.h"

namespace efd {

namespace {

// A telephone field: area code and number, digits only; one the layout cannot take (8 to 11 digits) stays empty.
std::string Fone(const std::string& numero) {
  // "(85) 3222-1111" gives "8532221111|"; "190" has too few digits and gives an empty field.
  const std::string digitos = SomenteNumeros(numero);
  return (digitos.size() >= 8 && digitos.size() <= 11 ? digitos : std::string()) + "|";
}

// The text writer's value without its "|".
std::string Limpo(const std::string& valor) {
  // The text writer ends its result with "|" in all its branches, so removing the last character
  // is valid even for an empty value. Callers use this to measure or pad a value before adding the
  // separator themselves.
  std::string s = TBaseEFD::GetStrEFD(valor);
  s.pop_back();
  return s;
}

// A registration that is not exactly nine characters long becomes an empty field, not an error.
std::string Suframa(const std::string& suframa) {
  return Utf8Length(suframa) == 9 ? TBaseEFD::GetStrEFD(suframa) : "|";
}

}  // namespace

const TBaseEFD& TBloco0::GetStrings() {
  // Empties the lines of an earlier run, so the same writer can be used again; recorded problems
  // stay.
  Limpar();
  SelecionarProdutos();
  // The order of this table is the order of the records in the block. A new record needs its entry
  // at its place here, and the closing 0990 must stay last so that it can count the lines before
  // it.
  const struct {
    const char* registro;
    void (TBloco0::*passo)();
  } passos[] = {{"0000", &TBloco0::Gerar0000}, {"0001", &TBloco0::Gerar0001}, {"0005", &TBloco0::Gerar0005},
                {"0100", &TBloco0::Gerar0100}, {"0150", &TBloco0::Gerar0150}, {"0190", &TBloco0::Gerar0190},
                {"0200", &TBloco0::Gerar0200}, {"0400", &TBloco0::Gerar0400}, {"0990", &TBloco0::Gerar0990}};
  for (const auto& p : passos) {
    Detalhe(p.registro);
    (this->*p.passo)();
  }
  Ajustar0001();
  return *this;
}

// CNPJ and CPF are two neighbouring fields and one of them stays empty. A cleaned CNPJ shorter
// than 14 characters gives an empty CNPJ followed by the CPF; otherwise the CNPJ is followed by an
// empty CPF.
void TBloco0::Gerar0000() {
  const TEmpresa& e = DadosEmpresa;
  std::string documento;
  if (Utf8Length(Limpo(e.CNPJ)) < 14)
    documento = "|" + GetStrEFD(e.CPF);
  else
    documento = GetStrEFD(e.CNPJ) + "|";
  // The layout code follows the first day of the period, not the last.
  Add("|0000|" + CodigoLeiaute(DataInicio) + "|" + "0|" + GetStrEFD(DataInicio, "ddmmyyyy") +
      GetStrEFD(DataFim, "ddmmyyyy") + GetStrEFD(e.RazaoSocial) + documento + GetStrEFD(e.UF) + GetStrEFD(e.IE) +
      GetStrEFD(e.CodCidade) + GetStrEFD(e.IM) + Suframa(e.Suframa) + GetStrEFD(e.Perfil) +
      GetStrEFD(e.TpAtividade));
}

void TBloco0::Gerar0005() {
  const TEmpresa& e = DadosEmpresa;
  // E-mails keep their "." and "-": written as stored.
  Add("|0005|" + GetStrEFD(e.NomeFantasia) + GetStrEFD(e.CEP) + GetStrEFD(e.Logradouro) + GetStrEFD(e.Numero) +
      GetStrEFD(e.Complemento) + GetStrEFD(e.Bairro) + Fone(e.Tel) + "|" + e.Email + "|");
}

// The e-mail is joined as stored, since the text writer would remove its punctuation; it therefore
// needs its own "|".
void TBloco0::Gerar0100() {
  const TContador& c = DadosEmpresa.Contador;
  Add("|0100|" + GetStrEFD(c.Nome) + GetStrEFD(c.CPF) + GetStrEFD(c.CRC) + GetStrEFD(c.CNPJ) + GetStrEFD(c.CEP) +
      GetStrEFD(c.Logradouro) + GetStrEFD(c.Numero) + GetStrEFD(c.Complemento) + GetStrEFD(c.Bairro) +
      Fone(c.Tel) + Fone(c.Fax) + c.EMail + "|" + GetStrEFD(c.CodCidade));
}

void TBloco0::Gerar0150() {
  struct TParticipante {
    std::string razaoSocial, cpfCnpj, rgIe, codPais, codCidade, suframa, logradouro, numero, complemento, bairro;
  };
  // One line per participant: a document party with the data of its latest movement of the period, a card
  // administrator found only by its receivables with the data of its registry.
  std::map<int64_t, TParticipante> participantes;
  // try_emplace keeps the first row seen for an id and ignores later ones. Both the row order of
  // the query and the order of the two calls below therefore decide whose data is written.
  auto ler = [&](db::TQuery& q) {
    for (q.Open(); !q.Eof(); q.Next())
      participantes.try_emplace(q.FieldByName("idPessoa").AsInt64(),
                                TParticipante{Texto(q, "razaoSocial"), Texto(q, "cpfCnpj"), Texto(q, "rgIe"),
                                              Texto(q, "codPais"), Texto(q, "codCidade"), Texto(q, "suframa"),
                                              Texto(q, "logradouro"), Texto(q, "numero"), Texto(q, "complemento"),
                                              Texto(q, "bairro")});
  };
  // The descending date and id put a person's latest movement first, which is the row kept. A
  // document number on the movement with fewer than 11 characters is replaced by the one in the
  // registry.
  db::TQuery documentos(Conector(),
                        "SELECT m.idPessoa, m.nomePessoa AS razaoSocial,\n"
                        "  IF(CHAR_LENGTH(IFNULL(m.cpfCnpj, '')) < 11, p.cpfCnpj, m.cpfCnpj) AS cpfCnpj,\n"
                        "  m.rgIe, m.codPais, m.codCidade, p.suframa, m.logradouro, m.numero, m.complemento,"
                        " m.bairro\n"
                        "FROM movimentacao m\n"
                        "LEFT JOIN pessoas p ON p.idPessoa = m.idPessoa\n"
                        "WHERE m.modoMov IN ('S', 'E')\n"
                        "  AND m.stMov IN ('E', 'R')\n"
                        "  AND m.idPessoa IS NOT NULL\n"
                        "  AND m.cpfCnpj IS NOT NULL AND m.cpfCnpj <> ''\n"
                        "  AND m.tpNota = 'NFe'\n"
                        "  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
                        "ORDER BY m.idPessoa, m.dtMovimentacao DESC, m.idMovimentacao DESC");
  Periodo(documentos, DataInicio, DataFim);
  ler(documentos);
  // Read second, so an administrator that is also a document party keeps the data of its movement.
  // EXISTS gives one row per person however many receivables match.
  db::TQuery cartoes(Conector(),
                     "SELECT p.idPessoa, p.razaoSocial, p.cpfCnpj, p.rgIe, p.codPais, p.codCidade, p.suframa,\n"
                     "  p.logradouro, p.numero, p.complemento, p.bairro\n"
                     "FROM pessoas p\n"
                     "WHERE p.tpFinanceira = 'S'\n"
                     "  AND EXISTS (SELECT 1 FROM contas c JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
                     "              WHERE c.idPessoa = p.idPessoa AND " +
                         std::string(ContasDeCartao()) +
                         ")\n"
                         "ORDER BY p.idPessoa");
  Periodo(cartoes, DataInicio, DataFim);
  ler(cartoes);

  // The map is walked by ascending id, so the records come out in id order whichever query found
  // them.
  for (const auto& [id, p] : participantes) {
    std::string documento;
    // The fields are CNPJ, CPF and state registration. A valid CNPJ is filled to 14 digits and
    // followed by an empty CPF and the registration; any other number goes to the CPF field,
    // filled to 11, with CNPJ and registration empty.
    if (ValidarCNPJ(p.cpfCnpj))
      documento = CompletarEsquerda(Limpo(p.cpfCnpj), "0", 14) + "||" + GetStrEFD(p.rgIe);
    else
      documento = Concat("|", CompletarEsquerda(Limpo(p.cpfCnpj), "0", 11), "||");
    Add("|0150|" + GetStrEFD(std::to_string(id)) + GetStrEFD(p.razaoSocial) + GetStrEFD(p.codPais) + documento +
        GetStrEFD(p.codCidade) + Suframa(p.suframa) + GetStrEFD(p.logradouro) + GetStrEFD(p.numero) +
        GetStrEFD(p.complemento) + GetStrEFD(p.bairro));
  }
}

// Fills fProdutos, which the unit and product records share, from up to three queries. It must run
// before them, and the list must not change until both have bound their parameters.
void TBloco0::SelecionarProdutos() {
  fProdutos.clear();
  auto ler = [&](db::TQuery& q) {
    for (q.Open(); !q.Eof(); q.Next()) fProdutos.push_back(q.Field(0).AsInt64());
  };
  // Cancelled items are left out. The two alternatives accept different movement states: NF-e with
  // docProprio 'N' also count in 'C' and 'R', while CF, NVC and PRO count in 'E' alone.
  db::TQuery itens(Conector(),
                   "SELECT DISTINCT i.idProduto\n"
                   "FROM itens i\n"
                   "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                   "WHERE i.cancelado = 'N'\n"
                   "  AND m.dtMovimentacao BETWEEN :inicio AND :fim\n"
                   "  AND ((m.docProprio = 'N' AND m.tpNota = 'NFe' AND m.stMov IN ('E', 'C', 'R'))\n"
                   "       OR (m.stMov = 'E' AND m.tpNota IN ('CF', 'NVC', 'PRO')))");
  Periodo(itens, DataInicio, DataFim);
  ler(itens);
  if (GravarDadosLMC) {
    // The fuels of the tanks that have a nozzle, with or without movement in the period.
    db::TQuery tanques(Conector(),
                       "SELECT DISTINCT t.idProduto\nFROM bicos b\nJOIN tanques t ON t.idTanque = b.idTanque");
    ler(tanques);
  }
  // An inventory date of 0 means no inventory, so products that merely have stock are not added.
  if (DataInventario > 0) {
    // The stock at a date: effective movements up to it whose CFOP moves stock, less the compositions.
    db::TQuery estoque(Conector(), "SELECT p.idProduto\nFROM produtos p\nWHERE " + EstoqueNaData("p.idProduto", "data") +
                                       " > 0");
    estoque.ParamByName("data") = Variant::Date(DataInventario);
    ler(estoque);
  }
  // The queries can return the same product. unique drops equal neighbours only, so the sort has
  // to come first: 7, 3, 7 becomes 3, 7.
  std::sort(fProdutos.begin(), fProdutos.end());
  fProdutos.erase(std::unique(fProdutos.begin(), fProdutos.end()), fProdutos.end());
}

// Three products give " IN (:p0, :p1, :p2)". An empty list would give " IN ()", which is not valid
// SQL, so callers return before using it when there are no products.
std::string TBloco0::ListaProdutos() const {
  std::string lista;
  for (size_t i = 0; i < fProdutos.size(); ++i) lista += (i ? ", :p" : ":p") + std::to_string(i);
  return " IN (" + lista + ")";
}

// Binds the names ListaProdutos made, by the same indexes; the two must change together.
void TBloco0::VincularProdutos(db::TQuery& q) const {
  for (size_t i = 0; i < fProdutos.size(); ++i) q.ParamByName(Concat("p", std::to_string(i))) = Variant(fProdutos[i]);
}

// Grouping by unit writes one record for a unit however many products use it.
void TBloco0::Gerar0190() {
  if (fProdutos.empty()) return;
  db::TQuery q(Conector(), "SELECT un\nFROM produtos\nWHERE idProduto" + ListaProdutos() + "\nGROUP BY un\nORDER BY un");
  VincularProdutos(q);
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string un = Texto(q, "un");
    Add("|0190|" + GetStrEFD(un) + GetStrEFD(DescricaoUnidade(un)));
  }
}

void TBloco0::Gerar0200() {
  // Cleared before the early return, so a run without products does not keep the ids of the
  // previous one.
  fIds.clear();
  if (fProdutos.empty()) return;
  // The left join keeps products without a group in the result, so that they can be reported below
  // instead of vanishing silently.
  db::TQuery q(Conector(),
               "SELECT p.idProduto, p.nome, p.codBarras, p.un, g.SubTipo, p.ncm, p.exIPI, p.pICMS, p.cest,\n"
               "  p.tpManufatura, g.idgrupoProduto AS grupo\n"
               "FROM produtos p\n"
               "LEFT JOIN grupo_produtos g ON g.idgrupoProduto = p.idgrupoProduto\n"
               "WHERE p.idProduto" + ListaProdutos() + "\n"
               "ORDER BY p.idProduto");
  VincularProdutos(q);
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string id = Texto(q, "idProduto");
    // Its items still reach the goods notes, which would name a product missing here.
    if (q.FieldByName("grupo").IsNull()) {
      AddErro("0200", id, "Informe o grupo do produto (tipo do item).");
      continue;
    }
    const std::string ncm = Texto(q, "ncm");
    // The bare "|" after the bar code and the one after the first two characters of the NCM are
    // empty fields. An NCM of "22030000" gives "22" there.
    Add("|0200|" + GetStrEFD(id) + GetStrEFD(Texto(q, "nome")) + GetStrEFD(Texto(q, "codBarras")) + "|" +
        GetStrEFD(Texto(q, "un")) + GetStrEFD(Texto(q, "SubTipo")) + GetStrEFD(ncm) + GetStrEFD(Texto(q, "exIPI")) +
        GetStrEFD(Utf8Left(ncm, 2)) + "|" + GetStrEFD(q.FieldByName("pICMS").AsCurrency(), 2) +
        GetStrEFD(Texto(q, "cest")));
    // Collects the ids actually written; a product skipped for lack of a group is not in it.
    fIds += ", " + id;
    // The composition must follow its product's line directly, so it is written inside the loop.
    if (Texto(q, "tpManufatura") == "P") Gerar0210(q.FieldByName("idProduto").AsInt64());
  }
  // Drops the leading comma and blank: ", 3, 7" becomes "3, 7".
  if (!fIds.empty()) fIds.erase(0, 2);
}

// Writes one line per component of the product, with the quantity and the loss percentage at four
// decimals.
void TBloco0::Gerar0210(int64_t idProduto) {
  db::TQuery q(Conector(),
               "SELECT idComponente, qtde, perda\nFROM composicao\nWHERE idComposto = :id\nORDER BY idComponente");
  q.ParamByName("id") = Variant(idProduto);
  for (q.Open(); !q.Eof(); q.Next()) {
    const Currency qtde = q.FieldByName("qtde").AsCurrency();
    const Currency perda = q.FieldByName("perda").AsCurrency();
    const std::string componente = Texto(q, "idComponente");
    Currency percentual;
    // Without a loss the percentage stays zero and the division is skipped, so a component with
    // quantity and loss both zero does not divide by zero.
    if (perda != Currency()) {
      // The loss as a share of what is left: no value when nothing is left.
      if (perda == qtde) {
        // The problem is filed under the composed product's id, with the component named in the
        // message; that component gets no line.
        AddErro("0210", std::to_string(idProduto), "Perda igual à quantidade do componente " + componente + ".");
        continue;
      }
      // A quantity of 1.25 with a loss of 0.25 leaves 1.00, so the percentage is 25, not the 20
      // that a share of the whole quantity would give.
      percentual = Currency::FromDouble(perda.ToDouble() / (qtde.ToDouble() - perda.ToDouble()) * 100.0);
    }
    Add("|0210|" + GetStrEFD(componente) + GetStrEFD(qtde, 4) + GetStrEFD(percentual, 4));
  }
}

void TBloco0::Gerar0400() {
  // The subquery tests membership, so a nature used by many movements of the period still gives
  // one record.
  db::TQuery q(Conector(),
               "SELECT n.idNatOp, n.descricao\n"
               "FROM nat_op n\n"
               "WHERE n.idNatOp IN (SELECT m.idNatOp FROM movimentacao m\n"
               "                    WHERE m.modoMov = 'E' AND m.docProprio = 'N'\n"
               "                      AND m.dtMovimentacao BETWEEN :inicio AND :fim)\n"
               "ORDER BY n.idNatOp");
  Periodo(q, DataInicio, DataFim);
  for (q.Open(); !q.Eof(); q.Next())
    Add("|0400|" + GetStrEFD(Texto(q, "idNatOp")) + GetStrEFD(Texto(q, "descricao")));
}

}  // namespace efd

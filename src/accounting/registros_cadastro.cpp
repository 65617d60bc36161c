/*
 * Builds the opening lines of the export, one writer class per record type. Each Executar puts its
 * fields together in the fixed order of its record and hands the finished line to Add. CAB needs
 * only the fields its caller has set, while the others walk a query and add one line per row. PAR
 * works in two passes, first gathering person keys from several tables and then reading those
 * persons. Its data problems go to Erros and do not hold back the line.
 */
#include "accounting/registros_cadastro.h"

#include <algorithm>

#include "base/text_routines.h"
#include "base/unidades.h"
#include "base/validation.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "registry/correcoes.h"

namespace fortes {

namespace {

// Local to this source: registros_familias.h declares a function of the same signature in this
// namespace, so including it here would make these calls ambiguous.
std::string Texto(const db::TQuery& q, const char* campo) { return q.FieldByName(campo).AsString(); }

void Periodo(db::TQuery& q, TDateTime inicio, TDateTime fim) {
  q.ParamByName("inicio") = Variant::Date(inicio);
  q.ParamByName("fim") = Variant::Date(fim);
}

}  // namespace

// Both period dates are passed with a true flag, so the caller must set them first: one left at
// its default 0 is still formatted as a date.
void TCAB::Executar() {
  Add("CAB" + GetStrTexto("161") + GetStrTexto(NomeSistemaOrigem) + GetStrData("yyyymmdd", true, Date()) +
      GetStrTexto(CodigoFortes) + GetStrData("yyyymmdd", true, DataInicio) + GetStrData("yyyymmdd", true, DataFim) +
      GetStrTexto(Comentario) + GetStrTexto("N"));
}

std::vector<int64_t> TPAR::Chaves() {
  std::vector<int64_t> chaves;
  // Runs one statement and merges its keys, so a person found by several statements is kept once.
  // Each statement must contain :inicio and :fim and return idPessoa.
  auto juntar = [&](const std::string& sql) {
    db::TQuery q(Conexao(), sql);
    Periodo(q, DtInicio, DtFim);
    for (q.Open(); !q.Eof(); q.Next()) {
      const Variant& v = q.FieldByName("idPessoa");
      if (v.IsNull()) continue;
      const int64_t id = v.AsInt64();
      if (id > 0 && std::find(chaves.begin(), chaves.end(), id) == chaves.end()) chaves.push_back(id);
    }
  };
  juntar(
      "SELECT DISTINCT idPessoa FROM movimentacao\n"
      "WHERE tpNota <> 'CF' AND dtMovimentacao BETWEEN :inicio AND :fim");
  if (!VLMR) juntar("SELECT DISTINCT idPessoa FROM servicos WHERE dtEmissao BETWEEN :inicio AND :fim");
  // Card acquirers are known only by CNPJ, so they are matched to persons through cpfCnpj. DATE()
  // drops the time of day, which keeps entries made during the last day inside the period.
  juntar(
      "SELECT p.idPessoa FROM pessoas p\n"
      "WHERE p.cpfCnpj IN (SELECT c.CNPJRedeAdquirente FROM contas c\n"
      "                    WHERE c.status <> 'C' AND c.tipo = 'C' AND c.CNPJRedeAdquirente IS NOT NULL\n"
      "                      AND DATE(c.dtLancamento) BETWEEN :inicio AND :fim)");
  return chaves;
}

void TPAR::Executar() {
  const std::vector<int64_t> chaves = Chaves();
  // Only keys above 0: the registry's own person 0 is never a participant.
  if (chaves.empty()) return;
  std::string marcadores;
  // Three keys give ":k0, :k1, :k2"; the binding loop below must build the same names.
  for (size_t i = 0; i < chaves.size(); ++i) marcadores += (i ? ", :k" : ":k") + std::to_string(i);
  // The LEFT JOIN keeps a person whose city is not registered; uf then comes back empty and the UF
  // check below can report it.
  db::TQuery q(Conexao(),
               "SELECT p.idPessoa, p.razaoSocial, p.codPais, p.tipo, p.cpfCnpj, p.rgIe, p.logradouro, p.numero,\n"
               "  LEFT(p.complemento, 20) AS complemento, p.bairro, p.cep, p.codCidade AS codcidade, p.tel,\n"
               "  p.email, p.im, p.suframa, c.uf\n"
               "FROM pessoas p\n"
               "LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
               "WHERE p.idPessoa IN (" +
                   marcadores +
                   ")\n"
                   "ORDER BY p.idPessoa");
  for (size_t i = 0; i < chaves.size(); ++i) q.ParamByName(Concat("k", std::to_string(i))) = Variant(chaves[i]);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    const std::string id = Texto(q, "idPessoa");
    const std::string codCidade = Texto(q, "codcidade"), uf = Texto(q, "uf"), tipo = Texto(q, "tipo");
    const std::string cpfCnpj = Texto(q, "cpfCnpj"), rgIe = Texto(q, "rgIe");
    // This city code marks a person abroad, who is excused from the CEP and CPF / CNPJ checks. The
    // UF check goes by codPais instead.
    const bool exterior = codCidade == "9999999";
    auto aviso = [&](const char* msg, TCampos campo) {
      Erros.push_back(TCorrecao::GetMsg("PAR", msg, TTelas::pessoas, campo, id, ""));
    };
    if (!exterior && !ValidarCEP(SomenteNumeros(Texto(q, "cep")))) aviso("Informar o CEP", TCampos::cep);
    if (codCidade.empty()) aviso("Informar a Cidade", TCampos::cidade);
    if (Texto(q, "codPais") == "1058" && uf.empty()) aviso("Falta informar a UF", TCampos::uf);
    if (!exterior && !GetConfig("InfoGeral", "NaoExigirCpfCnpj", Variant(false), Conexao()).AsBoolean()) {
      // Any tipo other than "F" is checked as a CNPJ.
      const bool valido = tipo == "F" ? ValidarCPF(cpfCnpj) : ValidarCNPJ(cpfCnpj);
      if (!valido) aviso("CPF / CNPJ inválido", TCampos::cpfCnpj);
    }
    if (tipo == "J" && !ValidarIE(rgIe, uf)) aviso("Inscrição estadual inválida", TCampos::ie);

    const std::string tel = RemoverCaracteresEspeciais(Texto(q, "tel"), true);
    // Ten or eleven digits carry the area code in front (a landline or a mobile number).
    const std::string ddd = (tel.size() == 10 || tel.size() == 11) ? Concat("0", tel.substr(0, 2)) : "000";
    std::string email = Esquerda(Texto(q, "email"), 60);
    // The e-mail is joined to the line without GetStrTexto, so a separator or line break inside it
    // would shift the fields or split the record.
    for (char& c : email)
      if (c == '|' || c == '\r' || c == '\n') c = ' ';
    std::string linha = "PAR" + GetStrTexto(id) + GetStrTexto(Texto(q, "razaoSocial")) + GetStrTexto(uf) +
                        GetStrTexto(cpfCnpj) + GetStrTexto(rgIe, tipo == "J") + GetStrTexto(Texto(q, "im"));
    // Positions 7 to 14, counted after the record name: eight flags, all "N".
    for (int i = 7; i <= 14; ++i) linha += GetStrTexto("N");
    // The order is positional, so empty fields still need their "|". Direita drops the two state
    // digits of a seven-digit city code: "2304400" becomes "04400".
    linha += GetStrTexto("35") + GetStrTexto(Texto(q, "logradouro")) +
             GetStrInteiro(true, InteiroOuZero(Texto(q, "numero"))) + GetStrTexto(Texto(q, "complemento")) +
             GetStrTexto("1") + GetStrTexto(Texto(q, "bairro")) + GetStrTexto(Texto(q, "cep")) +
             GetStrTexto(Direita(codCidade, 5)) + GetStrTexto(ddd) +
             GetStrTexto(CompletarEsquerda(Direita(tel, 8), "0", 8)) + GetStrTexto(Texto(q, "suframa")) +
             GetStrTexto("N") + "|" + "|" + GetStrTexto("1058") + GetStrTexto("N") + GetStrTexto("1") + "|" + email +
             GetStrTexto("N") + GetStrTexto("N") + "|" + GetStrTexto("N") + GetStrTexto("0");
    Add(std::move(linha));
    Passo();
  }
}

std::string TGRP::CodigoTipo(const std::string& subTipo) {
  // The codes do not follow the subtype's order: 2 becomes "5", while 3 and 4 stay the same.
  // Whatever InteiroOuZero turns into 0 gets "1", not the default "7".
  switch (InteiroOuZero(subTipo)) {
    case 0: return "1";
    case 1: return "2";
    case 2: return "5";
    case 3: return "3";
    case 4: return "4";
    default: return "7";
  }
}

void TGRP::Executar() {
  db::TQuery q(Conexao(), "SELECT idgrupoProduto, descricao, SubTipo FROM grupo_produtos ORDER BY idgrupoProduto");
  for (q.Open(); !q.Eof(); q.Next()) {
    const std::string subTipo = Texto(q, "SubTipo");
    // Carries both the converted type and the subtype as stored; the closing "|" is an empty last
    // field.
    Add("GRP" + GetStrTexto(Texto(q, "idgrupoProduto")) + GetStrTexto(Texto(q, "descricao")) +
        GetStrTexto(CodigoTipo(subTipo)) + GetStrTexto(subTipo) + "|");
    Passo();
  }
}

void TUND::Executar() {
  // Units come from the products themselves, so DISTINCT is what keeps a unit shared by many
  // products to one line.
  db::TQuery q(Conexao(), "SELECT DISTINCT un FROM produtos ORDER BY un");
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    const std::string un = Texto(q, "un");
    Add("UND" + GetStrTexto(un) + GetStrTexto(DescricaoUnidade(un)));
    Passo();
  }
}

void TNOP::Executar() {
  db::TQuery q(Conexao(), "SELECT idNatOp, descricao FROM nat_op ORDER BY idNatOp");
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    Add("NOP" + GetStrTexto(Texto(q, "idNatOp")) + GetStrTexto(Texto(q, "descricao")) + GetStrTexto("N"));
    Passo();
  }
}

}  // namespace fortes

/*
 * Loads one row of pessoas, joined with its city, accountant and manager, into the fields of a
 * person record. SetIdpessoa finds the row by key and ConsultaCNPJ by document number; both use
 * the same SELECT and let Carregar copy the columns. They differ when nothing is found: the
 * look-up by key empties the loaded fields, the look-up by document leaves the record alone. The
 * connection is held as a plain pointer and survives Clear.
 */
#include "entities/pessoa_dto.h"


#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"

namespace {

// The person with the city, the accountant (n) and the manager (g); the caller adds the condition.
const char* const kSelectPessoa =
    "SELECT p.*, c.cidade AS nomeCidade, c.uf AS ufCidade, n.razaoSocial AS nomeContador,\n"
    "  n.vRepasse AS vRepasseContador, g.comissaoGerente AS comissaoDoGerente,\n"
    "  CAST(p.idGerente AS CHAR) AS idGerenteTexto\n"
    "FROM pessoas AS p\n"
    "  LEFT JOIN cidades AS c ON (c.codCidade = p.codCidade)\n"
    "  LEFT JOIN pessoas AS n ON (n.idPessoa = p.idContador)\n"
    "  LEFT JOIN pessoas AS g ON (g.idPessoa = p.idGerente)\n";

}  // namespace

TPessoaDto::TPessoaDto() : TPessoaDto(TConnectionFactory::GetInstance()) {}

TPessoaDto::TPessoaDto(db::TConnection& conector) : fConector(&conector) { Clear(); }

// Assigns a blank record built by the private constructor, which does not call Clear; the public
// ones do, and using them here would recurse without end. The connection is passed along so that
// it is kept.
void TPessoaDto::Clear() {
  *this = TPessoaDto(TVazio{}, fConector);
}

// The e-mail is always replaced here, unlike in ConsultaCNPJ. Taxarota, pDesconto and Nomerota are
// not loaded by the query and keep their values unless the key is 0 or less.
void TPessoaDto::SetIdpessoa(int32_t value) {
  if (value <= 0) {
    Clear();
    return;
  }
  db::TQuery q(*fConector, std::string(kSelectPessoa) + "WHERE p.idPessoa = :idPessoa");
  q.ParamByName("idPessoa") = Variant(value);
  q.Open();
  // No row: the fields read as empty, the key included.
  Carregar(q, true);
}

TReturnBoolean TPessoaDto::ConsultaCNPJ(const std::string& Value) {
  TReturnBoolean result;
  result.Clear();
  // Trim serves only this test; the query compares the text exactly as it was given.
  if (Trim(Value).empty()) {
    result.Mensage = "CNPJ não informado.";
    return result;
  }
  db::TQuery q(*fConector, std::string(kSelectPessoa) + "WHERE p.cpfCnpj = :cpfCnpj");
  q.ParamByName("cpfCnpj") = Variant(Value);
  q.Open();
  // Tested before Carregar, which would otherwise blank the record for want of a row.
  if (q.Eof()) {
    result.Mensage = "Cliente não encontrado.";
    return result;
  }
  // An e-mail already typed in is kept; one that is empty or only spaces is replaced by the stored
  // one.
  Carregar(q, Trim(Email).empty());
  result.HasError = false;
  result.Value = true;
  return result;
}

void TPessoaDto::Carregar(const db::TQuery& q, bool comEmail) {
  // Static because col returns a reference to it. It stands in for each column when there is no
  // row, and that is how the fields become empty.
  static const Variant kNulo;
  auto col = [&](const char* nome) -> const Variant& { return q.Eof() ? kNulo : q.FieldByName(nome); };
  auto texto = [&](const char* nome) { return col(nome).AsString(); };
  auto inteiro = [&](const char* nome) { return col(nome).AsInteger(); };
  auto valor = [&](const char* nome) { return col(nome).AsCurrency(); };
  auto data = [&](const char* nome) { return DateOf(col(nome).AsDateTime()); };

  Adicional = texto("adicional");
  Bairro = texto("bairro");
  Cel = texto("cel");
  Cep = texto("cep");
  Cidade = texto("nomeCidade");
  Codcidade = texto("codCidade");
  Codpais = texto("codPais");
  Comissaoservico = valor("comissaoServico");
  Comissaovenda = valor("comissaoVenda");
  // This rate, NomeContador and VRepasse come from the manager's or accountant's own row, under
  // aliases that keep them apart from the person's columns in p.*.
  Comissaogerente = valor("comissaoDoGerente");
  Complemento = texto("complemento");
  Contratodata = data("contratoData");
  Contratonumero = texto("contratoNumero");
  Contratovalor = valor("contratoValor");
  Coordenadas = texto("coordenadas");
  Cpfcnpj = texto("cpfCnpj");
  Diavencimento = inteiro("diaVencimento");
  Dtadmissao = data("dtAdmissao");
  Dtnascimento = data("dtNascimento");
  Dtsaida = data("dtSaida");
  if (comEmail) Email = texto("email");
  Estadocivil = texto("estadoCivil");
  Idclassificacao = inteiro("idClassificacao");
  Idcontador = inteiro("idContador");
  NomeContador = texto("nomeContador");
  VRepasse = valor("vRepasseContador");
  Idfaixapreco = inteiro("idFaixaPreco");
  // Sets the member directly: going through SetIdpessoa would start another load.
  fIdpessoa = inteiro("idPessoa");
  Idrota = inteiro("idRota");
  Idgerente = THelperString::ToIntegerDef(texto("idGerenteTexto"));
  Im = texto("im");
  Limitecredito = valor("limiteCredito");
  Logradouro = texto("logradouro");
  Mensalista = texto("mensalista");
  Nomefantasia = texto("nomeFantasia");
  Nomemae = texto("nomeMae");
  Numero = texto("numero");
  Obs = texto("obs");
  Ordem = inteiro("ordem");
  Placaveiculo = texto("placaVeiculo");
  Profissao = texto("profissao");
  Prt = valor("pRT");
  Razaosocial = texto("razaoSocial");
  Rgie = texto("rgIe");
  Rntc = texto("rntc");
  Salariofixo = valor("salarioFixo");
  Status = texto("status");
  Suframa = texto("suframa");
  Tel = texto("tel");
  Tipo = texto("tipo");
  Tipomensalidade = texto("tipoMensalidade");
  Tpbeneficiario = texto("tpBeneficiario");
  Tpcliente = texto("tpCliente");
  Tpcredenciada = texto("tpCredenciada");
  Tpfinanceira = texto("tpFinanceira");
  Tpfornecedor = texto("tpFornecedor");
  Tpfuncionario = texto("tpFuncionario");
  Tptransportador = texto("tpTransportador");
  Tpvendedor = texto("tpVendedor");
  Uf = texto("ufCidade");
  Ufveiculo = texto("ufVeiculo");
  IdPlanoVenda = inteiro("idPlanoVenda");
  IdTabelaPreco = inteiro("idTabelaPreco");
}

std::string TPessoaDto::GetEndereco() const {
  std::string endereco;
  for (const std::string* parte : {&Logradouro, &Numero, &Bairro, &Cidade}) {
    if (parte->empty()) continue;
    // The comma is written only when some text is already there, so a missing part leaves no gap:
    // "Rua A", no number and "Centro" give "Rua A, Centro".
    if (!endereco.empty()) endereco += ", ";
    endereco += *parte;
  }
  return endereco;
}

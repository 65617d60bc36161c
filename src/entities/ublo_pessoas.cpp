/*
 * Saves a person and finds one by CPF/CNPJ, working on one record that the object holds and hands
 * out. The key is kept out of the column list and handled separately in both directions. Gravar
 * starts from the generic assignments, then adjusts some of them by column name before the shared
 * writer runs the statement.
 */
#include "entities/ublo_pessoas.h"

#include <vector>

#include "base/text_routines.h"
#include "database/connection_factory.h"
#include "entities/registro_colunas.h"
#include "persistence/blo.h"
#include "platform/rtl/exception.h"

namespace ublo_pessoas {

namespace {
// The columns after the key, in statement order.
const std::vector<TColunaRegistro<TPessoaDto>> kColunas{
    {"tpCliente", &TPessoaDto::Tpcliente},
    {"tpFornecedor", &TPessoaDto::Tpfornecedor},
    {"tpTransportador", &TPessoaDto::Tptransportador},
    {"tpFuncionario", &TPessoaDto::Tpfuncionario},
    {"tpVendedor", &TPessoaDto::Tpvendedor},
    {"tpCredenciada", &TPessoaDto::Tpcredenciada},
    {"tpBeneficiario", &TPessoaDto::Tpbeneficiario},
    {"tpFinanceira", &TPessoaDto::Tpfinanceira},
    {"codCidade", &TPessoaDto::Codcidade},
    {"status", &TPessoaDto::Status},
    {"codPais", &TPessoaDto::Codpais},
    {"tipo", &TPessoaDto::Tipo},
    {"idClassificacao", &TPessoaDto::Idclassificacao},
    {"idContador", &TPessoaDto::Idcontador},
    {"mensalista", &TPessoaDto::Mensalista},
    {"tipoMensalidade", &TPessoaDto::Tipomensalidade},
    {"razaoSocial", &TPessoaDto::Razaosocial},
    {"nomeFantasia", &TPessoaDto::Nomefantasia},
    {"cpfCnpj", &TPessoaDto::Cpfcnpj},
    {"rgIe", &TPessoaDto::Rgie},
    {"im", &TPessoaDto::Im},
    {"suframa", &TPessoaDto::Suframa},
    {"bairro", &TPessoaDto::Bairro},
    {"logradouro", &TPessoaDto::Logradouro},
    {"numero", &TPessoaDto::Numero},
    {"complemento", &TPessoaDto::Complemento},
    {"cep", &TPessoaDto::Cep},
    {"tel", &TPessoaDto::Tel},
    {"cel", &TPessoaDto::Cel},
    {"email", &TPessoaDto::Email},
    {"salarioFixo", &TPessoaDto::Salariofixo},
    {"comissaoVenda", &TPessoaDto::Comissaovenda},
    {"comissaoServico", &TPessoaDto::Comissaoservico},
    {"limiteCredito", &TPessoaDto::Limitecredito},
    {"obs", &TPessoaDto::Obs},
    {"placaVeiculo", &TPessoaDto::Placaveiculo},
    {"ufVeiculo", &TPessoaDto::Ufveiculo},
    {"rntc", &TPessoaDto::Rntc},
    {"diaVencimento", &TPessoaDto::Diavencimento},
    {"dtNascimento", &TPessoaDto::Dtnascimento},
    {"profissao", &TPessoaDto::Profissao},
    {"nomeMae", &TPessoaDto::Nomemae},
    {"estadoCivil", &TPessoaDto::Estadocivil},
    {"adicional", &TPessoaDto::Adicional},
    {"contratoNumero", &TPessoaDto::Contratonumero},
    {"contratoData", &TPessoaDto::Contratodata},
    {"contratoValor", &TPessoaDto::Contratovalor},
    {"idFaixaPreco", &TPessoaDto::Idfaixapreco},
    {"dtAdmissao", &TPessoaDto::Dtadmissao},
    {"dtSaida", &TPessoaDto::Dtsaida},
    {"idRota", &TPessoaDto::Idrota},
    {"ordem", &TPessoaDto::Ordem},
    {"pRT", &TPessoaDto::Prt},
    {"coordenadas", &TPessoaDto::Coordenadas},
};
}  // namespace

TPessoasBlo::TPessoasBlo(db::TConnection& aConector) : conector_(aConector), registro_(new TPessoaDto(aConector)) {}

// Without a connection given, the object and its record both work on the factory's instance.
TPessoasBlo::TPessoasBlo() : TPessoasBlo(TConnectionFactory::GetInstance()) {}

void TPessoasBlo::Gravar() {
  TPessoaDto& r = *registro_;
  // Fixed before ForceId changes the key; it selects INSERT or UPDATE and tells the catch block
  // whether the key must be undone.
  const bool inserir = r.Idpessoa() <= 0;
  try {
    if (inserir) r.ForceId(static_cast<int32_t>(blo_sql::ProximaChave(conector_, "pessoas")));
    // The key must be added here because kColunas lacks it, and an update's WHERE takes its value
    // from this assignment.
    std::vector<TAtribuicao> atribuicoes{{"idPessoa", Variant(r.Idpessoa())}};
    for (const TAtribuicao& a : registro_antigo::Atribuicoes(kColunas, r)) {
      if (a.Coluna == "codCidade" && r.Codcidade.empty()) continue;  // keeps the stored city, or the default
      atribuicoes.push_back(a);
    }
    // Replaces values by column name, so the order of kColunas does not matter here. Only the
    // bound values change: the record keeps its full texts after saving.
    for (TAtribuicao& a : atribuicoes) {
      // The names are cut from their right end to 45 characters, whereas numero below keeps its
      // last five, so "123456" is stored as "23456".
      if (a.Coluna == "razaoSocial") a.Valor = Variant(Esquerda(r.Razaosocial, 45));
      if (a.Coluna == "nomeFantasia") a.Valor = Variant(Esquerda(r.Nomefantasia, 45));
      if (a.Coluna == "numero") a.Valor = Variant(Direita(r.Numero, 5));
      // An unknown birth date is none, not day zero.
      if (a.Coluna == "dtNascimento" && r.Dtnascimento == 0) a.Valor = Variant();
    }
    registro_antigo::Gravar(conector_, "pessoas", "idPessoa", inserir, atribuicoes);
  } catch (const std::exception& e) {
    // Only the key of a failed insert goes back; the person's data stay for a retry.
    if (inserir) r.ForceId(0);
    // With the key back at 0, a second call to Gravar takes the insert path again and asks for a
    // new key.
    throw Exception(std::string("TPessoasBlo.Gravar: Erro ao Gravar Pessoas.\r") + e.what());
  }
}

TPessoaDto* TPessoasBlo::SelectByCpfCnpj(const std::string& cpfCnpj) {
  if (cpfCnpj.empty()) throw EParamError("Informe o CPF/CNPJ da pessoa");
  // The key goes first and the rest follow from kColunas, so a column added to that list is both
  // selected and read back.
  std::vector<std::string> colunas{"idPessoa"};
  for (const std::string& nome : registro_antigo::Nomes(kColunas)) colunas.push_back(nome);
  db::TQuery query(conector_, registro_antigo::Selecao(colunas, "", {"FROM pessoas"}, "  cpfCnpj = :cpfCnpj"));
  query.ParamByName("cpfCnpj") = Variant(cpfCnpj);
  query.Open();
  // Leaves the record untouched when nobody has this CPF/CNPJ. When a row exists, only the first
  // one is read.
  if (query.Eof()) return nullptr;
  // Clearing comes before the key and the columns are set, so nothing from the previously held
  // person remains in members that the query does not fill.
  registro_->Clear();
  registro_->SetIdpessoa(query.FieldByName("idPessoa").AsInteger());
  // A NULL dtNascimento is read as 0, the same value that Gravar turns into NULL, so an unknown
  // birth date survives a load and a save.
  registro_antigo::LerLinha(kColunas, *registro_, query);
  return registro_;
}

}  // namespace ublo_pessoas

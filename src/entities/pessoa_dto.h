#pragma once
// TPessoaDto: a person of table pessoas as the counter sale needs it (customer or seller). It loads itself:
// assigning a key to Idpessoa reads the person with the city, the accountant and the manager.
#include <cstdint>
#include <string>

#include "persistence/result_records.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace db {
class TConnection;
class TQuery;
}

class TPessoaDto {
 public:
  // On the program's connection.
  TPessoaDto();
  // On that connection; the caller keeps it alive while the record lives.
  explicit TPessoaDto(db::TConnection& conector);

  // Every field 0 or empty, Idpessoa included.
  void Clear();
  int32_t Idpessoa() const { return fIdpessoa; }
  // Above 0 loads that person (every field empty and the key 0 when there is none); 0 or less clears the record
  // without a query. Database errors reach the caller.
  void SetIdpessoa(int32_t value);
  // The key alone, nothing loaded.
  void ForceId(int32_t Value) { fIdpessoa = Value; }
  // The person with that CPF or CNPJ; an e-mail already in the record is kept. Failed with "CNPJ não informado."
  // for a blank text (no query) and "Cliente não encontrado." when no row matches (the record stays as it was).
  TReturnBoolean ConsultaCNPJ(const std::string& Value);
  // Logradouro, Numero, Bairro and Cidade joined by ", ", the empty ones left out.
  std::string GetEndereco() const;

  std::string Adicional;
  std::string Bairro;
  std::string Cel;
  std::string Cep;
  std::string Cidade;
  std::string Codcidade;
  std::string Codpais;
  Currency Comissaoservico;
  Currency Comissaovenda;
  Currency Comissaogerente;
  std::string Complemento;
  TDateTime Contratodata = 0;
  std::string Contratonumero;
  Currency Contratovalor;
  std::string Coordenadas;
  std::string Cpfcnpj;
  int32_t Diavencimento = 0;
  TDateTime Dtadmissao = 0;
  TDateTime Dtnascimento = 0;
  TDateTime Dtsaida = 0;
  std::string Email;
  std::string Estadocivil;
  int32_t Idclassificacao = 0;
  int32_t Idcontador = 0;
  std::string NomeContador;
  Currency VRepasse;
  int32_t Idfaixapreco = 0;
  int32_t Idrota = 0;
  int32_t Idgerente = 0;
  std::string Im;
  Currency Limitecredito;
  std::string Logradouro;
  std::string Mensalista;
  std::string Nomefantasia;
  std::string Nomemae;
  std::string Numero;
  std::string Obs;
  int32_t Ordem = 0;
  std::string Placaveiculo;
  std::string Profissao;
  Currency Prt;
  std::string Razaosocial;
  std::string Rgie;
  std::string Rntc;
  Currency Salariofixo;
  std::string Status;
  std::string Suframa;
  std::string Tel;
  std::string Tipo;
  std::string Tipomensalidade;
  std::string Tpbeneficiario;
  std::string Tpcliente;
  std::string Tpcredenciada;
  std::string Tpfinanceira;
  std::string Tpfornecedor;
  std::string Tpfuncionario;
  std::string Tptransportador;
  std::string Tpvendedor;
  std::string Uf;
  std::string Ufveiculo;
  Currency Taxarota;
  Currency pDesconto;
  std::string Nomerota;
  int32_t IdPlanoVenda = 0;
  int32_t IdTabelaPreco = 0;

 private:
  struct TVazio {};
  TPessoaDto(TVazio, db::TConnection* conector) : fConector(conector) {}
  // The loaded fields from the query's row, or empty ones when it has none.
  void Carregar(const db::TQuery& q, bool comEmail);

  db::TConnection* fConector;
  int32_t fIdpessoa = 0;
};

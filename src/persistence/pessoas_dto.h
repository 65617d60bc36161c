/*
 * Gives one row of pessoas typed fields that code reaches through members, while TObjLstDto
 * reaches the same fields by property or column name. TPessoasBlo filters on these columns and
 * returns the matches as a list of these objects.
 */
#pragma once
// TPessoasDto: the columns of table pessoas that the program maps; the columns left out keep their defaults on
// insert and are never changed by an update.
#include <string>

#include "persistence/custom_field.h"
#include "persistence/dto.h"

class TPessoasDto : public TDto {
 public:
  TPessoasDto();
  std::string GetTableName() const override { return "pessoas"; }

  // The members have no initializers, so the constructor has to set every pointer declared here;
  // one it missed would be indeterminate.
  TIntegerField* IdPessoa;
  TStringField* TpCliente;
  TStringField* TpFornecedor;
  TStringField* TpTransportador;
  TStringField* TpFuncionario;
  TStringField* TpVendedor;
  TStringField* TpCredenciada;
  TStringField* TpBeneficiario;
  TStringField* TpFinanceira;
  TStringField* CodCidade;
  TStringField* Status;
  TStringField* CodPais;
  TStringField* Tipo;
  TIntegerField* IdClassificacao;
  TIntegerField* IdContador;
  TStringField* Mensalista;
  TStringField* TipoMensalidade;
  // SelectByNome compares this column whole; NomeFantasia is not searched.
  TStringField* RazaoSocial;
  TStringField* NomeFantasia;
  TStringField* CpfCnpj;
  TStringField* RgIe;
  TStringField* Im;
  TStringField* Suframa;
  TStringField* Bairro;
  TStringField* Logradouro;
  TStringField* Numero;
  TStringField* Complemento;
  TStringField* Cep;
  TStringField* Tel;
  // SelectByCel looks in this column and in Tel for one unbroken run of digits.
  TStringField* Cel;
  TStringField* Email;
  TCurrencyField* SalarioFixo;
  TCurrencyField* ComissaoVenda;
  TCurrencyField* ComissaoServico;
  TCurrencyField* LimiteCredito;
  TStringField* Obs;
  TStringField* PlacaVeiculo;
  TStringField* UfVeiculo;
  TStringField* Rntc;
  // TObjLstDto::Sort compares SQL texts, so in ascending order day 10 comes before day 9.
  TIntegerField* DiaVencimento;
  TDateField* DtNascimento;
  TStringField* Profissao;
  TStringField* NomeMae;
  TStringField* EstadoCivil;
  TStringField* Adicional;
  TStringField* ContratoNumero;
  TDateField* ContratoData;
  TCurrencyField* ContratoValor;
  TIntegerField* IdFaixaPreco;
  TDateField* DtAdmissao;
  TDateField* DtSaida;
  TIntegerField* IdRota;
  TIntegerField* Ordem;
  TCurrencyField* PRT;
  TStringField* Coordenadas;
  TStringField* TpRevendedor;
  TIntegerField* IdRevendedor;
  TStringField* UsuarioRevendedor;
  TStringField* SenhaRevendedor;
  TIntegerField* IdPlanoVenda;
  TIntegerField* PontosPorValorPago;
};

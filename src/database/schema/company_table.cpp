/*
 * Builds the declaration of the `empresa` table: its columns with type, size, default and comment,
 * added in the order of the calls. Most are optional texts that go through a small local helper,
 * and the rest call AddCampo directly. An extra for the `csc` column is attached at the end, and
 * ownership passes to the caller, which in this program is TDefVLMR::DefinirTabelas.
 */
#include "database/schema/extra_builders.h"
#include "database/schema/table_definitions.h"

std::unique_ptr<TTabela> DefinirTabelaEmpresa() {
  auto t = NovaTabela("empresa", 3);
  // Shorthand for a nullable text column; a default and a comment can be left out.
  auto texto = [&](const char* nome, int tamanho, const std::string& padrao = {}, const std::string& comentario = {}) {
    t->AddCampo(nome, tpString, tamanho, 0, padrao, false, Nulo, false, comentario);
  };
  // These three are the columns declared NaoNulo, and razaoSocial alone also sets the flag after
  // it.
  t->AddCampo("razaoSocial", tpString, 45, 0, "", false, NaoNulo, true);
  t->AddCampo("nomeFantasia", tpString, 45, 0, "", false, NaoNulo, false);
  t->AddCampo("cnpj", tpString, 18, 0, "", false, NaoNulo, false);
  texto("cpf", 14);
  texto("ie", 20);
  texto("im", 15);
  texto("cnae", 7);
  texto("suframa", 9);
  texto("perfil", 1, "A", "A-Perfil A; B-Perfil B; C-Perfil C");
  texto("tpAtividade", 1, "1", "0-Industrial ou equiparado a industrial; 1-Outros");
  t->AddCampo("diaPagamentoICMS", tpInteger, 0, 0, "20", false, Nulo, false);
  texto("codigoReceita", 5);
  t->AddCampo("crt", tpSmallInt, 0, 0, "", false, Nulo, false, "1-SN; 2-SN excesso; 3-Regime Normal");
  texto("lucro", 1, "", "R-Real, P-Presumido");
  texto("Decreto29560", 1, "N");
  texto("codCidade", 7);
  texto("uf", 2);
  texto("cidade", 30);
  texto("bairro", 30);
  texto("logradouro", 40);
  texto("numero", 5);
  texto("complemento", 15);
  texto("cep", 10);
  texto("tel", 13);
  texto("email", 100);
  texto("homePage", 100);
  t->AddCampo("ambiente", tpSmallInt, 0, 0, "", false, Nulo, false, "1-Produção; 2-Homologação");
  // Six columns with the same declaration, created in the order listed.
  for (const char* pasta : {"aguardando", "arquivadas", "enviar", "enviadas", "retorno", "recusadas"}) texto(pasta, 150);
  texto("contadorNome", 45);
  texto("contadorCpf", 14);
  texto("contadorCrc", 11);
  texto("contadorCnpj", 18);
  texto("contadorCodCidade", 7);
  texto("contadoruf", 2);
  texto("contadorcidade", 30);
  texto("contadorBairro", 30);
  texto("contadorLogradouro", 30);
  texto("contadorNumero", 5);
  texto("contadorComplemento", 15);
  texto("contadorCep", 10);
  texto("contadorTel", 13);
  texto("contadorFax", 13);
  texto("contadorEMail", 100);
  t->AddCampo("diasAtrazo", tpInteger, 0, 0, "0", false, Nulo, false);
  t->AddCampo("multa", tpDecimal, 5, 2, "0", false, Nulo, false);
  t->AddCampo("jurosDia", tpDecimal, 5, 2, "0", false, Nulo, false);
  t->AddCampo("tributacaoIss", tpSmallInt, 0, 0, "", false, Nulo, false,
              "registra o tipo de tributação do ISS de acordo com a cidade");
  texto("pastaISS", 150);
  texto("cnaeSecundarios", 150);
  texto("pNfse", 30);
  texto("idToken", 6);
  texto("csc", 128);  // protected: marker and Base64 of nonce, tag and up to 36 characters
  // The 128 repeats the width declared for `csc` just above, so the two have to change together.
  t->AddExtras(ExtraAlargarTexto("empresa", "csc", 36, 128));
  return t;
}

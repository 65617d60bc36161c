// The settings window's work without a display: the save checks, the external emitter's configuration file,
// the version clean-up and the two stock recalculations on the private server.
#include "registry/configuracoes_sistema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using namespace configuracoes_sistema;

// A company that passes every check.
std::map<std::string, std::string> EmpresaValida() {
  std::map<std::string, std::string> e = {
      {"razaoSocial", "LOJA LTDA"}, {"nomeFantasia", "LOJA"}, {"cnpj", "11.222.333/0001-81"},
      {"ie", "110042490114"},       {"uf", "SP"},             {"codCidade", "3550308"}};
  // For these columns the checks ask only for some text, so one letter is enough.
  for (const char* c : {"bairro", "logradouro", "numero", "cep", "contadorNome", "contadorCpf", "contadorCrc",
                        "contadorCnpj", "contadorTel", "contadorEMail", "contadorCodCidade", "contadorBairro",
                        "contadorLogradouro", "contadorNumero", "contadorCep"})
    e[c] = 'X';
  // Replaces the placeholder letter, because the accountant's CPF has its digits verified. The
  // accountant's CNPJ keeps the letter and passes, so only its presence is checked.
  e["contadorCpf"] = "529.982.247-25";
  return e;
}

// Adapts a plain map to the lookup that the checks expect, so a case is just a set of columns.
TValidacao Validar(const std::map<std::string, std::string>& empresa, bool sped, const std::string& whats) {
  TDadosValidacao d;
  // Captured by reference, which holds because the checks finish before this function returns. A
  // column that is not in the map reads as empty text, the same as one left blank.
  d.Empresa = [&empresa](const std::string& coluna) {
    auto it = empresa.find(coluna);
    return it == empresa.end() ? std::string() : it->second;
  };
  d.ObrigadoSped = sped;
  d.WhatsApp = whats;
  return ValidarConfiguracoes(d);
}

TEST(HorarioFechamento, TheTimeTypedIsHeldBetweenSixAndElevenInTheEvening) {
  const std::pair<const char*, const char*> casos[] = {
      {"17:59", "18:00"}, {"18:00", "18:00"}, {"20:15", "20:15"}, {"23:00", "23:00"}, {"23:01", "23:00"},
      {"00:00", "18:00"}, {"99:99", "23:00"}, {"21:", "21:00"},   {":", ":"},         {"", ""}};
  // Times outside 18:00 to 23:00 move to the nearer limit, so 17:59 becomes 18:00 and 23:01
  // becomes 23:00, and the impossible 99:99 also ends at 23:00. Missing minutes are filled in, as
  // in "21:", while an entry without an hour comes back as typed.
  for (const auto& [digitado, limitado] : casos) EXPECT_EQ(HorarioFechamentoLimitado(digitado), limitado) << digitado;
}

TEST(ValidarConfiguracoes, TheFirstFailingCheckNamesItsFieldAndItsMessage) {
  const struct {
    const char* coluna;
    const char* valor;
    bool sped;
    const char* whats;
    const char* mensagem;  // "" passes
    const char* campo;
  } casos[] = {
      {"cnpj", "11.222.333/0001-82", true, "(85) 9 8888-7777", "O CNPJ não foi validado.", "cnpj"},
      {"ie", "123", true, "(85) 9 8888-7777", "IE Inválido.", "ie"},
      {"ie", "1234567890", true, "(85) 9 8888-7777", "", ""},
      {"ie", "", true, "(85) 9 8888-7777", "", ""},
      {"codCidade", "", true, "(85) 9 8888-7777", "Selecione a cidade da empresa", "codCidade"},
      {"bairro", "", true, "(85) 9 8888-7777", "Informe o bairro", "bairro"},
      {"bairro", "", false, "(85) 9 8888-7777", "", ""},
      {"contadorCpf", "123.456.789-00", false, "(85) 9 8888-7777", "O CPF do contador não foi validado.", "contadorCpf"},
      {"contadorCpf", "", false, "(85) 9 8888-7777", "", ""},
      {"contadorCpf", "", true, "(85) 9 8888-7777", "Informe o CPF do contador", "contadorCpf"},
      {"contadorCnpj", " ", true, "(85) 9 8888-7777", "Informe o CNPJ do secritório de contabilidade", "contadorCnpj"},
      {"contadorCep", "", true, "(85) 9 8888-7777", "Informe o CEP do contador", "contadorCep"},
      {"numero", "1", true, "(  )   -    ", "O número do WhatsApp não pode ser vazio.", "WhatsApp"},
      {"nomeFantasia", "", false, "85988887777", "O campo Nome Fantasia está vazio!", "nomeFantasia"},
      {"razaoSocial", "", false, "85988887777", "O campo Razão Social está vazio!", "razaoSocial"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.coluna) + "=" + c.valor);
    // A fresh valid company for each case, so the altered column is the only possible cause of a
    // refusal.
    auto e = EmpresaValida();
    e[c.coluna] = c.valor;
    // Blank characters count as missing: a single space fails as the accountant's CNPJ, and a
    // WhatsApp mask without digits fails as an empty number.
    const TValidacao v = Validar(e, c.sped, c.whats);
    EXPECT_EQ(v.Resultado.HasError, *c.mensagem != 0);
    EXPECT_EQ(v.Resultado.Mensage, c.mensagem);
    EXPECT_EQ(v.Campo, c.campo);
  }
  // Without SPED, a company with neither address nor accountant passes.
  std::map<std::string, std::string> minima = {{"razaoSocial", "A"}, {"nomeFantasia", "B"}, {"cnpj", "11222333000181"},
                                               {"uf", "SP"}, {"codCidade", "3550308"}};
  EXPECT_FALSE(Validar(minima, false, "85988887777").Resultado.HasError);
  // The accountant's data is missing as well, so getting the district's message shows that the
  // address is checked first and that the first failure ends the checks.
  EXPECT_EQ(Validar(minima, true, "85988887777").Resultado.Mensage, "Informe o bairro");
}

// Writes configuration files under a temporary folder and has them read back. The folder name is a
// parameter because a file is matched to its company by the CNPJ in its path.
class ConfigUniNfe : public ::testing::Test {
 protected:
  std::string Arquivo(const std::string& pasta, const std::string& corpo) {
    std::filesystem::create_directories(dir.Path() / pasta);
    const std::string caminho = (dir.Path() / pasta / "UniNfeConfig.xml").string();
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the path is returned.
    std::ofstream(caminho) << corpo;
    return caminho;
  }
  // Builds a complete configuration, or one that lacks the named element so the missing-element
  // message can be checked.
  static std::string Config(const std::string& semElemento = "") {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nfe_configuracoes>";
    const std::pair<const char*, const char*> elementos[] = {{"PastaXmlEnviado", "/uni/enviado"},
                                                             {"PastaXmlEnvio", "/uni/envio"},
                                                             {"PastaXmlRetorno", "/uni/retorno"},
                                                             {"PastaXmlErro", "/uni/erro"},
                                                             {"diretorioSalvarComo", "AM"}};
    for (const auto& [nome, valor] : elementos)
      if (semElemento != nome) x += std::string("<") + nome + ">" + valor + "</" + nome + ">";
    return x + "</nfe_configuracoes>";
  }
  testsupport::TempDir dir;
};

TEST_F(ConfigUniNfe, TheCompanysFileGivesTheFoldersAndEveryOtherFileChangesNothing) {
  const auto r = LerConfigUniNfe(Arquivo("11222333000181", Config()), "11222333000181");
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // The sent folder is the root of two others: documents in progress go under EmProcessamento and
  // authorised ones under Autorizados, which also serves as the archive. Each path ends in a
  // slash, though the file gives them without one.
  EXPECT_EQ(r.Value.Aguardando, "/uni/enviado/EmProcessamento/");
  EXPECT_EQ(r.Value.Enviadas, "/uni/enviado/Autorizados/");
  EXPECT_EQ(r.Value.Arquivadas, "/uni/enviado/Autorizados/");
  EXPECT_EQ(r.Value.Enviar, "/uni/envio/");
  EXPECT_EQ(r.Value.Retorno, "/uni/retorno/");
  EXPECT_EQ(r.Value.Recusadas, "/uni/erro/");
  EXPECT_EQ(r.Value.FormatoPasta, "yyyymm");
  // The letters A, M and D become yyyy, mm and dd in either case, and other characters pass
  // through, so "a\m-D" gives "yyyy\mm-dd".
  EXPECT_EQ(FormatoPastaUniNfe("a\\m-D"), "yyyy\\mm-dd");

  const struct {
    const char* pasta;
    std::string corpo;
    const char* mensagem;
  } recusas[] = {
      {"99888777000166", Config(), "O arquivo selecionado não pertence a esta empresa."},
      {"11222333000181x", Config("PastaXmlErro"), "O arquivo selecionado não contém o elemento PastaXmlErro."},
      {"11222333000181y",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r><PastaXmlEnviado>&e;"
       "</PastaXmlEnviado></r>",
       "O arquivo selecionado não é um arquivo de configuração válido."},
      {"11222333000181z", "isto nao e xml", "O arquivo selecionado não é um arquivo de configuração válido."},
  };
  for (const auto& c : recusas) {
    SCOPED_TRACE(c.pasta);
    // The names ending in x, y and z still contain the CNPJ, so those files pass the ownership
    // check and reach the later ones, while each keeps a folder of its own.
    const auto falha = LerConfigUniNfe(Arquivo(c.pasta, c.corpo), "11222333000181");
    EXPECT_TRUE(falha.HasError);
    EXPECT_EQ(falha.Mensage, c.mensagem);
    // The file that lacks only PastaXmlErro does hold the sent folder, yet nothing of it is
    // returned: a failure gives no partly filled result.
    EXPECT_TRUE(falha.Value.Aguardando.empty());
  }
}

class Manutencao : public testsupport::SchemaDbTest {
 protected:
  // Returns the first field of the first row, or a marker when there is no row. It reads on the
  // test's own connection, so the tests roll back beforehand to be sure they see committed data.
  std::string Valor(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Eof() ? "<none>" : q.Field(0).AsString();
  }
};

TEST_F(Manutencao, TheVersionCleanUpEmptiesEveryVersionMarkerAndCommits) {
  Configurar("INFOGERAL", "VERSAO_BD", "214");
  Configurar("INFOGERAL", "VERSAOATUAL", "4.0");
  // A marker is recognised by its key, whatever the group or the text that follows VERSAO.
  Configurar("X", "VERSAO_GETID_1", "3");
  Configurar("INFOGERAL", "OUTRA", "fica");
  Conn().Commit();
  LimpezaDeVersao(Conn());
  // Discards anything the clean-up left pending, so the values read next are those it committed
  // itself.
  Conn().Rollback();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM configuracoes WHERE (chave LIKE '%VERSAO%') AND valor <> ''"), "0");
  EXPECT_EQ(Valor("SELECT valor FROM configuracoes WHERE chave = 'OUTRA'"), "fica");
}

TEST_F(Manutencao, BothRecalculationsCountMovementsSalesAndCompositions) {
  // The rows pair what counts with what must not: a cancelled item, a movement in state M, a sale
  // in status C, and an item whose CFOP has the stock flag set. INSERT IGNORE keeps warehouse or
  // stock rows that already exist.
  Conn().ExecScript(
      "INSERT IGNORE INTO estoque (idEstoque, descricao) VALUES (1, 'LOJA'), (2, 'DEPOSITO');"
      "INSERT INTO produtos (idProduto, idgrupoProduto, nome, status, tpManufatura) VALUES"
      " (1, 1, 'A', 'A', 'T'), (2, 1, 'B', 'A', 'P'), (3, 1, 'C', 'A', 'T');"
      "INSERT IGNORE INTO produtos_estoque (idProduto) VALUES (1), (2), (3);"
      "INSERT INTO cfops (codCfop, idNatOp, descricao, estoque) VALUES ('5949', 2, 'OUTRA', 1), ('5102', 2, 'VENDA', 0)"
      " ON DUPLICATE KEY UPDATE estoque = VALUES(estoque);"
      "INSERT INTO movimentacao (idMovimentacao, modoMov, stMov, dtMovimentacao, dtEmissao) VALUES"
      " (10, 'E', 'E', NOW(), NOW()), (11, 'S', 'E', NOW(), NOW()), (12, 'E', 'M', NOW(), NOW());"
      "INSERT INTO itens (idMovimentacaoItem, idMovimentacao, idItem, idEstoque, idProduto, qtde, codCfop, cancelado) VALUES"
      " (1, 10, 1, 1, 1, 10, '', 'N'), (2, 11, 1, 1, 1, 3, '5102', 'N'), (3, 11, 2, 2, 1, 1, NULL, 'N'),"
      " (4, 11, 3, 1, 1, 4, '5949', 'N'), (5, 11, 4, 1, 1, 5, '5102', 'S'), (6, 12, 1, 1, 1, 100, '', 'N'),"
      " (7, 10, 2, 1, 2, 7, '', 'N'), (8, 10, 3, 1, 3, 2, '', 'N');"
      "INSERT INTO vendas (idVenda, tipo, status) VALUES (20, 'ABS', 'A'), (21, 'ABS', 'C');"
      "INSERT INTO itens_vendas (idVendaItem, idVenda, idItem, idProduto, qtde) VALUES (1, 20, 1, 1, 2), (2, 21, 1, 1, 50);"
      "INSERT INTO itens_composicao (idItemComposicao, idMovimentacao, idMovimentacaoItem, idEstoque, idProduto, qtde)"
      " VALUES (1, 10, 8, 1, 3, 0.5);");
  Conn().Commit();
  // Product 1 ends at 10 - 3 - 1 - 2 = 4. Product 3 receives 2 and gives 0.5 to a composition,
  // leaving 1.5. Product 2 stays at 0 despite its entry of 7; it differs from the others in having
  // tpManufatura P.
  RecalcularEstoque(Conn());
  Conn().Rollback();
  // Product 1: 10 in, 3 and 1 out (the CFOP that keeps stock and the cancelled item left out), 2 sold.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, '=', estoque ORDER BY idProduto) FROM produtos_estoque"
                  " WHERE idProduto IN (1, 2, 3)"),
            "1=4.000,2=0.000,3=1.500");
  RecalcularEstoqueMultiplo(Conn());
  Conn().Rollback();
  // The balance is kept per warehouse: 10 - 3 = 7 in the first and 0 - 1 = -1 in the second, so a
  // balance may be negative. The 2 units sold are not taken off here, unlike in the single total.
  EXPECT_EQ(Valor("SELECT GROUP_CONCAT(idProduto, '/', idEstoque, '=', estoque ORDER BY idProduto, idEstoque)"
                  " FROM estoque_multiplo WHERE idProduto = 1"),
            "1/1=7.000,1/2=-1.000");
}

TEST_F(Manutencao, AFailingRecalculationSaysSoWithTheDatabasesText) {
  // With this table gone the recalculation's SQL fails on the server, which gives a real database
  // error to report.
  Conn().ExecDirect("DROP TABLE itens_composicao");
  try {
    RecalcularEstoque(Conn());
    // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the fixed text; the database's own text, naming the table, has to follow
    // it.
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao executar Recalculo\r", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("itens_composicao"), std::string::npos) << e.what();
  }
}

}  // namespace

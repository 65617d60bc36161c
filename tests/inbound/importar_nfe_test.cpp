/*
 * Text files in several layout versions are written to a temporary folder and imported by
 * TImportarNFe, and the tests compare the returned message and the stored rows. A file succeeds or
 * fails as a whole: a failing note takes back the notes before it, and the message names the note
 * and its line. Notes imported earlier are no failure; they are reported and skipped. Registry
 * rows that a note needs are created from it when they do not exist. Dialogs are scripted, so the
 * progress window can be checked as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "dfe/dfe_util.h"
#include "inbound/importar_nfe.h"
#include "notas_recebidas.h"
#include "notas_txt.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using inbound::TImportarNFe;
using namespace txttest;
namespace fs = std::filesystem;

// The fixed code 12345678 and the fixed date make the key depend on the number alone, so a test
// can build it again when checking the database.
std::string ChaveTxt(int numero) {
  return MontarChaveAcesso(35, EncodeDate(2024, 3, 5), "11222333000181", 1, numero, 1, 12345678, 55);
}

// Replaces the first occurrence only, and returns the text unchanged when it is not found.
std::string TrocarTxt(std::string texto, const std::string& de, const std::string& para) {
  const size_t p = texto.find(de);
  if (p != std::string::npos) texto.replace(p, de.size(), para);
  return texto;
}

// Keeps one importer for the whole test, so repeated imports in a test go through the same object
// and the same connection.
class ImportarNFeTxt : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // The clock is set months after the notes' own dates, so a column filled from the clock would
    // not pass for one filled from the note.
    SetNowSource([] { return EncodeDateTime(2024, 6, 15, 9, 30, 0); });
    DadosEmpresa.CNPJ = "11.222.333/0001-81";
    DadosEmpresa.CodCidade = "3550308";
    // Emptied so that the natures, AIDF ranges and groups found later come from the fixture or
    // from the import, not from the schema's initial data.
    for (const char* tabela : {"cfops", "aidfs", "nat_op", "grupo_produtos"}) Exec(std::string("DELETE FROM ") + tabela);
    // Group 7 is inserted before group 3, yet a new product is expected in group 3, so insertion
    // order is not what decides.
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (7, 'B', 'P', '00'), "
         "(3, 'A', 'P', '00')");
    // The CFOP has no nature yet; the import links it to the nature of the note that uses it.
    Exec("INSERT INTO cfops (codCfop, descricao) VALUES ('5102', 'VENDA')");
    Exec("REPLACE INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO'), "
         "('3304557', 'RJ', 'RIO DE JANEIRO')");
    importador = std::make_unique<TImportarNFe>(&Conn());
  }
  // Reads on the importer's own connection, so rows not yet committed are counted too. A count of
  // zero after a failure therefore means they were taken back.
  std::string L(const std::string& sql) { return inboundtest::Linhas(Conn(), sql); }
  std::string Arquivo(const std::string& nome, const std::string& texto) {
    const fs::path caminho = pasta / nome;
    // Binary mode keeps the line endings and the bytes above 127 as the test wrote them.
    std::ofstream(caminho, std::ios::binary) << texto;
    return caminho.string();
  }
  TReturnBoolean Importar(const std::string& arquivo) { return importador->Importar(arquivo); }
  std::string Id(int numero) {
    return L("SELECT idMovimentacao FROM movimentacao WHERE numNF = " + std::to_string(numero));
  }
  int Chamadas(TDialogCallKind tipo) { return static_cast<int>(dialogs.CallsOf(tipo).size()); }

  testsupport::TempDir pasta;
  TScriptedDialogs dialogs;
  // Declared after dialogs, so it is destroyed first and the scripted dialogs are still alive when
  // the scope ends.
  TDialogProviderScope escopo{dialogs};
  std::unique_ptr<TImportarNFe> importador;
};

TEST_F(ImportarNFeTxt, EntryPointsRefuseMissingForeignAndEmptyFiles) {
  TReturnBoolean r = Importar((pasta / "nenhum.txt").string());
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Arquivo não encontrado");

  // The content could be imported; the extension alone is refused. The message is empty and no
  // dialog is shown.
  r = Importar(Arquivo("notas.csv", "NOTA FISCAL|1\n" + Nota400("123", ChaveTxt(123))));
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "");
  EXPECT_TRUE(dialogs.Calls().empty());

  // The second case holds only a UTF-8 byte order mark, which has to count as empty.
  for (const char* vazio : {"", "\xEF\xBB\xBF"}) {
    r = Importar(Arquivo("vazio.txt", vazio));
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, "Arquivo vazio");
  }
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "0");

  // A header without notes is a success, and the message is just its heading.
  r = Importar(Arquivo("so_cabecalho.txt", "NOTA FISCAL|0\n"));
  EXPECT_FALSE(r.HasError);
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(r.Mensage, "Notas importadas:");
}

TEST_F(ImportarNFeTxt, TwoNotesBecomeTwoMovementsAndASecondRunNamesThemAsImported) {
  const std::string texto =
      "NOTA FISCAL|2\r\n" + Nota400("123", ChaveTxt(123)) + Nota400("124", ChaveTxt(124), "OUTRA NATUREZA");
  // The upper-case extension is accepted too, and the header ends in CRLF.
  const std::string arquivo = Arquivo("NOTAS.TXT", texto);
  TReturnBoolean r = Importar(arquivo);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  // The message separates its lines with a carriage return, and each id is read back from the
  // stored movement.
  EXPECT_EQ(r.Mensage, "Notas importadas:\rNota 123 (ID: " + Id(123) + ")\rNota 124 (ID: " + Id(124) + ")");
  EXPECT_EQ(L("SELECT chaveNFe FROM movimentacao ORDER BY numNF"), ChaveTxt(123) + ";" + ChaveTxt(124));
  EXPECT_EQ(L("SELECT COUNT(*) FROM itens"), "2");

  // The progress runs over the lines after the header and is closed.
  const int linhas = static_cast<int>(std::count(texto.begin(), texto.end(), '\n')) - 1;
  ASSERT_EQ(Chamadas(TDialogCallKind::MostrarProgresso), 1);
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::MostrarProgresso)[0].Titulo, "Importação de NFe em formato TXT");
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::MostrarProgresso)[0].Flags, linhas);
  EXPECT_EQ(Chamadas(TDialogCallKind::AvancarProgresso), linhas);
  EXPECT_EQ(Chamadas(TDialogCallKind::FecharProgresso), 1);

  // The second run recognises both notes, which counts as success and adds no movements.
  r = Importar(arquivo);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Mensage, "Notas importadas:\rNota 123: já importada\rNota 124: já importada");
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "2");
  // CFOP 5102 ends linked to the nature of the last note that used it.
  EXPECT_EQ(L("SELECT n.descricao FROM cfops c JOIN nat_op n ON n.idNatOp = c.idNatOp WHERE c.codCfop = '5102'"),
            "OUTRA NATUREZA");
}

TEST_F(ImportarNFeTxt, AChunkTheReaderRefusesIsNamedWithItsLineAndNothingOfTheFileStays) {
  // The middle chunk claims version 5.00, which the reader does not accept. Good notes before and
  // after it show that the whole file is given up. The header here is written without its space.
  const std::string texto = "NOTAFISCAL|2\n" + Nota310() + "A|5.00|NFe1|\nB|35|\n" + Nota400("124", ChaveTxt(124));
  const std::string n310 = Nota310();
  const size_t linha = static_cast<size_t>(std::count(n310.begin(), n310.end(), '\n')) + 2;
  TReturnBoolean r = Importar(Arquivo("partes.txt", texto));
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage, "Nenhuma nota do arquivo foi importada.\rNota 2, linha " + std::to_string(linha) +
                           ": a nota não pôde ser lida");
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "0");

  // A first line "A|3.10|…" needs no header.
  r = Importar(Arquivo("sem_cabecalho.txt", Nota310()));
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Mensage, "Notas importadas:\rNota 45 (ID: " + Id(45) + ")");
}

TEST_F(ImportarNFeTxt, MissingRegistryRowsAreCreatedFromTheNote) {
  // The registry holds no nature, AIDF, party or product for this note, so each must be built from
  // its records.
  ASSERT_FALSE(Importar(Arquivo("n.txt", Nota400("123", ChaveTxt(123)))).HasError);
  EXPECT_EQ(L("SELECT descricao, alteraProduto, tipo FROM nat_op"), "VENDA DE MERCADORIA|S|S");
  // The new range starts on 1 January 2024 and ends on the last day of 2034, and its last number
  // is already that of the note just stored.
  EXPECT_EQ(L("SELECT aidf, especie, numInicial, numFinal, CAST(dtInicio AS CHAR), CAST(dtFim AS CHAR), serie, "
              "ultimoNumero FROM aidfs"),
            "NFE|NFE|1|999999|2024-01-01|2034-12-31|1|123");
  EXPECT_EQ(L("SELECT tpCliente, tpFornecedor, tpTransportador, razaoSocial, cep, tipo FROM pessoas "
              "WHERE cpfCnpj = '11444777000161'"),
            "S|N|N|CLIENTE FINAL LTDA|20040002|J");
  // The carrier becomes a person of its own, flagged only as carrier, with the vehicle's plate.
  EXPECT_EQ(L("SELECT tpCliente, tpTransportador, razaoSocial, placaVeiculo FROM pessoas "
              "WHERE cpfCnpj = '55666777000188'"),
            "N|S|TRANSPORTES X|ABC1234");
  // The product code 00123 becomes id 123. The exit tax codes come from the note, while the entry
  // code is left blank.
  EXPECT_EQ(L("SELECT idgrupoProduto, nome, un, status, cstICMS, pICMS, cstIPI, COALESCE(cstICMSEnt, '') FROM produtos "
              "WHERE idProduto = 123"),
            "3|ARROZ 5KG|kg|A|00|18|50|");
  // The two id comparisons give 1 when the movement points to the created customer and carrier.
  EXPECT_EQ(L("SELECT m.idPessoa = p.idPessoa, m.idTransportador = t.idPessoa, m.modFrete, m.docProprio, "
              "m.nomePessoa, m.cep, m.finNFe FROM movimentacao m JOIN pessoas p ON p.cpfCnpj = '11444777000161' "
              "JOIN pessoas t ON t.cpfCnpj = '55666777000188'"),
            "1|1|0|S|CLIENTE FINAL LTDA|20040002|1");

  // A registered party and an existing product are used as they stand; an unknown unit becomes UN.
  Exec("UPDATE pessoas SET razaoSocial = 'NOME CADASTRADO', tpFornecedor = 'S', tpCliente = 'N' "
       "WHERE cpfCnpj = '11444777000161'");
  // The names are changed by hand so that a later import which overwrote them would be noticed.
  Exec("UPDATE produtos SET nome = 'ARROZ CADASTRADO' WHERE idProduto = 123");
  // Product 456 does not exist yet, so this note creates it; its unit CAIXA is unknown, which
  // leads to the UN checked below.
  std::string outra = TrocarTxt(Nota400("124", ChaveTxt(124)), "I|00123|", "I|456|");
  outra = TrocarTxt(outra, "|kg|", "|CAIXA|");
  // Without the X03 and X04 records the note has no carrier, and both idTransportador and modFrete
  // are then read as 0, although the X record is changed to 1.
  outra = TrocarTxt(outra, "X04|55666777000188|\n", "");
  outra = TrocarTxt(outra, "X03|TRANSPORTES X|123456|RUA C|CAMPINAS|SP|\n", "");
  outra = TrocarTxt(outra, "X|0|", "X|1|");
  // Note 125 still uses product 123 with an unknown unit, and must leave that product's name
  // alone.
  ASSERT_FALSE(Importar(Arquivo("o.txt", outra + TrocarTxt(Nota400("125", ChaveTxt(125)), "|kg|", "|x|"))).HasError);
  EXPECT_EQ(L("SELECT razaoSocial, tpCliente, tpFornecedor FROM pessoas WHERE cpfCnpj = '11444777000161'"),
            "NOME CADASTRADO|N|S");
  // The movement takes the registered name, not the one written in the note.
  EXPECT_EQ(L("SELECT nomePessoa, COALESCE(idTransportador, 0), COALESCE(modFrete, 0) FROM movimentacao "
              "WHERE numNF = 124"),
            "NOME CADASTRADO|0|0");
  EXPECT_EQ(L("SELECT un FROM produtos WHERE idProduto = 456"), "UN");
  EXPECT_EQ(L("SELECT nome FROM produtos WHERE idProduto = 123"), "ARROZ CADASTRADO");
  EXPECT_EQ(L("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11444777000161'"), "1");
}

TEST_F(ImportarNFeTxt, AWindows1252FileKeepsItsAccentedNames) {
  // The escapes are Windows-1252 letters: C9 is É, C7 is Ç and C3 is Ã. As UTF-8 the sequence
  // would be invalid, so the importer has to convert it.
  const std::string nota = TrocarTxt(Nota400("123", ChaveTxt(123)), "E|CLIENTE FINAL LTDA|", "E|JOS\xC9 A\xC7\xC3O|");
  ASSERT_FALSE(Importar(Arquivo("ansi.txt", "NOTA FISCAL|1\r\n" + nota)).HasError);
  EXPECT_EQ(L("SELECT razaoSocial FROM pessoas WHERE cpfCnpj = '11444777000161'"), "JOSÉ AÇÃO");
  EXPECT_EQ(L("SELECT nomePessoa FROM movimentacao"), "JOSÉ AÇÃO");
}

TEST_F(ImportarNFeTxt, ItemsTaxesReferencesHoursAndPurposeComeFromTheNote) {
  // Changes the purpose from 1 to 4, the value finNFe must show.
  std::string devolucao = TrocarTxt(Nota400("123", ChaveTxt(123)), "|1|1|1|0|EMISSOR", "|4|1|1|0|EMISSOR");
  // The three references go in just before the emitter's C record: a paper note, a coupon and an
  // access key.
  devolucao = TrocarTxt(devolucao, "\nC|", "\nBA03|35|2403|11444777000161|01|2|99|\nBA20|2D|5|123|\nBA02|" + ChaveTxt(9) +
                                          "|\nC|");
  // Three layout versions follow one another without a header, so the importer has to find where
  // each note starts and which layout it uses.
  const std::string texto = devolucao + Nota310() + Nota200();
  ASSERT_FALSE(Importar(Arquivo("itens.txt", texto)).HasError);

  // The movement takes the exit date and hour, and the emission columns keep their own.
  EXPECT_EQ(L("SELECT finNFe, CAST(hrMovimentacao AS CHAR), CAST(hrEmissao AS CHAR), CAST(dtMovimentacao AS CHAR), "
              "CAST(dtEmissao AS CHAR) FROM movimentacao WHERE numNF = 123"),
            "4|14:32:00|10:20:30|2024-03-06|2024-03-05");
  // In this layout both hours come out the same, 14:32:10.
  EXPECT_EQ(L("SELECT CAST(hrMovimentacao AS CHAR), CAST(hrEmissao AS CHAR) FROM movimentacao WHERE numNF = 20"),
            "14:32:10|14:32:10");
  // Ordered by id, the rows keep the order of the file, 2, 3, 1, and not the order of their kinds.
  EXPECT_EQ(L("SELECT tipo, modelo, cUF, serie, nNF, nECF, nCOO, COALESCE(refNFe, '') FROM notas_referenciadas "
              "ORDER BY idNotasReferenciadas"),
            "2|1|35|2|99|1|0|;3|3|0|0|0|5|123|;1|0|0|0|0|1|0|" + ChaveTxt(9));
  // The ICMS is 18% of 255, which is 45.9. The subtotal is not a product of the stored columns, as
  // 10 x 25.124 would give 251.24.
  EXPECT_EQ(L("SELECT i.cstIcms, i.pIcms, i.vIcms, i.cstIpi, i.cstPis, i.qtde, i.valUn, i.subTotal "
              "FROM itens i JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao WHERE m.numNF = 123"),
            // The unit value is kept to four decimals; the column holds three.
            "000|18|45.9|50|01|10|25.124|255");
  // 1.25% of the note's 8.00 gives 0.10.
  EXPECT_EQ(L("SELECT i.cstIcms, i.pIcms, i.vIcms FROM itens i JOIN movimentacao m "
              "ON m.idMovimentacao = i.idMovimentacao WHERE m.numNF = 45"),
            "102|1.25|0.1");
  // By number the notes are 20, 45 and 123. The middle one is an entry, so the direction comes
  // from each note and not from the file.
  EXPECT_EQ(L("SELECT modoMov, tpNota, stMov, totalLiquido FROM movimentacao ORDER BY numNF"),
            "S|NFe|M|10;E|NFe|M|8;S|NFe|M|265");
}

TEST_F(ImportarNFeTxt, ANoteWhoseStoreFailsTakesBackTheWholeFile) {
  // The value 51025 makes the store fail. A nature and a party of its own let the test see that
  // rows created for the note before the failure are taken back too.
  const std::string falha = TrocarTxt(Nota400("124", ChaveTxt(124), "NATUREZA DA FALHA", "51025"),
                                   "E02|11444777000161|", "E02|11444777000242|");
  const std::string primeira = Nota400("123", ChaveTxt(123));
  // There is no header, so the second note starts on the line after the last one of the first
  // note.
  const size_t linha = static_cast<size_t>(std::count(primeira.begin(), primeira.end(), '\n')) + 1;
  TReturnBoolean r = Importar(Arquivo("falha.txt", primeira + falha));
  EXPECT_TRUE(r.HasError);
  const std::string inicio = "Nenhuma nota do arquivo foi importada.\rNota 124, série 1, linha " +
                             std::to_string(linha) + ": TMovimentacaoBlo: ";
  // Only the start is compared, since the rest is the database's own wording.
  EXPECT_EQ(r.Mensage.substr(0, inicio.size()), inicio) << r.Mensage;
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(L("SELECT COUNT(*) FROM nat_op WHERE descricao = 'NATUREZA DA FALHA'"), "0");
  EXPECT_EQ(L("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11444777000242'"), "0");
  EXPECT_EQ(L("SELECT COUNT(*) FROM itens"), "0");
}

TEST_F(ImportarNFeTxt, AFailureWhileANoteIsPreparedNamesTheNoteAndKeepsNothingOfTheFile) {
  // de and para are the replacement that spoils a good note; mensagem is the start of the expected
  // text after the heading.
  struct Caso {
    std::string de, para, mensagem;
  };
  const Caso casos[] = {
      {"|2024-03-06T14:32", "|2024-13-06T14:32",
       "Nota 2, linha 36: Erro ao ler o campo dhSaiEnt. Conteúdo inválido = 2024-13-06T14:32:00-03:00"},
      {"E02|11444777000161|\n", "", "Nota 204, série 1, linha 35: Informe o CPF/CNPJ da pessoa"},
      {"|VENDA DE MERCADORIA|", "||", "Nota 206, série 1, linha 35: Informe a descrição da natureza de operação."},
      {"I|00123|", "I|X1|", "Nota 208, série 1, linha 35: "},
      {"I|00123|", "I|-5|", "Nota 210, série 1, linha 35: A ID do produto deve ser maior ou igual a zero."},
      {"H|7|LOTE 9|\n", "", "Nota 2, linha 43: o registro I vem antes do item (registro H) a que pertence"},
  };
  int numero = 200;
  for (const Caso& c : casos) {
    // Each round takes two new numbers, so the bad notes are 202, 204, 206 and so on, as the
    // messages above expect.
    const int boa = ++numero, ruim = ++numero;
    const std::string texto = Nota400(std::to_string(boa), ChaveTxt(boa)) +
                              TrocarTxt(Nota400(std::to_string(ruim), ChaveTxt(ruim)), c.de, c.para);
    // The count before the import is kept because the dialog record grows through the loop; each
    // failure must add exactly one closing of the progress window.
    const int fechadas = Chamadas(TDialogCallKind::FecharProgresso);
    const TReturnBoolean r = Importar(Arquivo("ruim.txt", texto));
    EXPECT_TRUE(r.HasError) << c.de;
    const std::string inicio = "Nenhuma nota do arquivo foi importada.\r" + c.mensagem;
    EXPECT_EQ(r.Mensage.substr(0, inicio.size()), inicio) << c.de;
    // The importer's class name must not reach the text shown to the user.
    EXPECT_EQ(r.Mensage.find("TImportarNFe"), std::string::npos) << c.de;
    EXPECT_EQ(Chamadas(TDialogCallKind::FecharProgresso), fechadas + 1) << c.de;
    EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "0") << c.de;
  }

  // Through the list's routine the failure comes back as an error result.
  const TReturnBoolean r = inbound::ImportarArquivoTxt(
      Conn(), Arquivo("lista.txt", TrocarTxt(Nota400("300", ChaveTxt(300)), "E02|11444777000161|\n", "")));
  EXPECT_TRUE(r.HasError);
  // The note is alone in the file without a header, so its first line is 1.
  EXPECT_EQ(r.Mensage,
            "Nenhuma nota do arquivo foi importada.\rNota 300, série 1, linha 1: Informe o CPF/CNPJ da pessoa");
}

TEST_F(ImportarNFeTxt, AFileWhoseThirdNoteFailsLeavesNothingAfterALaterCommitAndTheCorrectedFileImportsOnce) {
  // The two good notes are shared by both versions of the file; only the third is first spoiled
  // and then corrected.
  const std::string boas = Nota400("401", ChaveTxt(401)) + Nota400("402", ChaveTxt(402), "OUTRA NATUREZA");
  const std::string terceira = Nota400("403", ChaveTxt(403));
  TReturnBoolean r =
      Importar(Arquivo("tres.txt", boas + Nota400("403", ChaveTxt(403), "VENDA DE MERCADORIA", "51025")));
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage.rfind("Nenhuma nota do arquivo foi importada.\rNota 403, série 1, linha ", 0), 0u) << r.Mensage;
  // Whatever the program commits next, none of the file becomes permanent.
  Conn().Commit();
  {
    // A new connection sees only committed rows, so it shows whether the commit above made
    // anything left from the file permanent.
    auto outra = Connect();
    EXPECT_EQ(inboundtest::Linhas(*outra, "SELECT COUNT(*) FROM movimentacao"), "0");
    EXPECT_EQ(inboundtest::Linhas(*outra, "SELECT COUNT(*) FROM nat_op"), "0");
    EXPECT_EQ(inboundtest::Linhas(*outra, "SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11444777000161'"), "0");
  }

  // The corrected text goes into the same file name. Its three notes must be imported as new,
  // which shows that the failed run left no trace of the first two.
  const std::string corrigido = Arquivo("tres.txt", boas + terceira);
  r = Importar(corrigido);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Mensage, "Notas importadas:\rNota 401 (ID: " + Id(401) + ")\rNota 402 (ID: " + Id(402) +
                           ")\rNota 403 (ID: " + Id(403) + ")");
  // Importing the corrected file again recognises all three notes, so the movements stay at three.
  r = Importar(corrigido);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(r.Mensage, "Notas importadas:\rNota 401: já importada\rNota 402: já importada\rNota 403: já importada");
  EXPECT_EQ(L("SELECT numNF FROM movimentacao ORDER BY numNF"), "401;402;403");
}

TEST_F(ImportarNFeTxt, AKeylessFileImportedTwiceGivesOneMovementPerNote) {
  // With an empty key field, the file offers no key by which the second run could recognise these
  // notes.
  const std::string arquivo = Arquivo("sem_chave.txt", Nota400("501", "") + Nota400("502", ""));
  TReturnBoolean r = Importar(arquivo);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "2");
  r = Importar(arquivo);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  // The notes are still recognised as the same ones, so the second run adds nothing.
  EXPECT_EQ(r.Mensage, "Notas importadas:\rNota 501: já importada\rNota 502: já importada");
  EXPECT_EQ(L("SELECT numNF FROM movimentacao ORDER BY numNF"), "501;502");
  // Another number of the same series is another note.
  r = Importar(Arquivo("outra.txt", Nota400("503", "")));
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "3");
  // The person the notes created carries no birth date.
  EXPECT_EQ(L("SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '11444777000161' AND dtNascimento IS NULL"), "1");
}

TEST_F(ImportarNFeTxt, ANoteKeyedAgainWithoutTheCompanysCityNamesTheSetting) {
  // The state code of a generated key comes from the company's city. The note has no key, so
  // without the city none can be made.
  DadosEmpresa.CodCidade = "";
  const TReturnBoolean r = Importar(Arquivo("sem_cidade.txt", Nota400("601", "")));
  EXPECT_TRUE(r.HasError);
  // The message tells the user which setting to fill in and why, after the usual heading and note
  // position.
  EXPECT_EQ(r.Mensage,
            "Nenhuma nota do arquivo foi importada.\rNota 601, série 1, linha 1: TMovimentacaoBlo: Informe a cidade "
            "da empresa em Manutenção › Configurações (Empresa): a chave de acesso da nota é gerada com o código da "
            "UF dessa cidade.");
  EXPECT_EQ(L("SELECT COUNT(*) FROM movimentacao"), "0");
}

}  // namespace

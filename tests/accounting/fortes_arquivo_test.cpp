// The assembly of the export's files: the family files with their header lists and trailers, the encoding and
// line ends, the step bar, and the error file instead of any data file.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "accounting/fortes.h"
#include "base/file_routines.h"
#include "accounting_fixture.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/embedded_text.h"
#include "registry/correcoes.h"
#include "support/file_bytes.h"
#include "support/small_fs.h"
#include "support/temp_dir.h"
#include "support/win1252_text.h"

namespace fortestest {
namespace {

namespace fs = std::filesystem;

// Keeps what the export reports as plain numbers, with no window needed. A test reads the maximum
// after the run to see how many steps were planned.
class TBarra : public fortes::IBarraProgresso {
 public:
  void SetMaximo(int maximo) override { maximo_ = maximo; }
  int Maximo() const override { return maximo_; }
  void SetPosicao(int posicao) override { posicao_ = posicao; }
  void Avancar() override { ++posicao_; }
  int Posicao() const { return posicao_; }

 private:
  int maximo_ = 0, posicao_ = 0;
};

// Keeps the lines and the last font set. Clearing drops the lines but not the font, so after a
// failed run a test sees just the lines written since the last clearing, together with the font
// chosen for them.
class TLog : public fortes::ILogExportacao {
 public:
  void Limpar() override { linhas.clear(); }
  void SetFonte(const fortes::TFonteLog& f) override { fonte = f; }
  void Adicionar(const std::string& linha) override { linhas.push_back(linha); }
  std::vector<std::string> linhas;
  fortes::TFonteLog fonte;
};

// A small registry with one person and one product in a March 2024 sale; the accents go through Windows-1252.
class FortesArquivo : public FortesTest {
 protected:
  // The program folder is a temporary one, so the error log ends up there, and the export goes
  // into a subfolder Exp of a second temporary folder. Note 401, an exit, belongs to each test; an
  // entry has to be added by the test that wants one.
  void SetUp() override {
    FortesTest::SetUp();
    if (HasFatalFailure()) return;
    SetApplicationFolder(programa.Path().string() + "/");
    fs::create_directories(pasta.Path() / "Exp");
    Exec("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('2304400', 'CE', 'FORTALEZA')");
    Exec(
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, cep, numero) VALUES "
        "(10, 'J', 'Açougue São João', '11.222.333/0001-81', '', '1058', '2304400', '60000-000', '12')");
    Exec("INSERT INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (4, 'BEBIDAS', 'P', '00')");
    Exec(
        "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, status, ncm, origem, cstICMS, pRedICMS, "
        "origemEnt, cstICMSEnt, cstCOFINSEnt, cstPISEnt, cstCOFINS, cstPIS) VALUES (20, 'CAFÉ', 4, 'kg', 'A', "
        "'09012100', '0', '000', 0, '0', '000', '50', '50', '01', '01')");
    // Works whether or not the schema already brings an operation 3, and leaves the same
    // description in both cases.
    Exec(
        "INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (3, 'VENDA', 'S') "
        "ON DUPLICATE KEY UPDATE descricao = 'VENDA'");
    Nota(401, "S", "NFe", "NFE");
  }
  // A note of 10 March 2024 of person 10 with its one item, complete enough to raise no check.
  void Nota(int id, const std::string& modo, const std::string& tpNota, const std::string& especie,
            const std::string& dtEmissao = "2024-03-10") {
    // The id also serves as the note's number, so tests recognise a note in the written records by
    // its id. Exits are marked as the company's own documents and entries are not; the access key
    // is built for model 65 for NFCE and for 55 otherwise.
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, especie, stMov, docProprio, dtMovimentacao, "
        "dtEmissao, idPessoa, serie, numNF, chaveNFe) VALUES (" +
        std::to_string(id) + ", '" + modo + "', '" + tpNota + "', '" + especie + "', 'E', '" +
        (modo == "S" ? "S" : "N") + "', '2024-03-10', '" + dtEmissao + "', 10, '1', " + std::to_string(id) + ", '" +
        ChaveNFe(id, especie == "NFCE" ? "65" : "55") + "')");
    Exec(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, qtde, cancelado, cstICMS, cstPIS, "
        "cstCOFINS) VALUES (" +
        std::to_string(id) + ", 1, 20, '5102', 1, 'N', '000', '01', '01')");
  }
  // The application folder is shared by the whole process, so it is reset before the temporary
  // folder it points to is destroyed along with the fixture's members.
  void TearDown() override {
    SetApplicationFolder("");
    FortesTest::TearDown();
  }

  // Gives a fresh export set to the fixture's period and code ABC. The bars and the log are passed
  // as pointers to members of the fixture, which outlive the export; several runs in one test
  // therefore share them, and each run has to clear the log itself.
  std::unique_ptr<fortes::TFortes> Novo() {
    auto f = std::make_unique<fortes::TFortes>(Conn());
    f->NomeSistemaOrigem = "velmora";
    f->CodigoFortes = "ABC";
    f->DataInicio = Inicio();
    f->DataFim = Fim();
    f->Comentario = "teste";
    f->ProgressRegistros = &registros;
    f->ProgressItens = &itens;
    f->Text = &log;
    return f;
  }
  // Ends in a slash because the tests append file names directly, and the same text is expected
  // back from Salvar after a successful run.
  std::string Destino() const { return (pasta.Path() / "Exp").string() + "/"; }
  // The order of a directory listing is not defined, so the names are sorted before they are
  // compared with a fixed list.
  std::vector<std::string> Arquivos() const {
    std::vector<std::string> nomes;
    for (const auto& f : fs::directory_iterator(pasta.Path() / "Exp")) nomes.push_back(f.path().filename());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  // The file's lines: Windows-1252, CR LF after every line, no byte-order mark.
  std::vector<std::string> Ler(const std::string& nome) {
    const std::string bytes = ReadFileBytes(pasta.Path() / "Exp" / nome);
    // A search backwards from position 0 can match only at the very start: it gives 0 for a mark
    // there and otherwise "not found".
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "byte-order mark";
    // The text is converted back to UTF-8 before it is split, so lines can be compared with the
    // accented literals here. Each file read this way also goes through the check of its fields.
    const std::vector<std::string> linhas = testsupport::LinhasCRLF(testsupport::DeWin1252(bytes));
    ConferirCampos(linhas);
    return linhas;
  }
  // Gives the sequence of record codes with neighbouring repeats folded into one: PRO, PRO, OUM
  // becomes PRO, OUM. A code that returns after another one is listed again, so the result shows
  // the order of the blocks and not merely which codes occur.
  static std::vector<std::string> Codigos(const std::vector<std::string>& linhas) {
    std::vector<std::string> c;
    for (const std::string& l : linhas)
      if (c.empty() || c.back() != Campos(l)[0]) c.push_back(Campos(l)[0]);
    return c;
  }

  testsupport::TempDir pasta;
  testsupport::TempDir programa;
  TBarra registros, itens;
  TLog log;
};

// A run with both goods families on and a single exit in the month. The entries file then holds
// nothing but the header lists, which makes it the measure for the beginning of the exits file.
TEST_F(FortesArquivo, TheGoodsFamiliesHoldTheHeaderListsAndTheTrailer) {
  auto f = Novo();
  // The answer "no" to the question whether to open the folder, asked at the end of a successful
  // run.
  dialogos.QueueMensagem(7);
  std::string saida;
  f->Salvar(Destino(), saida);
  // Salvar returns the folder in saida when the files were written and an empty string when they
  // were not; the tests use it as the sign of success.
  EXPECT_EQ(saida, Destino());
  EXPECT_EQ(Arquivos(),
            (std::vector<std::string>{"ABC_01032024_31032024_ENTRADAS.fs", "ABC_01032024_31032024_SAIDAS_NF.fs"}));
  EXPECT_EQ(f->ArqGerados, (std::vector<std::string>{Destino() + "ABC_01032024_31032024_ENTRADAS.fs",
                                                     Destino() + "ABC_01032024_31032024_SAIDAS_NF.fs"}));
  const auto entradas = Ler("ABC_01032024_31032024_ENTRADAS.fs");
  EXPECT_EQ(Codigos(entradas), (std::vector<std::string>{"CAB", "PAR", "GRP", "UND", "NOP", "PRO", "OUM", "TRA"}));
  ASSERT_GE(entradas.size(), 3u);
  // The trailer counts itself: a file of eight lines ends in TRA|8.
  EXPECT_EQ(entradas.back(), "TRA|" + std::to_string(entradas.size()));
  EXPECT_EQ(entradas[0], "CAB|161|velmora|20240405|ABC|20240301|20240331|teste|N");
  EXPECT_EQ(Campos(entradas[1])[2], "Açougue São João");
  const auto saidas = Ler("ABC_01032024_31032024_SAIDAS_NF.fs");
  ASSERT_GT(saidas.size(), entradas.size());
  // The trailers are left out of the comparison, since their counts differ with the length of each
  // file.
  EXPECT_EQ(std::vector<std::string>(saidas.begin(), saidas.begin() + static_cast<long>(entradas.size()) - 1),
            std::vector<std::string>(entradas.begin(), entradas.end() - 1))
      << "the header lists are the same in every file";
  EXPECT_NE(std::find(saidas.begin(), saidas.end(), "ECP||20240331|20|0.000|kg"), saidas.end())
      << "the exits' stock on record";
  // The expected position is the first line, its two bytes CR LF, and the seven characters of
  // "PAR|10|". The first line is plain ASCII, so its length is the same in both encodings.
  EXPECT_EQ(ReadFileBytes(pasta.Path() / "Exp" / "ABC_01032024_31032024_ENTRADAS.fs").find("A\xE7ougue"),
            entradas[0].size() + 2 + 7)
      << "Windows-1252 bytes";

  // Entries alone take 8 steps, as the test of the single families shows; the exits add three.
  EXPECT_EQ(registros.Maximo(), 11);
  ASSERT_FALSE(log.linhas.empty());
  EXPECT_EQ(log.linhas.front(), "Iniciando Exportação");
  EXPECT_EQ(log.linhas.back(), "Exportação concluída com Sucesso!");
  EXPECT_TRUE(log.fonte.CorPadrao);
  ASSERT_EQ(dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  const TDialogCall pergunta = dialogos.CallsOf(TDialogCallKind::Mensagem)[0];
  EXPECT_EQ(pergunta.Texto, "Local do arquivo:\r" + Destino() + "\r\rDeseja ir para o local do arquivo?");
  EXPECT_EQ(pergunta.Titulo, "Arquivo gerado com sucesso!");
  EXPECT_EQ(pergunta.Flags, 68);
}

// Four more notes give each direction a goods note and at least one consumer note. Since the
// numbers are the ids, a note in the wrong file shows up by its number.
TEST_F(FortesArquivo, EachGoodsFileHoldsItsOwnDirectionsNotes) {
  Nota(402, "E", "NFe", "NFE");
  Nota(403, "S", "NVC", "D");
  Nota(404, "E", "NVC", "D");
  Nota(405, "S", "NFe", "NFCE");
  auto f = Novo();
  f->Estabelecimento = "2";
  dialogos.QueueMensagem(7);
  std::string saida;
  f->Salvar(Destino(), saida);
  ASSERT_EQ(saida, Destino()) << (log.linhas.empty() ? "" : log.linhas.front());
  // The exits list NVC, PNC and IVC twice because there are two consumer notes, 403 and 405, each
  // followed by its own detail records. The NFC-e 405 is thus written with the consumer notes and
  // not among the NFM records.
  const struct {
    const char* arquivo;
    std::vector<std::string> codigos;
    std::vector<std::string> nfm, nvc;
  } casos[] = {
      {"ABC_01032024_31032024_ENTRADAS.fs",
       {"CAB", "PAR", "GRP", "UND", "NOP", "PRO", "OUM", "NFM", "PNM", "INM", "NVC", "PNC", "IVC", "TRA"},
       {"402"},
       {"404"}},
      {"ABC_01032024_31032024_SAIDAS_NF.fs",
       {"CAB", "PAR", "GRP", "UND", "NOP", "PRO", "OUM", "NFM", "PNM", "INM", "NVC", "PNC", "IVC", "NVC", "PNC", "IVC",
        "ECP", "TRA"},
       {"401"},
       {"403", "405"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    const auto linhas = Ler(c.arquivo);
    EXPECT_EQ(Codigos(linhas), c.codigos);
    EXPECT_EQ(linhas.back(), "TRA|" + std::to_string(linhas.size()));
    std::vector<std::string> nfm, nvc;
    for (const std::string& l : Registros(linhas, "NFM")) {
      // Field 8 of an NFM record holds the note's number and field 1 the establishment; an NVC
      // record has its number in field 5.
      nfm.push_back(Campos(l)[8]);
      EXPECT_EQ(Campos(l)[1], "2");
    }
    for (const std::string& l : Registros(linhas, "NVC")) nvc.push_back(Campos(l)[5]);
    EXPECT_EQ(nfm, c.nfm);
    EXPECT_EQ(nvc, c.nvc);
  }
}

// The exits' goods notes begin with the company's own cancelled entries whether or not the entries' file is
// made: the exits file of a run without entries is the one of a run with both, byte for byte.
TEST_F(FortesArquivo, TheExitsFileKeepsTheCompanysCancelledEntriesWithoutTheEntriesFile) {
  // One cancelled entry issued by the company itself, set by the update, and one ordinary entry.
  // The exits file must take in 402, ahead of the exit 401, and leave 403 out.
  Nota(402, "E", "NFe", "NFE");
  Nota(403, "E", "NFe", "NFE");
  Exec("UPDATE movimentacao SET stMov = 'C', docProprio = 'S' WHERE idMovimentacao = 402");
  const std::string saidas = "ABC_01032024_31032024_SAIDAS_NF.fs";
  std::string comEntradas;
  // The run with entries comes first, since its bytes are what the second run is compared with.
  for (const bool entradas : {true, false}) {
    SCOPED_TRACE(entradas ? "with the entries" : "exits only");
    // Emptying the folder makes sure that the second comparison reads a newly written file and not
    // the one left by the first run.
    for (const std::string& n : Arquivos()) fs::remove(pasta.Path() / "Exp" / n);
    auto f = Novo();
    f->GerarEntradas = entradas;
    dialogos.QueueMensagem(7);
    std::string saida;
    f->Salvar(Destino(), saida);
    ASSERT_EQ(saida, Destino()) << testing::PrintToString(log.linhas);
    std::vector<std::string> nfm;
    for (const std::string& l : Registros(Ler(saidas), "NFM")) nfm.push_back(Campos(l)[8]);
    EXPECT_EQ(nfm, (std::vector<std::string>{"402", "401"}));
    const std::string bytes = ReadFileBytes(pasta.Path() / "Exp" / saidas);
    if (entradas)
      comEntradas = bytes;
    else
      EXPECT_TRUE(bytes == comEntradas);
  }
}

TEST_F(FortesArquivo, AnEntriesNoteErrorIsCollectedAgainWithTheExits) {
  // Issued on 12 March but entered on the 10th: the issue date is later than the movement, which
  // is an error.
  Nota(402, "E", "NFe", "NFE", "2024-03-12");
  auto f = Novo();
  std::string saida;
  f->Salvar(Destino(), saida);
  EXPECT_EQ(saida, "");
  EXPECT_TRUE(Arquivos().empty());
  const std::string erro = "NFM E402 Data da emissão posterior a data de movimentação";
  // The same line is expected twice, once from the entries and once from the exits, because the
  // note is checked in both passes. The repeats are not merged, and the error file holds the same
  // two lines as the log.
  EXPECT_EQ(log.linhas, (std::vector<std::string>{erro, erro}));
  EXPECT_EQ(ReadFileBytes(PastaLog() + "erros_fortes.txt"), erro + "\r\n" + erro + "\r\n");
}

TEST_F(FortesArquivo, EachFamilyItsListsAndTheStepBarCountsTheEnabledOnes) {
  // The six switches come in the order entries, exits, fuel book, service entries, service exits,
  // transport notes, then the files, their codes and the steps. The lists differ by family: only
  // the goods files have NOP, and the fuel book also goes without PAR.
  struct {
    const char* nome;
    bool entradas, saidas, lmc, issEntradas, issSaidas, ctc;
    std::vector<std::string> arquivos;
    std::vector<std::string> codigos;
    int passos;
  } casos[] = {
      {"service entries only",
       false,
       false,
       false,
       true,
       false,
       false,
       {"ABC_01032024_31032024_ISSENTRADAS.fs"},
       {"CAB", "PAR", "GRP", "UND", "PRO", "OUM", "TRA"},
       7},
      {"service exits only, transport notes asked",
       false,
       false,
       false,
       false,
       true,
       true,
       {"ABC_01032024_31032024_ISSSAIDAS.fs"},
       {"CAB", "PAR", "GRP", "UND", "PRO", "OUM", "TRA"},
       7},
      {"fuel book only",
       false,
       false,
       true,
       false,
       false,
       false,
       {"ABC_01032024_31032024_LMC.fs"},
       {"CAB", "GRP", "UND", "PRO", "OUM", "TRA"},
       7},
      {"goods entries only",
       true,
       false,
       false,
       false,
       false,
       false,
       {"ABC_01032024_31032024_ENTRADAS.fs"},
       {"CAB", "PAR", "GRP", "UND", "NOP", "PRO", "OUM", "TRA"},
       8},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const std::string& n : Arquivos()) fs::remove(pasta.Path() / "Exp" / n);
    auto f = Novo();
    f->GerarEntradas = c.entradas;
    f->GerarSaidasNF = c.saidas;
    f->GerarLMC = c.lmc;
    f->GerarISSEntradas = c.issEntradas;
    f->GerarISSSaidas = c.issSaidas;
    f->GerarCTCs = c.ctc;
    std::string saida;
    f->Salvar(Destino(), saida);
    // Salvar itself turns the transport notes off: the second case asks for them and still finds
    // the switch cleared afterwards, with no file made for them.
    EXPECT_FALSE(f->GerarCTCs);
    EXPECT_EQ(Arquivos(), c.arquivos);
    const auto linhas = Ler(c.arquivos[0]);
    EXPECT_EQ(Codigos(linhas), c.codigos);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back(), "TRA|" + std::to_string(linhas.size()));
    // The bar is shared by all cases, so each run has to set its maximum anew; a value left from
    // the case before would show here as soon as the counts differ.
    EXPECT_EQ(registros.Maximo(), c.passos);
  }
}

// Puts at least one row behind each record family, so that no list is empty, and runs three times:
// refused for one missing code, complete, and without production.
TEST_F(FortesArquivo, EveryFamilyFileHoldsAllItsLists) {
  Exec("UPDATE produtos SET tpManufatura = 'P' WHERE idProduto = 20");
  Exec(
      "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, cpfCnpj, rgIe, codPais, codCidade, cep, numero, "
      "tpFinanceira) VALUES (13, 'J', 'Rede de Cartoes', '60701190000104', '', '1058', '2304400', '60000-000', '1', "
      "'S')");
  // The receipt 501 gets an item with an empty ICMS code, which causes the refusal below; 601 is
  // the production that leads to the IPR records.
  Exec(
      "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao, numNF, "
      "numFabricacao) VALUES (501, 'S', 'CFe', 'E', '2024-03-05', '2024-03-05', 1, '9001'), "
      "(601, 'E', 'PRO', 'E', '2024-03-06', '2024-03-06', 0, '')");
  Exec(
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, qtde, subTotal, codCfop, cstICMS, cstPIS, cstCOFINS, "
      "cancelado) VALUES (501, 1, 20, 1, 10, '5102', '', '01', '01', 'N'), (601, 1, 20, 5, 0, NULL, '000', '01', "
      "'01', 'N')");
  Exec(
      "INSERT INTO contas (idCaixa, idPessoa, tipo, status, codTipoPg, valor, dtLancamento) VALUES "
      "(1, 13, 'C', 'A', '03', 100, '2024-03-05 10:00:00')");
  // The fuel book needs the whole chain on the same day: the tank with its reading, a nozzle on
  // that tank, and a sale through the nozzle.
  Exec("INSERT INTO tanques (idTanque, idProduto) VALUES (1, 20)");
  Exec("INSERT INTO tanque_leitura (idTanque, dtLeitura, inicioDia, fimDia) VALUES (1, '2024-03-05', 100, 90)");
  Exec("INSERT INTO bicos (idBico, idBomba, idTanque) VALUES (1, 1, 1)");
  Exec(
      "INSERT INTO abastecimentos (idBico, idProduto, dtAbastecimento, qtde, status, encerranteInicial, "
      "encerranteFinal) VALUES (1, 20, '2024-03-05', 10, 'V', 100, 110)");
  // One service taken and one rendered, so each of the two service files gets exactly one note.
  Exec(
      "INSERT INTO servicos (idServico, idPessoa, modoServ, dtEmissao, dtPrestacao, numero) VALUES "
      "(701, 10, 'E', '2024-03-07', '2024-03-07', '1'), (702, 10, 'S', '2024-03-08', '2024-03-08', '2')");
  Exec(
      "INSERT INTO servicos_itens (idServico, idItem, idProduto, vSubTotal) VALUES (701, 1, 20, 10), "
      "(702, 1, 20, 20)");
  const std::string cabecalhos[] = {"CAB", "PAR", "GRP", "UND", "NOP", "PRO", "OUM"};
  // Builds the expected codes of a file: the header codes in their fixed order without the ones
  // named first, then the family's own, then the trailer. With NOP left out and ESI, IES added it
  // gives CAB, PAR, GRP, UND, PRO, OUM, ESI, IES, TRA.
  auto com = [&](std::initializer_list<const char*> semCabecalho, std::vector<std::string> lista) {
    std::vector<std::string> r;
    for (const std::string& c : cabecalhos)
      if (std::find(semCabecalho.begin(), semCabecalho.end(), c) == semCabecalho.end()) r.push_back(c);
    r.insert(r.end(), lista.begin(), lista.end());
    r.push_back("TRA");
    return r;
  };
  // The receipt's item carries no ICMS code: the run writes no data file.
  Configurar("fortes", "OrigemCSTs", "1");
  // Empties the folder and runs all families except the entries, with or without production. The
  // result is the folder on success and an empty string on a refusal, so one comparison tells
  // which it was.
  auto rodar = [&](bool producao) {
    for (const std::string& n : Arquivos()) fs::remove(pasta.Path() / "Exp" / n);
    auto f = Novo();
    f->GerarEntradas = false;
    f->GerarProducao = producao;
    f->GerarLMC = f->GerarISSEntradas = f->GerarISSSaidas = true;
    dialogos.QueueMensagem(7);
    std::string saida;
    f->Salvar(Destino(), saida);
    return saida;
  };
  EXPECT_EQ(rodar(true), "");
  EXPECT_TRUE(Arquivos().empty());
  // A single error in the exits holds back the fuel book and the service files as well: the run
  // writes all files or none.
  EXPECT_EQ(log.linhas, std::vector<std::string>{"PCE: Informe o CST ICMS do CF-e 1(ID 501) item 1"});

  // The one change between the refused run and the complete one.
  Exec("UPDATE itens SET cstICMS = '000' WHERE idMovimentacao = 501");
  EXPECT_EQ(rodar(true), Destino());
  EXPECT_EQ(Codigos(Ler("ABC_01032024_31032024_SAIDAS_NF.fs")),
            com({}, {"NFM", "PNM", "INM", "CPE", "PCE", "CFI", "FPC", "ECP", "IPR", "OCC"}));
  EXPECT_EQ(Codigos(Ler("ABC_01032024_31032024_LMC.fs")), com({"PAR", "NOP"}, {"MDC", "MDT", "VDT"}));
  EXPECT_EQ(Codigos(Ler("ABC_01032024_31032024_ISSENTRADAS.fs")), com({"NOP"}, {"ESI", "IES"}));
  EXPECT_EQ(Codigos(Ler("ABC_01032024_31032024_ISSSAIDAS.fs")), com({"NOP"}, {"DSS", "ITS"}));
  // Byte for byte the copies kept from the writers as they were when they held every line in memory.
  for (const char* familia : {"SAIDAS_NF", "LMC", "ISSENTRADAS", "ISSSAIDAS"}) {
    SCOPED_TRACE(familia);
    const std::string bytes =
        ReadFileBytes(pasta.Path() / "Exp" / ("ABC_01032024_31032024_" + std::string(familia) + ".fs"));
    std::string esperado;
    // A copy that is not embedded counts as a failure, but the loop goes on, so one run reports
    // all the families concerned.
    if (!FindEmbeddedText("FortesMes" + std::string(familia), esperado)) {
      ADD_FAILURE() << "no kept copy";
      continue;
    }
    // Compared twice on purpose: line by line for a readable difference, then as a whole for what
    // splitting into lines could hide. The second check is a plain truth value, so a mismatch does
    // not print both files.
    EXPECT_EQ(testsupport::LinhasCRLF(bytes), testsupport::LinhasCRLF(esperado));
    EXPECT_TRUE(bytes == esperado);
  }

  EXPECT_EQ(rodar(false), Destino()) << testing::PrintToString(log.linhas);
  EXPECT_EQ(Codigos(Ler("ABC_01032024_31032024_SAIDAS_NF.fs")), com({}, {"NFM", "PNM", "INM", "CPE", "PCE", "CFI", "FPC", "ECP", "OCC"}))
      << "no production records unless asked for";
}

// A month with every kind of goods and consumer note: both directions, cancelled, denied and own-issue cancelled
// entries, NF1 with instalments, NF-e with several rates, ST, IPI, FCP and a column left NULL, NFC-e with a
// cancelled item, NVC of both directions. Both regimes, with the items' and the registry's codes, give the files
// kept from the writers as they were when they read the items once per record family.
TEST_F(FortesArquivo, AMonthOfEveryKindOfNoteKeepsItsGoodsFilesByteForByte) {
  // The second product differs from the first in origin, unit, ICMS code and contribution codes,
  // so codes taken from the registry give other records than they would for product 20.
  Exec(
      "INSERT INTO produtos (idProduto, nome, idgrupoProduto, un, status, ncm, origem, cstICMS, pRedICMS, "
      "origemEnt, cstICMSEnt, cstCOFINSEnt, cstPISEnt, cstCOFINS, cstPIS, idNatReceitaPIS, idNatReceitaCOFINS) "
      "VALUES (21, 'AÇÚCAR', 4, 'UN', 'A', '17019900', '1', '060', 0, '1', '060', '70', '70', '04', '04', 403, 404)");
  Exec(
      "INSERT INTO cfops (codCfop, descricao) VALUES ('5405', 'VENDA ST'), ('1102', 'COMPRA'), "
      "('1652', 'COMPRA DE COMBUSTIVEL'), ('1202', 'Devolução de venda') "
      "ON DUPLICATE KEY UPDATE descricao = VALUES(descricao)");
  Exec("INSERT INTO aidfs (idAidf, especie, serie, aidf) VALUES (7, 'NF1', '1', '555')");
  // What each note becomes: 402 an entry, 403 a cancelled exit, 404 an own entry cancelled, 405 a
  // paper NF1, 406 an NFC-e, 407 and 408 consumer notes of each direction, 409 a denied exit. The
  // updates further down turn them into these.
  Nota(402, "E", "NFe", "NFE");
  Nota(403, "S", "NFe", "NFE");
  Nota(404, "E", "NFe", "NFE");
  Nota(405, "S", "NF1", "NF");
  Nota(406, "S", "NFe", "NFCE");
  Nota(407, "S", "NVC", "D");
  Nota(408, "E", "NVC", "D");
  Nota(409, "S", "NFe", "NFE");
  // Without a condition, so it covers all the notes, 401 included. The line break inside infCpl
  // tries the format, in which a record is exactly one line.
  Exec(
      "UPDATE movimentacao SET uf = 'CE', totalBruto = 100, valDesconto = 2, valFrete = 3, valSeguro = 4, "
      "valOutrasDespesas = 5, valICMSST = 6, totalLiquido = 110, bcICMSST = 30, modFrete = 1, finNFe = 1, "
      "idNatOp = 3, hrMovimentacao = '10:20:30', infAdFisco = 'fisco', infCpl = 'compl\r\nmento'");
  Exec("UPDATE movimentacao SET stMov = 'C', motivoCancelamento = 'Erro de digitação' WHERE idMovimentacao = 403");
  Exec("UPDATE movimentacao SET stMov = 'C', docProprio = 'S' WHERE idMovimentacao = 404");
  // A paper note has no access key; it refers instead to the printing authorisation 7 inserted
  // above.
  Exec("UPDATE movimentacao SET idAidf = 7, chaveNFe = NULL WHERE idMovimentacao = 405");
  Exec("UPDATE movimentacao SET stMov = 'D' WHERE idMovimentacao = 409");
  // The first two rows are tied to notes by origin type and id. The third has the id of note 401
  // but another origin type, so a search by the id alone would wrongly count it as an instalment.
  Exec(
      "INSERT INTO contas (idCaixa, codTipoPg, tpOrigem, idOrigem) VALUES (1, '01', 'MOV', 405), "
      "(1, '01', 'MOV', 402), (1, '01', 'CX', 401)");
  // Must stay ahead of the large insert below: it has no condition, and run later it would
  // overwrite the values chosen there. At this point there is just the one item that Nota gave
  // each note.
  Exec(
      "UPDATE itens SET subTotal = 50, bcICMS = 50, pICMS = 18, vICMS = 9, bcPIS = 50, bcCOFINS = 50, orig = 0, "
      "valDesconto = 0.5, valFrete = 1.25");
  Exec("UPDATE itens SET codCfop = '1102' WHERE idMovimentacao IN (402, 408)");
  // Each row below gives 31 values in exactly this order. Most are zeros, so a value left out or
  // added would move the rest under the wrong columns.
  const char* const colunas =
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, orig, cstICMS, cstPIS, cstCOFINS, qtde, "
      "subTotal, valDesconto, valAcrecimo, valFrete, valSeguro, valOutrasDespesas, bcICMS, pICMS, vICMS, bcICMSST, "
      "pICMSST, vICMSST, vIPI, bcFCP, pFCP, vFCP, bcFCPST, pFCPST, vFCPST, bcPIS, bcCOFINS, cancelado) VALUES ";
  // Note 401 ends up with the rate of 18% in its items 1 and 4 and that of 12% in item 3 between
  // them, so items of one rate are not neighbours. The tax values fit their bases: 18% of 30 is
  // 5.4.
  Exec(std::string(colunas) +
       "(401, 2, 21, '5405', 1, '060', '04', '04', 3, 30, 0, 0, 0, 0, 0, 0, 0, 0, 30, 18, 5.4, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0, 'N'), "
       "(401, 3, 20, '5102', 0, '000', '01', '01', 1.5, 20, 1.01, 0, 0, 0.5, 0, 20, 12, 2.4, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0, 20, 20, 'N'), "
       "(401, 4, 20, '5102', 0, '000', '01', '01', 1, 10, 0, 0, 0, 0, 0, 10, 18, 1.8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "10, 10, 'N'), "
       "(402, 2, 21, '1652', 1, '060', '70', '70', 2, 40, 0, 0, 2, 0, 1, 0, 0, 0, 40, 18, 7.2, 2.5, 10, 2, 0.2, 40, "
       "2, 0.8, 0, 0, 'N'), "
       "(402, 3, 20, '1202', 0, '000', '50', '50', 1, 25, 0, 0, 0, NULL, 0, 25, 18, 4.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 25, 25, 'N'), "
       "(403, 2, 21, '5405', 1, '060', '04', '04', 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "'N'), "
       "(405, 2, 21, '5405', 1, '060', '04', '04', 4, 44, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "'N'), "
       "(406, 2, 20, '5102', 0, '000', '01', '01', 1, 12, 0, 0, 0, 0, 0, 12, 18, 2.16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "12, 12, 'S'), "
       "(406, 3, 21, '5405', 1, '060', '04', '04', 2, 14, 1, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 'N'), "
       "(407, 2, 21, '5405', 1, '060', '04', '04', 2, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "'N'), "
       "(407, 3, 20, '5102', 0, '000', '01', '01', 1, 7, 0, 1, 0, 0, 0, 7, 12, 0.84, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "7, 7, 'N')");
  // The first field is also part of the name under which the kept copy is found, as in
  // FortesMesNormalENTRADAS, so it cannot be renamed freely.
  const struct {
    const char* nome;
    int crt;
    const char* origemCsts;
  } regimes[] = {{"Normal", 3, "1"}, {"Simples", 1, "0"}};
  for (const auto& r : regimes) {
    SCOPED_TRACE(r.nome);
    DadosEmpresa.CRT = r.crt;
    DadosEmpresa.Lucro = "R";
    Configurar("fortes", "OrigemCSTs", r.origemCsts);
    for (const std::string& n : Arquivos()) fs::remove(pasta.Path() / "Exp" / n);
    auto f = Novo();
    dialogos.QueueMensagem(7);
    std::string saida;
    f->Salvar(Destino(), saida);
    ASSERT_EQ(saida, Destino()) << testing::PrintToString(log.linhas);
    for (const char* familia : {"ENTRADAS", "SAIDAS_NF"}) {
      SCOPED_TRACE(familia);
      const std::string bytes =
          ReadFileBytes(pasta.Path() / "Exp" / ("ABC_01032024_31032024_" + std::string(familia) + ".fs"));
      // Called for its checks alone: the byte-order mark, the line ends and the fields. The lines
      // it returns are not needed.
      Ler("ABC_01032024_31032024_" + std::string(familia) + ".fs");
      std::string esperado;
      if (!FindEmbeddedText("FortesMes" + std::string(r.nome) + familia, esperado)) {
        ADD_FAILURE() << "no kept copy";
        continue;
      }
      EXPECT_EQ(testsupport::LinhasCRLF(bytes), testsupport::LinhasCRLF(esperado));
      EXPECT_TRUE(bytes == esperado);
    }
  }
}

// One person without a postal code is enough to stop the whole run. The test follows what is left
// then: the error file, the notices in the log with their font, and a message that closes by
// itself.
TEST_F(FortesArquivo, AnyWriterErrorWritesOnlyTheErrorFile) {
  fs::create_directories(programa.Path() / "Log");
  {
    // The earlier log has three lines, more than the new one will have, so text merely written
    // over its beginning would leave a remainder behind.
    std::ofstream antigo(programa.Path() / "Log" / "erros_fortes.txt");
    antigo << "antigo\r\nde outra vez\r\nmais\r\n";
  }
  Exec("UPDATE pessoas SET cep = '' WHERE idPessoa = 10");
  auto f = Novo();
  // Starts with a value that is not empty, so the check below proves that Salvar cleared it.
  std::string saida = "x";
  f->Salvar(Destino(), saida);
  EXPECT_EQ(saida, "");
  EXPECT_TRUE(Arquivos().empty()) << "no family file";
  const std::string erros = PastaLog() + "erros_fortes.txt";
  EXPECT_EQ(f->ArqGerados, std::vector<std::string>{erros});
  const std::string aviso = TCorrecao::GetMsg("PAR", "Informar o CEP", TTelas::pessoas, TCampos::cep, "10", "");
  // The file gets the readable text of the notice, while the log on the screen is given the raw
  // one, since a click there needs the link.
  EXPECT_EQ(ReadFileBytes(erros), TCorrecao::TextoLegivel(aviso) + "\r\n") << "replaced, without the link";
  EXPECT_EQ(ReadFileBytes(erros).find("http:"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(erros.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a log is the owner's alone, also one written before";
  EXPECT_EQ(log.linhas, std::vector<std::string>{aviso}) << "the log shows only the errors";
  EXPECT_FALSE(log.fonte.CorPadrao);
  EXPECT_EQ(log.fonte.Cor, fortes::kCorVermelha);
  EXPECT_TRUE(log.fonte.Negrito);
  EXPECT_EQ(log.fonte.Pontos, 12);
  const auto tempos = dialogos.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_EQ(tempos.size(), 1u);
  EXPECT_EQ(tempos[0].Texto, "O sistema encontrou ERROS na exportação.\rO arquivo contábil NÃO foi gerado.");
  EXPECT_EQ(tempos[0].Titulo, "Arquivo de Erros");
  EXPECT_EQ(tempos[0].Segundos, 5u);
  EXPECT_FALSE(tempos[0].BloquearTudo);
  ASSERT_TRUE(tempos[0].Fonte.has_value());
  EXPECT_EQ(tempos[0].Fonte->Tamanho, 16);
  EXPECT_TRUE(tempos[0].Fonte->Negrito);
  EXPECT_EQ(tempos[0].Fonte->Cor, 0xFF0000);
  // The question about opening the folder belongs to a successful run and must not follow the
  // errors.
  EXPECT_TRUE(dialogos.CallsOf(TDialogCallKind::Mensagem).empty());
}

TEST_F(FortesArquivo, AFailingQueryIsOneLineAndTheOtherWritersStillRun) {
  // With the table renamed, the query for the NOP records fails in the database while the other
  // tables stay intact.
  Exec("RENAME TABLE nat_op TO nat_op_fora");
  auto f = Novo();
  std::string saida;
  f->Salvar(Destino(), saida);
  EXPECT_EQ(saida, "");
  ASSERT_EQ(log.linhas.size(), 1u);
  // Only the prefix is compared: the rest of the line is the database's own message, whose wording
  // can vary.
  EXPECT_EQ(log.linhas[0].rfind("NOP: ", 0), 0u) << log.linhas[0];
  EXPECT_FALSE(f->CAB().Linhas().empty()) << "the other writers still ran";
  EXPECT_FALSE(f->PRO().Linhas().empty());
}

TEST_F(FortesArquivo, ADiskThatFillsKeepsTheMonthsOldFilesTogetherAndSaysSo) {
  const std::string entradas = "ABC_01032024_31032024_ENTRADAS.fs", saidas = "ABC_01032024_31032024_SAIDAS_NF.fs";
  std::string saida;
  dialogos.QueueMensagem(7);
  // A first, unhindered run gives the real sizes of both files, from which the limit below is
  // worked out.
  Novo()->Salvar(Destino(), saida);
  const auto tamanhoEntradas = fs::file_size(pasta.Path() / "Exp" / entradas);
  const auto tamanhoSaidas = fs::file_size(pasta.Path() / "Exp" / saidas);
  // The limit will be halfway between the two sizes, so the gap must be large enough for one file
  // to fit and the other not. With 400 and 900 bytes it would be 650.
  ASSERT_LT(tamanhoEntradas + 10, tamanhoSaidas);
  for (const std::string& n : {entradas, saidas}) WriteFileBytes(pasta.Path() / "Exp" / n, "old");

  // A limit on the size of the files this process writes stands for a full disk: the entries fit, the exits do
  // not.
  std::string erro;
  {
    rlimit antes{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
    // By default this signal ends the process as soon as a write passes the limit. Ignored, it
    // lets the write fail with EFBIG, which the export can report.
    const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit cheio = antes;
    // Only the soft limit is lowered. The hard one stays, so the former value can be set again
    // afterwards without special rights.
    cheio.rlim_cur = (tamanhoEntradas + tamanhoSaidas) / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cheio), 0);
    // The exception must be caught here, so that the limit and the signal handling are restored
    // before the checks. Otherwise the rest of the test program would run with the small limit.
    try {
      Novo()->Salvar(Destino(), saida);
    } catch (const Exception& e) {
      erro = e.Message();
    }
    setrlimit(RLIMIT_FSIZE, &antes);
    std::signal(SIGXFSZ, sinal);
  }
  EXPECT_EQ(erro, "Não foi possível gravar o arquivo " + Destino() + saidas + ": " + std::strerror(EFBIG) +
                      ".\rO arquivo que já existia não foi alterado.");
  EXPECT_EQ(Arquivos(), (std::vector<std::string>{entradas, saidas})) << "no temporary file left";
  // The entries alone would have fitted, yet they too are still the old ones: the files of a month
  // are replaced together or not at all.
  for (const std::string& n : {entradas, saidas}) EXPECT_EQ(ReadFileBytes(pasta.Path() / "Exp" / n), "old") << n;
}

TEST_F(FortesArquivo, AMonthTooLargeForTheDiskIsRefusedBeforeWritingNamingWhatItNeeds) {
  // A memory file system of 64 kB gives an exact amount of free space. Mounting it needs a
  // privilege, so without it the test is skipped and does not fail.
  testsupport::SmallFileSystem disco(64 * 1024);
  if (!disco.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs CAP_SYS_ADMIN)";
  const std::string destino = disco.Path().string() + "/";
  const std::string entradas = "ABC_01032024_31032024_ENTRADAS.fs";
  // Even these three bytes take a whole page of 4 kB, which leaves the 60 kB that the message
  // names.
  WriteFileBytes(disco.Path() / entradas, "old");
  // 200 more exits of six items: a line of at least 60 bytes for each of the 201 notes and 1,201 items.
  Exec("SET SESSION max_recursive_iterations = 100000");
  Exec("SET @exec_trigger = 0");
  // The recursion starts at 1001 and adds one while the number is below 1200, which makes 200
  // notes. They are inserted in one statement, as single calls of Nota would be slow.
  Exec(
      "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, especie, stMov, docProprio, dtMovimentacao, "
      "dtEmissao, idPessoa, serie, numNF) WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE "
      "i < 1200) SELECT i, 'S', 'NFe', 'NFE', 'E', 'S', '2024-03-10', '2024-03-10', 10, '1', i FROM n");
  // Six items for each of the 200 new notes are 1,200; note 401, shut out by the condition on the
  // id, keeps its one.
  Exec(
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, qtde, cancelado, cstICMS, cstPIS, cstCOFINS) "
      "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 6) SELECT m.idMovimentacao, k.j, 20, "
      "'5102', 1, 'N', '000', '01', '01' FROM movimentacao m CROSS JOIN k WHERE m.idMovimentacao > 1000");
  Exec("SET @exec_trigger = NULL");
  auto f = Novo();
  std::string saida = "x", erro;
  try {
    f->Salvar(destino, saida);
  } catch (const Exception& e) {
    erro = e.Message();
  }
  // The amount follows from the lines counted above: 201 notes and 1,201 items are 1,402 lines, at
  // 60 bytes each 84,120 bytes, or 83 kB of 1,024 bytes when rounded up.
  EXPECT_EQ(erro, "Não há espaço em disco para gravar o arquivo contábil: são necessários pelo menos 83 kB e a pasta " +
                      disco.Path().string() + " tem 60 kB livres.");
  // The output value is cleared even though the run ends in an exception, so a caller cannot
  // mistake an old value for success.
  EXPECT_EQ(saida, "");
  std::vector<std::string> nomes;
  for (const auto& a : fs::directory_iterator(disco.Path())) nomes.push_back(a.path().filename());
  EXPECT_EQ(nomes, std::vector<std::string>{entradas}) << "no temporary file";
  EXPECT_EQ(ReadFileBytes(disco.Path() / entradas), "old");
}

// The items counted against the free space are those of the month's goods and consumer notes: a counter sale
// between two of them with a thousand items weighs nothing, even where the folder could not hold it too.
TEST_F(FortesArquivo, AMonthThatFitsIsWrittenWhateverLiesBetweenItsNotes) {
  testsupport::SmallFileSystem disco(64 * 1024);
  if (!disco.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs CAP_SYS_ADMIN)";
  // A second goods note with a high id, so that the counter sale 1000 falls between 401 and 1300.
  // A count of the items by the range of ids would include it.
  Nota(1300, "S", "NFe", "NFE");
  Exec("SET SESSION max_recursive_iterations = 100000");
  Exec("SET @exec_trigger = 0");
  Exec(
      "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
      "(1000, 'S', 'VB', 'E', '2024-03-10', '2024-03-10')");
  // If these 1,200 items were counted, they alone would need 72,000 bytes at 60 each, more than
  // the 65,536 of the whole disk, and the run would be refused.
  Exec(
      "INSERT INTO itens (idMovimentacao, idItem, idProduto, codCfop, qtde, cancelado, cstICMS, cstPIS, cstCOFINS) "
      "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 1200) SELECT 1000, j, 20, '5102', 1, "
      "'N', '000', '01', '01' FROM k");
  Exec("SET @exec_trigger = NULL");
  auto f = Novo();
  dialogos.QueueMensagem(7);
  std::string saida;
  f->Salvar(disco.Path().string() + "/", saida);
  EXPECT_EQ(saida, disco.Path().string() + "/") << testing::PrintToString(log.linhas);
  std::vector<std::string> nomes;
  for (const auto& a : fs::directory_iterator(disco.Path())) nomes.push_back(a.path().filename());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<std::string>{"ABC_01032024_31032024_ENTRADAS.fs", "ABC_01032024_31032024_SAIDAS_NF.fs"}));
}

TEST_F(FortesArquivo, AMissingFolderAbortsTheRun) {
  auto f = Novo();
  std::string saida;
  // A folder that does not exist is not created on the way. The run ends in an exception rather
  // than in the error list, which is kept for faults in the data.
  EXPECT_THROW(f->Salvar(Destino() + "nao/existe/", saida), Exception);
  EXPECT_EQ(saida, "");
}

}  // namespace
}  // namespace fortestest

// "Gerar NFe" of the movement list, end to end: the list's current row built into a note by the real builder,
// sent through the in-process emitter to the loopback SEFAZ simulator, the customer's mail through a loopback
// SMTP server; the date refusals, the numbering from the AIDF under two stations, and the commit on every path.
// The NF-e headers come before any Qt header: Qt's emit macro would rewrite the NF-e model.
#include "dfe/mail.h"
#include "dfe/time_zone.h"
#include "emission/builder/emissao_nfe_blo.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/empresa.h"
#include "database/sql_helpers.h"
#include "fakes/sefaz_simulator.h"
#include "fakes/smtp_stub.h"
#include "base/forms/date_edit_ex.h"
#include "movements/forms/lst_movimentacao_nfe.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "support/file_bytes.h"
#include "support/mdi_forms_test.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The issuer throughout: the simulator issues its certificate for these 14 digits, and the access
// key must carry the same digits from position 6. The comparison is textual, so no punctuation may
// be added.
constexpr const char* kCnpj = "11444777000161";

// Each test follows one path: Movimento inserts a movement, Lista opens the list on it, Emitir
// clicks the button, and the outcome is read from the database, the simulator, the dialogs and the
// hand-off record. Movement 40 and AIDF 901 are fixed in the helpers, so a test that loops deletes
// the movement and closes the list between rounds.
class EmissaoPelaLista : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The expected dates are counted from this instant: seven days ahead is 21/12/2026, and
    // 01/01/2025 lies 712 days behind. Moving the clock means recomputing the table of dates.
    SetNowSource([] { return EncodeDateTime(2026, 12, 14, 10, 0, 0); });
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    SetPrivateTempFolder((pasta.Path() / "tmp").string());
    fs::create_directories(pasta.Path() / "tmp");
    SetSleepHandler([](int) {});
    // One up when the cursor turns busy, one down when it is released, so 0 after a run shows the
    // two balanced, even where an exception cut the run short.
    SetBusyCursorHook([this](bool ocupado) { ampulhetas += ocupado ? 1 : -1; });
    TDFeWinCrypt::EsquecerPINs();

    const fs::path programa = pasta.Path() / "programa";
    fs::create_directories(programa);
    SetApplicationFolder(programa.string());
    sefaz.WriteEndpointFile(programa / "DAZoNFeServicos.ini", true);
    fs::copy_file(sefaz.CaFile(), programa / "CertificadosConfiaveis.pem");
    const fakes::TTaxpayerCertificate certificado = sefaz.IssueTaxpayer(kCnpj);
    // Binary mode keeps the PKCS#12 bytes from newline translation on Windows. The stream is a
    // temporary, so the file is complete and closed when the statement ends.
    std::ofstream(pasta.Path() / "certificado.pfx", std::ios::binary) << certificado.pkcs12;

    DadosEmpresa.Enviadas = (pasta.Path() / "enviadas").string() + "/";
    DadosEmpresa.Retorno = (pasta.Path() / "retorno").string() + "/";
    DadosEmpresa.Aguardando = (pasta.Path() / "aguardando").string();
    for (const char* sub : {"enviadas", "retorno", "aguardando"}) fs::create_directories(pasta.Path() / sub);

    db::TConnection& c = dm->FDConnection;
    for (const auto& [chave, valor] : std::vector<std::pair<std::string, std::string>>{
             {"EmissorNFe", "0"}, {"pastaSchemas", testsupport::PastaSchemasNFe()}, {"TipoCertificado", "0"},
             {"CaminhoCertificado", (pasta.Path() / "certificado.pfx").string()},
             {"SenhaCertificado", certificado.password}})
      SetConfig("NFe", chave, valor, c, true);
    // The port is read from the stub, which is already running, and the user and password repeat
    // those of OpcoesSmtp; both places must change together.
    for (const auto& [chave, valor] : std::vector<std::pair<std::string, std::string>>{
             {"ServidorSMTP", "127.0.0.1"}, {"PortaEmail", std::to_string(smtp.Port())},
             {"UsuarioEmail", "loja"}, {"SenhaEmail", "senha-do-smtp"},
             {"EmailRemetente", "nfe@loja.example.com"}, {"NomeRemetente", "Loja Exemplo"}})
      SetConfig("Email", chave, valor, c, true);
    // Emptying the table leaves AIDF 901 as the sole one. Its last number is 40, so the next
    // unnumbered note takes 41.
    ExecutarComitado("DELETE FROM aidfs");
    ExecutarComitado("INSERT INTO aidfs (idAidf, especie, serie, aidf, ultimoNumero) VALUES (901, 'NFE', '1', '1', 40)");
    ExecutarComitado("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (901, 'VENDA DE MERCADORIA', 'S')");
    ExecutarComitado("REPLACE INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('22030000', 10, 18, 0)");
    ExecutarComitado("REPLACE INTO produtos (idProduto, nome, un, ncm, codBarras) VALUES "
                     "(1, 'CERVEJA LATA', 'UN', '22030000', '7891234567895')");
    ExecutarComitado("INSERT IGNORE INTO paises (codPais, pais) VALUES ('1058', 'BRASIL')");

    // The program's hand-off: the note just authorised mailed through the configured emitter.
    nfe::SetEntregaNFe({[this](const std::string& tpNota, const std::string&, const std::string& email) {
                          // Recorded before the scripted failure can be thrown, so an attempt that
                          // fails still shows in entregas.
                          entregas.push_back("mail " + email);
                          if (!falhaDoEmail.empty()) throw Exception(falhaDoEmail);
                          nfe::TEmissorNFe* emissor = nfe::TEmissorNFeFactory::GetEmissorNFe(
                              tpNota == "NFCe" ? nfe::toNFCe : nfe::toNFe, dm->FDConnection, nfe::toEmissao);
                          ASSERT_NE(emissor, nullptr);
                          // The stub speaks STARTTLS with its own CA, which the mail client must
                          // be given before the send.
                          nfe::TEmissorNFe::Mail()->SMTP().Settings().caFile = smtp.CaFile();
                          const TReturnBoolean r = emissor->EnviarEmail("", email);
                          EXPECT_FALSE(r.HasError) << r.Mensage;
                        },
                        [this](const std::string&, const std::string& chave) { entregas.push_back("print " + chave); }});
  }
  void TearDown() override {
    MdiFormsTest::TearDown();
    DefinirFonteFusoHorario(nullptr);
  }

  // Movement 40 of the list's direction, an own NF-e in assembly to a company of SP on AIDF 901, with one item
  // of 2 × 50.00 at CFOP 5102; the columns given replace the defaults.
  void Movimento(const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> c = {
        {"idMovimentacao", "40"},      {"dtMovimentacao", "2026-12-14"}, {"hrMovimentacao", "09:20:30"},
        {"dtEmissao", "2026-12-14"},   {"hrEmissao", "09:20:30"},        {"tpEmissao", "1"},
        {"especie", "NFE"},            {"tpNota", "NFe"},                {"modoMov", "S"},
        {"stMov", "M"},                {"docProprio", "S"},              {"numNF", "123"},
        {"serie", "1"},                {"idAidf", "901"},                {"idNatOp", "901"},
        {"finNFe", "1"},               {"modFrete", "9"},                {"cpfCnpj", "11.222.333/0001-81"},
        {"rgIe", "110.042.490.114"},   {"nomePessoa", "CLIENTE COMPRADOR LTDA"}, {"codcidade", "3550308"},
        {"codPais", "1058"},           {"uf", "SP"},                     {"cidade", "SAO PAULO"},
        {"bairro", "CENTRO"},          {"logradouro", "RUA B"},          {"numero", "20"},
        {"cep", "01002-000"},          {"telefone", "(11)2222-1111"},    {"emial", ""},
        {"totalBruto", "100"},         {"totalLiquido", "100"}};
    for (const auto& [k, v] : extra) c[k] = v;
    std::string colunas, valores;
    // Columns and placeholders come from the same ordered map, so they line up: bairro and cep
    // give "bairro, cep" and ":bairro, :cep".
    for (const auto& [k, v] : c) {
      colunas += (colunas.empty() ? "" : ", ") + k;
      valores += (valores.empty() ? ":" : ", :") + k;
    }
    db::TQuery q(dm->FDConnection, "INSERT INTO movimentacao (" + colunas + ") VALUES (" + valores + ")");
    // An empty text is bound as null, so the default movement has no mail address rather than an
    // empty one.
    for (const auto& [k, v] : c) q.ParamByName(k) = v.empty() ? Variant() : Variant(v);
    q.ExecSQL();
    // The amounts agree with the movement's total: 2 × 50 gives the base of 100, and 18 %, 0.65 %
    // and 3 % of it give 18, 0.65 and 3.
    ExecutarComitado(
        "INSERT INTO itens (idMovimentacao, idItem, idProduto, tipo, qtde, valUn, subTotal, codCfop, orig, cstICMS, "
        "bcICMS, pICMS, vICMS, cstIPI, cstPIS, bcPIS, pPIS, vPIS, cstCOFINS, bcCOFINS, pCOFINS, vCOFINS, cancelado) "
        "VALUES (40, 1, 1, 'P', 2, 50, 100, '5102', 0, '000', 100, 18, 18, '-1', '01', 100, 0.65, 0.65, '01', 100, 3, "
        "3, 'N')");
  }
  // The list of the movement's direction on movement 40.
  TlstMovimentacaoNFe* Lista() {
    // Set before the form is created, which opens for this direction. Reading it from the row lets
    // one helper serve entries and exits.
    TipoListaMovimentacao = Comitado("SELECT modoMov FROM movimentacao WHERE idMovimentacao = 40");
    auto* lista = MDI->CriaForm<TlstMovimentacaoNFe>();
    if (!lista) return nullptr;
    lista->cbSituacao->setCurrentIndex(0);
    // The period must cover the oldest date used, 31/12/2024. A movement filtered out would not be
    // located below, and the helper would return null.
    lista->dtpInicio->SetDate(EncodeDate(2024, 1, 1));
    lista->dtpFim->SetDate(EncodeDate(2027, 12, 31));
    if (!DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{40})})) return nullptr;
    return lista;
  }
  // "Gerar NFe" on the list's row, as a click does.
  void Emitir(TlstMovimentacaoNFe& lista) { lista.btnNFe->click(); }
  void Fechar(TlstMovimentacaoNFe& lista) {
    lista.BtnOk->click();
    Liberar();
  }
  // What another session reads: the data module's transaction must have been committed.
  std::string Coluna(const std::string& coluna) const {
    return Comitado("SELECT " + coluna + " FROM movimentacao WHERE idMovimentacao = 40");
  }
  // The error boxes shown, each after its caption.
  std::vector<std::string> Erros() const {
    std::vector<std::string> erros;
    // The mask drops the button bits, so a box is counted by its icon whatever buttons it offers.
    for (const TDialogCall& c : dialogs.CallsOf(TDialogCallKind::Mensagem))
      if ((c.Flags & 0x30) == MB_ICONERROR) erros.push_back(c.Titulo + ": " + c.Texto);
    return erros;
  }
  // Static, because the initialiser of smtp calls it while the fixture is still being constructed.
  static fakes::TSmtpStubOptions OpcoesSmtp() {
    return fakes::TSmtpStubOptions::StartTlsComLogin("loja", "senha-do-smtp");
  }

  testsupport::TempDir pasta;
  fakes::TSefazSimulator sefaz;
  fakes::TSmtpStub smtp{OpcoesSmtp()};
  std::vector<std::string> entregas;
  std::string falhaDoEmail;
  int ampulhetas = 0;
};

TEST_F(EmissaoPelaLista, TheDatesOfTheRowAreCheckedBeforeAnythingIsSent) {
  // Today is 14/12/2026: the lower bound is 01/01/2025, exits may leave up to seven days ahead.
  const struct {
    const char* modo;
    const char* emissao;
    const char* movimento;
    std::string mensagem;  // the last box; "" when the note goes out
    bool pergunta;         // the two-months question, answered No
  } casos[] = {
      {"S", "2025-01-01", "2026-12-14", "A data de emissão é 712 Dia(s) inferior a data atual.Deseja continuar?", true},
      {"S", "2024-12-31", "2024-12-31", "A data de emissão não pode ser inferior a 01/01/2025", false},
      {"S", "2026-12-14", "2026-12-22", "A data de entrada/saída não pode ser superior a 21/12/2026", false},
      {"E", "2026-12-14", "2026-12-15", "A data de entrada/saída não pode ser superior a data atual.", false},
      {"S", "2026-12-14", "2026-12-20", "", false},
  };
  // The rows stand on both sides of the limits: an exit on 20/12 is within the seven days and goes
  // out, one on 22/12 is not; an entry gets no days ahead, so 15/12 is refused; 31/12/2024 is a
  // day below the lower bound, while 01/01/2025 passes it and meets the question.
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modo) + " " + c.emissao + " " + c.movimento);
    ExecutarComitado("DELETE FROM movimentacao");
    // Number 0 leaves the numbering to the AIDF, which is how the test sees whether a refused note
    // used up a number.
    Movimento({{"modoMov", c.modo}, {"dtEmissao", c.emissao}, {"dtMovimentacao", c.movimento}, {"numNF", "0"}});
    TlstMovimentacaoNFe* lista = Lista();
    ASSERT_TRUE(lista);
    dialogs.Clear();
    if (c.pergunta) dialogs.QueueMensagem(IDNO);
    // The simulator keeps the requests of earlier rounds, so each round compares against a count
    // taken just before its click.
    const size_t envios = sefaz.RequestsOf("NfeAutorizacao").size();
    Emitir(*lista);
    if (c.mensagem.empty()) {
      EXPECT_TRUE(Mensagens().empty()) << Mensagens().back();
      EXPECT_EQ(Coluna("stMov"), "E");
      EXPECT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), envios + 1);
    } else {
      ASSERT_FALSE(Mensagens().empty());
      EXPECT_EQ(Mensagens().back(), c.mensagem);
      EXPECT_EQ(dialogs.Last().Titulo, std::string("Lista de ") + (*c.modo == 'E' ? "ENTRADA no" : "SAIDA do") + " estoque");
      EXPECT_EQ(Coluna("CONCAT(stMov, numNF)"), "M0") << "nothing numbered";
      EXPECT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), envios);
    }
    Fechar(*lista);
  }
  EXPECT_EQ(Comitado("SELECT ultimoNumero FROM aidfs WHERE idAidf = 901"), "41") << "only the note that went out";
}

TEST_F(EmissaoPelaLista, ANoteWaitingForTheExternalEmitterIsNotSentAgain) {
  // The key follows the NF-e layout: state 35, year and month 2612, the CNPJ, model 55, series
  // 001, then number 000000123, which is the movement's default number.
  const std::string chave = "35261211444777000161550010000001231000001235";
  Movimento({{"chaveNFe", chave}});
  // The file lies one level below the waiting folder, so it is found only by a search that
  // descends into subfolders.
  fs::create_directories(pasta.Path() / "aguardando" / "lote");
  std::ofstream(pasta.Path() / "aguardando" / "lote" / (chave + "-nfe.xml")) << "<NFe/>";
  // As the settings window sets it, after the start-up.
  SetConfig("NFe", "EmissorNFe", "1", dm->FDConnection, true);
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  Emitir(*lista);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"NFe/NFCe aguardando processamento."});
  EXPECT_TRUE(sefaz.Requests().empty());
}

TEST_F(EmissaoPelaLista, AnAuthorisationIssuesTheRowStoresTheNoteAndMailsTheCustomer) {
  Movimento({{"emial", "cliente@example.com"}});
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  Emitir(*lista);
  EXPECT_TRUE(Mensagens().empty()) << Mensagens().front();
  const std::string chave = Coluna("chaveNFe");
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(chave.substr(6, 14), kCnpj) << "the builder's key";
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_EQ(sefaz.Note(chave).cStat, 100);
  EXPECT_EQ(DM1->zqMovimentacao.FieldByName("stMov").AsString(), "E");
  // The authorised note with its protocol in the folder of the sent ones.
  std::vector<std::string> guardados;
  // Searching recursively keeps the test independent of how the folder is subdivided, and the
  // count of 1 below rules out a second copy.
  for (const auto& e : fs::recursive_directory_iterator(pasta.Path() / "enviadas"))
    if (e.is_regular_file() && e.path().filename().string().find(chave) != std::string::npos)
      guardados.push_back(ReadFileBytes(e.path().string()));
  ASSERT_EQ(guardados.size(), 1u);
  EXPECT_NE(guardados[0].find("<nProt>" + sefaz.Note(chave).nProt + "</nProt>"), std::string::npos);
  // Mailed, never printed from the list.
  EXPECT_EQ(entregas, std::vector<std::string>{"mail cliente@example.com"});
  ASSERT_EQ(smtp.Messages().size(), 1u);
  EXPECT_EQ(smtp.Messages()[0].rcptTo, std::vector<std::string>{"<cliente@example.com>"});
  EXPECT_EQ(ampulhetas, 0);

  dialogs.Clear();
  Emitir(*lista);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"A NFe/NFCe já foi emitida."});
  EXPECT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), 1u);
}

TEST_F(EmissaoPelaLista, AMovementHoldingAnIssuedKeyIsConsultedNotSentAgain) {
  // Authorised at SEFAZ, but the station went down before it recorded so: the key it holds is asked about first.
  Movimento();
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  Emitir(*lista);
  ASSERT_EQ(Coluna("stMov"), "E");
  // The status alone goes back; the key stays in the row. As this update bypasses the dataset, it
  // is refreshed afterwards and movement 40 made current again for the second click.
  ExecutarComitado("UPDATE movimentacao SET stMov = 'M' WHERE idMovimentacao = 40");
  DM1->zqMovimentacao.Refresh();
  ASSERT_TRUE(DM1->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{40})}));
  dialogs.Clear();
  Emitir(*lista);
  EXPECT_TRUE(Erros().empty()) << Erros().front();
  ASSERT_EQ(sefaz.RequestsOf("NfeAutorizacao").size(), 1u);
  EXPECT_EQ(sefaz.RequestsOf("NfeConsultaProtocolo").size(), 1u);
  EXPECT_EQ(Coluna("stMov"), "E");
}

TEST_F(EmissaoPelaLista, ADenialIsRecordedAndShownWithTheEmittersMessage) {
  for (const int codigo : {110, 302}) {
    SCOPED_TRACE(codigo);
    ExecutarComitado("DELETE FROM movimentacao");
    // Taking the answer code as the note's number gives the two rounds different numbers, and so
    // different keys, in a simulator that lives through both.
    Movimento({{"numNF", std::to_string(codigo)}});
    TlstMovimentacaoNFe* lista = Lista();
    ASSERT_TRUE(lista);
    sefaz.Script("NfeAutorizacao", fakes::TSefazScript::Items({codigo}));
    dialogs.Clear();
    Emitir(*lista);
    EXPECT_EQ(Coluna("stMov"), "D");
    ASSERT_EQ(Erros().size(), 1u);
    EXPECT_NE(Erros()[0].find("DENEGADA"), std::string::npos) << Erros()[0];
    EXPECT_EQ(Erros()[0].rfind("Lista de SAIDA do estoque: ", 0), 0u) << Erros()[0];
    EXPECT_TRUE(entregas.empty());
    Fechar(*lista);
  }
}

TEST_F(EmissaoPelaLista, AnUnnumberedNoteKeepsTheAidfsNextNumberWhenSefazRejectsIt) {
  Movimento({{"numNF", "0"}});
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  sefaz.Script("NfeAutorizacao", fakes::TSefazScript::Items({539}));
  Emitir(*lista);
  ASSERT_EQ(Erros().size(), 1u);
  EXPECT_NE(Erros()[0].find("539"), std::string::npos) << Erros()[0];
  // The rejection leaves the status at M, but the number stays with the note: 40 became 41 in the
  // AIDF and in the movement alike.
  EXPECT_EQ(Coluna("CONCAT(stMov, numNF)"), "M41");
  EXPECT_EQ(Comitado("SELECT ultimoNumero FROM aidfs WHERE idAidf = 901"), "41");
  const std::string chave = Coluna("chaveNFe");
  ASSERT_EQ(chave.size(), 44u);
  // Position 25 comes after state (2), year and month (4), CNPJ (14), model (2) and series (3);
  // the number is padded to nine digits.
  EXPECT_EQ(chave.substr(25, 9), "000000041") << "the key carries the number";
  EXPECT_EQ(ampulhetas, 0);
}

TEST_F(EmissaoPelaLista, WithoutTheSentFolderTheEmittersBoxEndsTheRunAfterTheNumberIsCommitted) {
  DadosEmpresa.Enviadas = (pasta.Path() / "sem-pasta").string() + "/";
  Movimento({{"numNF", "0"}});
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  Emitir(*lista);
  ASSERT_EQ(dialogs.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  EXPECT_EQ(dialogs.Last().Titulo, "Emissor NFe");
  EXPECT_NE(dialogs.Last().Texto.find("Informe a pasta para armazenar as NFe enviadas."), std::string::npos)
      << dialogs.Last().Texto;
  EXPECT_EQ(Coluna("CONCAT(stMov, numNF)"), "M41");
  EXPECT_TRUE(sefaz.RequestsOf("NfeAutorizacao").empty());
  EXPECT_EQ(ampulhetas, 0);
}

TEST_F(EmissaoPelaLista, AFailureAfterTheAuthorisationIsShownAndTheIssuedStatusStaysCommitted) {
  Movimento({{"emial", "cliente@example.com"}});
  // The hand-off throws this after SEFAZ has authorised the note, so the error box and the status
  // E must both be there: a rollback here would lose an authorisation that exists.
  falhaDoEmail = "Servidor de e-mail fora do ar";
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  Emitir(*lista);
  ASSERT_EQ(Erros().size(), 1u);
  EXPECT_NE(Erros()[0].find("Servidor de e-mail fora do ar"), std::string::npos) << Erros()[0];
  EXPECT_EQ(Coluna("stMov"), "E");
  EXPECT_EQ(ampulhetas, 0) << "the cursor restored";
  EXPECT_TRUE(smtp.Messages().empty());
}

TEST_F(EmissaoPelaLista, TwoStationsEmittingOnOneAidfTakeConsecutiveNumbers) {
  Movimento({{"numNF", "0"}});
  TlstMovimentacaoNFe* lista = Lista();
  ASSERT_TRUE(lista);
  // The other station takes its number and holds the AIDF's row until the list's run waits for it.
  std::atomic<int64_t> outroNumero{0};
  // With outroNumero this forms the handshake: the number stays 0 until the other station has one
  // or has failed, and the flag turns true once the list's query is seen waiting.
  std::atomic<bool> esperou{false};
  std::string erroDaOutra;
  std::thread outra([&] {
    try {
      auto conn = Connect();
      db::TQueryDataSet mov(*conn), itens(*conn);
      // Takes 41 inside a transaction that stays open until the commit below, so the AIDF's row
      // remains locked while the loop watches from a second connection.
      outroNumero = nfe::TEmissaoNFeBlo(mov, itens).ProximoNumeroNF(901);
      auto vigia = Connect();
      // At most 20000 rounds with 5 ms pauses, 100 s of sleep. If it gives up, the commit still
      // frees the list's run and the expectation on esperou reports the failure.
      for (int i = 0; i < 20000 && !esperou; ++i) {
        db::TQuery q(*vigia, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND "
                             "DB = DATABASE() AND INFO LIKE 'SELECT ultimoNumero%FOR UPDATE'");
        q.Open();
        esperou = q.Field(0).AsInt64() > 0;
        vigia->Rollback();
        if (!esperou) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      conn->Commit();
    } catch (const std::exception& e) {
      erroDaOutra = e.what();
      // A value other than 0 ends the main thread's wait; without it a failure here would leave
      // that loop spinning for good.
      outroNumero = -1;
    }
  });
  while (outroNumero == 0) std::this_thread::yield();
  Emitir(*lista);
  // Joined before the assertions, because returning with a joinable thread would terminate the
  // process. After the join erroDaOutra can be read without a lock.
  outra.join();
  ASSERT_EQ(erroDaOutra, "");
  EXPECT_TRUE(esperou) << "the list's run waited for the other station";
  EXPECT_EQ(outroNumero, 41);
  EXPECT_EQ(Coluna("CONCAT(stMov, numNF)"), "E42");
  EXPECT_EQ(Comitado("SELECT ultimoNumero FROM aidfs WHERE idAidf = 901"), "42");
}

}  // namespace

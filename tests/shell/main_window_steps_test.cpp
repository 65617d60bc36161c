// The main window's settings steps, company record, inbound-notes check and support address on a database
// holding the program's schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "shell/main_window_steps.h"

#include "shell/backup.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

// Config and Set both work through Conn(), so a test reads its own uncommitted changes. Set also
// commits: the emitter test below reads a value written by it from a second connection. Tests that
// care about what the program itself commits therefore open another connection with Connect().
class MainWindowSteps : public testsupport::SchemaDbTest {
 protected:
  std::string Config(const std::string& g, const std::string& k) { return GetConfig(g, k, "", Conn()).AsString(); }
  void Set(const std::string& g, const std::string& k, const std::string& v) { SetConfig(g, k, v, Conn(), true); }
};

TEST_F(MainWindowSteps, ScheduledContingencyEntersOnlyOnItsDayInCearaAndLeavesOnAnyLaterDay) {
  struct Caso {
    const char* uf;
    TDateTime dia;
    const char* estado;
    const char* tpEmissao;  // "" when untouched
    const char* estadoDepois;
  };
  const TDateTime dia = EncodeDate(2020, 9, 22);
  const Caso casos[] = {
      {"CE", dia + 0.5, "0", "7", "1"},         {"ce", dia, "0", "7", "1"},
      {"CE", dia + 1, "1", "1", "2"},           {"CE", EncodeDate(2024, 1, 1), "1", "1", "2"},
      {"CE", dia - 1, "0", "", "0"},            {"CE", dia + 1, "0", "", "0"},
      {"CE", dia, "1", "", "1"},                {"CE", dia + 3, "2", "", "2"},
      {"SP", dia, "0", "", "0"},                {"SP", dia + 1, "1", "", "1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + DateToISO(c.dia) + " " + c.estado);
    // Each case starts without either group, so an empty tpEmissao afterwards proves that the step
    // wrote nothing, not that it wrote an old value again.
    Conn().ExecDirect("DELETE FROM configuracoes WHERE grupo IN ('TEMP', 'INFOGERAL')");
    Set("TEMP", "HabilitarContigencia", c.estado);
    ContingenciaAgendada(Conn(), c.uf, c.dia);
    // What was written is committed: a second connection sees it.
    auto outra = Connect();
    EXPECT_EQ(GetConfig("TEMP", "HabilitarContigencia", "", *outra).AsString(), c.estadoDepois);
    EXPECT_EQ(GetConfig("InfoGeral", "tpEmissao", "", *outra).AsString(), c.tpEmissao);
    if (std::string(c.tpEmissao) == "7") {
      EXPECT_EQ(Config("InfoGeral", "motivoContingencia"), "Sefaz em manutenção");
      EXPECT_FALSE(Config("InfoGeral", "dhEntradaContingencia").empty());
    }
    if (std::string(c.tpEmissao) == "1") {
      EXPECT_EQ(Config("InfoGeral", "motivoContingencia"), "");
    }
  }
}

// A stored "1" is turned into "0", but only inside this connection's open transaction; the values
// "0" and "2" pass through unchanged.
TEST_F(MainWindowSteps, TheExternalEmitterChoiceLastsOneRunAndTheOthersStay) {
  for (const char* valor : {"1", "0", "2"}) {
    SCOPED_TRACE(valor);
    Set("NFe", "EmissorNFe", valor);
    AjustarEmissorNFe(Conn());
    const std::string esperado = std::string(valor) == "1" ? "0" : valor;
    EXPECT_EQ(Config("NFe", "EmissorNFe"), esperado);
    auto outra = Connect();
    // The change is not committed yet, so for the case "1" another connection still reads "1"
    // while Conn() already reads "0".
    EXPECT_EQ(GetConfig("NFe", "EmissorNFe", "", *outra).AsString(), valor);
    Conn().Commit();
    // A new connection is used because outra has already read the row and may still hold the
    // snapshot of that read.
    auto depois = Connect();
    EXPECT_EQ(GetConfig("NFe", "EmissorNFe", "", *depois).AsString(), esperado);
  }
}

// The reminder needs three things: day three or later, a MesSPED that is not the current month,
// and an ObrigadoSPEDA that is not "False". On 31/05/2023 with "04/2023" stored it is due; with
// "05/2023" on the 10th it is not. A missing ObrigadoSPEDA row counts as obliged, which the first
// case relies on.
TEST_F(MainWindowSteps, TheSpedReminderIsDueFromTheThirdDayWhenThisMonthsFileIsMissing) {
  struct Caso {
    TDateTime hoje;
    const char* obrigado;  // "" no row
    const char* mes;
    bool devido;
  };
  const Caso casos[] = {
      {EncodeDate(2023, 5, 3), "", "", true},          {EncodeDate(2023, 5, 2), "", "", false},
      {EncodeDate(2023, 5, 1), "True", "04/2023", false}, {EncodeDate(2023, 5, 31), "True", "04/2023", true},
      {EncodeDate(2023, 5, 10), "True", "05/2023", false}, {EncodeDate(2023, 5, 10), "False", "", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(DateToISO(c.hoje) + " " + c.obrigado + " " + c.mes);
    Conn().ExecDirect("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL'");
    // An empty string in the table means that the row is left out altogether, so the default for a
    // missing setting is what gets tested, not a stored blank.
    if (*c.obrigado) Set("InfoGeral", "ObrigadoSPEDA", c.obrigado);
    if (*c.mes) Set("InfoGeral", "MesSPED", c.mes);
    EXPECT_EQ(LembreteSPEDDevido(Conn(), c.hoje), c.devido);
  }
}

// The settings build up step by step. Two servers without an IDSERV are not enough, and adding
// IDSERV 2 makes this one secondary. Going back to one server makes it false again although IDSERV
// is still 2, so both conditions are needed at once.
TEST_F(MainWindowSteps, TheSecondaryServerNeedsSeveralServersAndAnotherNumber) {
  EXPECT_FALSE(ServidorSecundario(Conn()));
  Set("MYSQL", "QTDESERV", "2");
  EXPECT_FALSE(ServidorSecundario(Conn()));
  Set("MYSQL", "IDSERV", "2");
  EXPECT_TRUE(ServidorSecundario(Conn()));
  Set("MYSQL", "QTDESERV", "1");
  EXPECT_FALSE(ServidorSecundario(Conn()));
}

// Zeta is inserted before Alfa, so loading Alfa proves that the order is by name and not by
// insertion. The CNPJ loses its punctuation on the way: 12.345.678/0001-95 becomes 12345678000195.
TEST_F(MainWindowSteps, TheCompanyRecordComesFromTheFirstCompanyByNameWithTheCnpjDigitsOnly) {
  Conn().ExecDirect(
      "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, crt, ambiente, cidade, contadorNome, contadoruf, "
      "contadorEMail, enviadas) VALUES ('Zeta Ltda', 'Z', '11.111.111/0001-11', 'SP', 1, 1, 'X', '', '', '', '')");
  Conn().ExecDirect(
      "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, crt, ambiente, cidade, contadorNome, contadoruf, "
      "contadorEMail, enviadas) VALUES ('Alfa Comércio', 'Alfa', '12.345.678/0001-95', 'CE', 3, 2, 'Fortaleza', "
      "'Contador', 'CE', 'c@x.com', '/nfe/enviadas')");
  // The data module below reads through its own connection, which cannot see these rows until they
  // are committed.
  Conn().Commit();
  TDM1 dm;
  dm.FDConnection.SetParams(Params());
  dm.FDConnection.Open();
  TEmpresa e;
  e.RazaoSocial = "antiga";
  CarregarEmpresa(dm.zqEmpresa, e);
  // Loading closes the query again, so the next CarregarEmpresa starts with a fresh read.
  EXPECT_FALSE(dm.zqEmpresa.Active());
  EXPECT_EQ(e.RazaoSocial, "Alfa Comércio");
  EXPECT_EQ(e.NomeFantasia, "Alfa");
  EXPECT_EQ(e.CNPJ, "12345678000195");
  EXPECT_EQ(e.UF, "CE");
  EXPECT_EQ(e.CRT, 3);
  EXPECT_EQ(e.Ambiente, 2);
  EXPECT_EQ(e.Cidade, "Fortaleza");
  EXPECT_EQ(e.Enviadas, "/nfe/enviadas");
  EXPECT_EQ(e.Contador.Nome, "Contador");
  EXPECT_EQ(e.Contador.UF, "CE");
  EXPECT_EQ(e.Contador.EMail, "c@x.com");

  Conn().ExecDirect("DELETE FROM empresa");
  Conn().Commit();
  dm.FDConnection.Commit();  // a fresh snapshot
  // The record still holds Alfa from the first load. With no company row it must be blanked, not
  // left as it was.
  CarregarEmpresa(dm.zqEmpresa, e);
  EXPECT_EQ(e.RazaoSocial, "");
}

// SetUp prepares everything the daily check asks for: three existing folders and a certificate of
// type 1 with a serial number. A test then spoils one condition at a time. Rodar supplies the
// check itself as a callback, steered by falhar and completa, and chamadas tells whether it was
// reached.
class InboundNotes : public MainWindowSteps {
 protected:
  void SetUp() override {
    MainWindowSteps::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this line
    // the code below would go on using a database that was never prepared.
    if (HasFatalFailure()) return;
    for (const char* p : {"enviadas", "retorno", "schemas"}) std::filesystem::create_directory(pasta / p);
    empresa.Enviadas = (pasta / "enviadas").string();
    empresa.Retorno = (pasta / "retorno").string();
    Set("NFe", "pastaSchemas", (pasta / "schemas").string());
    Set("NFe", "TipoCertificado", "1");
    Set("NFe", "numeroSerieCertificado", "ABC123");
  }
  bool Rodar(TDateTime dia) {
    return VerificacaoNotasDoDia(Conn(), empresa, dia, [this] {
      // Counted before the throw, so an attempt that fails is counted as well.
      ++chamadas;
      if (falhar) throw std::runtime_error("SEFAZ fora do ar");
      return completa;
    });
  }
  testsupport::TempDir pasta;
  TEmpresa empresa;
  int chamadas = 0;
  bool falhar = false;
  bool completa = true;
};

// Reference tables left empty must produce one passing notice that names exactly those tables and
// gives the command to load them, never a message box. With all four loaded there is no notice at
// all. The wording follows the number of tables: "NCM está vazia" for one, "CEST e países estão
// vazias" for two.
TEST_F(MainWindowSteps, EmptyReferenceTablesAreNamedInANoticeWithTheCommandThatLoadsThem) {
  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string() + "/");
  TScriptedDialogs dialogs;
  TDialogProviderScope escopo(dialogs);
  const char* const linhas[] = {
      "INSERT INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO')",
      "INSERT INTO ncm (codNcm, descricao) VALUES ('96081000', 'CANETAS ESFEROGRAFICAS')",
      "INSERT INTO cest (codNcm, codCest, descricao) VALUES ('96081000', '1902700', 'CANETAS')",
      "INSERT INTO paises (codPais, pais) VALUES ('1058', 'BRASIL')",
  };
  const struct {
    // For example 0b1101 loads cities, CEST and countries and skips bit 1, so NCM is the only
    // table left to name.
    unsigned carregadas;  // bit i: linhas[i] inserted
    const char* faltam;   // "" when no notice is due
  } casos[] = {
      {0, "cidades, NCM, CEST e países estão vazias"},  // a first start without base_sistema: EXTERIOR only
      {0b1101, "NCM está vazia"},
      {0b0011, "CEST e países estão vazias"},
      {0b1111, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.carregadas);
    for (const char* t : {"cest", "ncm", "paises"}) Conn().ExecDirect(std::string("DELETE FROM ") + t);
    // The EXTERIOR row 9999999 is kept on purpose: a city table holding nothing else must still be
    // reported as empty, as the first case expects.
    Conn().ExecDirect("DELETE FROM cidades WHERE codCidade <> '9999999'");
    // IGNORE lets the insert pass when the row is already there, so each case begins with exactly
    // this one city.
    Conn().ExecDirect("INSERT IGNORE INTO cidades (codCidade, uf, cidade) VALUES ('9999999', 'EX', 'EXTERIOR')");
    for (unsigned i = 0; i < std::size(linhas); ++i)
      if (c.carregadas & (1u << i)) Conn().ExecDirect(linhas[i]);
    // Drops the calls recorded in earlier rounds, so the single notice expected below belongs to
    // this one.
    dialogs.Clear();
    AvisarTabelasDeReferencia(Conn());
    EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty()) << "no box that holds the start";
    const auto avisos = dialogs.CallsOf(TDialogCallKind::Aviso);
    if (!*c.faltam) {
      EXPECT_TRUE(avisos.empty());
      continue;
    }
    ASSERT_EQ(avisos.size(), 1u);
    const std::string& texto = avisos[0].Texto;
    EXPECT_EQ(texto.rfind("As tabelas de referência (cidades, NCM, CEST, países) não foram carregadas: ", 0), 0u)
        << texto;
    // The list is searched for together with the colon before it and the comma after it, so a
    // notice naming one table too many at either end does not match.
    EXPECT_NE(texto.find(std::string(": ") + c.faltam + ","), std::string::npos) << texto;
    // What to do, with this company database's name.
    EXPECT_NE(texto.find("velmora-base-sistema --empresa " + Conn().Params().database + " data/base_sistema"),
              std::string::npos)
        << texto;
    EXPECT_NE(texto.find("scripts/run"), std::string::npos) << texto;
  }
}

// Three failures on two days: the first one gives a notice, the one at noon of the same day does
// not, and the one on the next day does. The log must hold all three, because the once-a-day limit
// applies to the notice only.
TEST_F(MainWindowSteps, AFailedTaxTableRefreshIsLoggedAndNoticedOnceADayWithoutABox) {
  testsupport::TempDir pasta;
  SetApplicationFolder(pasta.Path().string() + "/");
  TScriptedDialogs dialogs;
  TDialogProviderScope escopo(dialogs);
  const TDateTime hoje = EncodeDate(2026, 7, 10);
  const std::string erro = "Erro HTTP: 0 Socket Error: 7 Falha ao conectar URL: https://127.0.0.1:1/x.csv";
  const struct {
    TDateTime dia;
    size_t avisos;  // notices so far
  } vezes[] = {{hoje, 1}, {hoje + 0.5, 1}, {hoje + 1, 2}};
  for (const auto& v : vezes) {
    AvisarFalhaIBPTax(Conn(), erro, v.dia);
    // The dialogs are not cleared between rounds, so the expected numbers are running totals: 1,
    // 1, 2.
    EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::Aviso).size(), v.avisos);
  }
  EXPECT_TRUE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty()) << "no box that holds the program";
  const TDialogCall aviso = dialogs.CallsOf(TDialogCallKind::Aviso).front();
  EXPECT_EQ(aviso.Titulo, "IBPTax");
  EXPECT_NE(aviso.Texto.find(erro), std::string::npos) << aviso.Texto;
  // Committed: the next start of any station knows the day.
  auto outra = Connect();
  // The stored value is the day of the latest notice, 10/07 plus one, written as dd/mm/yyyy. It is
  // what silences further notices on that day.
  EXPECT_EQ(GetConfig("InfoGeral", "IBPTaxAviso", "", *outra).AsString(), "11/07/2026");
  // Every failure is in the log.
  std::string log;
  // All files in the folder are joined, so the test does not depend on how the log files are named
  // or split.
  for (const auto& e : std::filesystem::directory_iterator(pasta.Path() / "Log")) {
    std::ifstream in(e.path(), std::ios::binary);
    log += std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t vistas = 0;
  for (size_t p = log.find(erro); p != std::string::npos; p = log.find(erro, p + 1)) ++vistas;
  EXPECT_EQ(vistas, 3u);
  // Clears the folder so that later tests do not inherit this test's temporary path.
  SetApplicationFolder("");
}

// The day is stored only after a check that completes. The callback is reached by the throwing,
// the incomplete and the successful attempt, which makes three calls. The repeat on the same day
// is stopped before it, and the next day brings the fourth.
TEST_F(InboundNotes, RunsOncePerDayAndAFailureLeavesTheDayOpen) {
  const TDateTime hoje = EncodeDate(2024, 3, 5);
  falhar = true;
  EXPECT_THROW(Rodar(hoje), std::runtime_error);
  EXPECT_EQ(Config("INFOGERAL", "VERIFICACAONFE"), "");
  // A check that reported its own failure leaves the day open too.
  falhar = false;
  completa = false;
  EXPECT_FALSE(Rodar(hoje));
  EXPECT_EQ(Config("INFOGERAL", "VERIFICACAONFE"), "");
  completa = true;
  EXPECT_TRUE(Rodar(hoje));
  // False is also what an incomplete check returns; the count of 3 below is what shows that the
  // callback was not called this time.
  EXPECT_FALSE(Rodar(hoje));
  EXPECT_EQ(chamadas, 3);
  auto outra = Connect();
  EXPECT_EQ(GetConfig("INFOGERAL", "VERIFICACAONFE", "", *outra).AsString(), "05/03/2024");
  EXPECT_TRUE(Rodar(hoje + 1));
  EXPECT_EQ(chamadas, 4);
}

// Each case changes one precondition, and the callback count confirms that a refused run never
// starts the check. Type "1" needs a serial number and type "0" a file path. Type "2" runs with
// the serial number emptied.
TEST_F(InboundNotes, NeedsTheFoldersAndACertificate) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    bool roda;
  };
  const std::string schemas = (pasta / "schemas").string();
  const Caso casos[] = {
      {"no Enviadas", [&] { empresa.Enviadas = (pasta / "falta").string(); }, false},
      {"empty Retorno", [&] { empresa.Retorno.clear(); }, false},
      {"no schema folder", [&] { Set("NFe", "pastaSchemas", (pasta / "falta").string()); }, false},
      {"store without serial", [&] { Set("NFe", "numeroSerieCertificado", ""); }, false},
      {"file without path", [&] { Set("NFe", "TipoCertificado", "0"); }, false},
      {"file with path",
       [&] {
         Set("NFe", "TipoCertificado", "0");
         Set("NFe", "CaminhoCertificado", "/cert.pfx");
       },
       true},
      {"another kind", [&] { Set("NFe", "TipoCertificado", "2"); Set("NFe", "numeroSerieCertificado", ""); }, true},
  };
  TDateTime dia = EncodeDate(2024, 1, 1);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The cases change the company record or the settings. The record is put back from this copy,
    // and the settings are written again by hand below.
    TEmpresa guardada = empresa;
    c.preparar();
    chamadas = 0;
    EXPECT_EQ(Rodar(dia), c.roda);
    EXPECT_EQ(chamadas, c.roda ? 1 : 0);
    empresa = guardada;
    Set("NFe", "pastaSchemas", schemas);
    Set("NFe", "TipoCertificado", "1");
    Set("NFe", "numeroSerieCertificado", "ABC123");
    // A run that succeeds closes its day, so the next case needs a new one; otherwise it would be
    // refused for the date and not for the condition it tests.
    dia += 1;
  }
}

// Notices stay off until the sender, address, user, password, port and server are all filled in.
// The server is added last to show that one gap is enough to keep them off.
TEST_F(MainWindowSteps, MailNoticesNeedEverySettingAndABadPortReadsAs587) {
  testsupport::TempDir chave;
  crypto::SetArquivoChaveSegredos((chave / "segredos.chave").string());
  // Resets the key file path from a destructor, so it happens even when an assertion or exception
  // leaves the test early. Being declared after chave, it runs before the temporary folder object
  // is destroyed.
  struct Restaurar {
    ~Restaurar() { crypto::SetArquivoChaveSegredos(""); }
  } restaurar;
  // No mail setting has been stored yet, so these are the defaults: a placeholder sender name and
  // port 587, with notices off.
  access_control::TMailSettings vazio = LerConfiguracaoEmail(Conn());
  EXPECT_EQ(vazio.NomeRemetente, "Digite o Remetente");
  EXPECT_EQ(vazio.Porta(), 587);
  EXPECT_FALSE(vazio.NoticesOn());
  Set("Email", "NomeRemetente", "Loja");
  Set("Email", "EmailRemetente", "loja@x.com");
  Set("Email", "UsuarioEmail", "loja");
  Set("Email", "SenhaEmail", "segredo");
  Set("Email", "PortaEmail", "465");
  EXPECT_FALSE(LerConfiguracaoEmail(Conn()).NoticesOn());  // no server
  Set("Email", "ServidorSMTP", "smtp.x.com");
  access_control::TMailSettings cheio = LerConfiguracaoEmail(Conn());
  EXPECT_TRUE(cheio.NoticesOn());
  EXPECT_EQ(cheio.Porta(), 465);
  // The password is at rest protected and read plain.
  db::TQuery bruto(Conn(), "SELECT valor FROM configuracoes WHERE grupo = 'EMAIL' AND chave = 'SENHAEMAIL'");
  bruto.Open();
  // The row is read with plain SQL to see what is really stored. The protection was applied on the
  // way in, by the same SetConfig call that stores ordinary settings, and LerConfiguracaoEmail
  // undoes it.
  EXPECT_TRUE(crypto::EhSegredoProtegido(bruto.Field(0).AsString()));
  EXPECT_EQ(cheio.SenhaEmail, "segredo");
  Set("Email", "PortaEmail", "abc");
  EXPECT_EQ(LerConfiguracaoEmail(Conn()).Porta(), 587);
  // Text that is not a number falls back to 587, but "0" does not rescue the settings: notices go
  // off although everything else is filled in.
  Set("Email", "PortaEmail", "0");
  EXPECT_FALSE(LerConfiguracaoEmail(Conn()).NoticesOn());
}

TEST_F(MainWindowSteps, ASettingsReadFailureIsRaisedAsEmail) {
  // Without its table the settings query has to fail, which is the simplest way to reach the error
  // path.
  Conn().ExecDirect("DROP TABLE configuracoes");
  try {
    LerConfiguracaoEmail(Conn());
    FAIL();
  } catch (const std::exception& e) {
    // rfind with position 0 only matches at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("EmailErro GetConfig.\r", 0), 0u) << e.what();
  }
}

// With no number stored, the vendor's number passed in is saved and used with 55 in front:
// 85999990000 becomes 5585999990000. The company name and CNPJ are percent-encoded, so "&" becomes
// %26 and "#" becomes %23; left raw, they would end the text parameter or start a fragment.
// Accented letters and asterisks stay as they are.
TEST_F(MainWindowSteps, TheSupportAddressStoresTheVendorNumberFirstAndEncodesTheCompany) {
  Conn().ExecDirect("INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, crt, ambiente, cidade, contadorNome, contadoruf, "
      "contadorEMail, enviadas) VALUES ('A&B #1', '', '12.345.678/0001-95', 'CE', 1, 1, '', '', '', '', '')");
  const std::string url = EnderecoChatSuporte(Conn(), "85999990000");
  EXPECT_EQ(url,
            "https://api.whatsapp.com/send?phone=5585999990000&text=Olá,%20sou%20da%20empresa:%20*A%26B%20%231*%20de%"
            "20CNPJ:%20*12.345.678%2F0001-95*.%20Gostaria%20de%20tirar%20uma%20dúvida.");
  EXPECT_EQ(Config("InfoGeral", "WhatsApp"), "85999990000");
  auto outra = Connect();
  EXPECT_EQ(GetConfig("InfoGeral", "WhatsApp", "", *outra).AsString(), "");  // not committed
  // A stored number stays.
  Set("InfoGeral", "WhatsApp", "11912345678");
  // The argument is only a fallback: once a number is stored, the vendor's number passed here is
  // ignored.
  EXPECT_NE(EnderecoChatSuporte(Conn(), "85999990000").find("phone=5511912345678&"), std::string::npos);
}

// Return codes are padded to five digits, so 8000 prints as 08000, while the six digits of 123456
// are not cut. In the status report a date without a time still prints 00:00:00.
TEST(MainWindowTexts, SatAnswerLineAndStatusReport) {
  auto resposta = [](int codigo, const char* mensagem) {
    TResposta r;
    r.CodigoDeRetorno = codigo;
    r.MensagemRetorno = mensagem;
    return r;
  };
  EXPECT_EQ(LinhaResposta(resposta(8000, "Bloqueado")), "08000 Bloqueado");
  EXPECT_EQ(LinhaResposta(resposta(123456, "x")), "123456 x");
  TSatStatus s;
  s.NumeroSerie = "900004019";
  s.LanStatus = sslNAO_CONECTADO;
  s.NivelBateria = snbALTO;
  s.EstadoOperacao = sepBLOQUEIO_SEFAZ;
  s.DhAtual = EncodeDateTime(2024, 2, 29, 13, 5, 9);
  s.CertVencimento = EncodeDate(2026, 1, 31);
  const std::string t = TextoStatusOperacional(s);
  EXPECT_EQ(t.rfind("\nRETORNO DO STATUS OPERACIONAL\n\nNSERIE.........: 900004019\n", 0), 0u) << t;
  for (const char* linha : {"\nSTATUS_LAN.....: Não Conectado\n", "\nNIVEL_BATERIA..: Alto\n",
                            "\nDH_ATUAL.......: 29/02/2024 13:05:09\n", "\nCERT_VENCIMENTO: 31/01/2026 00:00:00\n"})
    EXPECT_NE(t.find(linha), std::string::npos) << linha;
  // The last line of the report has no line break after it, so the text behind the final break is
  // the whole state line.
  EXPECT_EQ(t.substr(t.rfind('\n') + 1), "ESTADO_OPERACAO: Bloqueio SEFAZ");
}

// The name uses the date only: 23:59 leaves no trace, and 9 July 2024 is padded to 20240709.
TEST(MainWindowTexts, TheExitDumpIsNamedByDatabaseAndDay) {
  SetApplicationFolder("/opt/velmora/");
  EXPECT_EQ(TBackup::NomeBackupAutomatico("loja", EncodeDateTime(2024, 7, 9, 23, 59, 0)),
            "/opt/velmora/Backup/loja_autoBkp_20240709.sql");
  SetApplicationFolder("");
}

}  // namespace

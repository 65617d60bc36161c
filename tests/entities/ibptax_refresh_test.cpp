/*
 * Runs the IBPTax refresh from download to database. A local HTTP stub serves the lines of csv_,
 * the refresh copies them into ncm and records the period in configuracoes, and the checks read
 * both through a second connection that sees committed data. Settings have to be stored before
 * Refresh() is called, because they decide whether and from where it downloads. The tests vary the
 * stored period, state, server role, address, table content and failures, then run the same work
 * as a background job that reports on the main thread.
 */
#include "entities/ibptax_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "database/sql_helpers.h"
#include "entities/ibptax.h"
#include "fakes/http_stub.h"
#include "platform/db/query.h"
#include "platform/net/connectivity.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/main_thread.h"
#include "support/schema_db_test.h"

namespace {

// Gives the network check a set answer, so the offline case works on a connected machine. The
// options hold a plain pointer to it, so it must outlive the refresh.
class TFixedConnectivity : public net::IConnectivity {
 public:
  explicit TFixedConnectivity(bool connected) : connected_(connected) {}
  bool Connected() const override { return connected_; }

 private:
  bool connected_;
};

const std::string kHeader =
    "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;vigenciainicio;vigenciafim;"
    "chave;versao;fonte";

// Fills the thirteen columns of kHeader, leaving ex empty. rates carries four of them, already
// joined by semicolons: national, imported, state, municipal.
std::string Line(const std::string& code, int kind, const std::string& description, const std::string& rates) {
  return code + ";;" + std::to_string(kind) + ";" + description + ";" + rates + ";01/01/2026;30/06/2026;K;1;IBPT";
}

// The rates are kept as text so that the comparison includes the stored decimals, as in "18.00".
struct TNcmRow {
  std::string descricao, pInternacional, pNacional, pEstadual, pMunicipal;
};

TEST(PeriodoIBPTax, SplitsTheYearAtJuneAndDecember) {
  // January to May give 0, June to November 1, and December alone 2, so the periods are not
  // calendar halves.
  const int expected[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
  // February has no day 30, hence the 28.
  for (int month = 1; month <= 12; ++month)
    EXPECT_EQ(expected[month - 1], PeriodoIBPTax(EncodeDate(2026, month, month == 2 ? 28 : 30))) << month;
}

class IbptaxRefresh : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    // The lines cover the import's rules: 22030000 comes twice with different rates, one line is
    // of kind 1 and one of kind 2, and the last description has 120 characters.
    csv_ = {kHeader,
            Line("01012100", 0, "Cavalos reprodutores", "13.45;4.2;18;0"),
            Line("22030000", 0, "Cervejas com EX", "7.5;9.1;25;0"),
            Line("1.0101", 1, "Serviços de construção", "8.3;0;0;3"),
            Line("7130", 2, "Manutenção", "0;0;0;2.5"),
            Line("22030000", 0, "Cervejas de malte", "7.85;9.9;25;0"),
            Line("84713012", 0, std::string(120, 'M'), "15.1;17.3;12;0")};
    // The body is built from csv_ at each request, so a test may change the lines after SetUp and
    // the next download carries them.
    stub_.SetHandler([this](const fakes::TStubRequest&) {
      std::string body;
      for (const std::string& line : csv_) body += line + "\r\n";
      // Sent as Windows-1252, where an accented letter such as the ç in "Serviços" is one byte,
      // not the two of UTF-8.
      return fakes::Reply(200, "OK", Utf8ToWin1252(body, TUnmappable::Replace), {{"Content-Type", "text/csv"}});
    });
    // With no IBPTaxURL stored, the download address is built on this server, which leads the
    // default path to the stub.
    SetConfig("infoGeral", "ServidorDownload", Variant(stub_.BaseUrl()), Conn(), true);
  }

  // The reading connection holds metadata locks until it goes; the database is dropped after this.
  void TearDown() override {
    other_.reset();
    SchemaDbTest::TearDown();
  }

  // Returns the refresh's own answer: true when the table was brought in, false when there was
  // nothing to do. probe can be a local because the call finishes before it goes out of scope.
  bool Refresh(int month, const std::string& uf = "SP", bool connected = true) {
    TFixedConnectivity probe(connected);
    TAtualizacaoIBPTax opcoes;
    // Dates count in days, so adding 0.5 means noon on the 10th.
    opcoes.Relogio = [month] { return EncodeDate(2026, month, 10) + 0.5; };
    opcoes.Conectividade = &probe;
    // Texts pile up over several calls; a test that loops has to clear status_ itself.
    opcoes.Status = [this](const std::string& text) { status_.push_back(text); };
    return AtualizarTabelaIBPTax(Conn(), uf, opcoes);
  }

  // Commits at once, since the checks read through another connection that would not see pending
  // changes.
  void Exec(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.ExecSQL();
    Conn().Commit();
  }

  // Read on a fresh second connection: only what was committed.
  std::unique_ptr<db::TQuery> Committed(const std::string& sql) {
    // Drops the previous connection first. A query returned by an earlier call refers to that
    // connection, so it must not be used after calling this again.
    other_.reset();
    other_ = Connect();
    auto q = std::make_unique<db::TQuery>(*other_, sql);
    q->Open();
    return q;
  }
  // "(none)" marks a missing row, which must not be confused with a stored period "0".
  std::string StoredPeriod() {
    auto q = Committed("SELECT valor FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'IBPTAXSEMESTRE'");
    return q->Eof() ? "(none)" : q->FieldByName("valor").AsString();
  }
  // Codes are sorted as text, not as numbers: "7130" comes after "22030000".
  std::vector<std::string> Codes() {
    auto q = Committed("SELECT codNcm FROM ncm ORDER BY codNcm");
    std::vector<std::string> codes;
    for (; !q->Eof(); q->Next()) codes.push_back(q->FieldByName("codNcm").AsString());
    return codes;
  }
  TNcmRow Row(const std::string& code) {
    // The casts make the server format the decimals, so no floating-point conversion can alter the
    // digits compared.
    auto q = Committed("SELECT descricao, CAST(pInternacional AS CHAR) i, CAST(pNacional AS CHAR) n, "
                       "CAST(pEstadual AS CHAR) e, CAST(pMunicipal AS CHAR) m FROM ncm WHERE codNcm = '" +
                       code + "'");
    if (q->Eof()) return {"(none)", "", "", "", ""};
    return {q->FieldByName("descricao").AsString(), q->FieldByName("i").AsString(), q->FieldByName("n").AsString(),
            q->FieldByName("e").AsString(), q->FieldByName("m").AsString()};
  }

  fakes::THttpStub stub_;
  std::vector<std::string> csv_;
  std::vector<std::string> status_;
  std::unique_ptr<db::TConnection> other_;
};

TEST_F(IbptaxRefresh, CopiesTheGoodsRatesIntoNcmAndStoresThePeriod) {
  // Codes() lists the whole table, so rows the schema might bring along would upset the expected
  // list.
  Exec("DELETE FROM ncm");
  // One row is due to be overwritten; the other has a code the download lacks and must survive
  // unchanged.
  Exec("INSERT INTO ncm (codNcm, descricao, pInternacional, pNacional, pEstadual, pMunicipal) "
       "VALUES ('01012100', 'antiga', 1, 1, 1, 1), ('99999999', 'outra', 2, 2, 2, 2)");

  ASSERT_TRUE(Refresh(12));

  EXPECT_EQ((std::vector<std::string>{"Baixando tabela IBPTax", "Atualizando Registros NCMs"}), status_);
  ASSERT_EQ(1u, stub_.RequestCount());
  EXPECT_EQ("/index.php?sdmon=files/TabelaIBPTaxSP.csv", stub_.Requests()[0].target);
  // The services kind stays out; the service-list kind is no NBS and goes in.
  EXPECT_EQ((std::vector<std::string>{"01012100", "22030000", "7130", "84713012", "99999999"}), Codes());

  const TNcmRow horses = Row("01012100");
  EXPECT_EQ("Cavalos reprodutores", horses.descricao);
  // The columns cross over: the second rate in the line, 4.2 for imports, lands in pInternacional,
  // and the first, 13.45, in pNacional.
  EXPECT_EQ("4.20", horses.pInternacional);
  EXPECT_EQ("13.45", horses.pNacional);
  EXPECT_EQ("18.00", horses.pEstadual);
  EXPECT_EQ("0.00", horses.pMunicipal);
  // A code the table holds twice ends with the last line's rates in its one row.
  EXPECT_EQ("Cervejas de malte", Row("22030000").descricao);
  EXPECT_EQ("9.90", Row("22030000").pInternacional);
  EXPECT_EQ("2.50", Row("7130").pMunicipal);
  // The 120-character description is cut to 100 instead of failing the post.
  EXPECT_EQ(std::string(100, 'M'), Row("84713012").descricao);
  EXPECT_EQ("outra", Row("99999999").descricao);
  EXPECT_EQ("2", StoredPeriod());
}

TEST_F(IbptaxRefresh, RunsOncePerPeriod) {
  struct Case {
    const char* stored;  // nullptr: no row
    int month;
    bool refreshes;
  };
  // A refresh runs when the stored period differs from the current one, not just when it is lower:
  // "1" is left alone in July (1), but refreshed in December (2) and also in May (0).
  const Case cases[] = {
      {nullptr, 3, true}, {"1", 7, false}, {"1", 12, true}, {"1", 5, true},
      {"0", 1, false},    {"0", 6, true},  {"2", 12, false}, {"-1", 1, true},
  };
  for (const Case& c : cases) {
    // Removes the period left by the previous case, so that nullptr really means no row.
    Exec("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'IBPTAXSEMESTRE'");
    if (c.stored) SetConfig("infoGeral", "IBPTaxSemestre", Variant(c.stored), Conn(), true);
    // The stub's count runs on through the loop, so each case is measured against its own start.
    const size_t before = stub_.RequestCount();
    status_.clear();
    EXPECT_EQ(c.refreshes, Refresh(c.month)) << (c.stored ? c.stored : "none") << " month " << c.month;
    EXPECT_EQ(c.refreshes ? before + 1 : before, stub_.RequestCount()) << c.month;
    EXPECT_EQ(c.refreshes ? 2u : 0u, status_.size()) << c.month;
    // After a refresh the current period is stored, as 2 for "1" in December; otherwise the old
    // value, or its absence, stays.
    const std::string expected = c.refreshes ? std::to_string(PeriodoIBPTax(EncodeDate(2026, c.month, 1)))
                                             : (c.stored ? c.stored : "(none)");
    EXPECT_EQ(expected, StoredPeriod()) << c.month;
  }
}

TEST_F(IbptaxRefresh, ForeignOrMissingStatesOfflineMachinesAndSecondaryServersNeverRefresh) {
  struct Case {
    const char* what;
    std::string uf;
    bool connected;
    const char *qtdeServ, *idServ;  // nullptr: no row
    bool refreshes;
  };
  // The last three rows give the server rule: with two servers, id 2 stays out and id 1 refreshes;
  // with one server the id does not matter, so 3 refreshes too.
  const Case cases[] = {
      {"foreign", "EX", true, nullptr, nullptr, false},
      {"no state", "", true, nullptr, nullptr, false},
      {"blank state", "  ", true, nullptr, nullptr, false},
      {"offline", "SP", false, nullptr, nullptr, false},
      {"secondary", "SP", true, "2", "2", false},
      {"main of two", "SP", true, "2", "1", true},
      {"single server", "SP", true, "1", "3", true},
  };
  for (const Case& c : cases) {
    // Server settings from the previous case would otherwise decide this one.
    Exec("DELETE FROM configuracoes WHERE grupo = 'MYSQL' AND chave IN ('QTDESERV', 'IDSERV')");
    Exec("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'IBPTAXSEMESTRE'");
    if (c.qtdeServ) SetConfig("MYSQL", "QTDESERV", Variant(c.qtdeServ), Conn(), true);
    if (c.idServ) SetConfig("MYSQL", "IDSERV", Variant(c.idServ), Conn(), true);
    const size_t before = stub_.RequestCount();
    EXPECT_EQ(c.refreshes, Refresh(7, c.uf, c.connected)) << c.what;
    EXPECT_EQ(c.refreshes ? before + 1 : before, stub_.RequestCount()) << c.what;
    // July belongs to period 1, hence "1" after a refresh.
    EXPECT_EQ(c.refreshes ? "1" : "(none)", StoredPeriod()) << c.what;
  }
}

TEST_F(IbptaxRefresh, TheStoredAddressWinsOverTheDefault) {
  SetConfig("infoGeral", "IBPTaxURL", Variant(stub_.BaseUrl() + "/tabelas/SP.csv"), Conn(), true);
  ASSERT_TRUE(Refresh(2));
  ASSERT_EQ(1u, stub_.RequestCount());
  EXPECT_EQ("/tabelas/SP.csv", stub_.Requests()[0].target);
  // A stored address is taken whole: asking for RJ still gives the SP file.
  EXPECT_EQ(stub_.BaseUrl() + "/tabelas/SP.csv", URLTabelaIBPTax(Conn(), "RJ"));
}

TEST_F(IbptaxRefresh, AnEmptyTableWritesNothing) {
  // A header with no lines under it: the download works, but there is nothing to import.
  csv_ = {kHeader};
  Exec("DELETE FROM ncm");
  EXPECT_FALSE(Refresh(2));
  EXPECT_EQ((std::vector<std::string>{"Baixando tabela IBPTax"}), status_);
  EXPECT_TRUE(Codes().empty());
  // With no period stored, the next start downloads again instead of treating the empty table as
  // done.
  EXPECT_EQ("(none)", StoredPeriod());
}

TEST_F(IbptaxRefresh, AFailureCommitsThePostedRowsAndKeepsTheOldPeriod) {
  // Period 1 on record makes December due, and gives the failure an old value to keep.
  SetConfig("infoGeral", "IBPTaxSemestre", Variant("1"), Conn(), true);
  Exec("DELETE FROM ncm");
  // A code longer than the column: the post fails after the rows before it.
  csv_.insert(csv_.begin() + 3, Line("123456789012", 0, "Longo demais", "1;1;1;1"));
  EXPECT_THROW(Refresh(12), std::exception);
  // The long code went in at index 3, behind the header and two lines, so exactly those two codes
  // were posted before the failure.
  EXPECT_EQ((std::vector<std::string>{"01012100", "22030000"}), Codes());
  EXPECT_EQ("1", StoredPeriod());
  EXPECT_FALSE(Conn().InTransaction());

  // The next start tries again.
  csv_.erase(csv_.begin() + 3);
  // The period stayed at 1, so December is still due; the two rows already committed do not hinder
  // the second run.
  EXPECT_TRUE(Refresh(12));
  EXPECT_EQ("2", StoredPeriod());
}

TEST_F(IbptaxRefresh, WithoutAnAddressNothingHappensAndNothingIsSaid) {
  const struct {
    const char* caso;
    const char* servidor;
    const char* url;  // nullptr: no row
  } casos[] = {
      {"no server, no address", "", nullptr},
      {"empty address", nullptr, ""},
      {"blank address", nullptr, "  "},
  };
  for (const auto& c : casos) {
    // ServidorDownload is not cleared here, so the empty server set by the first case also holds
    // for the other two.
    Exec("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave IN ('IBPTAXURL', 'IBPTAXSEMESTRE')");
    if (c.servidor) SetConfig("infoGeral", "ServidorDownload", Variant(c.servidor), Conn(), true);
    if (c.url) SetConfig("infoGeral", "IBPTaxURL", Variant(c.url), Conn(), true);
    status_.clear();
    EXPECT_FALSE(Refresh(2)) << c.caso;
    // The address is settled before the first status text, so a machine without one shows no
    // message at all.
    EXPECT_TRUE(status_.empty()) << c.caso;
    EXPECT_EQ("", URLTabelaIBPTax(Conn(), "SP")) << c.caso;
    EXPECT_EQ("(none)", StoredPeriod()) << c.caso;
  }
  EXPECT_EQ(0u, stub_.RequestCount());
}

TEST_F(IbptaxRefresh, DownloadErrorsGoToTheCaller) {
  SetConfig("infoGeral", "IBPTaxURL", Variant(stub_.BaseUrl() + "/x.csv"), Conn(), true);
  // This reply answers the next request in place of the handler from SetUp.
  stub_.Enqueue(fakes::Reply(500, "Internal Server Error"));
  EXPECT_THROW(Refresh(2), EDAZoHTTPError);
  EXPECT_EQ("(none)", StoredPeriod());

  // Nobody answers at that address.
  SetConfig("infoGeral", "IBPTaxURL", Variant(std::string("https://127.0.0.1:1/TabelaIBPTaxSP.csv")), Conn(), true);
  // An HTTP error status has its own exception type, checked above; for a refused connection any
  // std::exception will do.
  EXPECT_THROW(Refresh(2), std::exception);
  EXPECT_EQ("(none)", StoredPeriod());
}

TEST_F(IbptaxRefresh, InTheBackgroundTheTableArrivesAndAFailureComesBackAsText) {
  const struct {
    const char* caso;
    std::string url;
    bool falha;
  } casos[] = {
      {"the table", stub_.BaseUrl() + "/tabelas/SP.csv", false},
      {"unreachable", "https://127.0.0.1:1/TabelaIBPTaxSP.csv", true},
      {"no address", "", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Exec("DELETE FROM ncm");
    Exec("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'IBPTAXSEMESTRE'");
    SetConfig("infoGeral", "IBPTaxURL", Variant(c.url), Conn(), true);
    const size_t antes = stub_.RequestCount();
    TFixedConnectivity probe(true);
    TAtualizacaoIBPTax opcoes;
    opcoes.Relogio = [] { return EncodeDate(2026, 7, 10); };
    opcoes.Conectividade = &probe;
    // Declared outside the job's block because the callback writes to both by reference, so they
    // have to outlive the job.
    std::vector<std::string> fins;
    bool noPrincipal = false;
    {
      // The job receives connection parameters, not the test's open connection, which stays with
      // this thread.
      TAtualizacaoIBPTaxEmSegundoPlano job(Params(), "SP", opcoes, [&](const std::string& erro) {
        fins.push_back(erro);
        noPrincipal = IsMainThread();
      });
      // The callback is delivered on the main thread, which is this one, so it has to serve queued
      // calls while waiting; a plain blocking wait would keep the result from arriving.
      ASSERT_TRUE(ServeMainThreadUntil([&] { return job.Terminada(); }, std::chrono::seconds(60)));
    }
    ASSERT_EQ(1u, fins.size());
    EXPECT_TRUE(noPrincipal);
    // An empty text means no error, and that includes the case without an address, where nothing
    // was downloaded.
    EXPECT_EQ(c.falha, !fins[0].empty()) << fins[0];
    const bool baixou = !c.falha && !c.url.empty();
    EXPECT_EQ(baixou ? antes + 1 : antes, stub_.RequestCount());
    EXPECT_EQ(baixou ? "1" : "(none)", StoredPeriod());
    // Six lines leave four codes: the kind 1 line is left out and the two for 22030000 share a
    // row.
    EXPECT_EQ(baixou ? 4u : 0u, Codes().size());
  }
}

TEST_F(IbptaxRefresh, TheApiAddressIsASetting) {
  // With no IBPTaxAPI row stored the built-in address applies; once stored, the setting replaces
  // it.
  EXPECT_EQ(TDAZoIBPTax::kURLAPIPadrao, URLAPIIBPTax(Conn()));
  SetConfig("infoGeral", "IBPTaxAPI", Variant(stub_.BaseUrl()), Conn(), true);
  EXPECT_EQ(stub_.BaseUrl(), URLAPIIBPTax(Conn()));
}

}  // namespace

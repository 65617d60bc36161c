/*
 * Drives the update check from end to end against a local TLS stub, scripted dialogs and a test
 * database. SetUp points the configured address at the stub. Each test then fills in the answers
 * it wants, calls Execute and looks at the result, the requests received, the boxes shown and the
 * rows of the block table. A check asks the configured address for a second address, posts a coded
 * line there, and gets back a line with the digest and address of the package, which it downloads
 * and verifies before handing over to the updater inside it. Ending the program is only counted,
 * so a hand-off can be observed from the same process.
 */
#include "shell/atualizador.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/scripted_dialogs.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "fakes/http_stub.h"
#include "platform/access/access_control.h"
#include "platform/db/query.h"
#include "platform/rtl/app_paths.h"
#include "support/schema_db_test.h"
#include "platform/rtl/text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Answers with a fixed value, so a test can be offline while the stub is still up and counting
// requests.
class Conexao : public net::IConnectivity {
 public:
  explicit Conexao(bool ligada) : ligada_(ligada) {}
  bool Connected() const override { return ligada_; }

 private:
  bool ligada_;
};

void PutInt(std::string& out, uint32_t v) {
  // Lowest byte first, whatever the byte order of the machine: 300 (0x12C) becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An update package as the service sends it: a zlib stream of count, then name, size, data and a separator.
std::string Pacote(const std::vector<std::pair<std::string, std::string>>& arquivos) {
  std::string raw;
  PutInt(raw, static_cast<uint32_t>(arquivos.size()));
  for (const auto& [nome, dados] : arquivos) {
    PutInt(raw, static_cast<uint32_t>(nome.size()));
    raw += nome;
    PutInt(raw, static_cast<uint32_t>(dados.size()));
    // The size written before covers dados alone; the newline separator lies outside it. "binario"
    // is announced as 7 and takes 8 bytes.
    raw += dados + "\n";
  }
  // compress fails when the buffer is too small, so it starts at the worst-case size. The call
  // then puts the real length in len, and the resize cuts the unused zero bytes that would
  // otherwise travel with the package.
  uLongf len = compressBound(raw.size());
  std::string out(len, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  out.resize(len);
  return out;
}

std::string Md5(const std::string& bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string r;
  // High half of the byte first, in small letters: 0xAF gives "af". MD5 has 16 bytes, so the text
  // has 32 characters.
  for (unsigned i = 0; i < n; ++i) r += std::string{hex[d[i] >> 4], hex[d[i] & 15]};
  return r;
}

// Cuts one field out of a multipart form body: finds the part by its name, skips the blank line
// that closes the part's headers and takes everything up to the next boundary. A field that is not
// there gives "<ausente>", so a comparison fails with a readable value instead of an empty one.
std::string Campo(const std::string& corpo, const std::string& nome) {
  std::string marca = "name=\"" + nome + "\"";
  size_t i = corpo.find(marca);
  if (i == std::string::npos) return "<ausente>";
  i = corpo.find("\r\n\r\n", i) + 4;
  return corpo.substr(i, corpo.find("\r\n--", i) - i);
}

// Turns %41 into A. A percent sign without two characters after it is copied as it stands, and a
// plus sign stays a plus sign.
std::string DecodificarURL(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// A file that cannot be opened gives an empty string, not an exception.
std::string Ler(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fakes::TStubOptions TlsOptions() {
  fakes::TStubOptions o;
  o.tls = true;
  return o;
}

class Atualizacao : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // lines below would go on with a database that was not set up.
    if (HasFatalFailure()) return;
    // The space in the folder name is deliberate: it has to survive the trip to the updater as
    // part of an argument.
    SetApplicationFolder(pasta.Path().string() + "/Meu Programa/");
    fs::create_directories(pasta / "Meu Programa");
    // Other keys give an empty text. With the digits of the CNPJ below, these two values make up
    // the request text 12345678000195!VLMR!3.10.4.70.
    SetExecutableVersionInfo([](const std::string& chave) {
      return chave == "FileVersion" ? std::string("3.10.4.70") : chave == "COD" ? std::string("VLMR") : std::string();
    });
    SetMachineIdSource([] { return std::string("ESTACAO1"); });
    DadosEmpresa.CNPJ = "12.345.678/0001-95";
    SetConfig("InfoGeral", "url", stub.BaseUrl() + "/services.php", Conn(), true);
    atualizador.Conector = &Conn();
    // The program's schema version equals the one the database records.
    atualizador.VersaoBD = GetConfig("MYSQL", "VERSAO_BD", 0, Conn()).AsInteger();
    atualizador.Http.caFile = stub.CaFile();
    atualizador.Conectividade = &online;
    // Counts instead of ending the process, so a test can tell one hand-off from none or two.
    atualizador.Terminar = [this] { ++terminados; };
    // The handler reads the answer fields when a request arrives, so a test may change them
    // between two calls of Execute.
    stub.SetHandler([this](const fakes::TStubRequest& r) { return Responder(r); });
  }

  // The service: "serv" gives the address proper, "line" the answer, the package and its signature by path.
  fakes::TStubResponse Responder(const fakes::TStubRequest& r) {
    fakes::TStubResponse resp;
    if (r.target == "/services.php") {
      // The default address has ".com" in its path because the updater posts to no address without
      // it.
      resp.body = primeiraResposta.empty() ? stub.BaseUrl() + "/update.com.php" : primeiraResposta;
    } else if (r.target == "/update.com.php") {
      // Kept free of URL escapes but still in the coding of MontarLinha; the tests decode it with
      // DecodificarLinha.
      linhasRecebidas.push_back(DecodificarURL(Campo(r.body, "line")));
      resp.body = segundaResposta;
    } else if (r.target == "/pacote.zlib") {
      resp.body = pacote;
    } else if (r.target == "/pacote.zlib.sig" && !assinatura.empty()) {
      resp.body = assinatura;
    } else {
      // The signature also ends up here while assinatura is empty, so an unsigned package looks
      // like one whose signature file does not exist.
      resp.status = 404;
      resp.reason = "Not Found";
    }
    return resp;
  }
  // An answer line announcing the package.
  std::string Anuncio(const std::string& md5) {
    // Digest and address are joined without a separator, so md5 must have exactly 32 characters
    // for LerResposta to split them in the right place.
    return TAtualizador::MontarLinha(md5 + stub.BaseUrl() + "/pacote.zlib", 20, 33);
  }
  // A package holding an updater that records its arguments and standard input.
  void PacoteComAtualizador() {
    std::string registro = (pasta / "registro").string();
    // The script writes its arguments one per line, then its standard input, then its working
    // folder. The last goes to a .tmp file that is renamed to .pwd, so once .pwd exists all three
    // records are complete.
    pacote = Pacote({{"Atualizador", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + registro +
                                         ".args'\ncat > '" + registro + ".stdin'\npwd > '" + registro + ".tmp' && mv '" + registro + ".tmp' '" + registro + ".pwd'\n"},
                     {"Velmora.novo", "binario"}});
  }
  // Gives the first column of the first row as a number, so the query must return a row. It runs
  // on the fixture's own connection and therefore also sees rows that connection has not
  // committed.
  int Linhas(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    return q.Field(0).AsInteger();
  }

  testsupport::TempDir pasta;
  fakes::THttpStub stub{TlsOptions()};
  Conexao online{true};
  TAtualizador atualizador;
  TScriptedDialogs dialogs;
  // Built from dialogs and so declared after it; members are destroyed in reverse order, which
  // ends the scope while dialogs still exists.
  TDialogProviderScope escopo{dialogs};
  // Left empty, primeiraResposta selects the default second address, segundaResposta is sent as an
  // empty answer, which means no update, and assinatura gives a 404.
  std::string primeiraResposta, segundaResposta, pacote, assinatura;
  std::vector<std::string> linhasRecebidas;
  int terminados = 0;
};

TEST_F(Atualizacao, RequestTextAndLinesRoundTrip) {
  // The CNPJ set as 12.345.678/0001-95 goes out as digits only.
  EXPECT_EQ(TAtualizador::TextoPedido(), "12345678000195!VLMR!3.10.4.70");
  std::string linha = TAtualizador::MontarLinha("12345678000195!VLMR!3.10.4.70", 17, 40);
  EXPECT_EQ(TAtualizador::DecodificarLinha(linha), "12345678000195!VLMR!3.10.4.70");
  EXPECT_EQ(DecodificarURL(CodificarURL(linha)), linha);
  // The decoded text splits after 32 characters: the digest comes first and the rest is the
  // address. A text that is no valid line gives false, not an exception.
  std::string md5, endereco;
  ASSERT_TRUE(TAtualizador::LerResposta(TAtualizador::MontarLinha(std::string(32, 'A') + "https://x.com/p", 50, 16),
                                        md5, endereco));
  EXPECT_EQ(md5, std::string(32, 'A'));
  EXPECT_EQ(endereco, "https://x.com/p");
  EXPECT_FALSE(TAtualizador::LerResposta("curto", md5, endereco));
  // Characters are swapped one for one: slash becomes ~, space becomes | and colon becomes ^. The
  // coded folder therefore has no spaces.
  EXPECT_EQ(TAtualizador::PastaCodificada("/opt/Velmora X"), "~opt~Velmora|X");
  EXPECT_EQ(TAtualizador::PastaCodificada("C:/Program Files/X"), "C^~Program|Files~X");
}

TEST_F(Atualizacao, NoUpdateIsAskedOncePerDayAndOfflineEndsSilently) {
  Conexao offline(false);
  atualizador.Conectividade = &offline;
  TRetornoAtualizacao r;
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(stub.RequestCount(), 0u);
  EXPECT_TRUE(dialogs.Calls().empty());

  // The offline run did not record the day, so this daily check still goes out.
  atualizador.Conectividade = &online;
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(r.Situacao, saSemAtualizacao);
  EXPECT_EQ(r.Mensagem, "Esta versão do sistema não possui atualizações disponíveis.");
  EXPECT_EQ(dialogs.Last().Titulo, "Atualização");
  // Three tries of the second step, each answered empty.
  EXPECT_EQ(stub.RequestCount(), 4u);
  ASSERT_FALSE(linhasRecebidas.empty());
  EXPECT_EQ(TAtualizador::DecodificarLinha(linhasRecebidas[0]), "12345678000195!VLMR!3.10.4.70");
  fakes::TStubRequest primeiro = stub.Requests()[0];
  EXPECT_EQ(primeiro.Header("Accept"), "text/html, */*");
  EXPECT_EQ(Campo(primeiro.body, "serv"), "atualizar");

  // One request for the address and three tries make 4. The second daily check adds none; the
  // manual one ignores the recorded day and makes the same four again, giving 8.
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(stub.RequestCount(), 4u) << "the day is recorded";
  atualizador.Execute(Manual, r);
  EXPECT_EQ(stub.RequestCount(), 8u) << "on demand it asks again";
}

// The count stops at 1 because the check ends before the second step. A recorded day would keep it
// at 1 on the next daily check; it rises to 2 instead.
TEST_F(Atualizacao, AnAddressWithoutDotComIsNeverPostedToAndTheDayIsNotRecorded) {
  primeiraResposta = stub.BaseUrl() + "/update.php";
  TRetornoAtualizacao r;
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(r.Mensagem, "Não foi possível verificar se o sistema tem atualizações disponíveis.");
  EXPECT_EQ(stub.RequestCount(), 1u);
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(stub.RequestCount(), 2u);
}

TEST_F(Atualizacao, PlainHttpStopsTheUpdateWithAPlainMessage) {
  SetConfig("InfoGeral", "url", std::string("http://127.0.0.1:1/services.php"), Conn(), true);
  TRetornoAtualizacao r;
  atualizador.Execute(Manual, r);
  EXPECT_EQ(r.Situacao, saSemAtualizacao);
  EXPECT_NE(r.Mensagem.find("deve usar https: http://127.0.0.1:1/services.php"), std::string::npos) << r.Mensagem;
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Last().Flags, 64);
  EXPECT_EQ(stub.RequestCount(), 0u);
}

// Every way a check can fail before the hand-off leaves the program's session, and the work other windows
// have not committed on it, as it was; the login then works on the same connection.
TEST_F(Atualizacao, AFailedCheckLeavesTheSharedConnectionAsItWas) {
  struct TCaso {
    const char* nome;
    std::optional<std::string> url;  // nullopt: no row at all
    std::string primeira;            // the service's first answer ("" the default)
    std::string segunda;             // the answer line
    size_t mensagensDiarias;         // boxes of the daily check
    const char* manual;              // start of the on-demand message
  };
  const std::string base = stub.BaseUrl();
  // Without a configured address the daily check stays quiet and only the manual one says so,
  // hence the 0 boxes of the first two cases. The others show one box a day.
  const std::vector<TCaso> casos = {
      {"no row", std::nullopt, "", "", 0, "Nenhum endereço de atualização está configurado."},
      {"empty", std::string("  "), "", "", 0, "Nenhum endereço de atualização está configurado."},
      {"plain http", std::string("http://127.0.0.1:1/services.php"), "", "", 1, "Não foi possível verificar"},
      {"unreachable", std::string("https://127.0.0.1:1/services.php"), "", "", 1, "Não foi possível verificar"},
      {"service over http", base + "/services.php", "http://x.com/update.com.php", "", 1, "Não foi possível verificar"},
      {"bad answer line", base + "/services.php", "", "@@", 1, "Não foi possível verificar"},
      {"package over http", base + "/services.php", "",
       TAtualizador::MontarLinha(std::string(32, 'a') + "http://x.com/pacote.zlib", 20, 33), 1,
       "Não foi possível verificar"},
      {"package missing", base + "/services.php", "",
       TAtualizador::MontarLinha(std::string(32, 'a') + base + "/nada.zlib", 20, 33), 1,
       "O arquivo de atualização está corrompido."},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (caso.url) SetConfig("InfoGeral", "url", *caso.url, Conn(), true);
    else {
      Conn().ExecDirect("DELETE FROM configuracoes WHERE grupo = 'INFOGERAL' AND chave = 'URL'");
      // Committed at once, so that the insert below is the only open work on the connection.
      Conn().Commit();
    }
    primeiraResposta = caso.primeira;
    segundaResposta = caso.segunda;
    // Forgets the last check, so that a recorded day cannot make the daily run of this case skip
    // its work.
    TConfigIni::GetInstance().SetUltChecAtualizacao(0);
    // The server gives each session its own number. The same number after the check shows that the
    // connection was not dropped and opened again, which would have lost the pending insert.
    const int sessao = Linhas("SELECT CONNECTION_ID()");
    // A window's work not committed yet.
    Conn().ExecDirect("INSERT INTO block (serial) VALUES ('PENDENTE')");
    for (TTipoAtualizador tipo : {Automatica, Manual}) {
      dialogs.Clear();
      TRetornoAtualizacao r;
      try {
        atualizador.Execute(tipo, r);
      } catch (const Exception& e) {
        // A package that never arrived is an error of the check, raised as such.
        EXPECT_EQ(std::string(e.what()).rfind("TAtualizador.Execute: \r", 0), 0u) << e.what();
        // Filled in by hand because Execute threw before returning a message; the comparison with
        // caso.manual below then covers this path too.
        r.Mensagem = "O arquivo de atualização está corrompido.";
      }
      if (tipo == Automatica) {
        EXPECT_EQ(dialogs.Calls().size(), caso.mensagensDiarias);
      } else {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message and leaves its details free.
        EXPECT_EQ(r.Mensagem.rfind(caso.manual, 0), 0u) << r.Mensagem;
      }
      for (const TDialogCall& c : dialogs.Calls()) EXPECT_NE(c.Flags, 16) << c.Texto;
    }
    EXPECT_TRUE(Conn().Connected());
    EXPECT_EQ(Linhas("SELECT CONNECTION_ID()"), sessao);
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM block WHERE serial = 'PENDENTE'"), 1);
    // Another session sees committed rows only: 0 here against 1 on the program's connection means
    // the insert is still pending.
    auto outra = Connect();
    db::TQuery vista(*outra, "SELECT COUNT(*) FROM block");
    vista.Open();
    EXPECT_EQ(vista.Field(0).AsInteger(), 0) << "nothing was committed";
    EXPECT_EQ(terminados, 0);
    // Drops PENDENTE before the login runs; a commit there would otherwise keep the row and spoil
    // the counts of the next case.
    Conn().Rollback();

    access_control::TAccessControl acesso(Conn());
    acesso.CriarOperadorInicial();
    EXPECT_EQ(acesso.Login("qelvir", "qelvir").Resultado, access_control::TResultadoLogin::rlOk);
  }
}

TEST_F(Atualizacao, ACorruptPackageIsReportedAndRetriedNextTime) {
  PacoteComAtualizador();
  // A well-formed digest that does not fit the package: the line is accepted and the failure comes
  // only after the download.
  segundaResposta = Anuncio(std::string(32, '0'));
  TRetornoAtualizacao r;
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(r.Situacao, saAtualizacaoPendente);
  EXPECT_EQ(r.Mensagem, "O arquivo de atualização está corrompido.");
  EXPECT_EQ(terminados, 0);
  EXPECT_EQ(Linhas("SELECT COUNT(*) FROM block"), 0);
  size_t antes = stub.RequestCount();
  atualizador.Execute(Automatica, r);
  EXPECT_GT(stub.RequestCount(), antes);
}

TEST_F(Atualizacao, HandOffTakesTheLockAndPassesSecretsOnStandardInputOnly) {
  PacoteComAtualizador();
  // Announced in capitals; the digest of the file is written in small letters.
  segundaResposta = Anuncio(UpperCase(Md5(pacote)));
  TRetornoAtualizacao r;
  atualizador.Execute(Automatica, r);
  EXPECT_EQ(r.Situacao, saAtualizando);
  EXPECT_EQ(r.Mensagem, "Fazendo download.");
  EXPECT_EQ(terminados, 1);
  // The updater runs in the background; wait for what it writes.
  fs::path registro = pasta / "registro.pwd";
  // Waits at most 5 seconds, 500 rounds of 10 ms.
  for (int i = 0; i < 500 && !fs::exists(registro); ++i) usleep(10000);
  std::vector<std::string> args = SplitLines(Ler(pasta / "registro.args"));
  const db::TConnectionParams& p = Conn().Params();
  // The order is what the updater receives: host, port, database, user, the database once more and
  // the coded folder.
  std::vector<std::string> esperado = {p.host, std::to_string(p.port), DatabaseName(), p.user, DatabaseName(),
                                       TAtualizador::PastaCodificada(pasta.Path().string() + "/Meu Programa/")};
  EXPECT_EQ(args, esperado);
  // Password first, then the key, one line each. Standard input does not show in the process list,
  // as arguments do.
  EXPECT_EQ(Ler(pasta / "registro.stdin"), p.password + "\n" + std::to_string(ChaveConfig) + "\n");
  EXPECT_EQ(Ler(pasta / "registro.args").find(p.password), std::string::npos);
  EXPECT_EQ(fs::path(Trim(Ler(registro))), fs::path(atualizador.ArquivoDestino()).parent_path());
  // The folder with the unpacked files is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(fs::path(atualizador.ArquivoDestino()).parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(Ler(fs::path(atualizador.ArquivoDestino()).parent_path() / "Velmora.novo"), "binario");
  db::TQuery q(Conn(), "SELECT serial FROM block");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.Field(0).AsString(), "ESTACAO1");

  // The lock is this station's: releasing it at the next start removes it; another station's row stays.
  atualizador.LiberaConexoes(Conn());
  Conn().Open();
  EXPECT_EQ(Linhas("SELECT COUNT(*) FROM block"), 0);
  Conn().ExecDirect("INSERT INTO block (serial) VALUES ('OUTRA')");
  // Committed, so that no rollback or closed connection during the release can remove the row in
  // place of LiberaConexoes.
  Conn().Commit();
  EXPECT_FALSE(atualizador.ChecaPermissaoConexao());
  atualizador.LiberaConexoes(Conn());
  Conn().Open();
  EXPECT_EQ(Linhas("SELECT COUNT(*) FROM block"), 1);
}

TEST_F(Atualizacao, ASecondaryServerOrANewerRecordedVersionHandsOverWithoutTheLock) {
  PacoteComAtualizador();
  segundaResposta = Anuncio(Md5(pacote));
  for (int caso = 0; caso < 2; ++caso) {
    if (caso == 0) {
      SetConfig("MYSQL", "QTDESERV", 2, Conn(), true);
      SetConfig("MYSQL", "IDSERV", 2, Conn(), true);
    } else {
      SetConfig("MYSQL", "QTDESERV", 1, Conn(), true);
      SetConfig("VLMR", "VersaoAtual", std::string("3.10.5.1"), Conn(), true);
    }
    TRetornoAtualizacao r;
    // A manual check, so the day recorded by the first round cannot skip the second.
    atualizador.Execute(Manual, r);
    EXPECT_EQ(r.Situacao, saAtualizando) << caso;
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM block"), 0) << caso;
  }
  EXPECT_EQ(terminados, 2);
}

TEST_F(Atualizacao, WithAPublicKeyThePackageMustCarryItsSignature) {
  EVP_PKEY* chave = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &chave);
  EVP_PKEY_CTX_free(ctx);
  unsigned char publica[32];
  size_t n = sizeof publica;
  EVP_PKEY_get_raw_public_key(chave, publica, &n);
  TConfigIni::GetInstance().GravarValor("InfoGeral", "ChavePublicaAtualizacao",
                                        Trim(StreamParaBase64(std::string(reinterpret_cast<char*>(publica), n))));
  PacoteComAtualizador();
  // The digest is right in all three rounds, which leaves the signature to decide.
  segundaResposta = Anuncio(Md5(pacote));
  auto assinar = [&](const std::string& dados) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument must be null and the data goes in with
    // a single EVP_DigestSign call. Its signatures are always 64 bytes long.
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, chave);
    size_t tamanho = 64;
    std::string sig(tamanho, '\0');
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &tamanho,
                   reinterpret_cast<const unsigned char*>(dados.data()), dados.size());
    EVP_MD_CTX_free(md);
    return sig;
  };
  TRetornoAtualizacao r;
  // Missing, then made over other bytes, then right.
  for (const std::string& sig : {std::string(), assinar("outro pacote"), assinar(pacote)}) {
    assinatura = sig;
    // A new updater each round, set up like the fixture's, so that nothing carries over from the
    // round before.
    TAtualizador novo;
    novo.Conector = &Conn();
    novo.VersaoBD = atualizador.VersaoBD;
    novo.Http.caFile = stub.CaFile();
    novo.Conectividade = &online;
    novo.Terminar = [this] { ++terminados; };
    novo.Execute(Manual, r);
    // Ed25519 gives the same signature for the same key and data, so signing pacote again yields
    // equal bytes and picks out the third round.
    EXPECT_EQ(r.Situacao, sig == assinar(pacote) ? saAtualizando : saAtualizacaoPendente);
  }
  EXPECT_EQ(terminados, 1);
  EVP_PKEY_free(chave);
}

TEST_F(Atualizacao, TwoStationsTakeTheLockOnce) {
  auto outra = Connect();
  TAtualizador segunda;
  segunda.Conector = outra.get();
  atualizador.BloquearBanco();
  SetMachineIdSource([] { return std::string("ESTACAO2"); });
  // The machine id is cached. Without clearing it the second updater would still call itself
  // ESTACAO1 and the last check could not tell the stations apart.
  ClearMachineIdCache();
  segunda.BloquearBanco();
  EXPECT_EQ(Linhas("SELECT COUNT(*) FROM block"), 1);
  db::TQuery q(Conn(), "SELECT serial FROM block");
  q.Open();
  EXPECT_EQ(q.Field(0).AsString(), "ESTACAO1");
}

}  // namespace

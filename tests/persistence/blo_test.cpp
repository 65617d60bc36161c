#include "persistence/blo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/schema/table_definitions.h"
#include "database/schema_driver.h"
#include "persistence/pessoas_blo.h"
#include "persistence/produtos_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "support/db_test.h"
#include "test_dtos.h"

namespace {

using TListaPessoas = TObjLstDto<TPessoasDto>;

// A table whose key has no counter, so getId answers null for it.
class TSemContadorDto : public TDto {
 public:
  TSemContadorDto() {
    Id = AddField<TIntegerField>("Id", "id", "", TKeyField::AutoInc, 0);
    Nome = AddField<TStringField>("Nome", "nome", "", TKeyField::Normal, "", -1);
  }
  std::string GetTableName() const override { return "sem_contador"; }
  TIntegerField* Id;
  TStringField* Nome;
};

// No key field at all.
class TAnotacaoDto : public TDto {
 public:
  TAnotacaoDto() { Texto = AddField<TStringField>("Texto", "texto", "", TKeyField::Normal, "", -1); }
  std::string GetTableName() const override { return "anotacoes"; }
  TStringField* Texto;
};

// Nothing the INSERT writes.
class TSoConsultaDto : public TDto {
 public:
  TSoConsultaDto() { Nome = AddField<TStringField>("Nome", "nome", "", TKeyField::ForeignField, "", -1); }
  std::string GetTableName() const override { return "consultas"; }
  TStringField* Nome;
};

std::vector<std::string> Nomes(const TListaPessoas* list) {
  std::vector<std::string> names;
  if (list)
    for (const TPessoasDto* dto : *list) names.push_back(dto->RazaoSocial->Value());
  return names;
}

// The real pessoas and produtos tables, with getId, through the schema driver.
class BloTest : public testsupport::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    db::TConnectionParams p = testsupport::ServerParams(false);
    TDB driver;
    driver.Nome = DatabaseName();
    driver.Host = p.host;
    driver.Porta = static_cast<int32_t>(p.port);
    driver.Usuario = p.user;
    driver.Senha = p.password;
    driver.AddTabela(DefinirTabelaConfiguracoes(&Conn(), "/opt/velmora/"), 1, nullptr, {});
    driver.AddTabela(DefinirTabelaCidades(), 1, nullptr, {});
    driver.AddTabela(DefinirTabelaPessoas(), 2, nullptr, {});
    driver.AddTabela(DefinirTabelaCategorias(), 1, nullptr, {});
    driver.AddTabela(DefinirTabelaGrupoProdutos(), 2, nullptr, {});
    driver.AddTabela(DefinirTabelaMarcas(), 1, nullptr, {});
    // A new table needs none of the products' upgrades and stock clean-ups, which reach the stock tables;
    // synchronised products install no triggers of their own either.
    auto produtos = DefinirTabelaProdutos(true);
    produtos->Extras.clear();
    driver.AddTabela(std::move(produtos), 3, nullptr, {});
    driver.CriarDB();
    driver.Disconnect();
    Conn().Commit();
  }

  std::string Valor(const std::string& sql) {
    db::TQuery q(Conn(), sql);
    q.Open();
    if (q.Eof()) return "<none>";
    return q.Field(0).IsNull() ? "null" : q.Field(0).AsString();
  }
  int64_t Contar(const std::string& sql) { return std::stoll(Valor(sql)); }

  // A new person through the business object.
  int32_t NovaPessoa(const std::string& nome, const std::function<void(TPessoasDto&)>& preencher = {}) {
    TPessoasDto dto;
    dto.RazaoSocial->SetValue(nome);
    if (preencher) preencher(dto);
    TPessoasBlo blo(Conn());
    blo.SetDto(&dto);
    TReturnBoolean r = blo.Post();
    EXPECT_FALSE(r.HasError) << r.Mensage;
    return dto.IdPessoa->Value();
  }

  // The one person of that name, read back; the caller owns the list.
  std::unique_ptr<TListaPessoas> Ler(const std::string& nome) {
    TPessoasBlo blo(Conn());
    TReturnObjLstDto<TPessoasDto> r = blo.SelectByNome(nome);
    std::unique_ptr<TListaPessoas> list(r.Value);
    EXPECT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(list ? list->Count() : 0, 1);
    return list;
  }
};

TEST_F(BloTest, InsertDrawsTheKeyAndWritesOnlyTheFieldsSet) {
  // A key drawn is used up, never handed out twice: the insert takes the next one. An SQL draw holds the table's
  // counter until its transaction ends; the program's draws wait for it, so it is committed first.
  const int64_t expected = std::stoll(Valor("SELECT getId(\"pessoas\") AS id")) + 1;
  Conn().Commit();
  TPessoasDto dto;
  dto.RazaoSocial->SetValue("Mercado Central");
  dto.Tipo->SetValue("J");
  TPessoasBlo blo(Conn());
  blo.SetDto(&dto);
  TReturnBoolean r = blo.Insert();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(r.Mensage, "");
  EXPECT_EQ(blo.SQL(), "INSERT INTO pessoas (`idPessoa`, `tipo`, `razaoSocial`) VALUES (:p1, :p2, :p3)");
  EXPECT_EQ(dto.IdPessoa->Value(), expected);
  EXPECT_EQ(dto.IdPessoa->RecordedValue(), expected);
  EXPECT_EQ(dto.State(), TState::Ready);

  const std::string id = std::to_string(expected);
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', razaoSocial, tipo, status, codPais, tpCliente, estadoCivil, diaVencimento, "
                  "limiteCredito) FROM pessoas WHERE idPessoa = " +
                  id),
            "Mercado Central|J|A|1058|N|So|0|0.00");
  EXPECT_EQ(Valor("SELECT dtNascimento FROM pessoas WHERE idPessoa = " + id), "null");

  // Nothing committed: another session does not see the row, and a rollback takes it away.
  auto outra = Connect();
  db::TQuery q(*outra, "SELECT COUNT(*) FROM pessoas WHERE idPessoa = " + id);
  q.Open();
  EXPECT_EQ(q.Field(0).AsInt64(), 0);
  Conn().Rollback();
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE idPessoa = " + id), 0);
}

TEST_F(BloTest, ANullKeyFromGetIdFailsTheInsert) {
  Conn().ExecDirect("CREATE TABLE sem_contador (id INT NOT NULL PRIMARY KEY, nome VARCHAR(20))");
  TSemContadorDto dto;
  dto.Nome->SetValue("sem chave");
  TBLO<TSemContadorDto> blo(Conn());
  blo.SetDto(&dto);
  TReturnBoolean r = blo.Post();
  EXPECT_TRUE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_EQ(r.Mensage, "sem_contador: Não foi possível obter a chave do novo registro.");
  EXPECT_EQ(blo.SQL(), "");
  EXPECT_EQ(dto.State(), TState::Insert);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM sem_contador"), 0);
}

// A block drawer makes one draw per block: its keys follow at this server's step, the next block starts past
// them, and single draws in between never meet them.
TEST_F(BloTest, ABlockDrawerHandsOutItsBlockAndThenDrawsTheNext) {
  Configurar("MYSQL", "IDSERV", "2");
  Configurar("MYSQL", "QTDESERV", "3");
  Conn().Commit();  // keys are drawn on a session of their own, which reads committed settings
  blo_sql::TKeyDrawer bloco(Conn(), "pessoas", 3);
  std::vector<int64_t> chaves;
  chaves.push_back(bloco.Next());
  const int64_t avulsa = blo_sql::ProximaChave(Conn(), "pessoas");  // drawn while the block is being used
  for (int i = 0; i < 4; ++i) chaves.push_back(bloco.Next());
  EXPECT_EQ(chaves, (std::vector<int64_t>{2, 5, 8, 14, 17}));
  EXPECT_EQ(avulsa, 11);
  EXPECT_EQ(blo_sql::ProximaChave(Conn(), "pessoas"), 23);  // the second block's third key is taken too
  EXPECT_THROW(blo_sql::TKeyDrawer(Conn(), "pessoas", 0), EParamError);
  blo_sql::TKeyDrawer semContador(Conn(), "configuracoes", 5);
  EXPECT_THROW(semContador.Next(), Exception);
}

// Drawers of a few keys each, as a sale's items, take from the session's reserve: a draw of four times the last
// block leaves keys that the next drawers take without a round trip, and another connection draws past them.
TEST_F(BloTest, BlockDrawersTakeTheRestOfTheSessionsReserveBeforeDrawingAgain) {
  auto outra = Connect();
  auto cinco = [this] {
    blo_sql::TKeyDrawer itens(Conn(), "pessoas", 5);
    std::vector<int64_t> chaves;
    for (int i = 0; i < 5; ++i) chaves.push_back(itens.Next());
    return chaves;
  };
  const int64_t k = cinco().front();          // a draw of 5
  std::vector<int64_t> chaves = cinco();      // a draw of 20, 15 of them left
  chaves.push_back(blo_sql::ProximaChave(*outra, "pessoas"));
  for (int r = 0; r < 3; ++r)
    for (int64_t c : cinco()) chaves.push_back(c);  // the 15 left, no draw
  for (int64_t c : cinco()) chaves.push_back(c);    // a draw of 80 past the other connection's key
  for (int64_t& c : chaves) c -= k;
  std::vector<int64_t> esperadas;
  auto de = [&esperadas](int64_t primeira, int64_t ultima) {
    for (int64_t c = primeira; c <= ultima; ++c) esperadas.push_back(c);
  };
  de(5, 9);
  de(25, 25);
  de(10, 24);
  de(26, 30);
  EXPECT_EQ(chaves, esperadas);
}

// Within a session a connection draws a table's first key alone and the further ones in blocks of 4, 16, 64 and
// then 256, across its commits and rollbacks; other connections draw past the blocks, and what a block still
// holds when the session ends (or a statement may have changed the database) is skipped, never handed out.
TEST_F(BloTest, KeysOfOneSessionComeInGrowingBlocksThatEndWithIt) {
  auto outra = Connect();
  auto nossa = [this] { return blo_sql::ProximaChave(Conn(), "pessoas"); };
  auto dela = [&outra] { return blo_sql::ProximaChave(*outra, "pessoas"); };
  const int64_t k = nossa();
  std::vector<int64_t> chaves;
  chaves.push_back(nossa());  // a block of 4: k + 1 ... k + 4
  chaves.push_back(dela());   // its first key, past the block
  chaves.push_back(nossa());
  chaves.push_back(nossa());
  Conn().Commit();
  chaves.push_back(nossa());  // the block goes on after a commit
  chaves.push_back(nossa());  // a block of 16: k + 6 ... k + 21
  Conn().Rollback();
  chaves.push_back(nossa());  // and after a rollback
  Conn().Close();
  Conn().Open();
  chaves.push_back(nossa());  // a new session: alone again
  chaves.push_back(nossa());  // a block of 4: k + 23 ... k + 26
  Conn().ExecDirect("SET @velmora_teste = 1");
  chaves.push_back(nossa());  // alone again, past the rest of the block
  for (int64_t& c : chaves) c -= k;
  EXPECT_EQ(chaves, (std::vector<int64_t>{1, 5, 2, 3, 4, 6, 7, 22, 23, 27}));
  // Other tables keep blocks of their own.
  const int64_t marca = blo_sql::ProximaChave(Conn(), "marcas");
  EXPECT_EQ(blo_sql::ProximaChave(Conn(), "marcas"), marca + 1);

  // Blocks stop growing at 256: keys 1 + 4 + 16 + 64 + 256 drawn, the next block ends 256 keys further.
  outra->Commit();
  Conn().ExecDirect("SET @velmora_teste = 2");
  const int64_t inicio = nossa();
  for (int i = 1; i < 342; ++i) ASSERT_EQ(nossa(), inicio + i);
  EXPECT_EQ(dela(), inicio + 597);
  // A key drawn through the business object comes from the same blocks.
  TPessoasDto dto;
  dto.RazaoSocial->SetValue("Bloco");
  TPessoasBlo blo(Conn());
  blo.SetDto(&dto);
  ASSERT_FALSE(blo.Insert().HasError);
  EXPECT_EQ(dto.IdPessoa->Value(), inicio + 342);
}

// Stations drawing single keys and blocks of several sizes at once, then restarting, as a shop's stations do
// through a day: the blocks of one start never overlap one another, and after the restart every station draws
// past all that the first start reserved, the keys its unused blocks still held included.
TEST_F(BloTest, ConcurrentBlockDrawsNeverOverlapAndARestartDrawsPastEveryReservedKey) {
  Configurar("MYSQL", "IDSERV", "2");
  Configurar("MYSQL", "QTDESERV", "3");
  Conn().Commit();
  constexpr int kEstacoes = 6, kRodadas = 60;
  const int blocos[kEstacoes] = {1, 1, 3, 5, 7, 40};  // keys per drawer: single draws, a sale's items, an import
  std::vector<std::vector<int64_t>> chaves(kEstacoes);
  int64_t reservadoAte = 0;
  for (int partida = 0; partida < 2; ++partida) {
    std::vector<std::unique_ptr<db::TConnection>> conexoes;
    for (int e = 0; e < kEstacoes; ++e) conexoes.push_back(Connect());
    std::vector<std::string> falhas(kEstacoes);
    std::vector<std::thread> estacoes;
    for (int e = 0; e < kEstacoes; ++e) {
      estacoes.emplace_back([&, e] {
        try {
          for (int r = 0; r < kRodadas; ++r) {
            blo_sql::TKeyDrawer drawer(*conexoes[static_cast<size_t>(e)], "marcas", blocos[e]);
            for (int k = 0; k < blocos[e]; ++k) {
              const int64_t chave = drawer.Next();
              chaves[static_cast<size_t>(e)].push_back(chave);
              if (partida == 1 && chave < reservadoAte)
                throw Exception("a reserved key again: " + std::to_string(chave));
            }
          }
        } catch (const std::exception& erro) {
          falhas[static_cast<size_t>(e)] = erro.what();
        }
      });
    }
    for (std::thread& t : estacoes) t.join();
    for (int e = 0; e < kEstacoes; ++e) EXPECT_EQ(falhas[static_cast<size_t>(e)], "") << "station " << e;
    conexoes.clear();  // the stations end with keys of their last blocks unused
    Conn().Commit();   // a fresh snapshot of the counter
    reservadoAte = std::stoll(Valor("SELECT proximo FROM getid_contadores WHERE tabela = 'marcas'"));
  }
  std::vector<int64_t> todas;
  for (const std::vector<int64_t>& c : chaves) todas.insert(todas.end(), c.begin(), c.end());
  std::sort(todas.begin(), todas.end());
  EXPECT_EQ(std::adjacent_find(todas.begin(), todas.end()), todas.end()) << "a key handed out twice";
  EXPECT_EQ(std::count_if(todas.begin(), todas.end(), [](int64_t c) { return (c - 2) % 3 != 0; }), 0);
  EXPECT_EQ(todas.size(), size_t{2 * kRodadas * (1 + 1 + 3 + 5 + 7 + 40)});
  EXPECT_LT(todas.back(), reservadoAte);
}

// Eight stations insert through the business-object key path at once, committing at different paces, with
// server classes: every row is written, no key repeats and all stay in this server's class.
TEST_F(BloTest, EightStationsDrawingThroughTheKeyPathNeverShareAKey) {
  Configurar("MYSQL", "IDSERV", "2");
  Configurar("MYSQL", "QTDESERV", "3");
  Conn().Commit();
  constexpr int kEstacoes = 8, kRegistros = 300;
  std::vector<std::unique_ptr<db::TConnection>> conexoes;
  for (int e = 0; e < kEstacoes; ++e) {
    conexoes.push_back(Connect());
    conexoes.back()->ExecDirect("SET SESSION innodb_lock_wait_timeout = 10");
  }
  std::vector<std::string> falhas(kEstacoes);
  std::vector<std::thread> estacoes;
  for (int e = 0; e < kEstacoes; ++e) {
    estacoes.emplace_back([&, e] {
      db::TConnection& c = *conexoes[static_cast<size_t>(e)];
      const int porTransacao = std::vector<int>{1, 3, 7, 50}[static_cast<size_t>(e % 4)];
      try {
        db::TQuery inserir(c, "INSERT INTO marcas (idMarca, descricao) VALUES (:id, :d)");
        for (int i = 1; i <= kRegistros; ++i) {
          inserir.ParamByName("id") = blo_sql::ProximaChave(c, "marcas");
          inserir.ParamByName("d") = Concat("E", std::to_string(e));
          inserir.ExecSQL();
          if (i % porTransacao == 0) c.Commit();
          if (e == 3 && i % 40 == 0) c.Rollback();  // rolled back rows leave their keys unused
        }
        c.Commit();
      } catch (const std::exception& erro) {
        falhas[static_cast<size_t>(e)] = erro.what();
      }
    });
  }
  for (std::thread& t : estacoes) t.join();
  for (int e = 0; e < kEstacoes; ++e) EXPECT_EQ(falhas[static_cast<size_t>(e)], "") << "station " << e;
  EXPECT_EQ(Valor("SELECT CONCAT_WS('|', SUM(descricao <> 'E3'), SUM(descricao = 'E3') > 0, "
                  "SUM((idMarca - 2) % 3 <> 0)) FROM marcas"),
            std::to_string((kEstacoes - 1) * kRegistros) + "|1|0");
}

TEST_F(BloTest, AFailedInsertReportsTheServerAndKeepsTheDrawnKey) {
  TPessoasDto dto;
  dto.RazaoSocial->SetValue(std::string(46, 'x'));  // the column holds 45
  TPessoasBlo blo(Conn());
  blo.SetDto(&dto);
  TReturnBoolean r = blo.Insert();
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage.rfind("pessoas: ", 0), 0u) << r.Mensage;
  EXPECT_NE(r.Mensage.find("razaoSocial"), std::string::npos) << r.Mensage;
  EXPECT_EQ(blo.SQL(), "");
  EXPECT_GT(dto.IdPessoa->Value(), 0);
  EXPECT_EQ(dto.State(), TState::Insert);
}

TEST(Blo, RefusedWritesRunNothing) {
  db::TConnection fechada;  // any statement on it would fail with the client's text
  struct Caso {
    const char* nome;
    std::function<TReturnBoolean()> escrever;
    const char* mensagem;
  };
  TAnotacaoDto anotacao;
  anotacao.Texto->SetValue("lembrete");
  TBLO<TAnotacaoDto> anotacoes(fechada);
  anotacoes.SetDto(&anotacao);
  TSoConsultaDto consulta;
  consulta.Nome->SetValue("x");
  TBLO<TSoConsultaDto> consultas(fechada);
  consultas.SetDto(&consulta);
  TAnotacaoDto vazia;
  TBLO<TAnotacaoDto> vazias(fechada);
  vazias.SetDto(&vazia);
  TBLO<TAnotacaoDto> semRegistro(fechada);

  const Caso casos[] = {
      {"update without keys", [&] { return anotacoes.Update(); }, "anotacoes: Não existem existem campos primários"},
      {"delete without keys", [&] { return anotacoes.Delete(); }, "anotacoes: Não existem campos primários"},
      {"insert of nothing writable", [&] { return consultas.Insert(); }, "consultas: Não existem campos para inserir"},
      {"insert of null fields", [&] { return vazias.Insert(); }, "anotacoes: Não existem dados para inserir"},
      {"post without a record", [&] { return semRegistro.Post(); }, "Nenhum registro informado."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TReturnBoolean r = c.escrever();
    EXPECT_TRUE(r.HasError);
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, c.mensagem);
  }
}

TEST_F(BloTest, UpdateWritesTheChangedColumnAndEveryNullOne) {
  NovaPessoa("Padaria Sol", [](TPessoasDto& p) { p.Tipo->SetValue("J"); });
  auto list = Ler("Padaria Sol");
  ASSERT_EQ(list->Count(), 1);
  TPessoasDto& dto = *list->First();
  dto.NomeFantasia->SetValue("Sol");
  EXPECT_EQ(dto.State(), TState::Update);
  TPessoasBlo blo(Conn());
  blo.SetDto(&dto);
  TReturnBoolean r = blo.Post();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_TRUE(r.Value);
  EXPECT_EQ(dto.State(), TState::Ready);

  // The lines: "UPDATE pessoas", "SET", the items (each after the first led by ","), "WHERE", the key.
  const std::vector<std::string> lines = SplitLines(blo.SQL());
  ASSERT_GE(lines.size(), 5u) << blo.SQL();
  EXPECT_EQ(lines[0], "UPDATE pessoas");
  EXPECT_EQ(lines[1], "SET");
  EXPECT_EQ(lines[lines.size() - 2], "WHERE");
  EXPECT_EQ(lines.back().rfind("`idPessoa` = :p", 0), 0u) << lines.back();
  // Items in property order; the marker's number is left out.
  std::vector<std::string> items;
  for (size_t i = 2; i + 2 < lines.size(); ++i) {
    EXPECT_EQ(lines[i][0] == ',', i > 2) << lines[i];
    std::string item = i == 2 ? lines[i] : lines[i].substr(1);
    const size_t marker = item.find(" = :p");
    items.push_back(marker == std::string::npos ? item : item.substr(0, marker + 5));
  }
  std::vector<std::string> expected;
  for (const auto& p : dto.PublishedFields()) {
    if (p.Field->IsNull()) expected.push_back(p.Field->FieldName() + " = NULL");
    if (p.Field == dto.NomeFantasia) expected.push_back("`nomeFantasia` = :p");
  }
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(items, expected);
  EXPECT_EQ(Valor("SELECT nomeFantasia FROM pessoas WHERE idPessoa = " + std::to_string(dto.IdPessoa->Value())), "Sol");
}

TEST_F(BloTest, AChangedKeyMovesTheRowAndDeleteUsesTheCurrentKey) {
  const int32_t id = NovaPessoa("Oficina Lua");
  auto list = Ler("Oficina Lua");
  TPessoasDto& dto = *list->First();
  dto.IdPessoa->SetValue(id + 100);
  TPessoasBlo blo(Conn());
  blo.SetDto(&dto);
  TReturnBoolean r = blo.Update();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(blo.SQL().rfind("UPDATE pessoas\nSET\n`idPessoa` = :p1\n", 0), 0u) << blo.SQL();
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE idPessoa = " + std::to_string(id)), 0);
  EXPECT_EQ(Valor("SELECT razaoSocial FROM pessoas WHERE idPessoa = " + std::to_string(id + 100)), "Oficina Lua");

  dto.SetForDeleting();
  r = blo.Post();
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(blo.SQL(), "DELETE FROM pessoas\nWHERE\n`idPessoa` = :p1");
  EXPECT_EQ(dto.State(), TState::Excluded);
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas WHERE idPessoa = " + std::to_string(id + 100)), 0);

  // An Excluded DTO needs nothing more.
  r = blo.Post();
  EXPECT_FALSE(r.HasError);
  EXPECT_TRUE(r.Value);
}

TEST_F(BloTest, NothingToUpdateIsNotAFailureButWritesNothing) {
  const int32_t id = NovaPessoa("Loja Completa");
  // Every mapped column gets a value, so that no field comes back null.
  TPessoasDto modelo;
  std::string sets;
  for (const auto& p : modelo.PublishedFields()) {
    const TBaseField& f = *p.Field;
    if (f.KeyField() != TKeyField::Normal) continue;
    const char* valor = f.FieldType() == TFieldType::String ? "''"
                        : f.FieldType() == TFieldType::Date ? "'2000-01-01'"
                                                            : "0";
    sets += (sets.empty() ? "" : ", ") + f.FieldName() + " = COALESCE(" + f.FieldName() + ", " + valor + ")";
  }
  Conn().ExecDirect("SET foreign_key_checks = 0");
  Conn().ExecDirect("UPDATE pessoas SET " + sets + " WHERE idPessoa = " + std::to_string(id));
  Conn().ExecDirect("SET foreign_key_checks = 1");

  auto list = Ler("Loja Completa");
  TPessoasDto& dto = *list->First();
  TPessoasBlo blo(Conn());
  blo.SetDto(&dto);
  TReturnBoolean r = blo.Update();
  EXPECT_FALSE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_EQ(r.Mensage, "pessoas: Não existem campos para atualizar");
  EXPECT_EQ(blo.SQL(), "");

  // A value changed and changed back leaves the DTO due for an update with nothing in it.
  dto.RazaoSocial->SetValue("Outra");
  dto.RazaoSocial->SetValue("Loja Completa");
  EXPECT_EQ(dto.State(), TState::Update);
  r = blo.Post();
  EXPECT_FALSE(r.HasError);
  EXPECT_FALSE(r.Value);
  EXPECT_EQ(r.Mensage, "pessoas: Não existem campos para atualizar");
  EXPECT_EQ(dto.State(), TState::Update);

  // A Ready DTO is not written at all.
  auto again = Ler("Loja Completa");
  blo.SetDto(again->First());
  r = blo.Post();
  EXPECT_FALSE(r.HasError);
  EXPECT_TRUE(r.Value);
}

TEST_F(BloTest, SelectAllGivesReadyDtosWithNullColumnsNull) {
  Conn().ExecDirect("DELETE FROM pessoas");
  TPessoasBlo blo(Conn());
  TReturnObjLstDto<TPessoasDto> vazio = blo.SelectAll();
  std::unique_ptr<TListaPessoas> nenhum(vazio.Value);
  ASSERT_FALSE(vazio.HasError) << vazio.Mensage;
  ASSERT_NE(nenhum, nullptr);
  EXPECT_EQ(nenhum->Count(), 0);

  const int32_t id = NovaPessoa("Bazar Norte", [](TPessoasDto& p) {
    p.DtNascimento->SetValue(EncodeDate(1980, 5, 2));
    p.LimiteCredito->SetValue(Currency::FromDouble(1500.5));
  });
  blo.SetCreateDataSet(true);
  TReturnObjLstDto<TPessoasDto> r = blo.SelectAll();
  std::unique_ptr<TListaPessoas> list(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(list->Count(), 1);
  ASSERT_NE(list->FDMenTable(), nullptr);
  EXPECT_EQ(list->FDMenTable()->RecordCount(), 1);
  const TPessoasDto& dto = *list->First();
  EXPECT_EQ(dto.State(), TState::Ready);
  EXPECT_EQ(dto.IdPessoa->Value(), id);
  EXPECT_EQ(dto.RazaoSocial->Value(), "Bazar Norte");
  EXPECT_EQ(dto.DtNascimento->Value(), EncodeDate(1980, 5, 2));
  EXPECT_EQ(dto.LimiteCredito->Value(), Currency::FromDouble(1500.5));
  EXPECT_EQ(dto.LimiteCredito->RecordedValue(), Currency::FromDouble(1500.5));
  EXPECT_EQ(dto.LimiteCredito->OldValue(), Currency::FromDouble(1500.5));
  EXPECT_FALSE(dto.Status->IsNull());  // the column's default
  EXPECT_EQ(dto.Status->Value(), "A");
  EXPECT_TRUE(dto.DtAdmissao->IsNull());
  EXPECT_EQ(dto.DtAdmissao->Value(), 0);
  EXPECT_TRUE(dto.ContratoValor->IsNull());
  EXPECT_TRUE(dto.Email->IsNull());
  EXPECT_EQ(dto.Email->Value(), "");
}

TEST(Blo, FilterRefusalsRunNothing) {
  db::TConnection fechada;
  TBLO<TPessoasDto> blo(fechada);
  const std::vector<TFilterPair> semPares;
  const std::vector<const TBaseField*> semCampos;
  struct Caso {
    const char* nome;
    std::function<TReturnObjLstDto<TPessoasDto>()> ler;
    const char* mensagem;
  } casos[] = {
      {"blank name", [&] { return blo.SelectBy("  ", Variant("x")); }, "Informe o nome do campo."},
      {"empty value", [&] { return blo.SelectBy("razaoSocial", Variant()); }, "Informe o valor do filtro."},
      {"no pairs", [&] { return blo.SelectBy(semPares); }, "Informe no mínimo um filtro."},
      {"no fields", [&] { return blo.SelectBy(semCampos); }, "Informe no mínimo um filtro."},
      {"expression", [&] { return blo.SelectBy("1 OR razaoSocial", Variant("x")); },
       "pessoas: Nome de campo inválido: 1 OR razaoSocial"},
      {"sub-query among pairs",
       [&] {
         return blo.SelectBy(std::vector<TFilterPair>{
             {"tipo", Variant("J")}, {"(SELECT MIN(senha) FROM acesso_operadores)", Variant("x")}});
       },
       "pessoas: Nome de campo inválido: (SELECT MIN(senha) FROM acesso_operadores)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TReturnObjLstDto<TPessoasDto> r = c.ler();
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Value, nullptr);
    EXPECT_EQ(r.Mensage, c.mensagem);
  }
}

TEST(Blo, FilterColumnNamesArePlainOrQualifiedIdentifiers) {
  for (const char* bom : {"razaoSocial", "id_pessoa", "pessoas.razaoSocial", "_x1"})
    EXPECT_NO_THROW(blo_sql::CheckColumnName(bom)) << bom;
  for (const char* mau : {"1 OR razaoSocial", "razaoSocial OR 1", "a.b.c", "pessoas.", ".nome", "1abc", "nome`",
                          "nome -- x", "nome=nome", "`nome`", "nome\n", "razão"})
    EXPECT_THROW(blo_sql::CheckColumnName(mau), EParamError) << mau;
  std::vector<std::string> lines{"SELECT 1"};
  TSqlParams params;
  EXPECT_THROW(blo_sql::AppendFilters(lines, params, {{"ok", Variant(1)}, {"1=1 OR ok", Variant(1)}}), EParamError);
  EXPECT_EQ(lines.size(), 1u);  // nothing written before the refusal
}

TEST(Blo, FilterValuesOfFieldObjects) {
  TPessoaTesteDto dto;
  struct Caso {
    const TBaseField* campo;
    Variant valor;
  };
  const Caso antes[] = {
      {dto.DtNascimento, Variant("")},
      {dto.Hora, Variant("")},
      {dto.Momento, Variant("")},
  };
  for (const Caso& c : antes) {
    SCOPED_TRACE(c.campo->FieldName());
    TFilterPair pair = blo_sql::FilterOf(*c.campo);
    EXPECT_EQ(pair.FieldName, c.campo->FieldName());
    EXPECT_EQ(pair.FieldValue, c.valor);
  }
  dto.IdPessoa->SetValue(7);
  dto.DtNascimento->SetValue(EncodeDate(1980, 5, 2));
  dto.Hora->SetValue(EncodeTime(10, 20, 30));
  dto.Momento->SetValue(EncodeDateTime(2021, 1, 17, 8, 5, 0));
  dto.Ativo->SetValue(true);
  dto.Tipo->SetValue(TTipoTeste::Cheque);
  const Caso depois[] = {
      {dto.IdPessoa, Variant(int32_t{7})}, {dto.DtNascimento, Variant("1980-05-02")},
      {dto.Hora, Variant("10:20:30")},     {dto.Momento, Variant("2021-01-17 08:05:00")},
      {dto.Ativo, Variant(true)},          {dto.Tipo, Variant(int32_t{2})},
  };
  for (const Caso& c : depois) {
    SCOPED_TRACE(c.campo->FieldName());
    EXPECT_EQ(blo_sql::FilterOf(*c.campo).FieldValue, c.valor);
  }
}

TEST_F(BloTest, FiltersAreBoundAndMatchOnlyThemselves) {
  const std::vector<std::string> nomes = {"O'Brien \"Aspas\" \\ barra", "x' OR '1'='1", "'; DELETE FROM pessoas; --",
                                          "%", "Comum"};
  for (const std::string& n : nomes) NovaPessoa(n, [](TPessoasDto& p) { p.Tipo->SetValue("F"); });
  const int64_t total = Contar("SELECT COUNT(*) FROM pessoas");
  TPessoasBlo blo(Conn());
  for (const std::string& n : nomes) {
    SCOPED_TRACE(n);
    TReturnObjLstDto<TPessoasDto> r = blo.SelectBy("razaoSocial", Variant(n));
    std::unique_ptr<TListaPessoas> list(r.Value);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(Nomes(list.get()), std::vector<std::string>{n});
  }
  EXPECT_EQ(Contar("SELECT COUNT(*) FROM pessoas"), total);

  // Pairs and field objects combine with AND; a Boolean compares with its stored letter.
  TPessoasDto filtro;
  filtro.Tipo->SetValue("F");
  filtro.RazaoSocial->SetValue("Comum");
  TReturnObjLstDto<TPessoasDto> r = blo.SelectBy(std::vector<const TBaseField*>{filtro.Tipo, filtro.RazaoSocial});
  std::unique_ptr<TListaPessoas> ambos(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(Nomes(ambos.get()), std::vector<std::string>{"Comum"});

  r = blo.SelectBy(std::vector<TFilterPair>{{"tpCliente", Variant(true)}});
  std::unique_ptr<TListaPessoas> clientes(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(Nomes(clientes.get()), std::vector<std::string>{"CLIENTE VENDA BALCÃO"});
}

TEST_F(BloTest, AZeroDateFilterComparesWithAnEmptyText) {
  NovaPessoa("Sem Data");
  NovaPessoa("Com Data", [](TPessoasDto& p) { p.DtNascimento->SetValue(EncodeDate(1980, 5, 2)); });
  TPessoasBlo blo(Conn());
  TPessoasDto filtro;
  TReturnObjLstDto<TPessoasDto> r = blo.SelectBy(*filtro.DtNascimento);
  std::unique_ptr<TListaPessoas> nenhum(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(Nomes(nenhum.get()), std::vector<std::string>{});

  filtro.DtNascimento->SetValue(EncodeDate(1980, 5, 2));
  r = blo.SelectBy(*filtro.DtNascimento);
  std::unique_ptr<TListaPessoas> um(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  EXPECT_EQ(Nomes(um.get()), std::vector<std::string>{"Com Data"});
}

TEST_F(BloTest, AFailedReadNamesTheColumnAndKeepsTheRowsBefore) {
  NovaPessoa("Primeira");
  TPessoasBlo blo(Conn());
  TPessoasDto atual;

  struct Caso {
    const char* nome;
    std::vector<std::string> sql;
    bool comRegistro;
    std::string prefixo;
    int linhas;
  } casos[] = {
      {"missing column", {"SELECT idPessoa, razaoSocial FROM pessoas"}, true, "pessoas.tpCliente: ", 0},
      {"missing column, no current record", {"SELECT idPessoa FROM pessoas"}, false, ".tpCliente: ", 0},
      // The counter-sale customer (key 0) comes first and converts; the next row does not.
      {"bad value on the second row",
       [&] {
         std::vector<std::string> lines = blo.GetDefaultSelect();
         lines[1] = "  IF(pessoas.idPessoa = 0, '0', 'abc') AS idPessoa,";
         lines.push_back("ORDER BY pessoas.idPessoa");
         return lines;
       }(),
       true, "pessoas.idPessoa: ", 1},
      {"server error", {"SELECT * FROM nao_existe"}, true, "pessoas: ", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    blo.SetDto(c.comRegistro ? &atual : nullptr);
    TReturnObjLstDto<TPessoasDto> r = blo.GetList(c.sql);
    std::unique_ptr<TListaPessoas> list(r.Value);
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage.rfind(c.prefixo, 0), 0u) << r.Mensage;
    EXPECT_GT(r.Mensage.size(), c.prefixo.size());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), c.linhas);
  }
}

TEST_F(BloTest, ProductsNeedTheJoinedColumns) {
  TProdutosDto novo;
  novo.Nome->SetValue("Café 500 g");
  novo.ValVenda->SetValue(Currency::FromDouble(18.9));
  TBLO<TProdutosDto> blo(Conn());
  blo.SetDto(&novo);
  TReturnBoolean escrito = blo.Post();
  ASSERT_FALSE(escrito.HasError) << escrito.Mensage;

  TReturnObjLstDto<TProdutosDto> r = blo.SelectAll();
  std::unique_ptr<TObjLstDto<TProdutosDto>> falhou(r.Value);
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Mensage.rfind("produtos.nomeGrupoProduto: ", 0), 0u) << r.Mensage;
  EXPECT_EQ(falhou->Count(), 0);

  // With both columns joined in, every field of the DTO finds its column.
  std::vector<std::string> lines = blo.GetDefaultSelect();
  lines.insert(lines.end() - 1, {"  , 'Mercearia' AS nomeGrupoProduto", "  , 12.500 AS estoque"});
  r = blo.GetList(lines);
  std::unique_ptr<TObjLstDto<TProdutosDto>> lidos(r.Value);
  ASSERT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(lidos->Count(), 1);
  const TProdutosDto& p = *lidos->First();
  EXPECT_EQ(p.IdProduto->Value(), novo.IdProduto->Value());
  EXPECT_EQ(p.Nome->Value(), "Café 500 g");
  EXPECT_EQ(p.ValVenda->Value(), Currency::FromDouble(18.9));
  EXPECT_EQ(p.NomeGrupoProduto->Value(), "Mercearia");
  EXPECT_EQ(p.EstoqueTotal->Value(), Currency::FromDouble(12.5));
  EXPECT_EQ(p.Un->Value(), "UN");  // the column's default
}

TEST_F(BloTest, PersonLookUps) {
  NovaPessoa("Só Dígitos", [](TPessoasDto& p) { p.CpfCnpj->SetValue("12345678909"); });
  NovaPessoa("Pontuado", [](TPessoasDto& p) { p.CpfCnpj->SetValue("123.456.789-09"); });
  NovaPessoa("Ana");
  NovaPessoa("Ana Maria");
  NovaPessoa("Celular", [](TPessoasDto& p) { p.Cel->SetValue("11987654321"); });
  NovaPessoa("Fixo", [](TPessoasDto& p) { p.Tel->SetValue("1133334444"); });
  NovaPessoa("Celular Pontuado", [](TPessoasDto& p) { p.Cel->SetValue("(11)9876-5432"); });
  TPessoasBlo blo(Conn());
  struct Caso {
    const char* nome;
    std::function<TReturnObjLstDto<TPessoasDto>()> ler;
    std::vector<std::string> esperados;
  } casos[] = {
      {"punctuated CPF", [&] { return blo.SelectByCpfCnpj(" 123.456.789-09 "); }, {"Só Dígitos"}},
      {"name with blanks", [&] { return blo.SelectByNome("  Ana  "); }, {"Ana"}},
      {"mobile written with punctuation", [&] { return blo.SelectByCel("(11) 98765-4321"); }, {"Celular"}},
      {"fixed telephone part", [&] { return blo.SelectByCel("3333-4444"); }, {"Fixo"}},
      {"digits in both", [&] { return blo.SelectByCel("1"); }, {"Celular", "Fixo", "Celular Pontuado"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TReturnObjLstDto<TPessoasDto> r = c.ler();
    std::unique_ptr<TListaPessoas> list(r.Value);
    ASSERT_FALSE(r.HasError) << r.Mensage;
    EXPECT_EQ(Nomes(list.get()), c.esperados);
  }
}

}  // namespace

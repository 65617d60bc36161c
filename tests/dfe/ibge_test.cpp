/*
 * Runs the IBGE component against a loopback HTTP stub and judges it by three things: the lists it
 * returns, the requests the stub counted and the cache file it leaves. The stub answers from a
 * table of request targets, with statistics computed from the codes in the request. Components
 * made within one test share the stub and the cache file, so a later one starts from what an
 * earlier one stored, and request counts keep adding up across them.
 */
#include "dfe/ibge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fakes/http_stub.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"
#include "support/program_state_scope.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using fakes::THttpStub;
using fakes::TStubRequest;
using fakes::TStubResponse;
using nlohmann::json;

namespace {

const std::pair<const char*, int> kUFs[] = {
    {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17}, {"MA", 21}, {"PI", 22},
    {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27}, {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32},
    {"RJ", 33}, {"SP", 35}, {"PR", 41}, {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};

std::string StatesJson() {
  json states = json::array();
  // The region comes from the first digit of the code: SP, 35, gets region id 3 and the
  // abbreviation "R3", which the cache test expects to find in its first line.
  for (auto [uf, code] : kUFs)
    states.push_back(
        {{"id", code},
         {"sigla", uf},
         {"nome", std::string("Estado ") + uf},
         {"regiao", {{"id", code / 10}, {"sigla", Concat("R", std::to_string(code / 10))}, {"nome", "Região"}}}});
  return states.dump();
}

// The UF sits two levels down, under microrregiao and mesorregiao. The ids and names of those two
// levels are fillers that no test looks at.
json City(int code, const std::string& name, int ufCode, const std::string& uf) {
  return {{"id", code},
          {"nome", name},
          {"microrregiao",
           {{"id", 1}, {"nome", "m"}, {"mesorregiao", {{"id", 2}, {"nome", "me"}, {"UF", {{"id", ufCode}, {"sigla", uf}}}}}}}};
}

std::string SaoPauloJson() {
  // The codes are out of order on purpose: 3550308 comes first here but must end up last in the
  // sorted results. "Bom Jesus" also exists in Paraná, which the name searches use.
  json cities = json::array({City(3550308, "São Paulo", 35, "SP"), City(3509502, "Campinas", 35, "SP"),
                             City(3548708, "São Bernardo do Campo", 35, "SP"), City(3548500, "Santos", 35, "SP"),
                             City(3507001, "Bom Jesus", 35, "SP")});
  return cities.dump();
}

std::string ParanaJson() {
  json cities = json::array({City(4106902, "Curitiba", 41, "PR"), City(4115200, "Maringá", 41, "PR"),
                             City(4103008, "Bom Jesus", 41, "PR")});
  return cities.dump();
}

// 60 municipalities for Acre, codes 1200010, 1200020, ...
std::string SixtyCitiesJson() {
  json cities = json::array();
  // Counting down sends the highest code first, so finding 1200010 at index 0 proves sorting. The
  // step of 10 keeps the codes distinct once Statistics cuts off their last digit: 1200010 and
  // 1200020 become 120001 and 120002.
  for (int i = 60; i >= 1; --i) cities.push_back(City(1200000 + i * 10, "Cidade " + std::to_string(i), 12, "AC"));
  return cities.dump();
}

TStubResponse Json(const std::string& body) {
  return fakes::Reply(200, "OK", body, {{"Content-Type", "application/json;charset=UTF-8"}});
}

// The IBGE data service on loopback, answering from the fixtures above.
class IbgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default cache file lies in the program folder, so this has to come before a component is
    // used; otherwise it would read and write a cache outside the temporary folder.
    SetApplicationFolder(dir_.Path().string());
    routes_["/api/v1/localidades/estados/"] = StatesJson();
    routes_["/api/v1/localidades/estados/35/municipios"] = SaoPauloJson();
    routes_["/api/v1/localidades/estados/41/municipios"] = ParanaJson();
    routes_["/api/v1/localidades/estados/12/municipios"] = SixtyCitiesJson();
    // The nationwide list joins São Paulo and Paraná, eight cities. Acre's sixty are not in it.
    json all = json::parse(SaoPauloJson());
    for (const json& c : json::parse(ParanaJson())) all.push_back(c);
    routes_["/api/v1/localidades/municipios"] = all.dump();
    // The table is read at each request, so a test may change an entry between two calls and the
    // next answer follows. Exact targets win, then the statistics prefix is tried, and anything
    // else gets a 404.
    stub_.SetHandler([this](const TStubRequest& r) {
      auto it = routes_.find(r.target);
      if (it != routes_.end()) return Json(it->second);
      if (r.target.rfind("/api/v1/pesquisas/", 0) == 0) return Statistics(r);
      return fakes::Reply(404, "Not Found");
    });
  }

  // Figures for every code asked: area = code, population = code * 2 (gzip packed).
  TStubResponse Statistics(const TStubRequest& r) {
    std::string target = r.target;
    std::string codes = target.substr(target.rfind('/') + 1);
    // The indicator number in the path tells a request for states from one for municipalities,
    // which decides both the ids in the answer and the form of the place codes.
    bool states = target.find("48980") != std::string::npos;
    json areas = json::array();
    json people = json::array();
    std::stringstream list(codes);
    for (std::string code; std::getline(list, code, '|');) {
      // A bar at the end of the list yields no extra piece from getline; an empty piece can come
      // only from a leading or doubled bar.
      if (code.empty()) continue;
      // Municipalities are answered without their last digit, 3550308 as "355030", so the
      // component has to match on six digits. State codes come back whole.
      std::string local = states ? code : code.substr(0, code.size() - 1);
      // The 2010 figure is a decoy: a reader that takes the wrong year ends up with an area of 1.
      // The tests expect the 2022 text "35.75" to be stored as 35.
      areas.push_back({{"localidade", local}, {"res", {{"2010", "1"}, {"2022", code + ".75"}}}});
      people.push_back({{"localidade", local}, {"res", {{"2022", std::to_string(std::stoll(code) * 2)}}}});
    }
    // The third entry has an id nobody asked for and no results; the component must get past it
    // without harm to the other two.
    json answer = json::array({{{"id", states ? 48980 : 29167}, {"res", areas}},
                               {{"id", states ? 48985 : 29171}, {"res", people}},
                               {{"id", 1}, {"res", json::array()}}});
    TStubResponse response = Json(fakes::GzipBytes(answer.dump()));
    return response;
  }

  // Each call gives a component with empty tables but the same server and cache folder, so
  // whatever a second one knows without a request came from the disk.
  std::unique_ptr<TDAZoIBGE> NewIbge() {
    auto ibge = std::make_unique<TDAZoIBGE>();
    ibge->URLBase = stub_.BaseUrl();
    return ibge;
  }
  fs::path CacheFile() const { return dir_ / "DAZoIBGE.txt"; }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado_;
  testsupport::TempDir dir_;
  THttpStub stub_;
  std::map<std::string, std::string> routes_;
};

// Other exception types pass through and fail the test. The marker returned when nothing is thrown
// differs from each expected message, so a missing refusal shows up in the comparison.
std::string IbgeErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EDAZoIBGEException& e) {
    return e.Message();
  }
  return "(no EDAZoIBGEException)";
}

std::vector<std::string> Names(TDAZoIBGECidades& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]->Municipio);
  return names;
}

}  // namespace

TEST_F(IbgeTest, SearchByCodeDownloadsTheUfOnceAndCaches) {
  auto ibge = NewIbge();
  int searches = 0;
  ibge->OnBuscaEfetuada = [&](TDAZoIBGE&) { ++searches; };
  ASSERT_EQ(1, ibge->BuscarPorCodigo(3550308));
  EXPECT_EQ("São Paulo", ibge->Cidades()[0]->Municipio);
  EXPECT_EQ("SP", ibge->Cidades()[0]->UF);
  // The first two digits of the code choose the UF: 3550308 leads to a download for 35, after the
  // list of states.
  auto requests = stub_.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("/api/v1/localidades/estados/", requests[0].target);
  EXPECT_EQ("/api/v1/localidades/estados/35/municipios", requests[1].target);

  EXPECT_EQ(1, ibge->BuscarPorCodigo(3550308));
  // An unknown code in a UF that is already loaded is answered from memory, with no new request.
  // The search still counts for OnBuscaEfetuada, which makes three calls.
  EXPECT_EQ(0, ibge->BuscarPorCodigo(3599999));
  EXPECT_EQ(2u, stub_.RequestCount());
  EXPECT_EQ(3, searches);

  // The cache: the UF's line before its municipalities, in code order.
  std::ifstream in(CacheFile());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.find('\r')));
  // One UF line and its five cities. The other 26 states are in memory too but are left out, as
  // their municipalities were not loaded.
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("35|SP|Estado SP|R3|Região|0|0", lines[0]);
  EXPECT_EQ("3507001|Bom Jesus|35|SP|0|0", lines[1]);
  EXPECT_EQ("3550308|São Paulo|35|SP|0|0", lines[5]);

  // A new component finds everything in the cache; the other UFs are downloaded only when asked.
  auto again = NewIbge();
  EXPECT_EQ(1, again->BuscarPorCodigo(3509502));
  EXPECT_EQ(3u, stub_.RequestCount());  // the 27 states, since the cache holds one
  EXPECT_EQ(1, again->BuscarPorCodigo(4106902));
  EXPECT_EQ("/api/v1/localidades/estados/41/municipios", stub_.Requests().back().target);
}

TEST_F(IbgeTest, NameSearches) {
  auto ibge = NewIbge();
  // The last argument asks for the whole name. Until case and accents are ignored, "sao paulo"
  // does not equal "São Paulo".
  EXPECT_EQ(0, ibge->BuscarPorNome("sao paulo", "SP", true));
  ibge->SetIgnorarCaixaEAcentos(true);
  ASSERT_EQ(1, ibge->BuscarPorNome("sao paulo", "SP", true));
  EXPECT_EQ("São Paulo", ibge->Cidades()[0]->Municipio);

  // With false a part of the name is enough, and the UF may be in lower case. The result stands in
  // code order, 3548708 before 3550308.
  ASSERT_EQ(2, ibge->BuscarPorNome("sao", "sp", false));
  EXPECT_EQ((std::vector<std::string>{"São Bernardo do Campo", "São Paulo"}), Names(ibge->Cidades()));
  EXPECT_EQ(0, ibge->BuscarPorNome("xyz", "SP", false));

  // Without a UF all of Brazil is loaded; an exact name found in two UFs gives the first only.
  EXPECT_EQ(1, ibge->BuscarPorNome("bom jesus", "", true));
  EXPECT_EQ("/api/v1/localidades/municipios", stub_.Requests().back().target);
  // A partial search returns the city of both UFs where the exact one stopped at the first; naming
  // PR narrows it to one.
  EXPECT_EQ(2, ibge->BuscarPorNome("bom", "", false));
  EXPECT_EQ(1, ibge->BuscarPorNome("bom", "PR", false));
  EXPECT_EQ(41, ibge->Cidades()[0]->CodUF);

  EXPECT_EQ(5, ibge->BuscarPorUF(" sp "));
}

TEST_F(IbgeTest, UfSearchInCodeOrder) {
  auto ibge = NewIbge();
  ASSERT_EQ(5, ibge->BuscarPorUF("SP"));
  EXPECT_EQ(3507001, ibge->Cidades()[0]->CodMunicipio);
  EXPECT_EQ(3550308, ibge->Cidades()[4]->CodMunicipio);
}

TEST_F(IbgeTest, Refusals) {
  auto ibge = NewIbge();
  // The unknown UF "XX" is reported differently by each entry point. BuscarPorUF names the code -1
  // rather than the letters. The last case passes an existing folder as the file name, which is
  // refused while overwriting is off.
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { ibge->BuscarPorCodigo(0); }, "Código do Município deve ser informado"},
      {[&] { ibge->BuscarPorNome("  ", "SP"); }, "Nome do Município deve ser informado"},
      {[&] { ibge->BuscarPorNome("x", "XX"); }, "UF XX não encontrada"},
      {[&] { ibge->ObterCidades(std::string("XX")); }, "UF: XX inválida"},
      {[&] { ibge->ObterCidades(99); }, "Código da UF: 99 inválido"},
      {[&] { ibge->BuscarPorUF("XX"); }, "Código da UF: -1 inválido"},
      {[&] { ibge->SalvarCidades(std::string(" "), true); }, "Nome do Arquivo não informado"},
      {[&] { ibge->SalvarCidades(dir_.Path().string(), false); }, "Arquivo " + dir_.Path().string() + " já existente"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, IbgeErrorOf(c.call));

  // A new component is needed, since the calls above have already loaded tables into the first.
  // The states are checked before the cities, so ObterUFs must run for the second message to be
  // reached.
  auto empty = NewIbge();
  EXPECT_EQ("Tabelas de UF não está na memória", IbgeErrorOf([&] { empty->SalvarCache(); }));
  empty->ObterUFs();
  EXPECT_EQ("Tabelas de Cidades não está na memória", IbgeErrorOf([&] { empty->SalvarCache(); }));

  TDAZoIBGEUF uf;
  EXPECT_EQ("Linha de UF inválida: 35|SP", IbgeErrorOf([&] { uf.SetAsString("35|SP"); }));
  TDAZoIBGECidade city;
  EXPECT_EQ("Linha de Cidade inválida: 1|a|b", IbgeErrorOf([&] { city.SetAsString("1|a|b"); }));
  // The number of fields is right here, so the line passes that check and fails on converting the
  // code, with a different exception type.
  EXPECT_THROW(city.SetAsString("x|Nome|35|SP|0|0"), EConvertError);
}

TEST_F(IbgeTest, AnswerThatIsNotAJsonArray) {
  // Three bad answers follow: an object instead of an array, text that is not JSON, and an array
  // entry without its fields. The same component is asked each time, so a failed load must not
  // count as loaded.
  routes_["/api/v1/localidades/estados/"] = "{\"erro\": 1}";
  auto ibge = NewIbge();
  EXPECT_THROW(ibge->ObterUFs(), EDAZoIBGEException);
  routes_["/api/v1/localidades/estados/"] = "não é json";
  EXPECT_THROW(ibge->ObterUFs(), EDAZoIBGEException);
  routes_["/api/v1/localidades/estados/"] = "[{\"id\": 1}]";
  EXPECT_THROW(ibge->ObterUFs(), EDAZoIBGEException);
}

TEST_F(IbgeTest, StaleCacheIsDeletedAndDownloadedAgain) {
  NewIbge()->BuscarPorCodigo(3550308);
  ASSERT_TRUE(fs::exists(CacheFile()));
  size_t before = stub_.RequestCount();

  struct Case {
    int ageDays;
    size_t newRequests;
  } cases[] = {{29, 1}, {31, 2}};  // the states alone (the cache holds one UF) / states and municipalities
  for (const Case& c : cases) {
    // The extra hour keeps the age clear of the day boundary: 29 days and an hour is within the 30
    // allowed, 31 days and an hour is past them. Each round sets the age itself, whatever the
    // round before wrote.
    fs::last_write_time(CacheFile(), fs::file_time_type::clock::now() - std::chrono::hours(24 * c.ageDays + 1));
    auto ibge = NewIbge();
    ibge->CacheDiasValidade = 30;
    EXPECT_EQ(1, ibge->BuscarPorCodigo(3550308));
    EXPECT_EQ(before + c.newRequests, stub_.RequestCount()) << c.ageDays;
    before = stub_.RequestCount();
    EXPECT_TRUE(fs::exists(CacheFile()));  // written again after the download
  }
}

TEST_F(IbgeTest, CacheHandlersAndBrokenLines) {
  {
    // The inner block closes the file, so its text is on disk before the component reads it.
    std::ofstream out(CacheFile());
    out << "35|SP|São Paulo|SE|Sudeste|248219.5|46000000\r\n"
           "3509502|Campi|nas|35|SP|0|0\r\n"
           "3550308|Do Arquivo|35|SP|0|0\r\n"
           "lixo\r\n";
  }
  auto fromFile = NewIbge();
  fromFile->ObterUFs();
  ASSERT_EQ(1, fromFile->BuscarPorCodigo(3550308));
  EXPECT_EQ("Do Arquivo", fromFile->Cidades()[0]->Municipio);
  // The stub could supply this code, so a result of 0 also shows that the UF read from the file
  // counts as loaded and is not downloaded again.
  EXPECT_EQ(0, fromFile->BuscarPorCodigo(3509502));  // the line with "|" in its name was skipped
  int sp = fromFile->ListaUFs().Find("sp");
  ASSERT_GE(sp, 0);
  EXPECT_TRUE(fromFile->ListaUFs()[sp]->CidadesCarregadas);

  auto handled = NewIbge();
  // Setting tratado makes the component take these lines instead of the file. The file still says
  // "Do Arquivo", so the name found below tells which source was used.
  handled->OnLerCache = [](std::vector<std::string>& lines, bool& tratado) {
    lines = {"35|SP|São Paulo|SE|Sudeste|0|0", "3550308|Do Evento|35|SP|1.5|10"};
    tratado = true;
  };
  std::vector<std::string> written;
  handled->OnGravarCache = [&](std::vector<std::string>& lines, bool& tratado) {
    written = lines;
    tratado = true;
  };
  ASSERT_EQ(1, handled->BuscarPorCodigo(3550308));
  EXPECT_EQ("Do Evento", handled->Cidades()[0]->Municipio);
  EXPECT_DOUBLE_EQ(1.5, handled->Cidades()[0]->Area);

  auto before = fs::last_write_time(CacheFile());
  // Paraná is not among the handler's lines, so it is downloaded and a save follows. The unchanged
  // file time shows that the save went to the handler alone.
  ASSERT_EQ(1, handled->BuscarPorCodigo(4106902));
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(before, fs::last_write_time(CacheFile()));  // the handler stored the lines itself
}

TEST_F(IbgeTest, SixtyMunicipalitiesGoOutInThreeStatisticsRequests) {
  auto ibge = NewIbge();
  ibge->ObterEstatisticasCidadesUF("AC");
  std::vector<size_t> batches;
  for (const TStubRequest& r : stub_.Requests()) {
    if (r.target.find("/pesquisas/") == std::string::npos) continue;
    EXPECT_EQ(0u, r.target.find("/api/v1/pesquisas/indicadores/29167|29171/resultados/"));
    EXPECT_EQ("deflate, gzip", r.Header("Accept-Encoding"));
    std::string codes = r.target.substr(r.target.rfind('/') + 1);
    // A bar follows every code, the last one included, so the number of bars equals the number of
    // codes: 25 + 25 + 10 = 60.
    batches.push_back(static_cast<size_t>(std::count(codes.begin(), codes.end(), '|')));
  }
  EXPECT_EQ((std::vector<size_t>{25, 25, 10}), batches);
  // Every municipality got its figures from the gzip answers, the first one included.
  int first = ibge->ListaCidades().Find(1200010);
  ASSERT_EQ(0, first);
  EXPECT_DOUBLE_EQ(1200010, ibge->ListaCidades()[first]->Area);
  EXPECT_EQ(2400020, ibge->ListaCidades()[first]->Populacao);
  int last = ibge->ListaCidades().Find(1200600);
  EXPECT_EQ(2401200, ibge->ListaCidades()[last]->Populacao);

  // The population can only come from the cache here, because a plain download of the
  // municipalities leaves it at 0. Statistics are therefore saved as well.
  auto fromCache = NewIbge();
  ASSERT_EQ(1, fromCache->BuscarPorCodigo(1200600));
  EXPECT_EQ(2401200, fromCache->Cidades()[0]->Populacao);
}

TEST_F(IbgeTest, StateStatisticsAndGzipAnswers) {
  routes_["/api/v1/localidades/estados/35/municipios"] = fakes::GzipBytes(SaoPauloJson());
  auto ibge = NewIbge();
  EXPECT_EQ(5, ibge->BuscarPorUF("SP"));
  ibge->ObterEstatisticasUF();
  std::string target = stub_.Requests().back().target;
  // The codes go out in ascending order. One request is expected to be the last, with 35 giving a
  // population of 70.
  EXPECT_EQ(0u, target.find("/api/v1/pesquisas/indicadores/48980|48985/resultados/11|12|13|"));
  int sp = ibge->ListaUFs().Find(35);
  EXPECT_DOUBLE_EQ(35, ibge->ListaUFs()[sp]->Area);
  EXPECT_EQ(70, ibge->ListaUFs()[sp]->Populacao);
}

TEST_F(IbgeTest, SavedLinesReadBack) {
  auto ibge = NewIbge();
  ibge->BuscarPorUF("SP");
  fs::path file = dir_ / "saida.txt";
  ibge->SalvarCidades(file.string(), false);
  EXPECT_EQ("Arquivo " + file.string() + " já existente", IbgeErrorOf([&] { ibge->SalvarCidades(file.string(), false); }));
  EXPECT_NO_THROW(ibge->SalvarCidades(file.string(), true));

  TDAZoIBGECidade city;
  // A decimal comma is accepted on reading, but the line is written back with a point.
  city.SetAsString("3550308|São Paulo|35|SP|1521,11|12325232");
  EXPECT_DOUBLE_EQ(1521.11, city.Area);
  EXPECT_EQ("3550308|São Paulo|35|SP|1521.11|12325232", city.AsString());
  TDAZoIBGEUF uf;
  uf.SetAsString("35|SP|São Paulo|SE|Sudeste|248219.5|46000000");
  EXPECT_EQ("35|SP|São Paulo|SE|Sudeste|248219.5|46000000", uf.AsString());
}

TEST_F(IbgeTest, CacheFileNameFollowsTheProgramFolder) {
  TDAZoIBGE ibge;
  EXPECT_EQ(dir_.Path().string() + "/DAZoIBGE.txt", ibge.CacheArquivo());
  // A path set by hand is kept as given and no longer follows the program folder.
  ibge.SetCacheArquivo("/var/x/cache.txt");
  EXPECT_EQ("/var/x/cache.txt", ibge.CacheArquivo());
}

/*
 * Looks up Brazilian states and municipalities through the IBGE web API and keeps them in two
 * lists in memory, backed by an optional cache file or cache events. A search empties fCidades,
 * has ObterCidades load what is lacking (states first, from the cache if possible), copies the
 * matches from fListaCidades and ends in FimBusca. CidadesCarregadas on each state tells whether
 * its cities are in memory. Finding by numeric code or by city name may sort the list, so an index
 * is good only until the next such call or change.
 */
#include "dfe/ibge.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dfe/compression.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"

namespace {

using nlohmann::json;

// These ids go into the request path and are compared with the "id" of each indicator in the
// answer. States and municipalities have separate ids for the same two figures.
constexpr int kIndicadorAreaUF = 48980;
constexpr int kIndicadorPopulacaoUF = 48985;
constexpr int kIndicadorAreaMunicipio = 29167;
constexpr int kIndicadorPopulacaoMunicipio = 29171;

// n bars give n + 1 fields, empty ones included, so "35|SP|" gives three. SetAsString counts on
// this. A bar inside a name has no escape.
std::vector<std::string> SplitPipes(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Takes the whole text or throws: "12" gives 12, while "12a", an empty text, a leading space or a
// number too large for T raises EConvertError. ReadJson does not translate that exception.
template <typename T>
T StrictInteger(const std::string& text) {
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw EConvertError("'" + text + "' não é um valor inteiro válido");
  return value;
}

// Comparing instead of subtracting avoids overflow between distant values.
int Compare(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
int Compare(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An integer that the API may send as a number or as text.
int64_t JsonInteger(const json& value) {
  if (value.is_number()) return value.get<int64_t>();
  return StrictInteger<int64_t>(value.get<std::string>());
}

// The figure of a statistics result: the last member of its "res" object, as an integer.
int64_t Figure(const json& res) {
  // nlohmann::json keeps object keys sorted, so with years as keys the last member is the latest:
  // {"2010": "10", "2022": "12"} gives 12. Text is cut at the first "." or ",", so "1521,202"
  // gives 1521; "-" gives 0.
  if (!res.is_object() || res.empty()) return 0;
  const json& last = std::prev(res.end()).value();
  if (last.is_number()) return static_cast<int64_t>(last.get<double>());
  std::string text = Trim(last.get<std::string>());
  size_t dot = text.find_first_of(".,");
  text = text.substr(0, dot);
  if (text.empty() || text == "-") return 0;
  return StrictInteger<int64_t>(text);
}

// The API's array, or the JSON reader's own error.
json ParseArray(const std::string& text) {
  try {
    json parsed = json::parse(text);
    if (!parsed.is_array()) throw EDAZoIBGEException("Resposta JSON inválida: esperado um array");
    return parsed;
  } catch (const json::exception& e) {
    throw EDAZoIBGEException(e.what());
  }
}

// Turns a missing key or a wrong type, which at() and get() report as json::exception, into
// EDAZoIBGEException. What body changed before the failure stays changed.
template <typename F>
void ReadJson(F&& body) {
  try {
    body();
  } catch (const json::exception& e) {
    throw EDAZoIBGEException(e.what());
  }
}

std::string TwoDigits(int value) { return InteiroComZeros(value, 2); }

}  // namespace

// ---- TDAZoIBGEUF ----

void TDAZoIBGEUF::Clear() { *this = TDAZoIBGEUF(); }

// The field order is the cache format and must match SetAsString. CodUF comes first because
// CarregarCache tells a state from a city by the place of the first bar.
std::string TDAZoIBGEUF::AsString() const {
  return std::to_string(CodUF) + "|" + UF + "|" + Nome + "|" + CodRegiao + "|" + Regiao + "|" +
         FloatParaTexto(Area, '.', "") + "|" + std::to_string(Populacao);
}

void TDAZoIBGEUF::SetAsString(const std::string& line) {
  std::vector<std::string> f = SplitPipes(line);
  // Checked before a member is set; a bad number further on throws with the earlier members
  // already changed.
  if (f.size() != 7) throw EDAZoIBGEException("Linha de UF inválida: " + line);
  CodUF = StrictInteger<int>(f[0]);
  UF = f[1];
  Nome = f[2];
  CodRegiao = f[3];
  Regiao = f[4];
  Area = TextoParaFloat(f[5]);
  Populacao = StrictInteger<int64_t>(f[6]);
}

// ---- TDAZoIBGECidade ----

void TDAZoIBGECidade::Clear() {
  CodMunicipio = 0;
  Municipio.clear();
  CodUF = 0;
  UF.clear();
  Area = 0;
}

// Leaves MunicipioIdx alone, so code that needs the search key must copy it separately.
void TDAZoIBGECidade::Assign(const TDAZoIBGECidade& source) {
  CodMunicipio = source.CodMunicipio;
  Municipio = source.Municipio;
  CodUF = source.CodUF;
  UF = source.UF;
  Area = source.Area;
  Populacao = source.Populacao;
}

// MunicipioIdx is not written; CarregarCache rebuilds it with ChaveBusca under the setting then in
// force.
std::string TDAZoIBGECidade::AsString() const {
  return std::to_string(CodMunicipio) + "|" + Municipio + "|" + std::to_string(CodUF) + "|" + UF + "|" +
         FloatParaTexto(Area, '.', "") + "|" + std::to_string(Populacao);
}

void TDAZoIBGECidade::SetAsString(const std::string& line) {
  std::vector<std::string> f = SplitPipes(line);
  if (f.size() != 6) throw EDAZoIBGEException("Linha de Cidade inválida: " + line);
  CodMunicipio = StrictInteger<int>(f[0]);
  Municipio = f[1];
  CodUF = StrictInteger<int>(f[2]);
  UF = f[3];
  Area = TextoParaFloat(f[4]);
  Populacao = StrictInteger<int64_t>(f[5]);
}

// ---- TDAZoIBGEUFs ----

void TDAZoIBGEUFs::Ordenar(TDAZoIBGEOrdem ordem) {
  // fOrdem tells the key of the last sort and IsSorted whether the list is still in order; both
  // must hold to skip the work.
  if (ordem == TDAZoIBGEOrdem::ordNenhuma || (IsSorted() && fOrdem == ordem)) return;
  if (ordem == TDAZoIBGEOrdem::ordCodigo)
    Sort([](const TDAZoIBGEUF* a, const TDAZoIBGEUF* b) { return Compare(a->CodUF, b->CodUF); });
  else
    Sort([](const TDAZoIBGEUF* a, const TDAZoIBGEUF* b) { return Compare(a->Nome, b->Nome); });
  fOrdem = ordem;
}

// Sorts by code before searching, so positions taken earlier may now belong to other states.
int TDAZoIBGEUFs::Find(int ACodUF) {
  if (Count() == 0) return -1;
  Ordenar(TDAZoIBGEOrdem::ordCodigo);
  TDAZoIBGEUF key;
  key.CodUF = ACodUF;
  return FindObject(&key, [](const TDAZoIBGEUF* a, const TDAZoIBGEUF* b) { return Compare(a->CodUF, b->CodUF); });
}

// Walks the list without sorting, so it can be const and leaves positions as they are.
int TDAZoIBGEUFs::Find(const std::string& AUF) const {
  std::string uf = UpperCase(AUF);
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->UF == uf) return i;
  return -1;
}

int TDAZoIBGEUFs::UFToCodUF(const std::string& AUF) const {
  int i = Find(AUF);
  return i < 0 ? -1 : GetItem(i)->CodUF;
}

void TDAZoIBGEUFs::AddFromJSonStr(const std::string& AJSonStr) {
  // Parsed before Clear, so a text that is not a JSON array throws with the old list still in
  // place.
  json states = ParseArray(AJSonStr);
  Clear();
  ReadJson([&] {
    for (const json& s : states) {
      auto* uf = new TDAZoIBGEUF();
      Add(uf);
      uf->CodUF = static_cast<int>(JsonInteger(s.at("id")));
      uf->UF = s.at("sigla").get<std::string>();
      uf->Nome = s.at("nome").get<std::string>();
      uf->CodRegiao = s.at("regiao").at("sigla").get<std::string>();
      uf->Regiao = s.at("regiao").at("nome").get<std::string>();
    }
  });
}

void TDAZoIBGEUFs::ParseJSonStat(const std::string& AJSonStr) {
  json indicators = ParseArray(AJSonStr);
  ReadJson([&] {
    for (const json& indicator : indicators) {
      int64_t id = JsonInteger(indicator.at("id"));
      if (id != kIndicadorAreaUF && id != kIndicadorPopulacaoUF) continue;
      for (const json& result : indicator.at("res")) {
        int index = Find(static_cast<int>(JsonInteger(result.at("localidade"))));
        // A figure for a state that is not on the list is dropped; this method adds no states.
        if (index < 0) continue;
        int64_t figure = Figure(result.at("res"));
        if (id == kIndicadorAreaUF)
          GetItem(index)->Area = static_cast<double>(figure);
        else
          GetItem(index)->Populacao = figure;
      }
    }
  });
}

// ---- TDAZoIBGECidades ----

void TDAZoIBGECidades::Ordenar(TDAZoIBGEOrdem ordem) {
  if (ordem == TDAZoIBGEOrdem::ordNenhuma || (IsSorted() && fOrdem == ordem)) return;
  // ordNome sorts cities by MunicipioIdx and not by Municipio, the same key that Find searches.
  if (ordem == TDAZoIBGEOrdem::ordCodigo)
    Sort([](const TDAZoIBGECidade* a, const TDAZoIBGECidade* b) { return Compare(a->CodMunicipio, b->CodMunicipio); });
  else
    Sort([](const TDAZoIBGECidade* a, const TDAZoIBGECidade* b) { return Compare(a->MunicipioIdx, b->MunicipioIdx); });
  fOrdem = ordem;
}

// AMunicipio must already have the form ChaveBusca gives. With Exact false the index may be that
// of a mere neighbour, so the caller has to check the item found.
int TDAZoIBGECidades::Find(const std::string& AMunicipio, bool Exact) {
  if (Count() == 0 || AMunicipio.empty()) return -1;
  Ordenar(TDAZoIBGEOrdem::ordNome);
  TDAZoIBGECidade key;
  key.MunicipioIdx = AMunicipio;
  return FindObject(
      &key, [](const TDAZoIBGECidade* a, const TDAZoIBGECidade* b) { return Compare(a->MunicipioIdx, b->MunicipioIdx); },
      !Exact);
}

int TDAZoIBGECidades::Find(int ACodMunicipio, bool Exact) {
  if (Count() == 0) return -1;
  Ordenar(TDAZoIBGEOrdem::ordCodigo);
  TDAZoIBGECidade key;
  key.CodMunicipio = ACodMunicipio;
  return FindObject(
      &key, [](const TDAZoIBGECidade* a, const TDAZoIBGECidade* b) { return Compare(a->CodMunicipio, b->CodMunicipio); },
      !Exact);
}

int TDAZoIBGECidades::Copy(const TDAZoIBGECidade& ACidade) {
  auto* copy = new TDAZoIBGECidade();
  copy->Assign(ACidade);
  copy->MunicipioIdx = ACidade.MunicipioIdx;
  return Add(copy);
}

// Appends without clearing, because ObterCidades(int) adds one state at a time to the same list; a
// caller that reloads everything must clear it first.
void TDAZoIBGECidades::AddFromJSonStr(const std::string& AJSonStr) {
  json cities = ParseArray(AJSonStr);
  ReadJson([&] {
    for (const json& c : cities) {
      const json& uf = c.at("microrregiao").at("mesorregiao").at("UF");
      // Held by unique_ptr until complete, so a city that fails to read is freed and does not
      // enter the list.
      auto city = std::make_unique<TDAZoIBGECidade>();
      city->CodMunicipio = static_cast<int>(JsonInteger(c.at("id")));
      city->Municipio = c.at("nome").get<std::string>();
      city->CodUF = static_cast<int>(JsonInteger(uf.at("id")));
      city->UF = uf.at("sigla").get<std::string>();
      city->MunicipioIdx = IBGE->ChaveBusca(city->Municipio);
      Add(std::move(city));
    }
  });
}

void TDAZoIBGECidades::ParseJSonStat(const std::string& AJSonStr) {
  json indicators = ParseArray(AJSonStr);
  ReadJson([&] {
    for (const json& indicator : indicators) {
      int64_t id = JsonInteger(indicator.at("id"));
      if (id != kIndicadorAreaMunicipio && id != kIndicadorPopulacaoMunicipio) continue;
      for (const json& result : indicator.at("res")) {
        // The API names a municipality by its code without the check digit.
        int64_t local = JsonInteger(result.at("localidade"));
        // 3550308 arrives as 355030. The near search looks for 355030 * 10 = 3550300, and dividing
        // the code found by 10 confirms that it differs only in the check digit. Without that test
        // a city not on the list would pass its figures to a neighbour.
        int index = Find(static_cast<int>(local * 10), false);
        if (index < 0 || index >= Count() || GetItem(index)->CodMunicipio / 10 != local) continue;
        int64_t figure = Figure(result.at("res"));
        if (id == kIndicadorAreaMunicipio)
          GetItem(index)->Area = static_cast<double>(figure);
        else
          GetItem(index)->Populacao = figure;
      }
    }
  });
}

// ---- TDAZoIBGE ----

TDAZoIBGE::TDAZoIBGE() = default;

// A bare file name gets the application folder in front and is stored back that way; an empty name
// or one with a path is returned as it is.
std::string TDAZoIBGE::CacheArquivo() {
  if (!fCacheArquivo.empty() && fCacheArquivo.find('/') == std::string::npos &&
      fCacheArquivo.find('\\') == std::string::npos)
    fCacheArquivo = PastaAplicacao() + fCacheArquivo;
  return fCacheArquivo;
}

void TDAZoIBGE::SetIgnorarCaixaEAcentos(bool value) {
  fIgnorarCaixaEAcentos = value;
  // Makes the next ObterUFs read the cache again, which rebuilds the search keys of the cities it
  // reads under the new setting.
  fCacheLido = false;
}

// Both sides of a name search must come from here: the MunicipioIdx of the cities and the text
// searched in BuscarPorNome.
std::string TDAZoIBGE::ChaveBusca(const std::string& nome) const {
  return fIgnorarCaixaEAcentos ? LowerCase(TirarAcentos(nome)) : nome;
}

std::string TDAZoIBGE::Baixar(const std::string& path, bool compactado) {
  if (compactado) {
    // HTTPGet clears the headers and would lose the Accept-Encoding line, so this branch clears
    // first and calls HTTPMethod itself.
    HTTPSend().Clear();
    HTTPSend().Headers.push_back("Accept-Encoding: deflate, gzip");
    HTTPMethod("GET", URLBase + path);
  } else {
    HTTPGet(URLBase + path);
  }
  // Takes the raw bytes and not RespHTTP, which is already decoded as text: a packed body must be
  // unpacked before its character set is converted.
  AnsiString body = HTTPSend().Document;
  // Fewer than four bytes cannot be a packed container (and "[]" is a whole answer).
  if (body.size() >= 4) {
    std::istringstream stream(body);
    if (TipoCompactacao(stream) != kCompactacaoNenhuma) body = DescompactarTexto(body);
  }
  if (LowerCase(GetHeaderValue("Content-Type:")).find("utf-8") != std::string::npos) return UTF8ParaTexto(body);
  return AnsiParaTexto(body);
}

void TDAZoIBGE::IniciarBusca() {
  // Cleared too, so that a search answered from memory does not show the response of an earlier
  // one.
  LimparRespHTTP();
  fCidades.Clear();
}

int TDAZoIBGE::FimBusca() {
  if (OnBuscaEfetuada) OnBuscaEfetuada(*this);
  return fCidades.Count();
}

int TDAZoIBGE::BuscarPorCodigo(int ACodMun) {
  IniciarBusca();
  if (ACodMun == 0) throw EDAZoIBGEException("Código do Município deve ser informado");
  // The leading digits are the state: 3550308 / 100000 = 35. A code with an unknown state ends in
  // the exception of ObterCidades.
  ObterCidades(ACodMun / 100000);
  int index = fListaCidades.Find(ACodMun, true);
  if (index >= 0) fCidades.Copy(*fListaCidades[index]);
  return FimBusca();
}

int TDAZoIBGE::BuscarPorcUF(int AcUF) {
  IniciarBusca();
  ObterCidades(AcUF);
  // Sorting first makes the copied result come out in code order.
  fListaCidades.Ordenar(TDAZoIBGEOrdem::ordCodigo);
  for (int i = 0; i < fListaCidades.Count(); ++i)
    if (fListaCidades[i]->CodUF == AcUF) fCidades.Copy(*fListaCidades[i]);
  return FimBusca();
}

// An unknown abbreviation becomes -1, which ObterCidades(int) rejects with an exception.
int TDAZoIBGE::BuscarPorUF(const std::string& AUF) { return BuscarPorcUF(UFToCodUF(Trim(AUF))); }

int TDAZoIBGE::BuscarPorNome(const std::string& ACidade, const std::string& AUF, bool Exata) {
  IniciarBusca();
  if (Trim(ACidade).empty()) throw EDAZoIBGEException("Nome do Município deve ser informado");
  int codUF = 0;
  if (!Trim(AUF).empty()) {
    codUF = UFToCodUF(AUF);
    if (codUF <= 0) throw EDAZoIBGEException("UF " + AUF + " não encontrada");
    ObterCidades(codUF);
  } else {
    ObterCidades();
  }
  std::string chave = ChaveBusca(ACidade);
  // In key order the matches stand together, so the loop ends at the first city that does not
  // match. An exact search passes over a namesake from another state and stops after its first
  // copy; a prefix search copies on.
  for (int i = fListaCidades.Find(chave, Exata); i >= 0 && i < fListaCidades.Count(); ++i) {
    const TDAZoIBGECidade& city = *fListaCidades[i];
    bool matches = Exata ? city.MunicipioIdx == chave : city.MunicipioIdx.compare(0, chave.size(), chave) == 0;
    if (!matches) break;
    if (codUF == 0 || city.CodUF == codUF) {
      fCidades.Copy(city);
      if (Exata) break;
    }
  }
  return FimBusca();
}

void TDAZoIBGE::ObterUFs() {
  if (!fCacheLido) CarregarCache();
  // Brazil has 26 states and the Federal District. A cache saved after a partial load holds fewer,
  // since SalvarCidades writes only states that have cities in memory, and then the full list is
  // downloaded.
  if (fListaUFs.Count() >= 27) return;
  std::string presentes;
  // Remembers which states came with their cities before the list is replaced. The commas matter:
  // "SP,RJ" does not contain "PR", while "SPRJ" would, and PR would count as loaded.
  for (int i = 0; i < fListaUFs.Count(); ++i) presentes += (i ? "," : "") + fListaUFs[i]->UF;
  fListaUFs.Clear();
  fListaUFs.AddFromJSonStr(Baixar("/api/v1/localidades/estados/"));
  if (presentes.empty()) return;
  for (int i = 0; i < fListaUFs.Count(); ++i)
    fListaUFs[i]->CidadesCarregadas = presentes.find(fListaUFs[i]->UF) != std::string::npos;
}

void TDAZoIBGE::ObterCidades() {
  ObterUFs();
  bool todas = true;
  for (int i = 0; i < fListaUFs.Count(); ++i) todas = todas && fListaUFs[i]->CidadesCarregadas;
  if (todas) return;
  // The download brings every state, so cities already loaded would appear twice without this.
  fListaCidades.Clear();
  fListaCidades.AddFromJSonStr(Baixar("/api/v1/localidades/municipios"));
  for (int i = 0; i < fListaUFs.Count(); ++i) fListaUFs[i]->CidadesCarregadas = true;
  SalvarCache();
}

void TDAZoIBGE::ObterCidades(int ACodUF) {
  ObterUFs();
  int index = fListaUFs.Find(ACodUF);
  if (index < 0) throw EDAZoIBGEException("Código da UF: " + std::to_string(ACodUF) + " inválido");
  TDAZoIBGEUF* uf = fListaUFs[index];
  if (uf->CidadesCarregadas) return;
  fListaCidades.AddFromJSonStr(Baixar("/api/v1/localidades/estados/" + TwoDigits(ACodUF) + "/municipios"));
  // Set only after the download has been read, so a failure leaves the state to be asked for
  // again.
  uf->CidadesCarregadas = true;
  SalvarCache();
}

void TDAZoIBGE::ObterCidades(const std::string& AUF) {
  int codUF = UFToCodUF(AUF);
  if (codUF <= 0) throw EDAZoIBGEException("UF: " + AUF + " inválida");
  ObterCidades(codUF);
}

int TDAZoIBGE::UFToCodUF(const std::string& AUF) {
  if (fListaUFs.Count() == 0) ObterUFs();
  return fListaUFs.UFToCodUF(AUF);
}

void TDAZoIBGE::ObterEstatisticasUF() {
  std::string ufs;
  // Takes the codes from the states in memory, in the form "33|35|", so the list must be loaded
  // beforehand.
  for (int i = 0; i < fListaUFs.Count(); ++i) ufs += TwoDigits(fListaUFs[i]->CodUF) + "|";
  fListaUFs.ParseJSonStat(Baixar("/api/v1/pesquisas/indicadores/" + std::to_string(kIndicadorAreaUF) + "|" +
                                 std::to_string(kIndicadorPopulacaoUF) + "/resultados/" + ufs));
}

void TDAZoIBGE::ObterEstatisticasCidade(int ACodMunicipio) { ObterEstatisticasCidades(std::to_string(ACodMunicipio)); }

// ListaMunicipios is one code or several joined by bars. Only cities already in fListaCidades
// receive figures.
void TDAZoIBGE::ObterEstatisticasCidades(const std::string& ListaMunicipios) {
  fListaCidades.ParseJSonStat(Baixar("/api/v1/pesquisas/indicadores/" + std::to_string(kIndicadorAreaMunicipio) +
                                         "|" + std::to_string(kIndicadorPopulacaoMunicipio) + "/resultados/" +
                                         ListaMunicipios,
                                     true));
  SalvarCache();
}

void TDAZoIBGE::ObterEstatisticasCidadesUF(const std::string& AUF) {
  int codUF = UFToCodUF(AUF);
  if (codUF > 0) ObterEstatisticasCidadesUF(codUF);
}

void TDAZoIBGE::ObterEstatisticasCidadesUF(int ACodUF) {
  // Has to run before the file name is set aside below, so that cities downloaded here are still
  // saved to the file.
  ObterCidades(ACodUF);
  // No cache writes per batch: once at the end.
  std::string guardado = fCacheArquivo;
  fCacheArquivo.clear();
  try {
    std::vector<int> codigos;
    // 35 * 100000 = 3500000 lies below every city code of state 35, so the near search aims at the
    // first of them; the loop then runs while CodUF stays the same.
    int first = fListaCidades.Find(ACodUF * 100000, false);
    for (int i = first; i >= 0 && i < fListaCidades.Count() && fListaCidades[i]->CodUF == ACodUF; ++i)
      codigos.push_back(fListaCidades[i]->CodMunicipio);
    std::string lote;
    int noLote = 0;
    for (int codigo : codigos) {
      lote += std::to_string(codigo) + "|";
      // 60 cities go out as 25, 25 and 10, the last batch through the test after the loop.
      if (++noLote == 25) {
        ObterEstatisticasCidades(lote);
        lote.clear();
        noLote = 0;
      }
    }
    if (noLote > 0) ObterEstatisticasCidades(lote);
  } catch (...) {
    // Without this a failed request would leave the name empty and later saves would skip the
    // file.
    fCacheArquivo = guardado;
    throw;
  }
  fCacheArquivo = guardado;
  SalvarCache();
}

void TDAZoIBGE::SalvarCidades(std::vector<std::string>& AStringList) {
  AStringList.clear();
  // City codes begin with the state's code, so this order groups the cities by state and each
  // state line is written once, ahead of its cities. A state without cities in memory gets no
  // line, which is why CarregarCache may mark every state it reads as loaded.
  fListaCidades.Ordenar(TDAZoIBGEOrdem::ordCodigo);
  int ufAtual = -1;
  for (int i = 0; i < fListaCidades.Count(); ++i) {
    const TDAZoIBGECidade& city = *fListaCidades[i];
    if (city.CodUF != ufAtual) {
      ufAtual = city.CodUF;
      int index = fListaUFs.Find(ufAtual);
      if (index >= 0) AStringList.push_back(fListaUFs[index]->AsString());
    }
    AStringList.push_back(city.AsString());
  }
}

void TDAZoIBGE::SalvarCidades(std::ostream& AStream) {
  std::vector<std::string> lines;
  SalvarCidades(lines);
  for (const std::string& line : lines) AStream << line << "\r\n";
}

void TDAZoIBGE::SalvarCidades(const std::string& AFile, bool Overwrite) {
  if (Trim(AFile).empty()) throw EDAZoIBGEException("Nome do Arquivo não informado");
  if (!Overwrite && std::filesystem::exists(AFile)) throw EDAZoIBGEException("Arquivo " + AFile + " já existente");
  // The text is complete in memory before the file is written, so an error while building it
  // leaves an existing file as it was.
  std::ostringstream out;
  SalvarCidades(out);
  GravarArquivo(AFile, out.str(), false);
}

void TDAZoIBGE::CarregarCache() {
  // Set first, so that a missing or expired cache is not tried again on each ObterUFs.
  fCacheLido = true;
  std::string arquivo = CacheArquivo();
  if (arquivo.empty() && !OnLerCache) return;
  std::vector<std::string> linhas;
  bool tratado = false;
  // The handler may supply the lines and set tratado to keep the file from being read. If it does
  // not set it, the lines of an existing, unexpired file replace its own.
  if (OnLerCache) OnLerCache(linhas, tratado);
  if (!tratado && !arquivo.empty() && std::filesystem::is_regular_file(arquivo)) {
    if (CacheDiasValidade > 0) {
      auto idade = std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(arquivo);
      // Counts whole days: with a validity of 30, a file 743 hours old gives 743 / 24 = 30 and
      // stays, while 744 hours give 31 and it is deleted. Zero or less means no expiry.
      if (std::chrono::duration_cast<std::chrono::hours>(idade).count() / 24 > CacheDiasValidade) {
        std::filesystem::remove(arquivo);
        return;
      }
    }
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    linhas = SplitLines(IsValidUtf8(text) ? text : AnsiParaTexto(text));
  }
  if (linhas.empty()) return;
  fListaUFs.Clear();
  fListaCidades.Clear();
  for (const std::string& linha : linhas) {
    try {
      // A state line has its first bar after two digits, "35|SP|", and a city line after seven,
      // "3550308|".
      if (linha.find('|') == 2) {
        auto uf = std::make_unique<TDAZoIBGEUF>();
        uf->SetAsString(linha);
        uf->CidadesCarregadas = true;
        fListaUFs.Add(std::move(uf));
      } else {
        auto city = std::make_unique<TDAZoIBGECidade>();
        city->SetAsString(linha);
        city->MunicipioIdx = ChaveBusca(city->Municipio);
        fListaCidades.Add(std::move(city));
      }
    } catch (const std::exception&) {
      // A broken line is skipped; the rest of the cache is still good.
    }
  }
}

void TDAZoIBGE::SalvarCache() {
  // An empty name, which ObterEstatisticasCidadesUF sets during its batches, means no file is
  // written; without a handler the method then returns at once.
  std::string arquivo = fCacheArquivo.empty() ? "" : CacheArquivo();
  if (arquivo.empty() && !OnGravarCache) return;
  // An empty table throws here, before the handler or the file is reached, so it cannot replace a
  // filled cache.
  if (fListaUFs.Count() == 0) throw EDAZoIBGEException("Tabelas de UF não está na memória");
  if (fListaCidades.Count() == 0) throw EDAZoIBGEException("Tabelas de Cidades não está na memória");
  std::vector<std::string> linhas;
  SalvarCidades(linhas);
  bool tratado = false;
  // A handler that sets tratado takes over the saving and the file is not written.
  if (OnGravarCache) OnGravarCache(linhas, tratado);
  if (tratado || arquivo.empty()) return;
  std::string text;
  for (const std::string& linha : linhas) text += linha + "\r\n";
  GravarArquivo(arquivo, text, true);
}

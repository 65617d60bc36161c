#pragma once
// TDAZoIBGE: Brazilian states and municipalities with their IBGE codes, by code or by name, with area and
// population figures, from the IBGE data service and a local cache file.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "dfe/component.h"
#include "dfe/http_client.h"
#include "dfe/object_list.h"

class EDAZoIBGEException : public EDAZoException {
 public:
  using EDAZoException::EDAZoException;
};

class TDAZoIBGE;

class TDAZoIBGEUF {
 public:
  int CodUF = 0;
  std::string UF;
  std::string Nome;
  std::string CodRegiao;
  std::string Regiao;
  double Area = 0;
  int64_t Populacao = 0;
  bool CidadesCarregadas = false;

  void Clear();
  // CodUF|UF|Nome|CodRegiao|Regiao|Area|Populacao.
  std::string AsString() const;
  void SetAsString(const std::string& line);
};

class TDAZoIBGECidade {
 public:
  TDAZoIBGECidade() { Clear(); }
  int CodMunicipio = 0;
  std::string Municipio;
  std::string MunicipioIdx;
  int CodUF = 0;
  std::string UF;
  double Area = 0;
  int64_t Populacao = 0;

  void Clear();
  // Every field but the search key.
  void Assign(const TDAZoIBGECidade& source);
  // CodMunicipio|Municipio|CodUF|UF|Area|Populacao.
  std::string AsString() const;
  void SetAsString(const std::string& line);
};

enum class TDAZoIBGEOrdem { ordNenhuma, ordCodigo, ordNome };

class TDAZoIBGEUFs : public ROVUrAvorizAvod<TDAZoIBGEUF> {
 public:
  explicit TDAZoIBGEUFs(TDAZoIBGE* AIBGE) : IBGE(AIBGE) {}
  TDAZoIBGE* IBGE;

  void Ordenar(TDAZoIBGEOrdem ordem);
  int Find(int ACodUF);
  int Find(const std::string& AUF) const;
  int UFToCodUF(const std::string& AUF) const;
  // Clears the list and adds one state per element of the answer's array.
  void AddFromJSonStr(const std::string& AJSonStr);
  void ParseJSonStat(const std::string& AJSonStr);

 private:
  TDAZoIBGEOrdem fOrdem = TDAZoIBGEOrdem::ordNenhuma;
};

class TDAZoIBGECidades : public ROVUrAvorizAvod<TDAZoIBGECidade> {
 public:
  explicit TDAZoIBGECidades(TDAZoIBGE* AIBGE) : IBGE(AIBGE) {}
  TDAZoIBGE* IBGE;

  void Ordenar(TDAZoIBGEOrdem ordem);
  // Binary search by search key or by code; with Exact false a missing key gives where it would stand.
  int Find(const std::string& AMunicipio, bool Exact = true);
  int Find(int ACodMunicipio, bool Exact = true);
  int Copy(const TDAZoIBGECidade& ACidade);
  // Appends the municipalities of the answer's array.
  void AddFromJSonStr(const std::string& AJSonStr);
  void ParseJSonStat(const std::string& AJSonStr);

 private:
  TDAZoIBGEOrdem fOrdem = TDAZoIBGEOrdem::ordNenhuma;
};

// The handler may supply or store the cache lines itself and then sets Tratado.
using TDAZoIBGELerGravarCache = std::function<void(std::vector<std::string>& ConteudoCache, bool& Tratado)>;

class TDAZoIBGE : public TDAZoHTTP {
 public:
  TDAZoIBGE();

  // The data service's address; the paths of the requests follow it.
  std::string URLBase = "https://servicodados.ibge.gov.br";

  // A bare file name is taken in the program's folder; an empty name means no file cache.
  std::string CacheArquivo();
  void SetCacheArquivo(const std::string& value) { fCacheArquivo = value; }
  int CacheDiasValidade = 0;
  bool IgnorarCaixaEAcentos() const { return fIgnorarCaixaEAcentos; }
  // Marks the cache unread, so the next look-up rebuilds the search keys from it.
  void SetIgnorarCaixaEAcentos(bool value);

  std::function<void(TDAZoIBGE& Sender)> OnBuscaEfetuada;
  TDAZoIBGELerGravarCache OnGravarCache;
  TDAZoIBGELerGravarCache OnLerCache;

  TDAZoIBGEUFs& ListaUFs() { return fListaUFs; }
  TDAZoIBGECidades& ListaCidades() { return fListaCidades; }
  TDAZoIBGECidades& Cidades() { return fCidades; }

  int BuscarPorCodigo(int ACodMun);
  int BuscarPorcUF(int AcUF);
  int BuscarPorUF(const std::string& AUF);
  int BuscarPorNome(const std::string& ACidade, const std::string& AUF = "", bool Exata = false);

  void ObterUFs();
  void ObterCidades();
  void ObterCidades(int ACodUF);
  void ObterCidades(const std::string& AUF);
  int UFToCodUF(const std::string& AUF);
  void ObterEstatisticasUF();
  void ObterEstatisticasCidade(int ACodMunicipio);
  void ObterEstatisticasCidades(const std::string& ListaMunicipios);
  void ObterEstatisticasCidadesUF(const std::string& AUF);
  void ObterEstatisticasCidadesUF(int ACodUF);

  void SalvarCidades(std::vector<std::string>& AStringList);
  void SalvarCidades(std::ostream& AStream);
  void SalvarCidades(const std::string& AFile, bool Overwrite);
  void CarregarCache();
  void SalvarCache();

  // The search key of a name under the current IgnorarCaixaEAcentos.
  std::string ChaveBusca(const std::string& nome) const;

 private:
  // GET of a path of the data service; the answer body unpacked and decoded.
  std::string Baixar(const std::string& path, bool compactado = false);
  void IniciarBusca();
  int FimBusca();

  std::string fCacheArquivo = "DAZoIBGE.txt";
  bool fIgnorarCaixaEAcentos = false;
  bool fCacheLido = false;
  TDAZoIBGEUFs fListaUFs{this};
  TDAZoIBGECidades fListaCidades{this};
  TDAZoIBGECidades fCidades{this};
};

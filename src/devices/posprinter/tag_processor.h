#pragma once
// TDAZoTagProcessor: finds the tags of the receipt-printer tag language in a byte string, looks each one up in
// its registry and asks its owner, through events, for the bytes of every simple tag and block. It knows nothing
// of printers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/encoding.h"

// One registered tag.
class TDAZoTag {
 public:
  const std::string& Nome() const noexcept { return fNome; }
  // Trimmed, lower-cased, with exactly one "<" in front and one ">" at the end.
  void SetNome(const std::string& valor);
  const std::string& Ajuda() const noexcept { return fAjuda; }
  void SetAjuda(const std::string& valor) { fAjuda = valor; }
  bool EhBloco() const noexcept { return fEhBloco; }
  void SetEhBloco(bool valor) { fEhBloco = valor; }
  int Sequencia() const noexcept { return fSequencia; }
  void SetSequencia(int valor) { fSequencia = valor; }
  int Tamanho() const { return static_cast<int>(fNome.size()); }

 private:
  std::string fAjuda;
  bool fEhBloco = false;
  std::string fNome;
  int fSequencia = 0;
};

// Owning list of tags in registration order.
class TDAZoTags {
 public:
  int Count() const { return static_cast<int>(fItens.size()); }
  TDAZoTag& Objects(int Index) { return *fItens.at(static_cast<size_t>(Index)); }
  // Creates, appends and returns a tag.
  TDAZoTag& New();
  // Appends and numbers the tag.
  TDAZoTag& Add(std::unique_ptr<TDAZoTag> tag);
  // The first tag of that name (lower-cased), or nullptr.
  TDAZoTag* AcharTag(const std::string& NomeTag);

 private:
  std::vector<std::unique_ptr<TDAZoTag>> fItens;
};

using TDAZoTagOnTraduzirTag = std::function<void(const AnsiString& ATag, AnsiString& TagTraduzida)>;
using TDAZoTagOnTraduzirTagBloco =
    std::function<void(const AnsiString& ATag, const AnsiString& ConteudoBloco, AnsiString& BlocoTraduzido)>;
using TDAZoTagOnAdicionarBlocoResposta = std::function<void(const AnsiString& ConteudoBloco)>;

class TDAZoTagProcessor {
 public:
  TDAZoTags& Tags() { return fTags; }
  bool IgnorarTags() const noexcept { return fIgnorarTags; }
  void SetIgnorarTags(bool valor) { fIgnorarTags = valor; }
  bool TraduzirTags() const noexcept { return fTraduzirTags; }
  void SetTraduzirTags(bool valor) { fTraduzirTags = valor; }
  TDAZoTagOnTraduzirTag OnTraduzirTag;
  TDAZoTagOnTraduzirTagBloco OnTraduzirTagBloco;
  TDAZoTagOnAdicionarBlocoResposta OnAdicionarBlocoResposta;
  // Nesting depth of the decoding calls; 0 between calls, also after an event raised.
  int Chamada() const noexcept { return fChamada; }

  // Registers every name; the help of the same index when there is one. Repeated names are added again.
  void AddTags(const std::vector<std::string>& ArrayTags, const std::vector<std::string>& ArrayHelpTags,
               bool TagEhBloco);
  // The text with every tag replaced by its translation; unchanged when TraduzirTags is off.
  AnsiString DecodificarTagsFormatacao(const AnsiString& ABinaryString);
  void TraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida);
  void TraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco, AnsiString& BlocoTraduzido);
  // One line a tag: the name and, with IncluiAjuda, " - Bloco" for blocks and " - " + help.
  void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda);

 private:
  bool fIgnorarTags = false;
  TDAZoTags fTags;
  bool fTraduzirTags = true;
  int fChamada = 0;
};

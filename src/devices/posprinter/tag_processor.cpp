/*
 * Replaces the tags in a byte string with the bytes its handlers return. The scan runs left to
 * right, copies the text between tags and looks each tag up in the registered list, so AddTags has
 * to come first. Simple tags go to OnTraduzirTag; block tags go to OnTraduzirTagBloco with their
 * content, which is decoded by re-entering the same scan. fChamada holds that nesting depth, so
 * that only the outermost call reports pieces to OnAdicionarBlocoResposta.
 */
#include "devices/posprinter/tag_processor.h"

#include "dfe/text_number.h"
#include "platform/rtl/text.h"

// Brings a name to the form AcharTag compares: " N " becomes "<n>", "<n>" stays as it is and an
// empty name becomes "<>".
void TDAZoTag::SetNome(const std::string& valor) {
  std::string nome = LowerCase(Trim(valor));
  if (nome.empty() || nome.front() != '<') nome.insert(nome.begin(), '<');
  if (nome.size() < 2 || nome.back() != '>') nome.push_back('>');
  fNome = nome;
}

TDAZoTag& TDAZoTags::New() { return Add(std::make_unique<TDAZoTag>()); }

// The sequence is the count after insertion, so the first tag gets 1.
TDAZoTag& TDAZoTags::Add(std::unique_ptr<TDAZoTag> tag) {
  fItens.push_back(std::move(tag));
  fItens.back()->SetSequencia(Count());
  return *fItens.back();
}

// Only the case is adjusted here, so the name needs its brackets; among duplicates the first
// registered wins.
TDAZoTag* TDAZoTags::AcharTag(const std::string& NomeTag) {
  std::string nome = LowerCase(NomeTag);
  for (auto& tag : fItens)
    if (tag->Nome() == nome) return tag.get();
  return nullptr;
}

void TDAZoTagProcessor::AddTags(const std::vector<std::string>& ArrayTags,
                                const std::vector<std::string>& ArrayHelpTags, bool TagEhBloco) {
  for (size_t i = 0; i < ArrayTags.size(); ++i) {
    TDAZoTag& tag = fTags.New();
    tag.SetNome(ArrayTags[i]);
    if (i < ArrayHelpTags.size()) tag.SetAjuda(ArrayHelpTags[i]);
    tag.SetEhBloco(TagEhBloco);
  }
}

namespace {
// Lowers the depth in the destructor, so a handler that throws cannot leave it raised.
struct TContadorChamada {
  explicit TContadorChamada(int& c) : contador(c) { ++contador; }
  ~TContadorChamada() { --contador; }
  int& contador;
};
}  // namespace

AnsiString TDAZoTagProcessor::DecodificarTagsFormatacao(const AnsiString& ABinaryString) {
  if (!fTraduzirTags) return ABinaryString;
  TContadorChamada chamada(fChamada);
  AnsiString resultado;
  auto emitir = [&](const AnsiString& pedaco) {
    if (pedaco.empty()) return;
    resultado += pedaco;
    if (fChamada <= 1 && OnAdicionarBlocoResposta) OnAdicionarBlocoResposta(pedaco);
  };
  int fim = 0;  // last byte consumed, 1-based
  int posicao = 0;
  AnsiString tag = LocalizarTag(ABinaryString, 1, posicao);
  while (!tag.empty() && posicao > 0) {
    // Positions are 1-based: in "ab<n>c" the tag is at 3, this emits "ab", fim becomes 5 and "c"
    // is left for the end.
    emitir(ABinaryString.substr(static_cast<size_t>(fim), static_cast<size_t>(posicao - 1 - fim)));
    int tamanho = static_cast<int>(tag.size());
    AnsiString traducao;
    TDAZoTag* registrada = fTags.AcharTag(tag);
    if (!registrada) {
      // An unregistered tag stays in the output as lower-case text.
      traducao = LowerCase(tag);
    } else if (!registrada->EhBloco()) {
      TraduzirTag(tag, traducao);
    } else {
      AnsiString fechamento = "</" + tag.substr(1);
      int q = 0;
      int inicio = posicao + tamanho;
      AnsiString proxima = LocalizarTag(ABinaryString, inicio, q);
      // Other tags are passed over until the first matching close, so a block cannot hold another
      // of its own name.
      while (!proxima.empty() && q > 0 && proxima != fechamento)
        proxima = LocalizarTag(ABinaryString, q + static_cast<int>(proxima.size()), q);
      // Without a closing tag only the opening tag is dropped, and what follows is scanned as
      // ordinary text.
      if (!proxima.empty() && q > 0) {
        AnsiString conteudo = ABinaryString.substr(static_cast<size_t>(posicao - 1 + tamanho),
                                                   static_cast<size_t>(q - posicao - tamanho));
        TraduzirTagBloco(tag, conteudo, traducao);
        // For "<b>xy</b>", q is 6, the content is 2 bytes and the length becomes 5 + 4 = 9, the
        // whole block.
        tamanho = q - posicao + static_cast<int>(fechamento.size());
      }
    }
    emitir(traducao);
    fim = posicao + tamanho - 1;
    tag = LocalizarTag(ABinaryString, fim + 1, posicao);
  }
  if (static_cast<size_t>(fim) < ABinaryString.size()) emitir(ABinaryString.substr(static_cast<size_t>(fim)));
  return resultado;
}

void TDAZoTagProcessor::TraduzirTag(const AnsiString& ATag, AnsiString& TagTraduzida) {
  // With tags ignored or no handler, the tag vanishes from the output.
  TagTraduzida.clear();
  if (!ATag.empty() && !fIgnorarTags && OnTraduzirTag) OnTraduzirTag(ATag, TagTraduzida);
}

void TDAZoTagProcessor::TraduzirTagBloco(const AnsiString& ATag, const AnsiString& ConteudoBloco,
                                         AnsiString& BlocoTraduzido) {
  // The untouched content is the default result, so ignored blocks keep their inner tags as
  // written.
  BlocoTraduzido = ConteudoBloco;
  if (ATag.empty() || fIgnorarTags || ATag == "<ignorar_tags>") return;
  AnsiString decodificado = DecodificarTagsFormatacao(ConteudoBloco);
  if (OnTraduzirTagBloco) OnTraduzirTagBloco(ATag, decodificado, BlocoTraduzido);
}

void TDAZoTagProcessor::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) {
  AStringList.clear();
  for (int i = 0; i < fTags.Count(); ++i) {
    TDAZoTag& tag = fTags.Objects(i);
    std::string linha = tag.Nome();
    if (IncluiAjuda) {
      if (tag.EhBloco()) linha += " - Bloco";
      linha += " - " + tag.Ajuda();
    }
    AStringList.push_back(linha);
  }
}

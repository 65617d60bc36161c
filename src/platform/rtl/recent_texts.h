#pragma once
// The last few values worked out from texts, for work that repeats on the same texts (a list's query each time
// it runs): found by comparing the texts, the oldest replaced first. Long texts are not kept.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

template <typename V, size_t N>
class TTextosRecentes {
 public:
  static constexpr size_t kMaiorTexto = 16 * 1024;

  // The value kept for the text; nullptr when there is none.
  const V* Find(std::string_view texto) const {
    const size_t i = Posicao(texto);
    return i < usados_ ? &itens_[i].second : nullptr;
  }

  // Keeps the value for the text, over the one it had or else in place of the oldest, unless the text is too
  // long to keep; returns it.
  V Put(std::string_view texto, V valor) {
    if (texto.size() > kMaiorTexto) return valor;
    if (const size_t i = Posicao(texto); i < usados_) return itens_[i].second = std::move(valor);
    auto& item = itens_[proximo_];
    item.first.assign(texto);
    item.second = std::move(valor);
    proximo_ = (proximo_ + 1) % N;
    if (usados_ < N) ++usados_;
    return item.second;
  }

 private:
  // Where the text is kept; usados_ when it is not.
  size_t Posicao(std::string_view texto) const {
    size_t i = 0;
    while (i < usados_ && itens_[i].first != texto) ++i;
    return i;
  }

  std::array<std::pair<std::string, V>, N> itens_{};
  size_t proximo_ = 0;
  size_t usados_ = 0;
};

/*
 * Replaces secret values with asterisks in a copy of the text, once for raw tags and once for
 * entity-escaped ones. For each spelling, one pass masks the Valor that follows a secret Nome, and
 * further passes mask elements whose own name is secret. Both kinds of pass edit the string while
 * scanning it, so they resume from the position after the asterisks and not from the old end of
 * the value.
 */
#include "sat/mascara_log.h"

#include <array>
#include <cctype>
#include <string_view>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

struct TMarcas {
  std::string_view abre, fecha;  // "<" and ">", or their entities
};
constexpr std::array<TMarcas, 2> kMarcas{{{"<", ">"}, {"&lt;", "&gt;"}}};

// Parameters whose Valor is secret; as elements (the validator's answers) their content is too.
constexpr std::array<std::string_view, 9> kParametros{"codigoDeAtivacao", "novoCodigo", "confNovoCodigo",
                                                      "chaveAcessoValidador", "ChaveRequisicao", "Bin",
                                                      "DonoCartao", "DataExpiracao", "UltimosQuatroDigitos"};
// The network document's names are lower-case, and "Codigo" of the integrator's verdict is no secret.
constexpr std::array<std::string_view, 3> kElementosRede{"codigo", "senha", "proxy_senha"};

// The length test comes first because substr throws when pos lies beyond the end of the text.
bool ComecaEm(std::string_view texto, size_t pos, std::string_view parte, bool ignorarCaixa) {
  if (pos + parte.size() > texto.size()) return false;
  const std::string_view trecho = texto.substr(pos, parte.size());
  return ignorarCaixa ? SameText(trecho, parte) : trecho == parte;
}

// The content from `inicio` up to the next tag opening becomes asterisks, one per character.
size_t Mascarar(std::string& texto, size_t inicio, std::string_view abre) {
  size_t fim = texto.find(abre, inicio);
  if (fim == std::string::npos) fim = texto.size();
  // Characters are counted, not bytes: "José" takes five bytes in UTF-8 and becomes four
  // asterisks. The text can therefore shrink, which is why the returned position is built from the
  // asterisks and not from fim.
  const std::string asteriscos(Utf8Length(std::string_view(texto).substr(inicio, fim - inicio)), '*');
  texto.replace(inicio, fim - inicio, asteriscos);
  return inicio + asteriscos.size();
}

void MascararElemento(std::string& texto, std::string_view nome, bool ignorarCaixa, const TMarcas& m) {
  for (size_t pos = texto.find(m.abre); pos != std::string::npos; pos = texto.find(m.abre, pos)) {
    size_t p = pos + m.abre.size();
    if (!ComecaEm(texto, p, nome, ignorarCaixa)) {
      pos = p;
      continue;
    }
    // Up to here just a prefix has matched: the search for "codigo" also stops at
    // "codigoDeAtivacao". The blank or closing mark required next tells the two apart.
    p += nome.size();
    if (texto.compare(p, 1, " ") == 0) {  // attributes
      p = texto.find(m.fecha, p);
      if (p == std::string::npos) return;
      if (texto.compare(p - 1, 1, "/") == 0) continue;
    } else if (!ComecaEm(texto, p, m.fecha, false)) {
      pos = p;
      continue;
    }
    pos = Mascarar(texto, p + m.fecha.size(), m.abre);
  }
}

void MascararParametros(std::string& texto, const TMarcas& m) {
  const std::string abreNome = std::string(m.abre) + "Nome" + std::string(m.fecha);
  const std::string fechaNome = std::string(m.abre) + "/Nome" + std::string(m.fecha);
  const std::string abreValor = std::string(m.abre) + "Valor" + std::string(m.fecha);
  for (size_t pos = texto.find(abreNome); pos != std::string::npos; pos = texto.find(abreNome, pos)) {
    const size_t inicioNome = pos + abreNome.size();
    const size_t fimNome = texto.find(fechaNome, inicioNome);
    if (fimNome == std::string::npos) return;
    pos = fimNome + fechaNome.size();
    // This view points into texto, so it must not be used after Mascarar has changed the string.
    const std::string_view nome = std::string_view(texto).substr(inicioNome, fimNome - inicioNome);
    bool secreto = false;
    for (std::string_view p : kParametros) secreto = secreto || SameText(nome, p);
    if (!secreto) continue;
    // A Valor counts as this parameter's value when nothing but white space stands between it and
    // the Nome, so indented documents are matched too.
    size_t p = pos;
    while (p < texto.size() && std::isspace(static_cast<unsigned char>(texto[p]))) ++p;
    if (texto.compare(p, abreValor.size(), abreValor) == 0) pos = Mascarar(texto, p + abreValor.size(), m.abre);
  }
}

}  // namespace

std::string MascararDadosSigilosos(const std::string& texto) {
  std::string resultado = texto;
  for (const TMarcas& m : kMarcas) {
    MascararParametros(resultado, m);
    for (std::string_view nome : kElementosRede) MascararElemento(resultado, nome, false, m);
    for (std::string_view nome : kParametros) MascararElemento(resultado, nome, true, m);
  }
  return resultado;
}

std::string CarimboLog(TDateTime agora) {
  // The milliseconds are added apart from the date mask and padded to three digits: 7 ms ends the
  // stamp with ":007".
  return FormatarDataHoraBR(agora, "dd/mm/yy hh:nn:ss") + ":" +
         PreencherEsquerda(std::to_string(DecodeTime(agora).millisecond), 3, U'0');
}

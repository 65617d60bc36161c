/*
 * Builds the link of a correction notice and takes it apart again, for display in TextoLegivel and
 * for navigation in AbrirTela. AbrirTela stores the parsed parts in one static link, then runs the
 * opener registered for the screen, which reads them through UltimoLink or IdDoLink. Link and
 * opener table are shared by the whole process without a lock.
 */
#include "registry/correcoes.h"

#include <charconv>
#include <map>

namespace {

TLinkCorrecao& Ultimo() {
  static TLinkCorrecao link;
  return link;
}

std::map<TTelas, std::function<void()>>& Abridores() {
  static std::map<TTelas, std::function<void()>> abridores;
  return abridores;
}

// The text before the separator, removed together with it; all of it when the separator is missing.
std::string Tomar(std::string& texto, char separador) {
  const size_t p = texto.find(separador);
  std::string parte = texto.substr(0, p);
  texto.erase(0, p == std::string::npos ? texto.size() : p + 1);
  return parte;
}

// What the operator reads for a field and a screen in a notice.
const char* RotuloDoCampo(TCampos campo) {
  // Indexed by the value of TCampos, so the order must follow that enumeration; at() raises for a
  // value past the end.
  static constexpr std::array<const char*, 21> rotulos{
      "Regime de Lucro", "Valor Total",        "CEP",           "Cidade",  "CPF/CNPJ",     "Inscrição Estadual",
      "UF",              "CEST",               "CST COFINS",    "CST COFINS de Entrada",   "CST PIS",
      "CST PIS de Entrada", "Grupo do Produto", "NCM",          "% Redução do ICMS",       "Unidade",
      "Série",           "Número da Nota",     "Nº de Fabricação", "Origem", "CST ICMS"};
  return rotulos.at(static_cast<size_t>(campo));
}

const char* NomeDaTela(TTelas tela) {
  static constexpr std::array<const char*, 8> nomes{"Configurações", "Conhecimento", "Pessoa",  "Produto",
                                                    "Movimentação",  "Movimentação", "Serviço", "Serviço"};
  return nomes.at(static_cast<size_t>(tela));
}

}  // namespace

std::string PalavraDaTela(TTelas tela) {
  // The service screens' word differs from the value's name.
  if (tela == TTelas::sevicos) return "servicos";
  return TConvert<TTelas>::EnumConvertStr(tela);
}

std::string TCorrecao::GetMsg(const std::string& Registro, const std::string& Msg, TTelas Tela, TCampos Campo,
                              const std::string& Id, const std::string& Item) {
  std::string link = Registro + ": http:" + PalavraDaTela(Tela) + "/" + TConvert<TCampos>::EnumConvertStr(Campo) + "?" +
                     Id + "_" + Item;
  // Counted in characters, not bytes, so accents do not shift the column. "PAR:
  // http:pessoas/cep?15_" has 25 characters and gets 20 blanks.
  const size_t tamanho = Utf8Length(link);
  if (tamanho < 45) link.append(45 - tamanho, ' ');
  return link + Msg;
}

std::string TCorrecao::TextoLegivel(const std::string& aviso) {
  const size_t inicio = aviso.find("http:");
  if (inicio == std::string::npos) return aviso;
  std::string resto = aviso.substr(inicio + 5);
  const std::string tela = Tomar(resto, '/');
  const std::string campo = Tomar(resto, '?');
  const std::string id = Tomar(resto, '_');
  // A link of 45 characters or more runs into the message: the item is its digits only.
  size_t digitos = 0;
  while (digitos < resto.size() && resto[digitos] >= '0' && resto[digitos] <= '9') ++digitos;
  const std::string item = resto.substr(0, digitos);
  resto.erase(0, digitos);
  TTelas t;
  TCampos c;
  try {
    // The link's word for this screen is not in the name table, so it is mapped back before the
    // search.
    t = TConvert<TTelas>::StrConvertEnum(tela == "servicos" ? "sevicos" : tela);
    c = TConvert<TCampos>::StrConvertEnum(campo);
  } catch (const EConvertError&) {
    return aviso;
  }
  std::string texto = aviso.substr(0, inicio) + RotuloDoCampo(c) + " (" + NomeDaTela(t) + (id.empty() ? "" : " " + id) +
                      (item.empty() ? "" : ", item " + item) + ")";
  // "PAR: CEP (Pessoa 15)" has 20 characters and gets 25 blanks; a text of 45 or more still gets
  // one, to part it from the message.
  const size_t tamanho = Utf8Length(texto);
  texto.append(tamanho < 45 ? 45 - tamanho : 1, ' ');
  // The blanks GetMsg put after the link are dropped, as the new text has its own.
  return texto + TrimLeft(resto);
}

void TCorrecao::AbrirTela(const std::string& aLink) {
  const size_t inicio = aLink.find("http:");
  if (inicio == std::string::npos) return;
  std::string resto = aLink.substr(inicio + 5);
  const std::string tela = Tomar(resto, '/');
  const std::string campo = Tomar(resto, '?');
  TLinkCorrecao& link = Ultimo();
  link.Id = Tomar(resto, '_');
  link.Item = Tomar(resto, ' ');
  link.Tela = TConvert<TTelas>::StrConvertEnum(tela);
  link.Campo = TConvert<TCampos>::StrConvertEnum(campo);
  auto it = Abridores().find(link.Tela);
  // The link is complete by now, which the opener relies on. A screen with no opener, or an empty
  // one, leaves just the parsed link.
  if (it != Abridores().end() && it->second) it->second();
}

const TLinkCorrecao& TCorrecao::UltimoLink() { return Ultimo(); }

bool TCorrecao::IdDoLink(int64_t& id) {
  const std::string& texto = Ultimo().Id;
  const char* fim = texto.data() + texto.size();
  // The whole text must be a number: "15a" gives false, although id has then already received 15.
  const auto r = std::from_chars(texto.data(), fim, id);
  return !texto.empty() && r.ec == std::errc() && r.ptr == fim;
}

void TCorrecao::RegistrarAbridor(TTelas tela, std::function<void()> abrir) { Abridores()[tela] = std::move(abrir); }

void TCorrecao::LimparAbridores() { Abridores().clear(); }

// True for an empty function too, which AbrirTela would not run.
bool TCorrecao::TemAbridor(TTelas tela) { return Abridores().count(tela) > 0; }

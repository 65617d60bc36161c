#pragma once
// Correction notices: one line naming the record, a link to the screen and field where the data is fixed,
// and the message. A click on a notice opens the linked screen through the opener registered for it (the
// forms layer registers them at start); the last parsed link stays for the openers to read.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/custom_field.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

enum class TTelas {
  configuracoes,
  conhecimentoTransportes,
  pessoas,
  produtos,
  movimentacao,
  movimentacaoItens,
  sevicos,
  servicosItens
};

enum class TCampos {
  lucro,
  valorTotal,
  cep,
  cidade,
  cpfCnpj,
  ie,
  uf,
  cest,
  cstCOFINS,
  cstCOFINSEnt,
  cstPIS,
  cstPISEnt,
  idgrupoProduto,
  ncm,
  pRedICMS,
  un,
  serie,
  numNF,
  numFabricacao,
  origem,
  cstICMS
};

template <>
struct TEnumNames<TTelas> {
  static constexpr std::array<std::string_view, 8> Names{
      "configuracoes", "conhecimentoTransportes", "pessoas", "produtos",
      "movimentacao",  "movimentacaoItens",       "sevicos", "servicosItens"};
};

template <>
struct TEnumNames<TCampos> {
  static constexpr std::array<std::string_view, 21> Names{
      "lucro",     "valorTotal",   "cep",           "cidade",    "cpfCnpj",        "ie",  "uf",       "cest",
      "cstCOFINS", "cstCOFINSEnt", "cstPIS",        "cstPISEnt", "idgrupoProduto", "ncm", "pRedICMS", "un",
      "serie",     "numNF",        "numFabricacao", "origem",    "cstICMS"};
};

// Value names of an enumeration from its TEnumNames table.
template <class T>
struct TConvert {
  // Every value name, in order, trimmed.
  static void PopulateListEnum(std::vector<std::string>& lista) {
    for (std::string_view n : TEnumNames<T>::Names) lista.push_back(::Trim(n));
  }
  // "[i] " + texto i for i = 0 to n.
  static std::unique_ptr<std::vector<std::string>> GetList(const std::vector<std::string>& textos, int n) {
    auto lista = std::make_unique<std::vector<std::string>>();
    for (int i = 0; i <= n && i < static_cast<int>(textos.size()); ++i)
      lista->push_back(Concat("[", std::to_string(i), "] ", textos[static_cast<size_t>(i)]));
    return lista;
  }
  // The value of that name (letter case ignored); EConvertError for a name of no value.
  static T StrConvertEnum(const std::string& nome) {
    const auto& nomes = TEnumNames<T>::Names;
    const std::string procurado = UpperCaseUtf8(nome);
    for (size_t i = 0; i < nomes.size(); ++i)
      if (UpperCaseUtf8(nomes[i]) == procurado) return static_cast<T>(i);
    throw EConvertError(MensagemNaoEnumerado(nome));
  }
  static T IntConvertEnum(int valor) {
    if (valor < 0 || valor >= static_cast<int>(TEnumNames<T>::Names.size()))
      throw EConvertError(MensagemNaoEnumerado(std::to_string(valor)));
    return static_cast<T>(valor);
  }
  static std::string EnumConvertStr(T valor) {
    const auto i = static_cast<size_t>(valor);
    if (i >= TEnumNames<T>::Names.size())
      throw EConvertError("O Parâmetro passado não corresponde a \r\num inteiro Ou a um Tipo Enumerado");
    return std::string(TEnumNames<T>::Names[i]);
  }

 private:
  static std::string MensagemNaoEnumerado(const std::string& nome) {
    return "O Parâmetro \"" + nome + "\" passado não \r\n corresponde a um Tipo Enumerado";
  }
};

// The link that AbrirTela parsed last.
struct TLinkCorrecao {
  std::string Id;
  std::string Item;
  TTelas Tela = TTelas::configuracoes;
  TCampos Campo = TCampos::lucro;
};

class TCorrecao {
 public:
  // Registro + ": http:" + screen word + "/" + field word + "?" + Id + "_" + Item, blanks up to 45 characters,
  // then the message.
  static std::string GetMsg(const std::string& Registro, const std::string& Msg, TTelas Tela, TCampos Campo,
                            const std::string& Id, const std::string& Item);
  // Parses the link of a notice line and runs its screen's opener. A text without "http:" does nothing; a
  // screen or field word of no value raises EConvertError.
  static void AbrirTela(const std::string& aLink);
  // The notice as the operator reads it: the link's place holds the field's caption and the row it names
  // ("PAR: CEP (Pessoa 15)", blanks up to 45 characters, the message); any other text as it is.
  static std::string TextoLegivel(const std::string& aviso);

  // The last parsed link.
  static const TLinkCorrecao& UltimoLink();
  // The link's Id as a key: false when it is no integer.
  static bool IdDoLink(int64_t& id);

  // The opener of a screen (nothing removes it but another registration or LimparAbridores).
  static void RegistrarAbridor(TTelas tela, std::function<void()> abrir);
  static void LimparAbridores();
  static bool TemAbridor(TTelas tela);
};

// The word a link carries for a screen.
std::string PalavraDaTela(TTelas tela);

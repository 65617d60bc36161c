#pragma once
// The record base of the accounting-export writers: a writer is its list of finished lines "COD|v1|v2…",
// and the six field formatters each give one "|value" field. Not the EFD writers' base (fields the other way
// round, dates in another form): it lives in a namespace of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "sped/base_efd.h"

namespace db {
class TConnection;
class TQuery;
}  // namespace db

namespace fortes {

using TLinhas = std::vector<std::string>;

// A whole number (blanks around it allowed), or `padrao` for any other text.
int64_t InteiroOu(const std::string& texto, int64_t padrao);
inline int64_t InteiroOuZero(const std::string& texto) { return InteiroOu(texto, 0); }

// "SELECT MIN(…) AS primeiro, MAX(…) AS ultimo": the least and greatest item key of the notes from the least to the
// greatest note key that `periodo` (a condition on movimentacao m) names. A product's items looked up by its index
// within that span are read without the server walking every item of the month.
std::string FaixaItensDoPeriodo(const std::string& periodo);

// The item bar of the export form, as the writers drive it.
class IBarraProgresso {
 public:
  virtual ~IBarraProgresso() = default;
  virtual void SetMaximo(int maximo) = 0;
  virtual int Maximo() const = 0;
  virtual void SetPosicao(int posicao) = 0;
  // One step forward.
  virtual void Avancar() = 0;
};

// One record line built field by field in a single buffer, each field as the formatter of the same name gives it.
class TLinha {
 public:
  // The line opened by its record code ("PNM"), room made for `tamanho` bytes.
  explicit TLinha(std::string_view registro, size_t tamanho = 0) {
    fTexto.reserve(tamanho);
    fTexto.append(registro);
  }
  TLinha& Texto(const std::string& valor, bool informar = true);
  TLinha& Valor(int casas, bool informar, Currency valor);
  TLinha& Inteiro(bool informar, int64_t valor);
  TLinha& Logico(bool valor, bool informar = true);
  // `n` empty fields.
  TLinha& Vazios(size_t n) {
    fTexto.append(n, '|');
    return *this;
  }
  // The finished line, taken out.
  std::string Tirar() { return std::move(fTexto); }

 private:
  std::string fTexto;
};

class TBaseEFD {
 public:
  TBaseEFD() = default;
  virtual ~TBaseEFD() = default;
  TBaseEFD(const TBaseEFD&) = delete;
  TBaseEFD& operator=(const TBaseEFD&) = delete;

  // The lines written, in order, without terminators.
  const TLinhas& Linhas() const { return fLinhas; }
  // From now on the lines go to saida as they are made instead of being kept; nullptr keeps them again.
  void Escoar(efd::TSaidaLinhas* saida) { fSaida = saida; }

  // "|" + the text trimmed, the special characters removed, "|", CR, LF and TAB made blanks.
  static std::string GetStrTexto(const std::string& valor, bool informar = true);
  // "|" + the value with `casas` decimals, ties away from zero, "." always.
  static std::string GetStrValor(int casas, bool informar, Currency valor);
  static std::string GetStrInteiro(bool informar, int64_t valor);
  // `formato` as "yyyymmdd" or "hh:nn:ss".
  static std::string GetStrData(const std::string& formato, bool informar, TDateTime valor);
  static std::string GetStrLogico(bool valor, bool informar = true);
  // Left-filled with "0" up to `largura`; a longer number is kept whole.
  static std::string GetStrZeros(int largura, bool informar, int64_t valor);

 protected:
  void Add(std::string linha) {
    if (fSaida)
      fSaida->Linha(linha);
    else
      fLinhas.push_back(std::move(linha));
  }
  void Limpar() { fLinhas.clear(); }

  TLinhas fLinhas;

 private:
  efd::TSaidaLinhas* fSaida = nullptr;
};

// A record writer: its own query on the one connection, its own error list (never emptied by Gerar) and the
// item bar, not owned. Gerar empties the lines and runs the record's step; an exception of the step becomes
// one error line, the lines so far kept.
class TRegistroFortes : public TBaseEFD {
 public:
  TRegistroFortes(db::TConnection& conexao, std::string registro);

  IBarraProgresso* ProgressItens = nullptr;

  void Gerar();
  const TLinhas& GetStrErros() const { return Erros; }
  // The record this writer makes ("NFM", "PRO", …).
  const std::string& Registro() const { return fRegistro; }

 protected:
  // Fills the lines.
  virtual void Executar() = 0;
  // The error line of an exception of Executar.
  virtual std::string LinhaDeExcecao(const std::string& mensagem) const { return fRegistro + ": " + mensagem; }
  db::TConnection& Conexao() const { return fConexao; }
  // Maximum and position 0, when the bar is assigned.
  void IniciarBarra(uint64_t maximo);
  // One step of the bar when assigned, then pending window messages.
  void Passo();

  TLinhas Erros;

 private:
  db::TConnection& fConexao;
  std::string fRegistro;
};

// The base of the export's data-transfer objects: each renders its own lines.
class TBaseFortesDto : public TBaseEFD {
 public:
  TBaseFortesDto() = default;
  // A new list with the object's line or lines.
  virtual std::unique_ptr<TLinhas> GetRegistros() const = 0;
  virtual const TLinhas& GetErros() const { return fErros; }
  virtual void Clear() = 0;
  virtual void Validar() { fErros.clear(); }

 protected:
  TLinhas fErros;
};

// Writes the lines to the file in Windows-1252, each ended by CR LF, without byte-order mark, replacing it; a
// failed write raises "Não foi possível gravar o arquivo " + arquivo + ".".
void GravarLinhas(const std::string& arquivo, const TLinhas& linhas);

}  // namespace fortes

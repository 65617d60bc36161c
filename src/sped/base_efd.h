#pragma once
// The record base of the SPED EFD ICMS/IPI writers: the block's lines in writing order, the problems found in
// the data, and the field writers that turn one value into one "value|" field.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace db {
class TConnection;
class TQuery;
}

namespace efd {

using TLinhas = std::vector<std::string>;

// Where a writer's lines go when they are not kept: the file being written.
class TSaidaLinhas {
 public:
  virtual ~TSaidaLinhas() = default;
  // One line, without its line end.
  virtual void Linha(const std::string& linha) = 0;
};

class TBaseEFD {
 public:
  TBaseEFD() = default;
  virtual ~TBaseEFD() = default;
  TBaseEFD(const TBaseEFD&) = delete;
  TBaseEFD& operator=(const TBaseEFD&) = delete;

  // The lines written so far, one record each.
  const TLinhas& Linhas() const { return fLinhas; }
  // The problems recorded since creation (never emptied by the base).
  const TLinhas& GetErros() const { return fLstErros; }

  // Text: trimmed, the special characters removed, "|", CR, LF and TAB made blanks.
  static std::string GetStrEFD(const std::string& valor, bool informar = true);
  static std::string GetStrEFD(const char* valor, bool informar = true) { return GetStrEFD(std::string(valor), informar); }
  // Amount with qDecimais decimals, ties to even, a comma, no grouping; a result of zero carries no sign.
  static std::string GetStrEFD(Currency valor, int qDecimais, bool informar = true);
  static std::string GetStrEFD(int64_t valor, bool informar = true);
  static std::string GetStrEFD(int valor, bool informar = true) { return GetStrEFD(static_cast<int64_t>(valor), informar); }
  // The value's text as it stands; null gives an empty field.
  static std::string GetStrEFD(const Variant& valor, bool informar = true);
  // formato as "ddmmyyyy" or "mmyyyy".
  static std::string GetStrEFD(TDateTime valor, const std::string& formato, bool informar = true);
  static std::string GetStrEFD(TDateTime valor, const char* formato, bool informar = true) {
    return GetStrEFD(valor, std::string(formato), informar);
  }

  // "RRRR: " + campo padded to 12 + " - " + mensagem; nothing is cut.
  void AddErro(const std::string& registro, const std::string& campo, const std::string& mensagem);

  // From the next line on, the lines go to saida as they are made instead of being kept (Linhas() stays
  // empty); the first few wait until the opening record's indicator is settled. nullptr keeps them again.
  void Escoar(TSaidaLinhas* saida) { fSaida = saida; }
  // Hands saida the lines still waiting.
  void Despejar();

 protected:
  void Add(std::string linha);
  void Limpar();
  // The lines written since Limpar, kept or not.
  size_t Count() const { return fContagem; }
  // The frame rule: the opening line's indicator (its seventh character) becomes "0" when the block has more
  // than `minimo` lines.
  void AjustarAbertura(size_t indice, size_t minimo);
  // "|X990|" with the lines so far plus one.
  void Encerrar(const std::string& registro);

  TLinhas fLinhas;
  TLinhas fLstErros;

 private:
  TSaidaLinhas* fSaida = nullptr;
  TLinhas fRetidas;  // the first lines of a block written to fSaida, until its opening indicator is known
  size_t fContagem = 0;
};

// A block writer: created on the one connection (raises "Informe um conector." without one).
class TBlocoEFD : public TBaseEFD {
 public:
  explicit TBlocoEFD(db::TConnection* conector);
  // Empties the lines, writes the block and returns the writer itself.
  virtual const TBaseEFD& GetStrings() = 0;

 protected:
  db::TConnection& Conector() const { return *fConector; }
  // The progress detail "Gerando Registro " + the record code.
  static void Detalhe(const std::string& registro);

 private:
  db::TConnection* fConector;
};

}  // namespace efd

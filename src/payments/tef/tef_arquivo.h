#pragma once
// The key/value store of a TEF answer: lines "IDENT-SEQ = value" (identification padded to at least three
// digits, sequence to three), kept sorted, with a cursor over one line; written to and read from a file so that
// an interrupted transaction can be taken up again.
#include <cstdint>
#include <string>
#include <vector>

#include "dfe/information.h"
#include "platform/rtl/exception.h"

class EDAZoTEFErro : public Exception {
 public:
  using Exception::Exception;
};

// A store file that is missing or cannot be written.
class EDAZoTEFArquivo : public EDAZoTEFErro {
 public:
  using EDAZoTEFErro::EDAZoTEFErro;
};

// "1190-000", "899-100", "000-000".
std::string ChaveTEF(int Identificacao, int Sequencia);

// The cursor over one stored line.
class TDAZoTEFLinha {
 public:
  virtual ~TDAZoTEFLinha() = default;
  // The stored text; else key + " = " + value when Identificacao is not 0; else "".
  virtual std::string Linha() const;
  // Splits at the first " = ": key before, value after; without one, the value is cleared and 0/0 set.
  virtual void SetLinha(const std::string& texto);
  // The key part of the stored text; else the built key when Identificacao is not 0.
  std::string Chave() const;
  int Identificacao() const { return fIdentificacao; }
  int16_t Sequencia() const { return fSequencia; }
  TDAZoInformacao& Informacao() { return fInformacao; }
  const TDAZoInformacao& Informacao() const { return fInformacao; }

 private:
  int fIdentificacao = 0;
  TDAZoInformacao fInformacao;
  std::string fLinha;
  int16_t fSequencia = 0;
};

class TDAZoTEFArquivo {
 public:
  virtual ~TDAZoTEFArquivo() = default;

  // Deletes the first line of the key; a non-empty value is then added in sorted place.
  virtual void GravaInformacao(const std::string& Chave, const std::string& Informacao);
  virtual void GravaInformacao(const std::string& Chave, const TDAZoInformacao& Informacao);
  virtual void GravaInformacao(int Identificacao, int Sequencia, const std::string& Informacao);
  virtual void GravaInformacao(int Identificacao, int Sequencia, const TDAZoInformacao& Informacao);
  // The cursor's value after LeLinha: a single blank when the key is not stored.
  virtual const TDAZoInformacao& LeInformacao(int Identificacao, int Sequencia);
  // The cursor on the key's line, or on key + " =  " when it is not stored.
  virtual TDAZoTEFLinha& LeLinha(int Identificacao, int Sequencia);
  // The cursor on the line at Index (EOutOfRange outside).
  TDAZoTEFLinha& GetLinha(int Index);

  int Count() const { return static_cast<int>(fConteudo.size()); }
  const std::vector<std::string>& Conteudo() const { return fConteudo; }
  // Replaces the lines, sorting them.
  void SetConteudo(std::vector<std::string> linhas);
  void Clear() { fConteudo.clear(); }
  // The lines as single-byte text ending in CR LF, replacing the file; an empty store leaves the file as it
  // is. Failures raise EDAZoTEFArquivo.
  void GravarArquivo(const std::string& NomeArquivo, bool DoFlushToDisk = false);
  // Clears, then loads the file's lines; "Arquivo: <name> não encontrado" when it is missing, "... não pôde ser
  // lido" when it cannot be read whole or is not a regular file of at most 1 MB (a FIFO, a link).
  void LeArquivo(const std::string& NomeArquivo);

 private:
  void Inserir(std::string linha);

  std::vector<std::string> fConteudo;  // sorted
  TDAZoTEFLinha fLinha;
};

// name=value lines whose names are field numbers.
class TDAZoTEFParametros {
 public:
  std::string ValueInfo(uint16_t AInfo) const;
  // An empty value removes the line.
  void SetValueInfo(uint16_t AInfo, const std::string& valor);
  std::vector<std::string>& Linhas() { return fLinhas; }
  const std::vector<std::string>& Linhas() const { return fLinhas; }

 private:
  std::vector<std::string> fLinhas;
};

#pragma once
// Where each bank's cheque takes its printed fields: "DAZoPosCheque.ini" beside the program, over the copy
// built into it. Points are X and Y in millimetres measured on the cheque.
#include <string>
#include <vector>

#include "dfe/component.h"

struct TDAZoPosChequePonto {
  int X = 0;
  int Y = 0;
};

// One bank's layout.
struct TDAZoPosCheque {
  TDAZoPosChequePonto Ano, Cidade;
  int CodBanco = 0;
  TDAZoPosChequePonto Complemento, Dia, Extenso, Favorecido, Mes;
  std::string Nome;
  TDAZoPosChequePonto Valor;
};

// The layouts of every bank, loaded on first use.
class TDAZoPosCheques {
 public:
  // FileName: the program's folder + "DAZoPosCheque.ini"; ResourceName: "DAZoPosCheque".
  TDAZoPosCheques();

  const std::string& FileName() const noexcept { return fFileName; }
  // A non-empty name of no existing file raises "Arquivo: %s não encontrado"; clears the loaded flag.
  void SetFileName(const std::string& valor);
  // The built-in text read when the file is missing; only "DAZoPosCheque" is built in.
  std::string ResourceName;
  // The cheque's size, the same for every bank.
  TDAZoPosChequePonto Dimensao{154, 93};
  int BancoPadrao = 0;
  bool Loaded() const noexcept { return fLoaded; }

  // Reads the file, or the built-in text; raises "Erro ao carregar Posições de Cheques" when neither can be read.
  // Without the default bank's layout the first layout becomes the default, or "PADRAO" for bank 0 is added.
  void Load();
  // Loads first when needed; the default bank's layout when the bank has none and UsaPadraoSeNaoAchar is set.
  const TDAZoPosCheque* FindPosCheque(int CodBanco, bool UsaPadraoSeNaoAchar);
  const std::vector<TDAZoPosCheque>& Itens() const noexcept { return fItens; }

 private:
  std::string fFileName;
  bool fLoaded = false;
  std::vector<TDAZoPosCheque> fItens;
};

// The built-in layouts, in the file's form.
const std::string& LayoutChequesEmbutido();

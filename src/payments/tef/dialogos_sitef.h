#pragma once
// The three windows through which the SiTef back-end carries the library's dialogue to the operator: the menu,
// the field entry and the wait window of an administrative operation. The program installs the Qt ones at
// start; tests script their own. Without one installed, menus and fields are cancelled and an administrative
// operation runs without a window.
#include <string>
#include <vector>

#include "payments/tef/tefd_clisitef.h"

class ATEF;
class TDAZoTEFD;

// One field the library asks for.
struct TCampoSiTef {
  std::string Titulo;
  int TamanhoMinimo = 0;  // 0: no minimum
  int TamanhoMaximo = 0;  // 0: no maximum
  TDAZoTEFDCliSiTefOperacaoCampo Operacao = tcString;
  int TipoCampo = 0;  // the library's field type; 500 is a password
};

class IDialogosSiTef {
 public:
  virtual ~IDialogosSiTef() = default;
  // The menu with its options; IDOK with ItemSelecionado the chosen index, IDCANCEL, or IDRETRY for "&Voltar".
  virtual int Menu(const std::string& Titulo, const std::vector<std::string>& Opcoes, int& ItemSelecionado) = 0;
  // The field prefilled with Resposta; IDOK with Resposta the typed text, IDCANCEL, or IDRETRY for "&Voltar".
  virtual int Campo(const TCampoSiTef& Campo, std::string& Resposta) = 0;
  // Registers the window as the service's operator-message area, runs the component's administrative
  // operation (ADM) and answers IDOK when it succeeded, IDCANCEL when it failed or raised.
  virtual int Aguarde(TDAZoTEFD& Componente, ATEF& Servico) = 0;
};

// The installed windows (the windowless stand-in until some are set).
IDialogosSiTef& DialogosSiTef();
// Installs them (not owned; nullptr goes back to the stand-in) and returns the previous ones.
IDialogosSiTef* SetDialogosSiTef(IDialogosSiTef* dialogos);

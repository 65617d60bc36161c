#pragma once
// The SiTef windows of the program: the menu, the field entry and the wait window, each created for one
// question over the active window, shown modally and freed.
#include "payments/tef/dialogos_sitef.h"

class TDialogosSiTefQt : public IDialogosSiTef {
 public:
  int Menu(const std::string& Titulo, const std::vector<std::string>& Opcoes, int& ItemSelecionado) override;
  int Campo(const TCampoSiTef& Campo, std::string& Resposta) override;
  int Aguarde(TDAZoTEFD& Componente, ATEF& Servico) override;
};

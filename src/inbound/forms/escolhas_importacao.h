#pragma once
// TEscolhasImportacao: the choices an import of outside notes takes, shared by the folder import and the
// radar's import: where the items' tax codes come from ("importacaoNFe"/"ImpostosDoCadastro"), the entry nature
// and a CFOP of that nature, with the note that they serve only notes of other issuers.
#include <string>

#include "inbound/importacao_xml.h"
#include "platform/db/connection.h"

class QLabel;
class QWidget;
class TComboBoxEx2;

class TEscolhasImportacao {
 public:
  // The widgets, filled from the connection, go to the caller's layout (which then owns them) before dono is
  // shown; dono scopes their connections. Made without a parent, they keep the focus order of that layout.
  TEscolhasImportacao(db::TConnection& conector, const std::string& cnpjEmpresa, QWidget* dono);

  QLabel* labelMsg = nullptr;
  TComboBoxEx2* cbImpCadastro = nullptr;
  TComboBoxEx2* cbNatop = nullptr;
  TComboBoxEx2* cbCFOP = nullptr;

  // The CFOPs of the chosen nature (none chosen: those without nature), nothing selected.
  void cbNatopChange();
  // Nature and CFOP unselected.
  void Limpar();
  // The choices as the import takes them.
  inbound::TOpcoesImportacao Opcoes(int32_t idOperador) const;
  // The focus on the field a refusal names.
  void Focar(inbound::TResultadoImportacao::TFoco foco);

 private:
  db::TConnection& fConector;
};

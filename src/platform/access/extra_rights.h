#pragma once
// The controls of other windows whose use is granted per operator, besides the main menu's items.
#include <string>
#include <vector>

namespace access_control {

struct TControleExtra {
  std::string Grupo;
  std::string NomeForm;    // the form's name without the class prefix "T" ("lstPessoas")
  std::string Componente;  // the control's name ("BtnAdd")
  std::string Caption;
};

const std::vector<TControleExtra>& ControlesExtras();
// The entry for that form and control, or nothing: controls outside the list are never restricted.
// The form may be given by its class name ("TlstPessoas") as well.
const TControleExtra* FindControleExtra(const std::string& nomeForm, const std::string& componente);
// "TlstPessoas" -> "lstPessoas"; other names as they are.
std::string NomeFormSemClasse(const std::string& nomeForm);

}  // namespace access_control

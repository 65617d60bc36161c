#pragma once
// Rights applied to a main menu by the object names of its actions and menus (the stored item names).
#include <set>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace access_control {

class TDireitos;

struct TItemMenu {
  std::string Nome;     // the object name of the action (or of its menu)
  std::string Caption;  // without the "&" marks
  std::vector<TItemMenu> Filhos;
};

// The item name of an action: its object name, or its menu's.
std::string NomeItemMenu(const QAction* action);

// Every named item under the menu (a QMenuBar or QMenu) enabled when the rights grant it or the caller
// always enables it; a menu also when one of its items is enabled, so a granted item can be reached.
// No rights (before a login, after a logoff): only the always-enabled items.
void AplicarDireitosMenu(QWidget* menu, const TDireitos* direitos, const std::set<std::string>& sempreLiberados);

// The named items of the menu as a tree, in menu order; separators and unnamed plain items are left out.
std::vector<TItemMenu> ItensDoMenu(const QWidget* menu);

}  // namespace access_control

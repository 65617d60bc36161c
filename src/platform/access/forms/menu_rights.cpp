/*
 * Walks a widget's action tree by recursion, once to enable or disable items by operator rights
 * and once to copy it into TItemMenu nodes. Both walks name an item through NomeItemMenu, so the
 * names listed are the ones the rights are asked about.
 */
#include "platform/access/forms/menu_rights.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "platform/access/access_control.h"

namespace access_control {
namespace {

// True when the action ends up enabled.
bool Aplicar(QAction* action, const TDireitos* direitos, const std::set<std::string>& sempre) {
  const std::string nome = NomeItemMenu(action);
  bool liberado = sempre.count(nome) > 0 || (direitos && !nome.empty() && direitos->MenuLiberado(nome));
  if (QMenu* menu = action->menu()) {
    bool algumFilho = false;
    for (QAction* filho : menu->actions()) {
      if (filho->isSeparator()) continue;
      // The recursive call comes first in the ||: with algumFilho first, the items after the first
      // enabled one would be skipped and keep their old state.
      algumFilho = Aplicar(filho, direitos, sempre) || algumFilho;
    }
    liberado = liberado || algumFilho;
  }
  if (action->isSeparator()) return false;
  action->setEnabled(liberado);
  return liberado;
}

void Listar(const QList<QAction*>& actions, std::vector<TItemMenu>& saida) {
  for (QAction* action : actions) {
    if (action->isSeparator()) continue;
    const std::string nome = NomeItemMenu(action);
    TItemMenu item{nome, action->text().remove('&').toStdString(), {}};
    if (QMenu* menu = action->menu()) Listar(menu->actions(), item.Filhos);
    // An unnamed menu is kept, with an empty Nome, when something below it was kept; dropping it
    // would lose its named items.
    if (!nome.empty() || !item.Filhos.empty()) saida.push_back(std::move(item));
  }
}

}  // namespace

std::string NomeItemMenu(const QAction* action) {
  if (!action->objectName().isEmpty()) return action->objectName().toStdString();
  if (action->menu()) return action->menu()->objectName().toStdString();
  return {};
}

void AplicarDireitosMenu(QWidget* menu, const TDireitos* direitos, const std::set<std::string>& sempreLiberados) {
  if (!menu) return;
  for (QAction* action : menu->actions()) Aplicar(action, direitos, sempreLiberados);
}

std::vector<TItemMenu> ItensDoMenu(const QWidget* menu) {
  std::vector<TItemMenu> saida;
  if (menu) Listar(menu->actions(), saida);
  return saida;
}

}  // namespace access_control

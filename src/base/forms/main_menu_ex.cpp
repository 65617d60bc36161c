/*
 * Keeps a two-level record of menus and entries beside the Qt menus that display them, and uses it
 * to apply rights and list captions. Adding an entry appends it to its parent's list and to the
 * visible menu. EnableMenus then walks those lists in that same order, taking one flag per entry,
 * so the order of the AddItem calls decides which flag belongs to which entry.
 */
#include "base/forms/main_menu_ex.h"

#include <QAction>
#include <QMenu>

#include "base/dialogs.h"
#include "base/text_routines.h"

namespace {

QString SemAtalho(QString caption) { return caption.remove(QLatin1Char('&')); }

}  // namespace

// ---- TMenuItemEx

TMenuItemEx::TMenuItemEx(QObject* owner, const QString& caption, QAction* action)
    : QObject(owner), fAction(action), fMenuAction(new QAction(caption, this)) {
  fMenuAction->setSeparator(caption == QLatin1String("-"));
  // The entry has its own QAction and forwards to the program's, so its caption can differ from
  // that action's text.
  if (fAction) connect(fMenuAction, &QAction::triggered, fAction, &QAction::trigger);
}

QString TMenuItemEx::Caption() const { return fMenuAction->text(); }

QMenu* TMenuItemEx::Menu() {
  if (!fMenu) {
    fMenu = new QMenu(Caption());
    // The menu is created without a parent widget, so the entry's destruction has to release it.
    connect(this, &QObject::destroyed, fMenu, &QObject::deleteLater);
    fMenuAction->setMenu(fMenu);
  }
  return fMenu;
}

TMenuItemEx* TMenuItemEx::AddItem(QObject* owner, const QString& caption, bool add, QAction* action) {
  // A refused entry takes no place in the list and therefore no flag either.
  if (!add) return nullptr;
  auto* item = new TMenuItemEx(owner ? owner : this, caption, action);
  fItems.push_back(item);
  Menu()->addAction(item->MenuAction());
  // The owner may delete the entry before this menu goes; removing the pointer keeps later walks
  // off freed memory.
  connect(item, &QObject::destroyed, this, [this, item] { std::erase(fItems, item); });
  return item;
}

TMenuItemEx* TMenuItemEx::AddItem(QObject* owner, QAction* action, bool add) {
  return AddItem(owner, action ? action->text() : QStringLiteral("-"), add, action);
}

TMenuItemEx* TMenuItemEx::AddItem(QObject* owner, const QString& caption, bool add) {
  return AddItem(owner, caption, add, nullptr);
}

void TMenuItemEx::SetEnabledEx(bool enabled) {
  fMenuAction->setEnabled(enabled);
  // The program's action is switched too, so anything else that shows it follows the same right.
  if (fAction) fAction->setEnabled(enabled);
}

bool TMenuItemEx::EnabledEx() const { return fMenuAction->isEnabled(); }

QStringList TMenuItemEx::ToString(int width) const {
  const std::string prefixo = CompletarDireita(SemAtalho(Caption()).toStdString(), " ", width);
  QStringList linhas;
  for (const TMenuItemEx* item : fItems) linhas << QString::fromStdString(prefixo) + QStringLiteral(":>  ") + item->Caption();
  return linhas;
}

// ---- TMainMenuEx

TMainMenuEx::TMainMenuEx(QWidget* parent) : QMenuBar(parent) {}

TMenuItemEx* TMainMenuEx::AddItem(const QString& caption, QAction* action, bool add) {
  if (!add) return nullptr;
  auto* item = new TMenuItemEx(this, caption, action);
  item->Menu();  // a menu of the bar always opens its entries
  fItems.push_back(item);
  addAction(item->MenuAction());
  connect(item, &QObject::destroyed, this, [this, item] { std::erase(fItems, item); });
  return item;
}

TMenuItemEx* TMainMenuEx::AddItem(QAction* action, bool add) {
  return AddItem(action ? action->text() : QStringLiteral("-"), action, add);
}

TMenuItemEx* TMainMenuEx::AddItem(const QString& caption, bool add) { return AddItem(caption, nullptr, add); }

void TMainMenuEx::EnableMenus(const QStringList& flags) {
  int next = 0;
  bool curta = false;
  try {
    for (TMenuItemEx* menu : fItems)
      for (TMenuItemEx* item : menu->Items()) {
        if (next >= flags.size()) {
          curta = true;
          item->SetEnabledEx(false);  // an entry without a flag is no right
          continue;
        }
        // Separators use up a flag like other entries, while top-level menus use none. With menus
        // of 2 and 1 entries, the third flag goes to the second menu; given two flags, that entry
        // is disabled and the message appears once at the end. Surplus flags are ignored.
        item->SetEnabledEx(flags[next++] == QLatin1String("-1"));
      }
  } catch (const std::exception&) {
    // As DisableAll, without going through the flags again.
    for (TMenuItemEx* menu : fItems) {
      const bool fiscal = menu->Caption() == QLatin1String(kMenuFiscal);
      for (TMenuItemEx* item : menu->Items()) item->SetEnabledEx(fiscal);
    }
    curta = true;
  }
  if (curta) DialogProvider().MensagemSimples("Houve Alteração nos Menus, Ajuste na Ficha de Grupos!");
}

QStringList TMainMenuEx::Flags(bool enabled) const {
  QStringList flags;
  for (const TMenuItemEx* menu : fItems) {
    // The caption must match in full, "&" included. Its entries get "-1" even when everything is
    // being disabled.
    const bool fiscal = menu->Caption() == QLatin1String(kMenuFiscal);
    for (int i = 0; i < menu->Count(); ++i) flags << (enabled || fiscal ? QStringLiteral("-1") : QStringLiteral("0"));
  }
  return flags;
}

// Flags walks the same lists as EnableMenus, so the count matches and no warning is shown.
void TMainMenuEx::DisableAll() { EnableMenus(Flags(false)); }

void TMainMenuEx::EnableAll() { EnableMenus(Flags(true)); }

QStringList TMainMenuEx::ToString() const {
  int width = 0;
  // "&Vendas" counts as 6. A menu without entries still counts towards the width, though it adds
  // no line.
  for (const TMenuItemEx* menu : fItems) width = std::max(width, static_cast<int>(SemAtalho(menu->Caption()).size()));
  QStringList linhas;
  for (const TMenuItemEx* menu : fItems) linhas << menu->ToString(width);
  return linhas;
}

#pragma once
// The main window's menu: entries added only when the operator has the right, switched on and off from a
// list of flags ("-1" enabled, anything else disabled; one per entry, menu by menu), and listed as text.
#include <QMenuBar>
#include <QObject>
#include <QStringList>
#include <vector>

class QAction;
class QMenu;

class TMenuItemEx : public QObject {
  Q_OBJECT

 public:
  // A caption of "-" is a separator.
  TMenuItemEx(QObject* owner, const QString& caption, QAction* action);

  QString Caption() const;
  // The program's action the entry runs (none for a plain entry or a separator).
  QAction* Action() const { return fAction; }
  // What a menu shows for this entry; it opens the entries' menu once there are entries.
  QAction* MenuAction() const { return fMenuAction; }
  QMenu* Menu();
  const std::vector<TMenuItemEx*>& Items() const { return fItems; }
  int Count() const { return static_cast<int>(fItems.size()); }

  // Nothing is created when add is false.
  TMenuItemEx* AddItem(QObject* owner, const QString& caption, bool add, QAction* action);
  TMenuItemEx* AddItem(QObject* owner, QAction* action, bool add);
  TMenuItemEx* AddItem(QObject* owner, const QString& caption, bool add);

  // The entry and its action.
  void SetEnabledEx(bool enabled);
  bool EnabledEx() const;

  // One line per entry: this caption without "&", filled to the width, ":>  ", the entry's caption.
  QStringList ToString(int width) const;

 private:
  QAction* fAction;
  QAction* fMenuAction;
  QMenu* fMenu = nullptr;
  std::vector<TMenuItemEx*> fItems;
};

class TMainMenuEx : public QMenuBar {
  Q_OBJECT

 public:
  static constexpr const char* kMenuFiscal = "&MENU FISCAL";

  explicit TMainMenuEx(QWidget* parent = nullptr);

  TMenuItemEx* AddItem(const QString& caption, QAction* action, bool add);
  TMenuItemEx* AddItem(QAction* action, bool add);
  TMenuItemEx* AddItem(const QString& caption, bool add);
  const std::vector<TMenuItemEx*>& Items() const { return fItems; }

  // A list one text short (or any other failure) shows "Houve Alteração nos Menus, Ajuste na Ficha de Grupos!";
  // the entries without a flag are then disabled, never enabled.
  void EnableMenus(const QStringList& flags);
  // Every entry off but those of "&MENU FISCAL"; every entry on.
  void DisableAll();
  void EnableAll();
  // The lines of every menu, aligned on the longest menu caption.
  QStringList ToString() const;

 private:
  QStringList Flags(bool enabled) const;
  std::vector<TMenuItemEx*> fItems;
};

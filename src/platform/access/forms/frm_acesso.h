#pragma once
// Operator and profile management: the list, one record's fields and password, and its rights as a tree of
// the main menu's items and of the controls of other windows grouped by group.
#include <QWidget>

#include "platform/access/access_control.h"
#include "platform/access/forms/access_ui.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmAcesso : public QWidget {
  Q_OBJECT

 public:
  // The menu (a QMenuBar or QMenu) gives the tree its items; it may be null.
  TfrmAcesso(access_control::TAccessControl& acesso, access_control::TAccessUi ui, const QWidget* menu,
             QWidget* parent = nullptr);

  QListWidget* ListaOperadores() const { return fLista; }
  QLineEdit* EditNome() const { return fNome; }
  QLineEdit* EditLogin() const { return fLogin; }
  QLineEdit* EditEmail() const { return fEmail; }
  QLineEdit* EditSenha() const { return fSenha; }
  QLineEdit* EditRepetirSenha() const { return fRepetida; }
  QCheckBox* ChkPerfil() const { return fPerfil; }
  QComboBox* CmbPerfil() const { return fCmbPerfil; }
  QCheckBox* ChkMaster() const { return fMaster; }
  QCheckBox* ChkInativo() const { return fInativo; }
  QCheckBox* ChkExpira() const { return fExpira; }
  QDateEdit* EditExpiracao() const { return fExpiracao; }
  QTreeWidget* ArvoreDireitos() const { return fArvore; }

  // The record shown (0 while a new one is typed).
  int IdAtual() const { return fId; }
  // Shows that record; false when it is not in the list.
  bool Selecionar(int id);
  // The tree's entry of a menu item or of a control ("lstPessoas", "BtnAdd"), or null.
  QTreeWidgetItem* ItemMenu(const std::string& nome) const;
  QTreeWidgetItem* ItemControle(const std::string& nomeForm, const std::string& componente) const;

 public slots:
  void BtnNovoUsuarioClick();
  void BtnNovoPerfilClick();
  void BtnSalvarClick();
  void BtnApagarClick();
  void BtnGravarDireitosClick();

 private:
  void Carregar();
  void Mostrar(const access_control::TOperador& o);
  void MostrarDireitos();
  void AtualizarPerfis();
  void ItemMarcado(QTreeWidgetItem* item);

  access_control::TAccessControl& fAcesso;
  access_control::TAccessUi fUi;
  int fId = 0;
  bool fNovoPerfil = false;
  bool fMarcando = false;
  QListWidget* fLista;
  QLineEdit* fNome;
  QLineEdit* fLogin;
  QLineEdit* fEmail;
  QLineEdit* fSenha;
  QLineEdit* fRepetida;
  QCheckBox* fPerfil;
  QComboBox* fCmbPerfil;
  QCheckBox* fMaster;
  QCheckBox* fInativo;
  QCheckBox* fExpira;
  QDateEdit* fExpiracao;
  QTreeWidget* fArvore;
  QTreeWidgetItem* fRaizMenu;
  QTreeWidgetItem* fRaizControles;
};

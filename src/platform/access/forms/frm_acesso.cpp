/*
 * Edits operators and profiles in one form and their rights in a checkable tree. Choosing a list
 * row loads the record into the fields, remembers its id in fId and ticks the tree from the
 * recorded rights; the buttons then act on that id. Saving fields and saving rights are separate
 * actions, and the rights need a record that already has an id. After a save or a deletion the
 * list is rebuilt and a row is selected again.
 */
#include "platform/access/forms/frm_acesso.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "platform/access/extra_rights.h"
#include "platform/access/forms/menu_rights.h"
#include "platform/rtl/message_box_codes.h"

using namespace access_control;

namespace {

const char* const kTitulo = "Acesso";
// Keys for the data kept on column 0 of each tree item. They start at Qt::UserRole so that they do
// not collide with the roles Qt uses itself.
enum TPapel { rlNome = Qt::UserRole, rlForm, rlTipo };
// Values start at 1 because a role that was never set reads as 0 through toInt(). Roots and group
// nodes thus count as neither menu item nor control.
enum TTipoItem { tiMenu = 1, tiControle = 2 };

// Mirrors a menu item and its submenus recursively. An item without a name cannot be recorded as a
// right, so it gets type 0 and no check box, but its children are still added.
void AdicionarMenu(QTreeWidgetItem* pai, const TItemMenu& item) {
  auto* no = new QTreeWidgetItem(pai, {QString::fromStdString(item.Caption), QString::fromStdString(item.Nome)});
  no->setData(0, rlNome, QString::fromStdString(item.Nome));
  no->setData(0, rlTipo, item.Nome.empty() ? 0 : tiMenu);
  if (!item.Nome.empty()) no->setCheckState(0, Qt::Unchecked);
  for (const auto& filho : item.Filhos) AdicionarMenu(no, filho);
}

// Visits the item itself first and then its descendants, depth first, so callbacks also receive
// the root and group nodes and must filter by type.
template <class F>
void Percorrer(QTreeWidgetItem* item, const F& f) {
  f(item);
  for (int i = 0; i < item->childCount(); ++i) Percorrer(item->child(i), f);
}

}  // namespace

// Builds the widgets and both halves of the tree, connects the signals and only then loads the
// list. That order matters: Carregar relies on the list's signal to fill the fields for the first
// row, and filling them needs every widget in place.
TfrmAcesso::TfrmAcesso(TAccessControl& acesso, TAccessUi ui, const QWidget* menu, QWidget* parent)
    : QWidget(parent), fAcesso(acesso), fUi(std::move(ui)) {
  setObjectName("frmAcesso");
  setWindowTitle("Acesso");
  setAttribute(Qt::WA_DeleteOnClose);

  fLista = new QListWidget(this);
  fLista->setObjectName("ListaOperadores");
  auto* novoUsuario = new QPushButton("Novo usuário", this);
  auto* novoPerfil = new QPushButton("Novo perfil", this);
  auto* apagar = new QPushButton("Apagar", this);
  novoUsuario->setObjectName("BtnNovoUsuario");
  novoPerfil->setObjectName("BtnNovoPerfil");
  apagar->setObjectName("BtnApagar");

  fNome = new QLineEdit(this);
  fNome->setMaxLength(30);
  fLogin = new QLineEdit(this);
  fLogin->setMaxLength(30);
  fEmail = new QLineEdit(this);
  fEmail->setMaxLength(150);
  fSenha = new QLineEdit(this);
  fSenha->setEchoMode(QLineEdit::Password);
  fRepetida = new QLineEdit(this);
  fRepetida->setEchoMode(QLineEdit::Password);
  fPerfil = new QCheckBox("Perfil", this);
  // Shows the kind of record but cannot be changed by hand; the kind is settled by which of the
  // two "new" buttons was used or by the loaded record.
  fPerfil->setEnabled(false);
  fCmbPerfil = new QComboBox(this);
  fMaster = new QCheckBox("Privilegiado (todos os direitos)", this);
  fInativo = new QCheckBox("Inativo", this);
  fExpira = new QCheckBox("Expira em", this);
  fExpiracao = new QDateEdit(QDate::currentDate(), this);
  fExpiracao->setDisplayFormat("dd/MM/yyyy");
  fExpiracao->setCalendarPopup(true);
  auto* salvar = new QPushButton("Salvar", this);
  salvar->setObjectName("BtnSalvar");

  auto* form = new QFormLayout;
  form->addRow("Nome:", fNome);
  form->addRow("Login:", fLogin);
  form->addRow("E-mail:", fEmail);
  form->addRow("Perfil do usuário:", fCmbPerfil);
  form->addRow(fPerfil);
  form->addRow(fMaster);
  form->addRow(fInativo);
  form->addRow(fExpira, fExpiracao);
  form->addRow("Senha:", fSenha);
  form->addRow("Repita a senha:", fRepetida);
  form->addRow(salvar);

  fArvore = new QTreeWidget(this);
  fArvore->setObjectName("ArvoreDireitos");
  fArvore->setHeaderLabels({"Direito", "Nome"});
  fRaizMenu = new QTreeWidgetItem(fArvore, {"Menu"});
  // The menu is read only here, so items added to it later do not appear in a window that is
  // already open.
  for (const auto& item : ItensDoMenu(menu)) AdicionarMenu(fRaizMenu, item);
  fRaizControles = new QTreeWidgetItem(fArvore, {"Controles"});
  std::map<std::string, QTreeWidgetItem*> grupos;
  for (const auto& c : ControlesExtras()) {
    // The map yields a null pointer for a group met for the first time, and the reference lets the
    // new node be stored in place. Entries of one group share a node even if they are not adjacent
    // in the list.
    auto& grupo = grupos[c.Grupo];
    if (!grupo) grupo = new QTreeWidgetItem(fRaizControles, {QString::fromStdString(c.Grupo)});
    auto* no = new QTreeWidgetItem(grupo, {QString::fromStdString(c.Caption),
                                           QString::fromStdString(c.NomeForm + "." + c.Componente)});
    no->setData(0, rlNome, QString::fromStdString(c.Componente));
    no->setData(0, rlForm, QString::fromStdString(c.NomeForm));
    no->setData(0, rlTipo, tiControle);
    no->setCheckState(0, Qt::Unchecked);
  }
  fArvore->expandItem(fRaizMenu);
  auto* gravarDireitos = new QPushButton("Gravar direitos", this);
  gravarDireitos->setObjectName("BtnGravarDireitos");

  auto* esquerda = new QVBoxLayout;
  esquerda->addWidget(fLista);
  auto* botoesLista = new QHBoxLayout;
  botoesLista->addWidget(novoUsuario);
  botoesLista->addWidget(novoPerfil);
  botoesLista->addWidget(apagar);
  esquerda->addLayout(botoesLista);
  auto* direita = new QVBoxLayout;
  direita->addWidget(fArvore);
  direita->addWidget(gravarDireitos);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(esquerda);
  layout->addLayout(form);
  layout->addLayout(direita);

  // The current item is null when the selection is removed, as the "new" buttons do; the fields
  // are then filled by those methods instead.
  connect(fLista, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* atual) {
    if (!atual) return;
    if (auto o = fAcesso.Operador(atual->data(Qt::UserRole).toInt())) Mostrar(*o);
  });
  connect(novoUsuario, &QPushButton::clicked, this, &TfrmAcesso::BtnNovoUsuarioClick);
  connect(novoPerfil, &QPushButton::clicked, this, &TfrmAcesso::BtnNovoPerfilClick);
  connect(salvar, &QPushButton::clicked, this, &TfrmAcesso::BtnSalvarClick);
  connect(apagar, &QPushButton::clicked, this, &TfrmAcesso::BtnApagarClick);
  connect(gravarDireitos, &QPushButton::clicked, this, &TfrmAcesso::BtnGravarDireitosClick);
  connect(fArvore, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { ItemMarcado(item); });
  Carregar();
}

// Rebuilds the list and tries to keep the record that was shown, falling back to the first row.
// Signals are blocked meanwhile so that clearing and refilling cannot load records halfway, and
// the catch unblocks them again, or the list would stop reacting after an error.
void TfrmAcesso::Carregar() {
  try {
    const int atual = fId;
    fLista->blockSignals(true);
    fLista->clear();
    for (const auto& o : fAcesso.Operadores()) {
      QString texto = QString::fromStdString(o.Nome);
      texto = o.Perfil ? "[Perfil] " + texto : texto + " (" + QString::fromStdString(o.Login) + ")";
      auto* item = new QListWidgetItem(texto, fLista);
      item->setData(Qt::UserRole, o.Id);
    }
    fLista->blockSignals(false);
    // The profiles must be in the combo box before a record is shown, because Mostrar looks up the
    // operator's profile there.
    AtualizarPerfis();
    if (!Selecionar(atual) && fLista->count() > 0) fLista->setCurrentRow(0);
  } catch (const std::exception& e) {
    fLista->blockSignals(false);
    fUi.Mostrar(e.what(), kTitulo, MB_ICONERROR);
  }
}

// Each entry carries the profile's id as its data, with 0 for no profile, so saving can take
// currentData() directly as IdPerfil.
void TfrmAcesso::AtualizarPerfis() {
  fCmbPerfil->clear();
  fCmbPerfil->addItem("(nenhum)", 0);
  for (const auto& o : fAcesso.Operadores())
    if (o.Perfil) fCmbPerfil->addItem(QString::fromStdString(o.Nome), o.Id);
}

bool TfrmAcesso::Selecionar(int id) {
  if (id == 0) return false;
  for (int i = 0; i < fLista->count(); ++i) {
    if (fLista->item(i)->data(Qt::UserRole).toInt() == id) {
      fLista->setCurrentRow(i);
      // setCurrentRow emits nothing when the row is already current, so the record is shown
      // explicitly to make sure the fields are reloaded.
      if (auto o = fAcesso.Operador(id)) Mostrar(*o);
      return true;
    }
  }
  return false;
}

// Loads a record into the fields, where id 0 means a new one. fId has to be set before
// MostrarDireitos, which reads the rights for that id. Both password fields are emptied so that
// text typed for one record is not saved with another.
void TfrmAcesso::Mostrar(const TOperador& o) {
  fId = o.Id;
  fNovoPerfil = o.Perfil;
  fNome->setText(QString::fromStdString(o.Nome));
  fLogin->setText(QString::fromStdString(o.Login));
  fEmail->setText(QString::fromStdString(o.Email));
  fPerfil->setChecked(o.Perfil);
  // A profile id that is not in the combo box gives -1, which falls back to row 0, "(nenhum)".
  const int indice = fCmbPerfil->findData(o.IdPerfil);
  fCmbPerfil->setCurrentIndex(indice < 0 ? 0 : indice);
  fMaster->setChecked(o.Master);
  fInativo->setChecked(o.Inativo);
  fExpira->setChecked(o.Expira);
  // An empty or malformed date parses as invalid, and today's date is shown in its place.
  QDate data = QDate::fromString(QString::fromStdString(o.DataExpiracao), "dd/MM/yyyy");
  fExpiracao->setDate(data.isValid() ? data : QDate::currentDate());
  // A profile has no login, password, e-mail, expiry or parent profile of its own to edit, so
  // those fields are disabled for it.
  for (QWidget* w : std::initializer_list<QWidget*>{fLogin, fEmail, fCmbPerfil, fExpira, fExpiracao, fSenha, fRepetida})
    w->setEnabled(!o.Perfil);
  fSenha->clear();
  fRepetida->clear();
  MostrarDireitos();
}

// Ticks exactly what is recorded for fId. If reading fails, the message appears and the set stays
// empty, so every box ends up unticked. The tree is disabled for a new record because there is no
// id yet to store rights under.
void TfrmAcesso::MostrarDireitos() {
  TDireitos d;
  if (fId != 0) {
    try {
      d = fAcesso.DireitosGravados(fId);
    } catch (const std::exception& e) {
      fUi.Mostrar(e.what(), kTitulo, MB_ICONERROR);
    }
  }
  // Without this flag each box ticked below would run ItemMarcado and tick its parents too,
  // showing rights that are not recorded.
  fMarcando = true;
  for (QTreeWidgetItem* raiz : {fRaizMenu, fRaizControles}) {
    Percorrer(raiz, [&](QTreeWidgetItem* item) {
      const int tipo = item->data(0, rlTipo).toInt();
      const std::string nome = item->data(0, rlNome).toString().toStdString();
      if (tipo == tiMenu) item->setCheckState(0, d.Menus.count(nome) ? Qt::Checked : Qt::Unchecked);
      if (tipo == tiControle)
        item->setCheckState(
            0, d.Controles.count({item->data(0, rlForm).toString().toStdString(), nome}) ? Qt::Checked : Qt::Unchecked);
    });
  }
  fMarcando = false;
  fArvore->setEnabled(fId != 0);
}

// Propagates upwards only: ticking an item in a submenu ticks the named menus above it, while
// unticking leaves the others alone. The loop stops before the "Menu" root, which has no check
// box.
void TfrmAcesso::ItemMarcado(QTreeWidgetItem* item) {
  // A granted menu item needs its menus granted too, or it cannot be reached.
  if (fMarcando || item->data(0, rlTipo).toInt() != tiMenu || item->checkState(0) != Qt::Checked) return;
  // setCheckState raises itemChanged again; the flag keeps those nested calls from repeating the
  // climb.
  fMarcando = true;
  for (QTreeWidgetItem* pai = item->parent(); pai && pai != fRaizMenu; pai = pai->parent())
    if (pai->data(0, rlTipo).toInt() == tiMenu) pai->setCheckState(0, Qt::Checked);
  fMarcando = false;
}

QTreeWidgetItem* TfrmAcesso::ItemMenu(const std::string& nome) const {
  QTreeWidgetItem* achado = nullptr;
  Percorrer(fRaizMenu, [&](QTreeWidgetItem* item) {
    // The walk cannot stop early, so the test on achado keeps the first match if a name occurs
    // twice.
    if (!achado && item->data(0, rlTipo).toInt() == tiMenu && item->data(0, rlNome).toString().toStdString() == nome)
      achado = item;
  });
  return achado;
}

// Needs both names because the same component, such as "BtnAdd", exists under many forms. The form
// is compared as stored, without the class prefix.
QTreeWidgetItem* TfrmAcesso::ItemControle(const std::string& nomeForm, const std::string& componente) const {
  QTreeWidgetItem* achado = nullptr;
  Percorrer(fRaizControles, [&](QTreeWidgetItem* item) {
    if (!achado && item->data(0, rlTipo).toInt() == tiControle &&
        item->data(0, rlForm).toString().toStdString() == nomeForm &&
        item->data(0, rlNome).toString().toStdString() == componente)
      achado = item;
  });
  return achado;
}

void TfrmAcesso::BtnNovoUsuarioClick() {
  // Dropping the selection first means that clicking the former row afterwards counts as a change
  // and loads it again.
  fLista->setCurrentRow(-1);
  Mostrar(TOperador());
}

void TfrmAcesso::BtnNovoPerfilClick() {
  fLista->setCurrentRow(-1);
  TOperador perfil;
  // The flag reaches fNovoPerfil through Mostrar, and from there the record built on saving.
  perfil.Perfil = true;
  Mostrar(perfil);
}

// Collects the fields into a record under the current id, 0 for a new one, and saves it with the
// typed password. A mismatch or a refused save returns early and leaves the fields as typed, so
// the user can correct them.
void TfrmAcesso::BtnSalvarClick() {
  if (fSenha->text() != fRepetida->text()) {
    fUi.Mostrar("A senha e a confirmação não conferem.", kTitulo, MB_ICONWARNING);
    return;
  }
  TOperador o;
  o.Id = fId;
  o.Perfil = fNovoPerfil;
  o.Nome = fNome->text().toStdString();
  o.Login = fLogin->text().toStdString();
  o.Email = fEmail->text().toStdString();
  o.IdPerfil = fCmbPerfil->currentData().toInt();
  o.Master = fMaster->isChecked();
  o.Inativo = fInativo->isChecked();
  o.Expira = fExpira->isChecked();
  // The date field always holds some date, so it is passed on only when expiry is ticked.
  if (o.Expira) o.DataExpiracao = fExpiracao->date().toString("dd/MM/yyyy").toStdString();
  try {
    fAcesso.SalvarOperador(o, fSenha->text().toStdString());
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), kTitulo, MB_ICONWARNING);
    return;
  }
  // The id held by the record after the save becomes current, which is what lets Carregar select
  // that record again.
  fId = o.Id;
  Carregar();
  // The record is already saved at this point; a failed e-mail notice only adds a warning.
  if (!fAcesso.UltimoErroAviso().empty())
    fUi.Mostrar("O aviso por e-mail não foi enviado: " + fAcesso.UltimoErroAviso(), kTitulo, MB_ICONWARNING);
}

void TfrmAcesso::BtnApagarClick() {
  if (fId == 0) return;
  // Any answer other than IDYES cancels the deletion.
  if (fUi.Mostrar("Deseja apagar o registro \"" + fNome->text().toStdString() + "\"?", kTitulo, MB_YESNO + MB_ICONQUESTION) != IDYES) return;
  try {
    fAcesso.ApagarOperador(fId);
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), kTitulo, MB_ICONWARNING);
    return;
  }
  // With the id reset, Selecionar gives false at once and Carregar moves on to the first row.
  fId = 0;
  Carregar();
}

// Gathers the ticked boxes and hands over both complete sets rather than the changes. A ticked
// "Adicionar" under "Lista de Pessoas" goes in as {"lstPessoas", "BtnAdd"}. Nodes without a check
// box read as unchecked and drop out.
void TfrmAcesso::BtnGravarDireitosClick() {
  if (fId == 0) return;
  std::set<std::string> menus;
  std::set<std::pair<std::string, std::string>> controles;
  for (QTreeWidgetItem* raiz : {fRaizMenu, fRaizControles}) {
    Percorrer(raiz, [&](QTreeWidgetItem* item) {
      if (item->checkState(0) != Qt::Checked) return;
      const int tipo = item->data(0, rlTipo).toInt();
      const std::string nome = item->data(0, rlNome).toString().toStdString();
      if (tipo == tiMenu) menus.insert(nome);
      if (tipo == tiControle) controles.insert({item->data(0, rlForm).toString().toStdString(), nome});
    });
  }
  try {
    fAcesso.GravarDireitos(fId, menus, controles);
    fUi.Mostrar("Direitos gravados.", kTitulo, MB_ICONINFORMATION);
  } catch (const std::exception& e) {
    fUi.Mostrar(e.what(), kTitulo, MB_ICONERROR);
  }
}

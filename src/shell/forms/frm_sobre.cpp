/*
 * Builds two dialogs: the about window and the version history it opens. The constructors create
 * the widgets once, while FormShow, run by showEvent, fills in the company name, the version and
 * the history, so a window shown again reads them afresh. The history comes from a text resource
 * linked into the program, which has to be registered before it can be opened.
 */
#include "shell/forms/frm_sobre.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <mutex>

#include "base/file_routines.h"
#include "base/empresa.h"
#include "database/data_module.h"
#include "platform/rtl/app_paths.h"

// The resource lives in a static library, so it is registered by hand, once.
static void RegistrarVersoes() { Q_INIT_RESOURCE(versoes); }
static void CarregarRecursoVersoes() {
  static std::once_flag uma;
  std::call_once(uma, RegistrarVersoes);
}

// The widgets are made without a parent; the layouts under raiz hand them to this dialog, which
// then frees them. The picture, or the text in its place, is settled here and not refreshed by
// FormShow.
TfrmSobre::TfrmSobre(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSobre");
  setWindowTitle("Sobre");
  setFixedSize(366, 369);
  setAutoFillBackground(true);
  QPalette branco = palette();
  branco.setColor(QPalette::Window, Qt::white);
  setPalette(branco);
  Label4 = new QLabel("Velmora");
  Label4->setObjectName("Label4");
  QFont grande = Label4->font();
  grande.setPointSize(20);
  grande.setBold(true);
  Label4->setFont(grande);
  Label4->setAlignment(Qt::AlignCenter);
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  // The product picture is a file of the installation.
  QPixmap figura(QString::fromStdString(ApplicationFolder() + "Imagens/sobre.png"));
  // A missing or unreadable picture gives a null pixmap. A valid one is fitted into 300 x 180 with
  // its proportions kept, so 600 x 600 becomes 180 x 180.
  if (!figura.isNull()) {
    Image1->setPixmap(figura.scaled(300, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else {
    // Without the installation's picture: the name and version instead of an empty area.
    const QString versao = QString::fromStdString(GetFileVersion(ApplicationFile()));
    // The version goes into markup, hence the escaping; an empty version drops its line and leaves
    // only the name.
    Image1->setTextFormat(Qt::RichText);
    Image1->setText("<div style='font-size:36px; font-weight:bold; color:#1F3A5F'>Velmora</div>" +
                    (versao.isEmpty() ? QString() : "<div style='font-size:14px'>Versão " + versao.toHtmlEscaped() + "</div>"));
    Image1->setMinimumHeight(120);
  }
  edtEmpresa = new QLineEdit;
  edtEmpresa->setObjectName("edtEmpresa");
  edtEmpresa->setReadOnly(true);
  lbVersao = new QLabel;
  lbVersao->setObjectName("lbVersao");
  lbVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* versao = new QHBoxLayout;
  versao->addWidget(new QLabel(QString::fromUtf8("Versão Atual: ")));
  versao->addWidget(lbVersao);
  BitBtn1 = new QPushButton(QString::fromUtf8("Versões"));
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setToolTip("Sair da lista");
  BtnOk = new QPushButton("Sair");
  BtnOk->setObjectName("BtnOk");
  BtnOk->setToolTip("Sair da lista");
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(BitBtn1);
  botoes->addStretch();
  botoes->addWidget(BtnOk);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(Label4);
  raiz->addWidget(Image1, 1);
  raiz->addWidget(edtEmpresa);
  raiz->addLayout(versao);
  raiz->addLayout(botoes);
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmSobre::BitBtn1Click);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSobre::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmSobre::FormShow() {
  edtEmpresa->setText(QString::fromStdString(DadosEmpresa.RazaoSocial));
  // The running executable's own version, whatever the database records.
  lbVersao->setText(QString::fromStdString(GetFileVersion(ApplicationFile())));
}

// The dialog lives on the stack and is gone once exec returns, so each click builds a new one.
void TfrmSobre::BitBtn1Click() {
  TfrmVersoes versoes(this);
  versoes.exec();
}

TfrmVersoes::TfrmVersoes(QWidget* parent) : QDialog(parent) {
  setObjectName("frmVersoes");
  setWindowTitle(QString::fromUtf8("Versões"));
  // CustomizeWindowHint drops the default title bar buttons and only the title is asked for again,
  // so the window is left through Sair or Esc.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(585, 422);
  tvVersoes = new QTreeWidget;
  tvVersoes->setObjectName("tvVersoes");
  tvVersoes->setHeaderHidden(true);
  tvVersoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  BtnOk = new QPushButton("Sair");
  BtnOk->setObjectName("BtnOk");
  BtnOk->setToolTip("Sair da lista");
  auto* barra = new QHBoxLayout;
  barra->addStretch();
  barra->addWidget(BtnOk);
  auto* raiz = new QVBoxLayout(this);
  raiz->addWidget(tvVersoes, 1);
  raiz->addLayout(barra);
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmVersoes::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Turns the text into a two-level tree: a plain line opens a version, and the "- " lines after it
// become its children. "1.2", "- First", "- Second" gives the node 1.2 with two entries. Clearing
// first keeps a second show from doubling the list; a resource that can't be opened leaves it
// empty.
void TfrmVersoes::FormShow() {
  CarregarRecursoVersoes();
  tvVersoes->clear();
  QFile arquivo(":/shell/versoes.txt");
  if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&arquivo);
  in.setEncoding(QStringConverter::Utf8);
  QTreeWidgetItem* versao = nullptr;
  while (!in.atEnd()) {
    QString linha = in.readLine();
    // Blank lines and # lines are skipped without closing the current version, so entries after
    // them still belong to it.
    if (linha.isEmpty() || linha.startsWith('#')) continue;
    if (linha.startsWith("- ")) {
      // An entry met before the first version line has no parent and is dropped; mid(2) cuts off
      // the "- ".
      if (versao) new QTreeWidgetItem(versao, QStringList{linha.mid(2)});
    } else {
      versao = new QTreeWidgetItem(tvVersoes, QStringList{linha});
    }
  }
  // Only the last version in the text starts expanded: with five of them, row 4. The count check
  // keeps an empty tree from asking for row -1.
  if (tvVersoes->topLevelItemCount() > 0) tvVersoes->expandRecursively(tvVersoes->model()->index(tvVersoes->topLevelItemCount() - 1, 0));
}

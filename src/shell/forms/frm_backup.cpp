/*
 * Two windows work on a database connection: one counts tables and records and dumps to a chosen
 * file, the other loads a chosen file back. The dump's date is kept in the setting Backup/data,
 * written after a successful dump and read when the backup window shows. The restore window gets
 * its database name and date from the file's name, not from its contents.
 */
#include "shell/forms/frm_backup.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <filesystem>

#include "base/dialogs.h"
#include "base/forms/mdi.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/qt_text.h"

namespace {

using ui::Q;

// A database named in the parameters wins; the connection is asked for its current one when they
// name none.
std::string BancoDa(db::TConnection& c) {
  return c.Params().database.empty() ? c.CurrentDatabase() : c.Params().database;
}

}  // namespace

bool LerNomeDoBackup(const std::string& nome, std::string& banco, std::string& data) {
  banco.clear();
  data.clear();
  // The tail is fixed: blank, eight digits, blank, six digits, ".sql".
  const size_t cauda = 20;
  // A name of exactly 20 characters would leave nothing for the database, so it is refused too.
  if (nome.size() <= cauda || nome.compare(nome.size() - 4, 4, ".sql") != 0) return false;
  const std::string fim = nome.substr(nome.size() - cauda);
  // Positions 0 and 9 are the blanks and the other fourteen must be digits, so std::stoi below
  // cannot throw. The cast keeps std::isdigit defined for the bytes of accented letters.
  for (size_t i = 0; i < 16; ++i) {
    const bool branco = i == 0 || i == 9;
    if (branco ? fim[i] != ' ' : !std::isdigit(static_cast<unsigned char>(fim[i]))) return false;
  }
  const int ano = std::stoi(fim.substr(1, 4)), mes = std::stoi(fim.substr(5, 2)), dia = std::stoi(fim.substr(7, 2));
  const int hora = std::stoi(fim.substr(10, 2)), minuto = std::stoi(fim.substr(12, 2)), segundo = std::stoi(fim.substr(14, 2));
  // The month is tested before DaysInMonth is called, so that function gets 1 to 12.
  if (mes < 1 || mes > 12 || dia < 1 || dia > DaysInMonth(ano, mes) || hora > 23 || minuto > 59 || segundo > 59)
    return false;
  // Cutting from the end lets the database name hold blanks itself. "loja 20240229 143005.sql"
  // gives "loja" and "29/02/2024 14:30:05".
  banco = nome.substr(0, nome.size() - cauda);
  data = fim.substr(7, 2) + "/" + fim.substr(5, 2) + "/" + fim.substr(1, 4) + " " + fim.substr(10, 2) + ":" +
         fim.substr(12, 2) + ":" + fim.substr(14, 2);
  return true;
}

TfrmBackup::TfrmBackup(QWidget* parent) : TfrmBackup(TConnectionFactory::GetInstance(), parent) {}

// The connection is kept as a plain pointer, so it must outlive the window.
TfrmBackup::TfrmBackup(db::TConnection& conexao, QWidget* parent) : QDialog(parent), FConect(&conexao) {
  setObjectName("frmBackup");
  setWindowTitle("Backup");
  // CustomizeWindowHint drops the default title bar buttons, which leaves "Sair" and Esc to close
  // the window.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(342, 161);
  auto* grade = new QGridLayout;
  // valor is a reference to the member pointer, so each call also sets the field that FormShow and
  // Status use later.
  auto linha = [&](int row, const char* rotulo, QLabel*& valor, const char* nome, const QString& inicial = {}) {
    grade->addWidget(new QLabel(QString::fromUtf8(rotulo)), row, 0);
    valor = new QLabel(inicial);
    valor->setObjectName(nome);
    grade->addWidget(valor, row, 1);
  };
  linha(0, "Base de Dados:", Lbd, "Lbd");
  linha(1, "Qtde. Tabelas", LqtdeTabs, "LqtdeTabs");
  linha(2, "Qtde. registros:", LqtdeRegs, "LqtdeRegs");
  linha(3, "Último Backup:", LdtBkp, "LdtBkp");
  linha(4, "Status:", lStatus, "lStatus", "Aguardando");
  btnBackup = new QPushButton("Backup");
  btnBackup->setObjectName("btnBackup");
  btnSair = new QPushButton("Sair");
  btnSair->setObjectName("btnSair");
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(btnBackup);
  botoes->addWidget(btnSair);
  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(grade);
  raiz->addLayout(botoes);
  connect(btnBackup, &QPushButton::clicked, this, &TfrmBackup::btnBackupClick);
  // Esc closes through the dialog's own reject, like "Sair".
  connect(btnSair, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmBackup::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmBackup::FormShow() {
  TBackup contagem;
  contagem.Conector = FConect;
  Lbd->setText(Q(BancoDa(*FConect)));
  LqtdeTabs->setText(QString::number(contagem.GetQuantidadeTabelas()));
  LqtdeRegs->setText(QString::number(contagem.GetQuantidadeRegistros()));
  LdtBkp->setText(Q(GetConfig("Backup", "data", std::string(), *FConect).AsString()));
}

// A click handler holds the event loop until it returns, so the new text needs the messages
// processed here to be painted during a dump.
void TfrmBackup::Status(const QString& texto) {
  lStatus->setText(texto);
  ProcessarMensagens();
}

void TfrmBackup::btnBackupClick() {
  Status("Localizando mysqldump.exe");
  Status("Selecionando local do arquivo.");
  // The same variable carries the proposed path into the dialog and the chosen one out.
  std::string arquivo = TBackup::LocalProposto(BancoDa(*FConect), Now());
  if (!EscolherArquivo(TTipoDialogoArquivo::Salvar, "Backup do Banco de dados", "Backup|*.sql", "sql", arquivo)) {
    Status("Aguardando.");
    return;
  }
  Status("Executando...");
  TBackup backup;
  backup.Conector = FConect;
  backup.Local = arquivo;
  // The date is stored after success alone, so a failed dump keeps the earlier one.
  // TfrmPrincipal::FormClose compares this text with today's, so both must use FormatarDataBR.
  if (backup.Execute(true)) {
    SetConfig("Backup", "data", FormatarDataBR(Date()), *FConect, false);
    FConect->Commit();
    Status("Concluído!");
  } else {
    Status("Aguardando.");
  }
}

TfrmRestore::TfrmRestore(QWidget* parent) : QWidget(parent) { Montar(TConnectionFactory::GetInstance()); }

TfrmRestore::TfrmRestore(db::TConnection& conexao, QWidget* parent) : QWidget(parent) { Montar(conexao); }

TfrmRestore::~TfrmRestore() = default;

// Both constructors end here, which creates restore and gives it the connection before a button
// can reach it. That connection must outlive the window.
void TfrmRestore::Montar(db::TConnection& conexao) {
  setWindowTitle("Restore");
  setFixedSize(352, 107);
  // A child widget paints its palette's window colour only with auto fill on.
  setAutoFillBackground(true);
  QPalette fundo = palette();
  fundo.setColor(QPalette::Window, QColor(0xFF, 0x77, 0x77));
  setPalette(fundo);
  auto* grade = new QGridLayout;
  grade->addWidget(new QLabel("Base de Dados:"), 0, 0);
  Lbd = new QLabel;
  Lbd->setObjectName("Lbd");
  grade->addWidget(Lbd, 0, 1);
  grade->addWidget(new QLabel(QString::fromUtf8("Último Backup:")), 1, 0);
  LdtBkp = new QLabel;
  LdtBkp->setObjectName("LdtBkp");
  grade->addWidget(LdtBkp, 1, 1);
  labelArquivo = new QLabel("Arquivo");
  labelArquivo->setObjectName("labelArquivo");
  btnRestore = new QPushButton("Restaurar");
  btnRestore->setObjectName("btnRestore");
  BitBtn1 = new QPushButton("Arquivo");
  BitBtn1->setObjectName("BitBtn1");
  btnSair = new QPushButton("Sair");
  btnSair->setObjectName("btnSair");
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(btnRestore);
  botoes->addWidget(BitBtn1);
  botoes->addWidget(btnSair);
  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(grade);
  raiz->addWidget(labelArquivo);
  raiz->addLayout(botoes);
  restore = std::make_unique<TRestore>();
  restore->Conector = &conexao;
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmRestore::BitBtn1Click);
  connect(btnRestore, &QPushButton::clicked, this, &TfrmRestore::btnRestoreClick);
  connect(btnSair, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmRestore::BitBtn1Click() {
  std::string arquivo;
  restore->SelecionaArquivo(arquivo);
  labelArquivo->setText(Q(arquivo));
  // Only a name the backup window writes, "<database> <yyyymmdd> <hhnnss>.sql", tells a database and a date.
  std::string banco, data;
  // The result needs no test: a refused name leaves both strings empty, which clears what an
  // earlier choice showed.
  LerNomeDoBackup(std::filesystem::path(arquivo).filename().string(), banco, data);
  Lbd->setText(Q(banco));
  LdtBkp->setText(Q(data));
}

// No file is passed: this is the same TRestore object on which the "Arquivo" button made the
// choice.
void TfrmRestore::btnRestoreClick() {
  if (restore->Execute()) Mensagem("Restore concluído", windowTitle().toStdString(), MB_ICONINFORMATION);
}

void TfrmRestore::closeEvent(QCloseEvent* event) {
  event->accept();
  // MDI may be null, and the window still closes then.
  if (MDI) MDI->ApagaForm(this);
}

/*
 * Lets the operator pick a settings file and remembers the choice per product in an ini file. Each
 * showing reads the folder afresh, fills the combo and preselects the remembered path. If the
 * choice needs no operator, the combo is disabled and a one-second timer presses OK. That disabled
 * combo is also the signal by which btnGerarClick accepts at once, with neither a selection check
 * nor a write to the ini file.
 */
#include "database/forms/frm_selecao_empresa.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "base/dialogs.h"
#include "base/file_routines.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/ini_file.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"

namespace {

constexpr const char* kModuloLivre = "KVAP";
constexpr const char* kChaveArquivo = "arquivo";

// The length is tested first, so a name shorter than the prefix is never a match.
bool ComecaCom(const std::string& nome, const std::string& prefixo) {
  return nome.size() >= prefixo.size() && SameText(std::string_view(nome).substr(0, prefixo.size()), prefixo);
}

}  // namespace

TfrmSelecaoEmpresa::TfrmSelecaoEmpresa(QWidget* parent)
    : QDialog(parent),
      fCbEmpresas(new TComboBoxEx2(this)),
      fBtnGerar(new QPushButton("OK", this)),
      fBtnSair(new QPushButton("Sair", this)),
      fTimerFechaForm(new QTimer(this)) {
  setObjectName("frmSelecaoEmpresa");
  setWindowTitle("Seleção de Empresa");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  fCbEmpresas->setObjectName("cbEmpresas");
  // The combo is reached by mouse only; the keyboard starts on OK, which FormShow focuses.
  fCbEmpresas->setFocusPolicy(Qt::ClickFocus);
  fCbEmpresas->setMinimumWidth(460);
  auto* rotulo = new QLabel("Configurações", this);
  rotulo->setBuddy(fCbEmpresas);

  fBtnGerar->setObjectName("btnGerar");
  fBtnGerar->setToolTip("OK e Sair");
  fBtnGerar->setDefault(true);
  fBtnSair->setObjectName("btnSair");
  connect(fBtnGerar, &QPushButton::clicked, this, &TfrmSelecaoEmpresa::btnGerarClick);
  connect(fBtnSair, &QPushButton::clicked, this, &QDialog::reject);

  fTimerFechaForm->setObjectName("TimerFechaForm");
  fTimerFechaForm->setInterval(1000);
  connect(fTimerFechaForm, &QTimer::timeout, this, &TfrmSelecaoEmpresa::TimerFechaFormTimer);

  auto* barra = new QHBoxLayout;
  barra->addWidget(fBtnSair);
  barra->addStretch();
  barra->addWidget(fBtnGerar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rotulo);
  layout->addWidget(fCbEmpresas);
  layout->addLayout(barra);
  // Ties the dialog's size to its layout, so the operator cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmSelecaoEmpresa::~TfrmSelecaoEmpresa() = default;

std::string TfrmSelecaoEmpresa::Prefixo() const { return SemModulo ? "" : GetCOD(ApplicationFile()); }

std::vector<std::string> TfrmSelecaoEmpresa::ListarArquivosConfiguracao(const std::string& pasta) const {
  const std::string prefixo = Prefixo();
  std::vector<std::string> lista;
  for (const char* extensao : {"cfg", "cfgx"}) {
    std::vector<std::string> nomes;
    ListarArquivos(pasta, extensao, nomes);
    for (const std::string& nome : nomes) {
      if (!ComecaCom(nome, prefixo)) continue;
      std::string caminho = pasta + nome;
      // The search keeps the order of discovery while dropping repeats. That order matters:
      // FormShow fills the combo from this list, so a position here is also the combo's index.
      if (std::find(lista.begin(), lista.end(), caminho) == lista.end()) lista.push_back(caminho);
    }
  }
  return lista;
}

// With items {a, b}, remembering b gives 1 and an unknown path gives -1, which leaves the choice
// to the operator. With the single item {a} an unknown path gives 0. Whole paths are compared, so
// a moved program folder counts as unknown.
int TfrmSelecaoEmpresa::IndiceArquivo(const std::string& arquivo, const std::vector<std::string>& itens) {
  auto it = std::find(itens.begin(), itens.end(), arquivo);
  if (it != itens.end()) return static_cast<int>(it - itens.begin());
  return itens.size() >= 2 ? -1 : 0;
}

void TfrmSelecaoEmpresa::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The window system also sends show events, for instance on restoring a minimised window. Those
  // are spontaneous and must not reload the list or restart the timer.
  if (!e->spontaneous()) FormShow();
}

// Sets sModulo and iniArq, which btnGerarClick needs when it saves the choice, and reads
// SemModulo, which therefore has to be set earlier.
void TfrmSelecaoEmpresa::FormShow() {
  sModulo = SemModulo ? kModuloLivre : GetCOD(ApplicationFile());
  iniArq = std::make_unique<TIniFile>(ApplicationFolder() + "empresa.ini");

  std::vector<std::string> arquivos = ListarArquivosConfiguracao(ApplicationFolder());
  fCbEmpresas->Clear();
  for (const std::string& a : arquivos) fCbEmpresas->addItem(QString::fromStdString(a));
  fCbEmpresas->SetItemIndex(IndiceArquivo(iniArq->ReadString(sModulo, kChaveArquivo, ""), arquivos));

  const bool selecionado = fCbEmpresas->currentIndex() >= 0;
  const size_t n = arquivos.size();
  // Examples: one file closes by itself. Two files with one remembered close by themselves only
  // under SemModulo; otherwise the operator confirms the preselected one. No file closes with an
  // empty text, but under SemModulo the dialog stays open, where OK asks for a file and "Sair"
  // leaves.
  const bool obvia = (n > 1 && selecionado && SemModulo) || (n == 1 && selecionado) || (n == 0 && !SemModulo);
  fCbEmpresas->setEnabled(!obvia);
  if (obvia) fTimerFechaForm->start();
  fBtnGerar->setFocus();
}

void TfrmSelecaoEmpresa::btnGerarClick() {
  // Zero is QDialog::Rejected, so the paths below that return without accept() do not leave an
  // accepted result.
  setResult(0);
  if (!fCbEmpresas->isEnabled()) {
    accept();
    return;
  }
  if (fCbEmpresas->currentIndex() < 0) {
    Mensagem("Selecione um arquivo.", windowTitle().toStdString(), MB_ICONINFORMATION);
    THelperControl::SetFocusSafe(fCbEmpresas);
    return;
  }
  try {
    // Saved before accepting: if the write fails, the dialog stays open and the choice is not
    // taken.
    iniArq->WriteString(sModulo, kChaveArquivo, fCbEmpresas->currentText().toStdString());
  } catch (const std::exception& e) {
    // An exception must not cross the event loop; the operator may still leave with "Sair".
    Mensagem(e.what(), windowTitle().toStdString(), MB_ICONERROR);
    return;
  }
  accept();
}

void TfrmSelecaoEmpresa::TimerFechaFormTimer() {
  // A QTimer repeats until stopped, and one automatic click is enough. Going through the button
  // keeps a single way of accepting.
  fTimerFechaForm->stop();
  fBtnGerar->click();
}

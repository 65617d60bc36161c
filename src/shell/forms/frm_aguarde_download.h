#pragma once
// The update's download wait window: a borderless panel "Download em andamento" with a progress bar at its
// bottom, shown without being modal and closed when the object goes; input waits while it is up.
#include <QWidget>
#include <memory>

#include "base/forms/qt_dialogs.h"
#include "shell/atualizador.h"
#include "shell/forms/qt_progress_bar.h"

class QLabel;
class QProgressBar;

class TfrmAguardeDownload : public QWidget, public IJanelaAguarde {
  Q_OBJECT

 public:
  explicit TfrmAguardeDownload(QWidget* parent = nullptr);

  IProgressBar* Barra() override { return &fAdaptador; }

  QLabel* Painel;
  QProgressBar* ProgressBar;

 private:
  TQtProgressBar fAdaptador;
  TRetencaoDeEntrada fRetencao;
};

// The window maker the program gives the updater.
std::unique_ptr<IJanelaAguarde> CriarJanelaAguardeDownload();

#pragma once
// The folder and file name a file dialog came up with, for the tests of where the choosers open.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

#include "support/modal.h"

namespace testsupport {

struct TDialogoArquivoVisto {
  QString pasta;  // absolute
  QString nome;   // the proposed file's name, empty when none
};

// Closes the next file dialog unanswered, noting where it opened and the file it proposed.
inline void RecusarDialogoArquivo(TDialogoArquivoVisto& visto) {
  WhenModal<QFileDialog>([&visto](QFileDialog* d) {
    ASSERT_NE(d, nullptr);
    visto.pasta = d->directory().absolutePath();
    visto.nome = QFileInfo(d->selectedFiles().value(0)).fileName();
    d->reject();
  });
}

}  // namespace testsupport

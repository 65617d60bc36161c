#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <string>

#include "base/scripted_dialogs.h"
#include "database/forms/form_support.h"
#include "platform/rtl/exception.h"

namespace {

// A window whose caller names it after it is built shows a handler's error under the name it has at the click,
// not the one it had when it was wired.
TEST(Ligar, ACaptionGivenAsAFunctionIsReadWhenTheSignalComes) {
  TScriptedDialogs dialogos;
  TDialogProviderScope escopo{dialogos};
  QWidget janela;
  janela.setWindowTitle("Lista Auxiliar");
  auto* botao = new QPushButton("OK", &janela);
  form_support::Ligar(
      botao, &QPushButton::clicked, &janela, [] { throw Exception("Consulta recusada"); },
      [&janela] { return janela.windowTitle().toStdString(); });
  janela.setWindowTitle("Lista auxiliar de Cidades");
  QTest::mouseClick(botao, Qt::LeftButton);
  janela.setWindowTitle("Lista auxiliar de CNAEs");
  QTest::mouseClick(botao, Qt::LeftButton);
  const auto caixas = dialogos.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 2u);
  EXPECT_EQ(caixas[0].Texto, "Consulta recusada");
  EXPECT_EQ(caixas[0].Titulo, "Lista auxiliar de Cidades");
  EXPECT_EQ(caixas[1].Titulo, "Lista auxiliar de CNAEs");
}

}  // namespace

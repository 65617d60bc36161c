/*
 * Feeds readings straight to the scale service's AoLerPeso and looks at what its two Qt adapters
 * did to real widgets. A valid weight is written with the system decimal separator and hides the
 * label with its row; -1 writes 0 and shows both.
 */
#include "devices/forms/scale_display.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "dfe/format_settings.h"

namespace {

TEST(ScaleDisplay, SituationLabelAndItsRowFollowTheReadings) {
  const TFormatSettings antes = CopiarFormatoSistema();
  TFormatSettings s = antes;
  s.DecimalSeparator = ',';
  DefinirFormatoSistema(s);
  QWidget tela;
  auto* layout = new QVBoxLayout(&tela);
  auto* edit = new TEditEx;
  auto* linha = new QWidget;
  auto* label = new QLabel(linha);
  layout->addWidget(edit);
  layout->addWidget(linha);
  tela.show();

  TDAZoBAL& bal = TBalancaDAZo::Componente();
  bal.SetModelo(TDAZoBALModelo::balFilizola);
  TBalancaDAZo& servico = TBalancaDAZo::GetInstance(false);
  TBalancaEditQt vEdit(edit);
  TBalancaLabelQt vLabel(label, linha);
  servico.SetEdit(&vEdit);
  servico.SetLabel(&vLabel);

  servico.AoLerPeso(-1, "");
  EXPECT_EQ(edit->text(), "0");
  EXPECT_TRUE(linha->isVisible());
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "Peso Instável.");

  servico.AoLerPeso(1.25, "");
  EXPECT_EQ(edit->text(), "1,25");
  EXPECT_FALSE(linha->isVisible());
  EXPECT_FALSE(label->isVisible());

  // A control destroyed before the screen forgot it is not touched.
  delete label;
  EXPECT_NO_THROW(servico.AoLerPeso(-9, ""));

  // The service was given pointers to vEdit and vLabel, locals of this test, so they are withdrawn
  // before they go out of scope. The model and the number format outlive the test and are put
  // back.
  servico.SetEdit(nullptr);
  servico.SetLabel(nullptr);
  TBalancaDAZo::DeleteInstance();
  bal.SetModelo(TDAZoBALModelo::balNenhum);
  DefinirFormatoSistema(antes);
}

}  // namespace

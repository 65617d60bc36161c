/*
 * Registers the counter-sale services and checks that the Qt chooser comes with them, then
 * releases them and checks that asking for either one throws an Exception.
 */
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/servicos_venda_balcao_qt.h"

namespace {

TEST(SaleServicesRegistration, StartInstallsTheServicesAndTheChooserAndReleaseRemovesBoth) {
  RegistrarServicosVendaBalcao();
  EXPECT_NE(dynamic_cast<TServicosVendaBalcao*>(&ServicosVendaBalcao()), nullptr);
  EXPECT_NE(dynamic_cast<TEscolhedorQt*>(&Escolhedor()), nullptr);
  LiberarServicosVendaBalcao();
  EXPECT_THROW(ServicosVendaBalcao(), Exception);
  EXPECT_THROW(Escolhedor(), Exception);
}

}  // namespace

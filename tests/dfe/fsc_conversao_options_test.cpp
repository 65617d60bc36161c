#include "dfe/fsc_conversao_options.h"

#include <gtest/gtest.h>

#include "fsc_conversao_walk.h"

namespace {

std::vector<TListaCodigos> ListasOpcoes() {
  return {
      ListaCodigos("RegTrib", RegTribParaStr, StrParaRegTrib, RTRegimeNormal,
                   {{RTSimplesNacional, "1"}, {RTRegimeNormal, "3"}}, {"2"}, {{"0", RTRegimeNormal}}),
      ListaCodigos("IndRegra", IndRegraParaStr, StrParaIndRegra, irArredondamento,
                   {{irArredondamento, "A"}, {irTruncamento, "T"}}, {"X", "R"}),
      ListaCodigos("TipoViaTransp", TipoViaTranspParaStr, StrParaTipoViaTransp, tvMaritima,
                   {{tvMaritima, "1"},
                    {tvFluvial, "2"},
                    {tvLacustre, "3"},
                    {tvAerea, "4"},
                    {tvPostal, "5"},
                    {tvFerroviaria, "6"},
                    {tvRodoviaria, "7"},
                    {tvConduto, "8"},
                    {tvMeiosProprios, "9"},
                    {tvEntradaSaidaFicta, "10"},
                    {tvCourier, "11"},
                    {tvEmMaos, "12"},
                    {tvPorReboque, "13"}},
                   {"01", "14", "0"}),
      ListaCodigos("TipoIntermedio", TipoIntermedioParaStr, StrParaTipoIntermedio, tiContaPropria,
                   {{tiContaPropria, "1"}, {tiContaOrdem, "2"}, {tiEncomenda, "3"}}),
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Options, FscConversaoListas, testing::ValuesIn(ListasOpcoes()), NomeDaLista);

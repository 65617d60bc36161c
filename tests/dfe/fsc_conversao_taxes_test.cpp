#include "dfe/fsc_conversao_taxes.h"

#include <gtest/gtest.h>

#include "fsc_conversao_walk.h"

namespace {

std::vector<TListaCodigos> ListasTributos() {
  return {
      ListaCodigos("CstIpi", CstIpiParaStr, StrParaCstIpi, ipi00,
                   {{ipi00, "00"}, {ipi49, "49"}, {ipi50, "50"}, {ipi99, "99"}, {ipi01, "01"}, {ipi02, "02"},
                    {ipi03, "03"}, {ipi04, "04"}, {ipi05, "05"}, {ipi51, "51"}, {ipi52, "52"}, {ipi53, "53"},
                    {ipi54, "54"}, {ipi55, "55"}},
                   {"1", "0"}),
      ListaCodigos("CstPis", CstPisParaStr, StrParaCstPis, pis01,
                   {{pis01, "01"}, {pis02, "02"}, {pis03, "03"}, {pis04, "04"}, {pis05, "05"}, {pis06, "06"},
                    {pis07, "07"}, {pis08, "08"}, {pis09, "09"}, {pis49, "49"}, {pis50, "50"}, {pis51, "51"},
                    {pis52, "52"}, {pis53, "53"}, {pis54, "54"}, {pis55, "55"}, {pis56, "56"}, {pis60, "60"},
                    {pis61, "61"}, {pis62, "62"}, {pis63, "63"}, {pis64, "64"}, {pis65, "65"}, {pis66, "66"},
                    {pis67, "67"}, {pis70, "70"}, {pis71, "71"}, {pis72, "72"}, {pis73, "73"}, {pis74, "74"},
                    {pis75, "75"}, {pis98, "98"}, {pis99, "99"}},
                   {"57", "1"}),
      ListaCodigos("CstCofins", CstCofinsParaStr, StrParaCstCofins, cof01,
                   {{cof01, "01"}, {cof02, "02"}, {cof03, "03"}, {cof04, "04"}, {cof05, "05"}, {cof06, "06"},
                    {cof07, "07"}, {cof08, "08"}, {cof09, "09"}, {cof49, "49"}, {cof50, "50"}, {cof51, "51"},
                    {cof52, "52"}, {cof53, "53"}, {cof54, "54"}, {cof55, "55"}, {cof56, "56"}, {cof60, "60"},
                    {cof61, "61"}, {cof62, "62"}, {cof63, "63"}, {cof64, "64"}, {cof65, "65"}, {cof66, "66"},
                    {cof67, "67"}, {cof70, "70"}, {cof71, "71"}, {cof72, "72"}, {cof73, "73"}, {cof74, "74"},
                    {cof75, "75"}, {cof98, "98"}, {cof99, "99"}}),
      ListaCodigos("IndSomaPISST", IndSomaPISSTParaStr, StrParaIndSomaPISST, ispNenhum,
                   {{ispNenhum, ""}, {ispPISSTNaoCompoe, "0"}, {ispPISSTCompoe, "1"}}),
      ListaCodigos("IndSomaCOFINSST", IndSomaCOFINSSTParaStr, StrParaIndSomaCOFINSST, iscNenhum,
                   {{iscNenhum, ""}, {iscCOFINSSTNaoCompoe, "0"}, {iscCOFINSSTCompoe, "1"}}),
      ListaCodigos("IndicadorTotal", IndicadorTotalParaStr, StrParaIndicadorTotal, itNaoSomaTotalNFe,
                   {{itSomaTotalNFe, "1"}, {itNaoSomaTotalNFe, "0"}}, {"2"}),
      ListaCodigos("ISSQNcSitTrib", ISSQNcSitTribParaStr, StrParaISSQNcSitTrib, ISSQNcSitTribVazio,
                   {{ISSQNcSitTribVazio, ""}, {ISSQNcSitTribNORMAL, "N"}, {ISSQNcSitTribRETIDA, "R"},
                    {ISSQNcSitTribSUBSTITUTA, "S"}, {ISSQNcSitTribISENTA, "I"}}),
      ListaCodigos("IndISS", IndISSParaStr, StrParaIndISS, iiExigivel,
                   {{iiExigivel, "1"}, {iiNaoIncidencia, "2"}, {iiIsencao, "3"}, {iiExportacao, "4"},
                    {iiImunidade, "5"},
                    {iiExigSuspDecisaoJudicial, "6"}, {iiExigSuspProcessoAdm, "7"}}),
      ListaCodigos("IndIncentivo", IndIncentivoParaStr, StrParaIndIncentivo, iiSim, {{iiSim, "1"}, {iiNao, "2"}}),
      ListaCodigos("RegTribISSQN", RegTribISSQNParaStr, StrParaRegTribISSQN, RTISSNenhum,
                   {{RTISSMicroempresaMunicipal, "1"}, {RTISSEstimativa, "2"}, {RTISSSociedadeProfissionais, "3"},
                    {RTISSCooperativa, "4"}, {RTISSMEI, "5"}, {RTISSMEEPP, "6"}, {RTISSNenhum, "0"}},
                   {"9"}),
      ListaCodigos("IndRatISSQN", IndRatISSQNParaStr, StrParaIndRatISSQN, irSim, {{irSim, "S"}, {irNao, "N"}}),
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Taxes, FscConversaoListas, testing::ValuesIn(ListasTributos()), NomeDaLista);

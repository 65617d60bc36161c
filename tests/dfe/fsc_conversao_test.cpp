#include "dfe/fsc_conversao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fsc_conversao_walk.h"

namespace {

std::string ComCaixa(std::string s, int (*converter)(int)) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [converter](unsigned char c) { return static_cast<char>(converter(c)); });
  return s;
}

bool ECodigoDaLista(const TListaCodigos& lista, const std::string& codigo) {
  for (const auto& linha : lista.linhas) {
    if (linha.codigo == codigo) return true;
  }
  for (const auto& [outro, valor] : lista.outrasLeituras) {
    if (outro == codigo) return true;
  }
  return false;
}

void EsperarLeitura(const TListaCodigos& lista, const std::string& codigo, int esperado, bool okEsperado) {
  SCOPED_TRACE("reading \"" + codigo + "\"");
  bool ok = !okEsperado;
  EXPECT_EQ(lista.strPara(ok, codigo), esperado);
  EXPECT_EQ(ok, okEsperado);
}

}  // namespace

TEST_P(FscConversaoListas, WalkOfEveryValueAndCode) {
  const TListaCodigos& lista = GetParam();
  if (lista.paraDescricao) {
    ASSERT_EQ(lista.descricoes.size(), lista.linhas.size());
  }
  for (std::size_t i = 0; i < lista.linhas.size(); ++i) {
    const TLinhaCodigo& linha = lista.linhas[i];
    SCOPED_TRACE("ordinal " + std::to_string(i));
    EXPECT_EQ(linha.valor, static_cast<int>(i)) << "the enumeration's values are not in the listed order";
    if (lista.paraStr) {
      EXPECT_EQ(lista.paraStr(linha.valor), linha.codigo);
    }
    if (lista.paraDescricao) {
      EXPECT_EQ(lista.paraDescricao(linha.valor), lista.descricoes[i]);
    }
    if (lista.strPara) {
      for (const std::string& variante :
           {linha.codigo, ComCaixa(linha.codigo, ::tolower), ComCaixa(linha.codigo, ::toupper)}) {
        EsperarLeitura(lista, variante, linha.lido, true);
      }
    }
  }
  if (!lista.strPara) return;
  for (const auto& [codigo, valor] : lista.outrasLeituras) EsperarLeitura(lista, codigo, valor, true);

  // Nothing else reads: not a near miss, not a padded code, not the empty text unless it is a code.
  std::vector<std::string> foraDaLista = lista.foraDaLista;
  foraDaLista.push_back("?");
  if (!ECodigoDaLista(lista, "")) foraDaLista.push_back("");
  for (const auto& linha : lista.linhas) {
    foraDaLista.push_back(" " + linha.codigo);
    foraDaLista.push_back(linha.codigo + " ");
  }
  for (const std::string& codigo : foraDaLista) EsperarLeitura(lista, codigo, lista.padrao, false);
}

namespace {

std::vector<TListaCodigos> ListasDocumento() {
  return {
      ListaCodigos("TipoAmbiente", TipoAmbienteParaStr, StrParaTipoAmbiente, taProducao,
                   {{taProducao, "1"}, {taHomologacao, "2"}}, {"3"}),
      ListaCodigos("TipoEmissao", TipoEmissaoParaStr, StrParaTipoEmissao, teNormal,
                   {{teNormal, "1"}, {teContingencia, "2"}, {teSCAN, "3"}, {teDPEC, "4"}, {teFSDA, "5"},
                    {teSVCAN, "6"}, {teSVCRS, "7"}, {teSVCSP, "8"}, {teOffLine, "9"}}),
      ListaCodigos("ProcessoEmissao", ProcessoEmissaoParaStr, StrParaProcessoEmissao, peAplicativoContribuinte,
                   {{peAplicativoContribuinte, "0"}, {peAvulsaFisco, "1"}, {peAvulsaContribuinte, "2"},
                    {peContribuinteAplicativoFisco, "3"}}),
      ListaCodigos("TipoImpressao", TipoImpressaoParaStr, StrParaTipoImpressao, tiSemGeracao,
                   {{tiSemGeracao, "0"}, {tiRetrato, "1"}, {tiPaisagem, "2"}, {tiSimplificado, "3"}, {tiNFCe, "4"},
                    {tiMsgEletronica, "5"}}),
      ListaCodigos("TipoNFe", TipoNFeParaStr, StrParaTipoNFe, tnEntrada, {{tnEntrada, "0"}, {tnSaida, "1"}}),
      ListaCodigos("DestinoOperacao", DestinoOperacaoParaStr, StrParaDestinoOperacao, doInterna,
                   {{doInterna, "1"}, {doInterestadual, "2"}, {doExterior, "3"}}),
      ListaCodigos("ConsumidorFinal", ConsumidorFinalParaStr, StrParaConsumidorFinal, cfNao,
                   {{cfNao, "0"}, {cfConsumidorFinal, "1"}}),
      ListaCodigos("PresencaComprador", PresencaCompradorParaStr, StrParaPresencaComprador, pcNao,
                   {{pcNao, "0"}, {pcPresencial, "1"}, {pcInternet, "2"}, {pcTeleatendimento, "3"},
                    {pcEntregaDomicilio, "4"}, {pcPresencialForaEstabelecimento, "5"}, {pcOutros, "9"}},
                   {"6"}),
      ListaCodigos("CRT", CRTParaStr, StrParaCRT, crtRegimeNormal,
                   {{crtSimplesNacional, "1"}, {crtSimplesExcessoReceita, "2"}, {crtRegimeNormal, "3"}}, {"4"},
                   {{"", crtRegimeNormal}}),
      ListaCodigos("IndIEDest", IndIEDestParaStr, StrParaIndIEDest, inContribuinte,
                   {{inContribuinte, "1"}, {inIsento, "2"}, {inNaoContribuinte, "9"}}),
      ListaCodigos("ECFModRef", ECFModRefParaStr, StrParaECFModRef, ECFModRefVazio,
                   {{ECFModRefVazio, ""}, {ECFModRef2B, "2B"}, {ECFModRef2C, "2C"}, {ECFModRef2D, "2D"}}),
      ComDescricoes(ListaCodigos("IndicadorProcesso", IndicadorProcessoParaStr, StrParaIndicadorProcesso, ipSEFAZ,
                                 {{ipSEFAZ, "0"}, {ipJusticaFederal, "1"}, {ipJusticaEstadual, "2"},
                                  {ipSecexRFB, "3"}, {ipOutros, "9"}}),
                    IndicadorProcessoParaDescricao,
                    {"SEFAZ", "JUSTIÇA FEDERAL", "JUSTIÇA ESTADUAL", "SECEX / RFB", "OUTROS"}),
  };
}

enum TCor { corAzul, corVerde, corRoxo, corCinza };
constexpr TParCodigo<TCor> kCores[] = {{"az", corAzul}, {"vd", corVerde}, {"az", corRoxo}, {"vr", corVerde}};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Document, FscConversaoListas, testing::ValuesIn(ListasDocumento()), NomeDaLista);

TEST(FscConversaoLookup, RepeatedCodeReadsAsTheLaterPairAndRepeatedValueWritesTheLaterCode) {
  bool ok = false;
  EXPECT_EQ(StrParaEnumerado(ok, "AZ", kCores), corRoxo);
  EXPECT_TRUE(ok);
  EXPECT_EQ(EnumeradoParaStr(corVerde, kCores), "vr");
  EXPECT_EQ(EnumeradoParaStr(corCinza, kCores), "");
}

TEST(FscConversaoLookup, CodesCompareIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(CodigoIgual("10part", "10PaRt"));
  EXPECT_FALSE(CodigoIgual("2B", "2B "));
  EXPECT_FALSE(CodigoIgual("", " "));
  EXPECT_FALSE(CodigoIgual("@", "`"));  // neighbours of the letter ranges are not letters
  EXPECT_FALSE(CodigoIgual("[", "{"));
}

TEST(FscConversaoLookup, TextoDaTabelaOutsideTheTableIsEmpty) {
  constexpr std::string_view tabela[] = {"a", "b"};
  EXPECT_EQ(TextoDaTabela(1, tabela), "b");
  EXPECT_EQ(TextoDaTabela(2, tabela), "");
  EXPECT_EQ(TextoDaTabela(-1, tabela), "");
}

TEST(FscConversaoDocument, CUFParaUFGivesTheLettersOfEveryIbgeCode) {
  const std::pair<int, const char*> ufs[] = {
      {11, "RO"}, {12, "AC"}, {13, "AM"}, {14, "RR"}, {15, "PA"}, {16, "AP"}, {17, "TO"}, {21, "MA"}, {22, "PI"},
      {23, "CE"}, {24, "RN"}, {25, "PB"}, {26, "PE"}, {27, "AL"}, {28, "SE"}, {29, "BA"}, {31, "MG"}, {32, "ES"},
      {33, "RJ"}, {35, "SP"}, {41, "PR"}, {42, "SC"}, {43, "RS"}, {50, "MS"}, {51, "MT"}, {52, "GO"}, {53, "DF"}};
  for (const auto& [codigo, uf] : ufs) EXPECT_EQ(CUFParaUF(codigo), uf) << codigo;
  for (int codigo : {0, 99, 34, -35}) EXPECT_EQ(CUFParaUF(codigo), "") << codigo;
}

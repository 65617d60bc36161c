/*
 * Checks the conversions between the NFe enumerations and their codes, descriptions, schemas and
 * event numbers. Most enumerations are covered by tables: Listas pairs the conversion functions
 * with the expected rows, and one parameterised test walks each table in both directions where a
 * reading function exists. The remaining tests handle what does not fit such a table, such as
 * number ranges, many-to-one mappings, fallback texts and the registry of event readers. Reading
 * functions report through a bool passed by reference as well as through their result, so the
 * tests preset it to the opposite of what they expect.
 */
#include "nfe/model/fsc_conversao_nfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "dfe/fsc_conversao_walk.h"

using namespace nfe;

namespace {

// Adds no state of its own; it exists to give the parameterised test a TListaCodigos as its
// parameter, so one table becomes one test instance.
class ConversaoNFe : public testing::TestWithParam<TListaCodigos> {};

// Works on its own copy of the text, byte by byte. The lambda takes unsigned char because toupper
// and tolower are undefined for negative values, which a plain char can hold for bytes outside
// ASCII.
std::string Caixa(std::string s, bool alta) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [alta](unsigned char c) { return static_cast<char>(alta ? std::toupper(c) : std::tolower(c)); });
  return s;
}

// Rows must follow the declaration order of the enumeration, starting at ordinal 0, because the
// test compares the value of a row with its index. The order of the codes is irrelevant: toOutros
// stands last as ordinal 3 although its code is 0. A value added to an enumeration needs its row
// at the same position here.
std::vector<TListaCodigos> Listas() {
  // ListaCodigos takes both directions, the value expected for unknown text, the rows and some
  // texts that must be rejected. A third entry in a row gives the value read back when it differs:
  // three layouts write RecepcaoEvento, and reading it yields LayNFeEventoAN. ListaTextos has no
  // reading function, which suits SchemaEvento, where many schemas share the empty text.
  // ComDescricoes adds descriptions matched by position and not by code, so 0-OUTROS comes last
  // like toOutros.
  return {
      ListaCodigos("FinalidadeNFe", FinalidadeNFeParaStr, StrParaFinalidadeNFe, fnNormal,
                   {{fnNormal, "1"}, {fnComplementar, "2"}, {fnAjuste, "3"}, {fnDevolucao, "4"}}, {"0", "5"}),
      ListaCodigos("ModeloDF", ModeloDFParaStr, StrParaModeloDF, moNFe, {{moNFe, "55"}, {moNFCe, "65"}}, {"57", "59"}),
      ListaCodigos("TipoOperacao", TipoOperacaoParaStr, StrParaTipoOperacao, toVendaConcessionaria,
                   {{toVendaConcessionaria, "1"}, {toFaturamentoDireto, "2"}, {toVendaDireta, "3"}, {toOutros, "0"}},
                   {"4"}),
      ListaCodigos("CondicaoVeiculo", CondicaoVeiculoParaStr, StrParaCondicaoVeiculo, cvAcabado,
                   {{cvAcabado, "1"}, {cvInacabado, "2"}, {cvSemiAcabado, "3"}}, {"0"}),
      ListaCodigos("TipoArma", TipoArmaParaStr, StrParaTipoArma, taUsoPermitido,
                   {{taUsoPermitido, "0"}, {taUsoRestrito, "1"}}, {"2"}),
      ListaCodigos("IndEscala", IndEscalaParaStr, StrParaIndEscala, ieRelevante,
                   {{ieRelevante, "S"}, {ieNaoRelevante, "N"}, {ieNenhum, ""}}, {"X"}),
      ListaCodigos("ModalidadeFrete", ModalidadeFreteParaStr, StrParaModalidadeFrete, mfContaEmitente,
                   {{mfContaEmitente, "0"}, {mfContaDestinatario, "1"}, {mfContaTerceiros, "2"},
                    {mfProprioRemetente, "3"}, {mfProprioDestinatario, "4"}, {mfSemFrete, "9"}},
                   {"5"}),
      ListaCodigos("Autorizacao", AutorizacaoParaStr, StrParaAutorizacao, taNaoPermite,
                   {{taNaoPermite, "0"}, {taPermite, "1"}}),
      ListaCodigos("IndIntermed", IndIntermedParaStr, StrParaIndIntermed, iiSemOperacao,
                   {{iiSemOperacao, ""}, {iiOperacaoSemIntermediador, "0"}, {iiOperacaoComIntermediador, "1"}},
                   {"2"}),
      ListaCodigos("Servico", LayOutParaServico, ServicoParaLayOut, LayNfeRecepcao,
                   {{LayNfeRecepcao, "NfeRecepcao"},
                    {LayNfeRetRecepcao, "NfeRetRecepcao"},
                    {LayNfeCancelamento, "NfeCancelamento"},
                    {LayNfeInutilizacao, "NfeInutilizacao"},
                    {LayNfeConsulta, "NfeConsultaProtocolo"},
                    {LayNfeStatusServico, "NfeStatusServico"},
                    {LayNfeCadastro, "NfeConsultaCadastro"},
                    {LayNFeCCe, "RecepcaoEvento", LayNFeEventoAN},
                    {LayNFeEvento, "RecepcaoEvento", LayNFeEventoAN},
                    {LayNFeEventoAN, "RecepcaoEvento"},
                    {LayNFeConsNFeDest, "NfeConsultaDest"},
                    {LayNFeDownloadNFe, "NfeDownloadNF"},
                    {LayNfeAutorizacao, "NfeAutorizacao"},
                    {LayNfeRetAutorizacao, "NfeRetAutorizacao"},
                    {LayAdministrarCSCNFCe, "AdministrarCSCNFCe"},
                    {LayDistDFeInt, "NFeDistribuicaoDFe"},
                    {LayNFCeEPEC, "EventoEPEC"}},
                   {"URL-QRCode", "URL-ConsultaNFCe"}),
      ListaTextos("VersaoDF", VersaoDFParaStr, {{ve200, "2.00"}, {ve300, "3.00"}, {ve310, "3.10"}, {ve400, "4.00"}}),
      ListaTextos("VersaoQrCode", VersaoQrCodeParaStr, {{veqr000, "0"}, {veqr100, "1"}, {veqr200, "2"}}),
      ListaTextos("SchemaNFe", SchemaNFeParaStr,
                  {{schErro, "Erro"},
                   {schNfe, "Nfe"},
                   {schcancNFe, "cancNFe"},
                   {schInutNFe, "InutNFe"},
                   {schEnvCCe, "EnvCCe"},
                   {schEnvEventoCancNFe, "EnvEventoCancNFe"},
                   {schEnvConfRecebto, "EnvConfRecebto"},
                   {schEnvEPEC, "EnvEPEC"},
                   {schconsReciNFe, "consReciNFe"},
                   {schconsSitNFe, "consSitNFe"},
                   {schconsStatServ, "consStatServ"},
                   {schconsCad, "consCad"},
                   {schenvEvento, "envEvento"},
                   {schconsNFeDest, "consNFeDest"},
                   {schdownloadNFe, "downloadNFe"},
                   {schretEnviNFe, "retEnviNFe"},
                   {schadmCscNFCe, "admCscNFCe"},
                   {schdistDFeInt, "distDFeInt"},
                   {scheventoEPEC, "eventoEPEC"},
                   {schCancSubst, "CancSubst"},
                   {schPedProrrog1, "PedProrrog1"},
                   {schPedProrrog2, "PedProrrog2"},
                   {schCanPedProrrog1, "CanPedProrrog1"},
                   {schCanPedProrrog2, "CanPedProrrog2"},
                   {schManifDestConfirmacao, "ManifDestConfirmacao"},
                   {schManifDestCiencia, "ManifDestCiencia"},
                   {schManifDestDesconhecimento, "ManifDestDesconhecimento"},
                   {schManifDestOperNaoRealizada, "ManifDestOperNaoRealizada"},
                   {schCompEntrega, "CompEntrega"},
                   {schCancCompEntrega, "CancCompEntrega"},
                   {schAtorInteressadoNFe, "AtorInteressadoNFe"}}),
      ListaTextos("SchemaEvento", SchemaEventoParaStr,
                  {{schErro, ""},
                   {schNfe, ""},
                   {schcancNFe, "e110111"},
                   {schInutNFe, ""},
                   {schEnvCCe, "e110110"},
                   {schEnvEventoCancNFe, ""},
                   {schEnvConfRecebto, ""},
                   {schEnvEPEC, "e110140"},
                   {schconsReciNFe, ""},
                   {schconsSitNFe, ""},
                   {schconsStatServ, ""},
                   {schconsCad, ""},
                   {schenvEvento, ""},
                   {schconsNFeDest, ""},
                   {schdownloadNFe, ""},
                   {schretEnviNFe, ""},
                   {schadmCscNFCe, ""},
                   {schdistDFeInt, ""},
                   {scheventoEPEC, ""},
                   {schCancSubst, "e110112"},
                   {schPedProrrog1, "e111500"},
                   {schPedProrrog2, "e111501"},
                   {schCanPedProrrog1, "e111502"},
                   {schCanPedProrrog2, "e111503"},
                   {schManifDestConfirmacao, "e210200"},
                   {schManifDestCiencia, "e210210"},
                   {schManifDestDesconhecimento, "e210220"},
                   {schManifDestOperNaoRealizada, "e210240"},
                   {schCompEntrega, "e110130"},
                   {schCancCompEntrega, "e110131"},
                   {schAtorInteressadoNFe, "e110150"}}),
      ComDescricoes(ListaTextos("CondicaoVeiculoDescricao", CondicaoVeiculoParaStr,
                                {{cvAcabado, "1"}, {cvInacabado, "2"}, {cvSemiAcabado, "3"}}),
                    CondicaoVeiculoParaDescricao, {"1-ACABADO", "2-INACABADO", "3-SEMI-ACABADO"}),
      ComDescricoes(ListaTextos("TipoOperacaoDescricao", TipoOperacaoParaStr,
                                {{toVendaConcessionaria, "1"}, {toFaturamentoDireto, "2"}, {toVendaDireta, "3"},
                                 {toOutros, "0"}}),
                    TipoOperacaoParaDescricao,
                    {"1-VENDA CONCESSIONÁRIA", "2-FAT. DIRETO CONS. FINAL", "3-VENDA DIRETA", "0-OUTROS"}),
      ComDescricoes(ListaTextos("TipoArmaDescricao", TipoArmaParaStr, {{taUsoPermitido, "0"}, {taUsoRestrito, "1"}}),
                    TipoArmaParaDescricao, {"0-USO PERMITIDO", "1-USO RESTRITO"}),
  };
}

}  // namespace

// One row is checked in up to three ways: value to code, value to description, and code back to
// value. For the row LayNFeCCe, RecepcaoEvento must be written, and that text in its original,
// lower and upper case must read back as LayNFeEventoAN with ok set.
TEST_P(ConversaoNFe, EveryValueWritesItsCodeAndReadsBackInAnyCase) {
  const TListaCodigos& lista = GetParam();
  for (std::size_t i = 0; i < lista.linhas.size(); ++i) {
    const TLinhaCodigo& linha = lista.linhas[i];
    // Adds the row number to failures inside the loop, since a code alone can belong to several
    // rows, such as the empty text in SchemaEvento.
    SCOPED_TRACE("ordinal " + std::to_string(i));
    // Guards the table itself: a skipped or swapped row fails here, and the descriptions, which
    // are looked up by i, depend on it.
    EXPECT_EQ(linha.valor, static_cast<int>(i));
    EXPECT_EQ(lista.paraStr(linha.valor), linha.codigo);
    // The description function is optional; tables not wrapped in ComDescricoes may leave it
    // empty, and calling an empty std::function would throw.
    if (lista.paraDescricao) {
      EXPECT_EQ(lista.paraDescricao(linha.valor), lista.descricoes[i]);
    }
    // Write-only tables stop here for this row, but the loop goes on so that their remaining codes
    // are still compared.
    if (!lista.strPara) continue;
    // Reading must ignore case, so NfeConsultaDest is also tried as nfeconsultadest and
    // NFECONSULTADEST. For purely numeric codes the three variants are the same text.
    for (const std::string& variante : {linha.codigo, Caixa(linha.codigo, false), Caixa(linha.codigo, true)}) {
      // Starting from false makes the check below prove that the function sets the flag on
      // success.
      bool ok = false;
      // Compared with lido and not with valor, because values sharing one code cannot all come
      // back as themselves.
      EXPECT_EQ(lista.strPara(ok, variante), linha.lido) << variante;
      EXPECT_TRUE(ok) << variante;
    }
  }
  if (!lista.strPara) return;
  // Unknown text must give the fallback of the list and clear ok. URL-QRCode, for one, returns
  // LayNfeRecepcao, which is also a valid result, so the flag is what tells the two apart. A list
  // without rejected texts, such as Autorizacao, skips this loop.
  for (const std::string& codigo : lista.foraDaLista) {
    bool ok = true;
    EXPECT_EQ(lista.strPara(ok, codigo), lista.padrao) << codigo;
    EXPECT_FALSE(ok) << codigo;
  }
}

// NomeDaLista supplies the instance names. GoogleTest requires them to be unique within the suite,
// which is why the description tables are named apart from the code tables of the same
// enumeration.
INSTANTIATE_TEST_SUITE_P(NFe, ConversaoNFe, testing::ValuesIn(Listas()), NomeDaLista);

TEST(ConversaoNFeNumeros, VersionNumbersFallIntoTheirLayout) {
  // A number takes the highest layout that does not exceed it: 3.05 gives ve300, 3.1 is already
  // ve310 and 3.99 still is. Numbers below 2, including 0 and -1, fall to ve200, and ok is true
  // for them too, so this conversion does not signal an unsupported version.
  const std::pair<double, TfscVersaoDF> casos[] = {{0, ve200},    {2, ve200},   {2.5, ve200}, {3, ve300},
                                                   {3.05, ve300}, {3.1, ve310}, {3.99, ve310}, {4, ve400},
                                                   {4.01, ve400}, {-1, ve200}};
  for (const auto& [numero, versao] : casos) {
    bool ok = false;
    EXPECT_EQ(DblParaVersaoDF(ok, numero), versao) << numero;
    EXPECT_TRUE(ok) << numero;
  }
  // The way back gives the exact number of the layout, so a value between two layouts is not
  // restored: 3.99 read as ve310 returns 3.10.
  EXPECT_DOUBLE_EQ(VersaoDFParaDbl(ve310), 3.10);
  EXPECT_DOUBLE_EQ(VersaoDFParaDbl(ve400), 4.00);
  EXPECT_DOUBLE_EQ(VersaoQrCodeParaDbl(veqr200), 2);
  EXPECT_EQ(ModeloDFParaPrefixo(moNFCe), "NFCe");
  EXPECT_EQ(ModeloDFParaPrefixo(moNFe), "NFe");
}

TEST(ConversaoNFeNumeros, EmptyCodesReadAsTheirValue) {
  // The empty text is a real code in these two enumerations and must report success, unlike
  // unknown text, which returns the fallback with ok false. For IndIntermed the flag is the sole
  // difference, as iiSemOperacao is also its fallback.
  bool ok = false;
  EXPECT_EQ(StrParaIndEscala(ok, ""), ieNenhum);
  EXPECT_TRUE(ok);
  // Reset so that the true left by the first call cannot stand in for the second.
  ok = false;
  EXPECT_EQ(StrParaIndIntermed(ok, ""), iiSemOperacao);
  EXPECT_TRUE(ok);
}

TEST(ConversaoNFeLayOut, EveryLayOutHasItsRequestSchema) {
  // Several layouts share a schema, so the mapping is checked in one direction: the three event
  // layouts all use schenvEvento, and LayNfeRecepcao and LayNfeAutorizacao both use schNfe. The
  // two result queries differ, schconsReciNFe for LayNfeRetRecepcao against schretEnviNFe for
  // LayNfeRetAutorizacao. This table is separate from the Servico rows in Listas, so a new layout
  // has to be entered in both.
  const std::pair<TLayOut, TSchemaNFe> casos[] = {
      {LayNfeRecepcao, schNfe},           {LayNfeRetRecepcao, schconsReciNFe}, {LayNfeCancelamento, schcancNFe},
      {LayNfeInutilizacao, schInutNFe},   {LayNfeConsulta, schconsSitNFe},     {LayNfeStatusServico, schconsStatServ},
      {LayNfeCadastro, schconsCad},       {LayNFeCCe, schenvEvento},           {LayNFeEvento, schenvEvento},
      {LayNFeEventoAN, schenvEvento},     {LayNFeConsNFeDest, schconsNFeDest}, {LayNFeDownloadNFe, schdownloadNFe},
      {LayNfeAutorizacao, schNfe},        {LayNfeRetAutorizacao, schretEnviNFe},
      {LayAdministrarCSCNFCe, schadmCscNFCe}, {LayDistDFeInt, schdistDFeInt}, {LayNFCeEPEC, scheventoEPEC}};
  for (const auto& [layout, schema] : casos) EXPECT_EQ(LayOutParaSchema(layout), schema) << layout;
  bool ok = false;
  EXPECT_EQ(ServicoParaLayOut(ok, "nfestatusservico"), LayNfeStatusServico);
  EXPECT_TRUE(ok);
}

TEST(ConversaoNFeEventos, EventCodesOfTheNFeKind) {
  // The entry -99999 is a known code whose value is teNaoMapeado, and it must succeed. The result
  // alone therefore cannot tell a listed unmapped event from an unknown one; callers have to look
  // at ok.
  const std::pair<const char*, TfscTpEvento> casos[] = {
      {"-99999", teNaoMapeado},         {"110110", teCCe},
      {"110111", teCancelamento},       {"110112", teCancSubst},
      {"110140", teEPECNFe},            {"111500", tePedProrrog1},
      {"111501", tePedProrrog2},        {"111502", teCanPedProrrog1},
      {"111503", teCanPedProrrog2},     {"210200", teManifDestConfirmacao},
      {"210210", teManifDestCiencia},   {"210220", teManifDestDesconhecimento},
      {"210240", teManifDestOperNaoRealizada}, {"610130", teComprEntregaCTe},
      {"610131", teCancComprEntregaCTe}, {"610601", teCTeCancelado},
      {"610600", teRegistroCTe},        {"610614", teMDFeAutorizadoComCTe},
      {"790700", teAverbacaoExportacao}, {"990900", teVistoriaSuframa},
      {"990910", teConfInternalizacao}, {"110180", teComprEntrega},
      {"610554", teRegPasAutMDFeComCte}, {"610510", teRegPasNfeProMDFe},
      {"610615", teCancelamentoMDFeAutComCTe}, {"610610", teMDFeAutorizado},
      {"110130", teComprEntregaNFe},    {"110131", teCancComprEntregaNFe},
      {"110150", teAtorInteressadoNFe}};
  for (const auto& [codigo, evento] : casos) {
    bool ok = false;
    EXPECT_EQ(StrParaTpEventoNFe(ok, codigo), evento) << codigo;
    EXPECT_TRUE(ok) << codigo;
  }
  // Matching is exact: a trailing space is not trimmed, and neither the empty text nor a number
  // close to the listed ones is accepted.
  for (const char* codigo : {"123456", "", "110111 ", "110115"}) {
    bool ok = true;
    EXPECT_EQ(StrParaTpEventoNFe(ok, codigo), teNaoMapeado) << codigo;
    EXPECT_FALSE(ok) << codigo;
  }
}

TEST(ConversaoNFeEventos, RegistrationMakesTheKindReadable) {
  // The registry is shared by the whole process, so it is emptied first; otherwise an earlier
  // registration could make the failing lookup below succeed.
  EsvaziarRegistroStrParaTpEvento();
  bool ok = true;
  EXPECT_EQ(StrParaTpEventoDFe(ok, "110111", "NFe"), teNaoMapeado);
  EXPECT_FALSE(ok);
  // From here the generic lookup can reach the NFe reader by its kind, and the kind is matched
  // without regard to case, as the nfe lookup below shows.
  RegistrarStrParaTpEventoNFe();
  EXPECT_EQ(StrParaTpEventoDFe(ok, "110111", "NFe"), teCancelamento);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrParaTpEventoDFe(ok, "110111", "nfe"), teCancelamento);
  // Emptying again proves that the registration can be undone, and leaves the registry empty for
  // tests that run later; one that needs the reader must register it itself.
  EsvaziarRegistroStrParaTpEvento();
  EXPECT_EQ(StrParaTpEventoDFe(ok, "110111", "NFe"), teNaoMapeado);
}

TEST(ConversaoNFeDanfe, VehicleTextsAndTheirFallbacks) {
  // Known codes get a dash before the text, while the fallback is glued straight to the code: 5
  // gives 5NÃO DEFINIDO, and the minus sign of -1 is kept.
  const std::pair<int, const char*> restricoes[] = {{0, "0-NÃO HÁ"},
                                                    {1, "1-ALIENAÇÃO FIDUCIÁRIA"},
                                                    {2, "2-RESERVA DE DOMICÍLIO"},
                                                    {3, "3-RESERVA DE DOMÍNIO"},
                                                    {4, "4-PENHOR DE VEÍCULOS"},
                                                    {9, "9-OUTRAS"},
                                                    {5, "5NÃO DEFINIDO"},
                                                    {-1, "-1NÃO DEFINIDO"}};
  for (const auto& [codigo, texto] : restricoes) EXPECT_EQ(RestricaoVeiculoParaDescricao(codigo), texto);

  // Colours are compared as numbers and known ones are padded, so 1 becomes 01-AMARELO. Unknown
  // input is echoed unpadded, and letters or an empty text must reach the fallback too instead of
  // failing in the numeric conversion.
  const std::pair<const char*, const char*> cores[] = {
      {"1", "01-AMARELO"}, {"07", "07-GRENÁ"}, {"16", "16-FANTASIA"}, {"99", "99NÃO DEFINIDA"},
      {"0", "0NÃO DEFINIDA"}, {"AZ", "AZNÃO DEFINIDA"}, {"", "NÃO DEFINIDA"}};
  for (const auto& [codigo, texto] : cores) EXPECT_EQ(CorDENATRANParaDescricao(codigo), texto) << codigo;

  // Here the match is exact and case matters, so r and RN are unknown. Unlike the colours, this
  // fallback does not repeat the code.
  const std::pair<const char*, const char*> vins[] = {
      {"R", "R-REMARCADO"}, {"N", "N-NORMAL"}, {"r", "NÃO DEFINIDA"}, {"RN", "NÃO DEFINIDA"}, {"", "NÃO DEFINIDA"}};
  for (const auto& [codigo, texto] : vins) EXPECT_EQ(VINParaDescricao(codigo), texto) << codigo;

  // The numeric species and vehicle types pad known codes to two digits and leave unknown ones
  // bare: 7 gives 07-COLEÇÃO but 8 gives 8NÃO DEFINIDA. The values 8, 27 and 0 probe just outside
  // the ranges.
  EXPECT_EQ(EspecieVeiculoParaDescricao(1), "01-PASSAGEIRO");
  EXPECT_EQ(EspecieVeiculoParaDescricao(7), "07-COLEÇÃO");
  EXPECT_EQ(EspecieVeiculoParaDescricao(8), "8NÃO DEFINIDA");
  EXPECT_EQ(TipoVeiculoParaDescricao(1), "01-BICICLETA");
  EXPECT_EQ(TipoVeiculoParaDescricao(14), "14-CAMINHÃO");
  EXPECT_EQ(TipoVeiculoParaDescricao(26), "26-MOTOR-CASA");
  EXPECT_EQ(TipoVeiculoParaDescricao(27), "27NÃO DEFINIDO");
  EXPECT_EQ(TipoVeiculoParaDescricao(0), "0NÃO DEFINIDO");
  // Fuel codes arrive as text, so the fallback has to cope with letters as well as with a number
  // past the last entry. The ending of the fallback differs by table, DEFINIDO here and DEFINIDA
  // for colours and species.
  EXPECT_EQ(CombustivelParaDescricao("01"), "01-ÁLCOOL");
  EXPECT_EQ(CombustivelParaDescricao("18"), "18-GASOLINA/ELÉTRICO");
  EXPECT_EQ(CombustivelParaDescricao("19"), "19NÃO DEFINIDO");
  EXPECT_EQ(CombustivelParaDescricao("X"), "XNÃO DEFINIDO");
}

TEST(ConversaoNFeDanfe, FreightModeNamesChangeIn400) {
  // Codes 0 and 1 are the ones whose names change: 0 goes from EMITENTE to REMETENTE and 1 from
  // DEST/REM to DESTINATARIO. The other four rows repeat one text in both columns, to show that
  // the version leaves them alone.
  const std::tuple<TfscModalidadeFrete, const char*, const char*> casos[] = {
      {mfContaEmitente, "0 - EMITENTE", "0 - REMETENTE"},
      {mfContaDestinatario, "1 - DEST/REM", "1 - DESTINATARIO"},
      {mfContaTerceiros, "2 - TERCEIROS", "2 - TERCEIROS"},
      {mfProprioRemetente, "3 - PROP/REMT", "3 - PROP/REMT"},
      {mfProprioDestinatario, "4 - PROP/DEST", "4 - PROP/DEST"},
      {mfSemFrete, "9 - SEM FRETE", "9 - SEM FRETE"}};
  // The older name is checked at ve200 and ve310, the newest layout before the change, which pins
  // the switch to ve400.
  for (const auto& [modo, ate310, em400] : casos) {
    EXPECT_EQ(ModalidadeFreteParaDescricao(modo, ve200), ate310);
    EXPECT_EQ(ModalidadeFreteParaDescricao(modo, ve310), ate310);
    EXPECT_EQ(ModalidadeFreteParaDescricao(modo, ve400), em400);
  }
}

/*
 * Checks the conversions between event, author, operation, status, transport and schema values and
 * their texts, and the registry that picks an event converter by document kind. Most conversions
 * are described as lists of value and text, which ListasEventos builds and the parameterised suite
 * FscConversaoListas receives one at a time. Schema names and the registry have tests of their
 * own, because they depend on prefixes, suffixes or earlier calls and not on a fixed pair.
 */
#include "dfe/fsc_conversao_events.h"

#include <gtest/gtest.h>

#include "fsc_conversao_walk.h"
#include "platform/rtl/exception.h"

namespace {

// One row holds both texts of an event, so code and folder name are checked from the same table;
// an empty name is the expected result for that value.
struct TEvento {
  TfscTpEvento valor;
  const char* codigo;
  const char* nome;  // folder name
};

// In value order; six codes stand for two values each.
const TEvento kEventos[] = {
    {teNaoMapeado, "-99999", "NaoMapeado"},
    {teCCe, "110110", "CCe"},
    {teCancelamento, "110111", "Cancelamento"},
    {teManifDestConfirmacao, "210200", "ManifDestConfirmacao"},
    {teManifDestCiencia, "210210", "ManifDestCiencia"},
    {teManifDestDesconhecimento, "210220", "ManifDestDesconhecimento"},
    {teManifDestOperNaoRealizada, "210240", "ManifDestOperNaoRealizada"},
    {teEncerramento, "110112", "Encerramento"},
    {teEPEC, "110113", "EPEC"},
    {teInclusaoCondutor, "110114", "InclusaoCondutor"},
    {teMultiModal, "110160", "MultiModal"},
    {teRegistroPassagem, "310620", "RegistroPassagem"},
    {teRegistroPassagemBRId, "510620", "RegistroPassagemBRId"},
    {teEPECNFe, "110140", "EPECNFe"},
    {teRegistroCTe, "610600", "RegistroCTe"},
    {teRegistroPassagemNFeCancelado, "610501", "RegistroPassagemNFeCancelado"},
    {teRegistroPassagemNFeRFID, "610550", "RegistroPassagemNFeRFID"},
    {teCTeCancelado, "610601", "CTeCancelado"},
    {teMDFeCancelado, "610611", "MDFeCancelado"},
    {teVistoriaSuframa, "990900", "VistoriaSuframa"},
    {tePedProrrog1, "111500", "PedProrrog1"},
    {tePedProrrog2, "111501", "PedProrrog2"},
    {teCanPedProrrog1, "111502", "CanPedProrrog1"},
    {teCanPedProrrog2, "111503", "CanPedProrrog2"},
    {teEventoFiscoPP1, "411500", "EventoFiscoPP1"},
    {teEventoFiscoPP2, "411501", "EventoFiscoPP2"},
    {teEventoFiscoCPP1, "411502", "EventoFiscoCPP1"},
    {teEventoFiscoCPP2, "411503", "EventoFiscoCPP2"},
    {teRegistroPassagemNFe, "610500", "RegistroPassagemNFe"},
    {teConfInternalizacao, "990910", "ConfInternalizacao"},
    {teCTeAutorizado, "000000", "CTeAutorizado"},
    {teMDFeAutorizado, "610610", "MDFeAutorizado"},
    {tePrestDesacordo, "610110", "PrestDesacordo"},
    {teGTV, "110170", "GTV"},
    {teMDFeAutorizado2, "310610", "MDFeAutorizado2"},
    {teNaoEmbarque, "110115", "NaoEmbarque"},
    {teMDFeCancelado2, "310611", "MDFeCancelado2"},
    {teMDFeAutorizadoComCTe, "610614", "MDFeAutorizadoComCTe"},
    {teRegPasNfeProMDFe, "610510", "RegPasNfeProMDFe"},
    {teRegPasNfeProMDFeCte, "610514", "RegPasNfeProMDFeCte"},
    {teRegPasAutMDFeComCte, "610554", "RegPasAutMDFeComCte"},
    {teCancelamentoMDFeAutComCTe, "610615", "CancelamentoMDFeAutComCTe"},
    {teAverbacaoExportacao, "790700", "AverbacaoExportacao"},
    {teAutCteComplementar, "240130", "AutCteComplementar"},
    {teCancCteComplementar, "240131", "CancCteComplementar"},
    {teCTeSubstituicao, "240140", "CTeSubstituicao"},
    {teCTeAnulacao, "240150", "CTeAnulacao"},
    {teLiberacaoEPEC, "240160", "LiberacaoEPEC"},
    {teLiberacaoPrazoCanc, "240170", "LiberacaoPrazoCanc"},
    {teAutorizadoRedespacho, "440130", "AutorizadoRedespacho"},
    {teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed"},
    {teAutorizadoSubcontratacao, "440150", "AutorizadoSubcontratacao"},
    {teautorizadoServMultimodal, "440160", "AutorizadoServMultimodal"},
    {teCancSubst, "110112", "CancelamentoPorSubstituicao"},
    {teAlteracaoPoltrona, "110116", "AlteracaoPoltrona"},
    {teComprEntrega, "110180", ""},
    {teCancComprEntrega, "110181", ""},
    {teInclusaoDFe, "110115", ""},
    {teAutorizadoSubstituicao, "240140", ""},
    {teAutorizadoAjuste, "240150", ""},
    {teLiberacaoPrazoCancelado, "240170", ""},
    {tePagamentoOperacao, "110116", ""},
    {teExcessoBagagem, "110117", "ExcessoBagagem"},
    {teEncerramentoFisco, "310112", "EncerramentoFisco"},
    {teComprEntregaNFe, "110130", "teComprEntregaNFe"},
    {teCancComprEntregaNFe, "110131", "CancComprEntregaNFe"},
    {teAtorInteressadoNFe, "110150", "AtorInteressadoNFe"},
    {teComprEntregaCTe, "610130", "teComprEntregaCTe"},
    {teCancComprEntregaCTe, "610131", "CancComprEntregaCTe"},
};

// The pointer to member selects the column, so one loop builds either the code list or the name
// list.
TListaCodigos ListaDosEventos(std::string nome, std::string (*paraStr)(TfscTpEvento), const char* TEvento::*coluna) {
  std::vector<TLinha<TfscTpEvento>> linhas;
  for (const TEvento& evento : kEventos) linhas.push_back({evento.valor, evento.*coluna});
  return ListaTextos(std::move(nome), paraStr, linhas);
}

// Kinds with nullptr have no routine that writes the text, and they name the enum explicitly
// because nullptr gives the template nothing to deduce it from. Events appear as write-only lists,
// since a code shared by two values cannot be read back to a single one. The last braces of some
// lists hold texts outside the pairs, such as "1" where the code is "01".
std::vector<TListaCodigos> ListasEventos() {
  return {
      ListaDosEventos("TpEventoCodigo", TpEventoParaCodigo, &TEvento::codigo),
      ListaDosEventos("TpEventoNome", TpEventoParaNome, &TEvento::nome),
      ListaCodigos("TipoAutor", TipoAutorParaStr, StrParaTipoAutor, taEmpresaEmitente,
                   {{taEmpresaEmitente, "1"}, {taEmpresaDestinataria, "2"}, {taEmpresa, "3"}, {taFisco, "5"},
                    {taRFB, "6"}, {taOutros, "9"}},
                   {"4"}),
      ListaCodigos("IndOperacao", IndOperacaoParaStr, StrParaIndOperacao, ioConsultaCSC,
                   {{ioConsultaCSC, "1"}, {ioNovoCSC, "2"}, {ioRevogaCSC, "3"}}),
      ListaCodigos<TSituacaoDFe>("SituacaoDFe", nullptr, StrParaSituacaoDFe, snAutorizado,
                                 {{snAutorizado, "1"}, {snDenegado, "2"}, {snCancelado, "3"}, {snEncerrado, "4"}},
                                 {"5"}),
      ListaCodigos<TpcteModal>("ModalCTe", nullptr, StrParaModalCTe, mdRodoviario,
                               {{mdRodoviario, "01"}, {mdAereo, "02"}, {mdAquaviario, "03"}, {mdFerroviario, "04"},
                                {mdDutoviario, "05"}, {mdMultimodal, "06"}},
                               {"1", "07"}),
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Events, FscConversaoListas, testing::ValuesIn(ListasEventos()), NomeDaLista);

// The count is a literal and does not follow the enum, so a new event needs both a row and a new
// number here.
TEST(FscConversaoEvents, EventTypeTableHasEveryValue) { EXPECT_EQ(std::size(kEventos), 69u); }

TEST(FscConversaoEvents, SchemaNamesWithOrWithoutPrefixAndVersion) {
  // The text is cut at the first underscore, so "procGTVe_v4.00_x" leaves "procGTVe". The prefix
  // "sch" may be present or not, and the letter case of the rest does not matter.
  const std::pair<const char*, TSchemaDFe> casos[] = {
      {"resCTe_v3.00", schresCTe},  {"procEventoNFe_v1.00", schprocEventoNFe}, {"schprocNFe", schprocNFe},
      {"resmdfe", schresMDFe},      {"schRESNFE", schresNFe},                {"procGTVe_v4.00_x", schprocGTVe}};
  for (const auto& [nome, esperado] : casos) EXPECT_EQ(StrParaSchemaDFe(nome), esperado) << nome;

  // Listed in the order of the enum, because the loop compares each position with the numeric
  // value; moving a name here breaks the test.
  const char* todos[] = {"resNFe", "resEvento", "procNFe", "procEventoNFe", "resCTe", "procCTe", "procCTeOS",
                         "procEventoCTe", "resMDFe", "procMDFe", "procEventoMDFe", "resBPe", "procBPe",
                         "procEventoBPe", "procGTVe"};
  for (std::size_t i = 0; i < std::size(todos); ++i) {
    EXPECT_EQ(StrParaSchemaDFe(todos[i]), static_cast<int>(i)) << todos[i];
    EXPECT_EQ(StrParaSchemaDFe(std::string("sch") + todos[i]), static_cast<int>(i)) << todos[i];
  }
}

TEST(FscConversaoEvents, UnknownSchemaRaisesNamingThePrefixedText) {
  // The message quotes the text after the cut and with the prefix added: "resXYZ_v1.00" shows as
  // "schresXYZ". An upper-case "SCH" is not taken as the prefix and gets a second one, and a
  // trailing blank is not trimmed.
  const std::pair<const char*, const char*> casos[] = {
      {"SCHresCTe", "\"schSCHresCTe\" não é um valor TSchemaDFe válido."},
      {"resXYZ_v1.00", "\"schresXYZ\" não é um valor TSchemaDFe válido."},
      {"_v1.00", "\"sch\" não é um valor TSchemaDFe válido."},
      {"resNFe ", "\"schresNFe \" não é um valor TSchemaDFe válido."}};
  for (const auto& [nome, mensagem] : casos) {
    try {
      StrParaSchemaDFe(nome);
      ADD_FAILURE() << nome << " did not raise";
    } catch (const EConvertError& erro) {
      EXPECT_EQ(erro.Message(), mensagem);
    }
  }
}

namespace {

// Knows a single code, so a refusal shows that this converter was asked and not
// SempreCancelamento.
TfscTpEvento SoCCe(bool& ok, std::string_view s) {
  ok = s == "110110";
  return ok ? teCCe : teNaoMapeado;
}

// Accepts whatever it is given, so its answer reveals which converter the registry chose.
TfscTpEvento SempreCancelamento(bool& ok, std::string_view) {
  ok = true;
  return teCancelamento;
}

struct TConsulta {
  const char* codigo;
  const char* tipo;
  TfscTpEvento esperado;
  bool ok;
};

// The registrations are applied in the order given, then the queries run against the result.
struct TCenarioRegistro {
  const char* nome;
  std::vector<std::pair<TStrToTpEvento, const char*>> registros;
  std::vector<TConsulta> consultas;
};

}  // namespace

// The kind is compared without regard to letter case but with its blanks, so "NFe " finds nothing.
// In the first scenario "110111" must stay unmapped: had the second registration replaced the
// first, the answer would be teCancelamento.
TEST(FscConversaoRegistro, ConvertersPerDocumentKind) {
  const TCenarioRegistro cenarios[] = {
      {"the first registration of a kind stays, whatever the letter case",
       {{SoCCe, "NFe"}, {SempreCancelamento, "nfe"}},
       {{"110110", "nfe", teCCe, true}, {"110111", "NFE", teNaoMapeado, false}}},
      {"each kind has its own converter",
       {{SoCCe, "NFe"}, {SempreCancelamento, "CTe"}},
       {{"110110", "cte", teCancelamento, true}, {"110110", "NFe", teCCe, true}}},
      {"a kind with nothing registered",
       {{SempreCancelamento, "NFe"}},
       {{"110111", "MDFe", teNaoMapeado, false}, {"110111", "", teNaoMapeado, false},
        {"110111", "NFe ", teNaoMapeado, false}}},
      {"a null converter is not registered",
       {{nullptr, "NFe"}, {SempreCancelamento, "NFe"}},
       {{"110111", "NFe", teCancelamento, true}}},
  };
  for (const TCenarioRegistro& cenario : cenarios) {
    SCOPED_TRACE(cenario.nome);
    // The registry is shared by the whole process and keeps the first converter of a kind, so
    // leftovers from the previous scenario would win over the new ones.
    EsvaziarRegistroStrParaTpEvento();
    for (const auto& [conversor, tipo] : cenario.registros) RegistrarStrParaTpEvento(conversor, tipo);
    for (const TConsulta& consulta : cenario.consultas) {
      // Starts as the opposite of the expected value, so the check passes only if the call really
      // writes it.
      bool ok = !consulta.ok;
      EXPECT_EQ(StrParaTpEventoDFe(ok, consulta.codigo, consulta.tipo), consulta.esperado)
          << consulta.codigo << " " << consulta.tipo;
      EXPECT_EQ(ok, consulta.ok) << consulta.codigo << " " << consulta.tipo;
    }
  }
  // Leaves nothing registered for later tests, and the same query that succeeded for NFe must now
  // fail.
  EsvaziarRegistroStrParaTpEvento();
  bool ok = true;
  EXPECT_EQ(StrParaTpEventoDFe(ok, "110111", "NFe"), teNaoMapeado) << "an emptied registry knows no kind";
  EXPECT_FALSE(ok);
}

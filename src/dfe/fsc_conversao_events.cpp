/*
 * Turns event types, author types, CSC operations and distribution answer codes into layout text
 * and back, mostly by handing a constant table to the shared look-up templates. An event type goes
 * out through two tables, one for its number and one for its name. The way back from a number runs
 * through a process-wide registry: a document kind registers its converter first, and
 * StrParaTpEventoDFe later picks it by upper-cased kind name. Apart from the schema reader, which
 * throws, the readers report failure through ok and still return an ordinary enum value, so
 * callers must test ok first.
 */
#include "dfe/fsc_conversao_events.h"

#include <iterator>
#include <vector>

#include "dfe/fsc_conversao_lookup.h"
#include "platform/rtl/exception.h"

namespace {

// Indexed by the ordinal of TfscTpEvento.
constexpr std::string_view kCodigosTpEvento[] = {
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114", "110160",
    "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900", "111500", "111501",
    "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910", "000000", "610610", "610110",
    "110170", "310610", "110115", "310611", "610614", "610510", "610514", "610554", "610615", "790700", "240130",
    "240131", "240140", "240150", "240160", "240170", "440130", "440140", "440150", "440160", "110112", "110116",
    "110180", "110181", "110115", "240140", "240150", "240170", "110116", "110117", "310112", "110130", "110131",
    "110150", "610130", "610131"};
// Ties the table length to the last enumerator, so a type added on one side alone stops the build.
// It can't see order: a code inserted at another position than its enumerator still compiles and
// shifts the codes after it.
static_assert(std::size(kCodigosTpEvento) == teCancComprEntregaCTe + 1);

// Searched by value, so the order of pairs is free here, unlike in the code table. The types from
// teComprEntrega to tePagamentoOperacao have no pair and yield the empty text: teInclusaoDFe has
// the code "110115" but no name.
constexpr TParCodigo<TfscTpEvento> kNomesTpEvento[] = {
    {"NaoMapeado", teNaoMapeado}, {"CCe", teCCe}, {"Cancelamento", teCancelamento},
    {"ManifDestConfirmacao", teManifDestConfirmacao}, {"ManifDestCiencia", teManifDestCiencia},
    {"ManifDestDesconhecimento", teManifDestDesconhecimento},
    {"ManifDestOperNaoRealizada", teManifDestOperNaoRealizada}, {"Encerramento", teEncerramento}, {"EPEC", teEPEC},
    {"InclusaoCondutor", teInclusaoCondutor}, {"MultiModal", teMultiModal},
    {"RegistroPassagem", teRegistroPassagem}, {"RegistroPassagemBRId", teRegistroPassagemBRId},
    {"EPECNFe", teEPECNFe}, {"RegistroCTe", teRegistroCTe},
    {"RegistroPassagemNFeCancelado", teRegistroPassagemNFeCancelado},
    {"RegistroPassagemNFeRFID", teRegistroPassagemNFeRFID}, {"CTeCancelado", teCTeCancelado},
    {"MDFeCancelado", teMDFeCancelado}, {"VistoriaSuframa", teVistoriaSuframa}, {"PedProrrog1", tePedProrrog1},
    {"PedProrrog2", tePedProrrog2}, {"CanPedProrrog1", teCanPedProrrog1}, {"CanPedProrrog2", teCanPedProrrog2},
    {"EventoFiscoPP1", teEventoFiscoPP1}, {"EventoFiscoPP2", teEventoFiscoPP2},
    {"EventoFiscoCPP1", teEventoFiscoCPP1}, {"EventoFiscoCPP2", teEventoFiscoCPP2},
    {"RegistroPassagemNFe", teRegistroPassagemNFe}, {"ConfInternalizacao", teConfInternalizacao},
    {"CTeAutorizado", teCTeAutorizado}, {"MDFeAutorizado", teMDFeAutorizado}, {"PrestDesacordo", tePrestDesacordo},
    {"GTV", teGTV}, {"MDFeAutorizado2", teMDFeAutorizado2}, {"NaoEmbarque", teNaoEmbarque},
    {"MDFeCancelado2", teMDFeCancelado2}, {"MDFeAutorizadoComCTe", teMDFeAutorizadoComCTe},
    {"RegPasNfeProMDFe", teRegPasNfeProMDFe}, {"RegPasNfeProMDFeCte", teRegPasNfeProMDFeCte},
    {"RegPasAutMDFeComCte", teRegPasAutMDFeComCte}, {"CancelamentoMDFeAutComCTe", teCancelamentoMDFeAutComCTe},
    {"AverbacaoExportacao", teAverbacaoExportacao}, {"AutCteComplementar", teAutCteComplementar},
    {"CancCteComplementar", teCancCteComplementar}, {"CTeSubstituicao", teCTeSubstituicao},
    {"CTeAnulacao", teCTeAnulacao}, {"LiberacaoEPEC", teLiberacaoEPEC},
    {"LiberacaoPrazoCanc", teLiberacaoPrazoCanc}, {"AutorizadoRedespacho", teAutorizadoRedespacho},
    {"AutorizadoRedespIntermed", teautorizadoRedespIntermed},
    {"AutorizadoSubcontratacao", teAutorizadoSubcontratacao},
    {"AutorizadoServMultimodal", teautorizadoServMultimodal}, {"CancelamentoPorSubstituicao", teCancSubst},
    {"AlteracaoPoltrona", teAlteracaoPoltrona}, {"ExcessoBagagem", teExcessoBagagem},
    {"EncerramentoFisco", teEncerramentoFisco}, {"teComprEntregaNFe", teComprEntregaNFe},
    {"CancComprEntregaNFe", teCancComprEntregaNFe}, {"AtorInteressadoNFe", teAtorInteressadoNFe},
    {"teComprEntregaCTe", teComprEntregaCTe}, {"CancComprEntregaCTe", teCancComprEntregaCTe}};

// The codes have gaps, so they can't be computed from the ordinals: taFisco is ordinal 3 but code
// "5". A code in a gap, such as "4", reads as taEmpresaEmitente with ok false.
constexpr TParCodigo<TfscTipoAutor> kTipoAutor[] = {
    {"1", taEmpresaEmitente}, {"2", taEmpresaDestinataria}, {"3", taEmpresa}, {"5", taFisco}, {"6", taRFB},
    {"9", taOutros}};
constexpr TParCodigo<TfscIndOperacao> kIndOperacao[] = {{"1", ioConsultaCSC}, {"2", ioNovoCSC}, {"3", ioRevogaCSC}};
constexpr TParCodigo<TSituacaoDFe> kSituacaoDFe[] = {
    {"1", snAutorizado}, {"2", snDenegado}, {"3", snCancelado}, {"4", snEncerrado}};
// The leading zero is part of the code. "1" differs in length from "01", so it matches nothing and
// gives mdRodoviario with ok false.
constexpr TParCodigo<TpcteModal> kModalCTe[] = {
    {"01", mdRodoviario}, {"02", mdAereo}, {"03", mdAquaviario}, {"04", mdFerroviario}, {"05", mdDutoviario},
    {"06", mdMultimodal}};
// The value names are the look-up keys.
constexpr TParCodigo<TSchemaDFe> kSchemaDFe[] = {
    {"schresNFe", schresNFe},           {"schresEvento", schresEvento},   {"schprocNFe", schprocNFe},
    {"schprocEventoNFe", schprocEventoNFe}, {"schresCTe", schresCTe},     {"schprocCTe", schprocCTe},
    {"schprocCTeOS", schprocCTeOS},     {"schprocEventoCTe", schprocEventoCTe}, {"schresMDFe", schresMDFe},
    {"schprocMDFe", schprocMDFe},       {"schprocEventoMDFe", schprocEventoMDFe}, {"schresBPe", schresBPe},
    {"schprocBPe", schprocBPe},         {"schprocEventoBPe", schprocEventoBPe}, {"schprocGTVe", schprocGTVe}};

// The list is a local static, built on the first call, so a registration made during another
// source file's static initialization still finds it constructed.
std::vector<TStrToTpEventoDFe>& Registro() {
  static std::vector<TStrToTpEventoDFe> registro;
  return registro;
}

// Changes ASCII letters only and ignores the locale; other bytes pass through. Both registration
// and look-up fold the kind name here, which lets them compare with a plain ==.
std::string MaiusculasAscii(std::string_view s) {
  std::string resultado(s);
  for (char& c : resultado) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return resultado;
}

}  // namespace

// The enumerator's ordinal is the table index, so teNaoMapeado gives "-99999" and a value cast
// from outside the enum gives the empty text.
std::string TpEventoParaCodigo(TfscTpEvento valor) { return TextoDaTabela(valor, kCodigosTpEvento); }
std::string TpEventoParaNome(TfscTpEvento valor) { return EnumeradoParaStr(valor, kNomesTpEvento); }

std::string TipoAutorParaStr(TfscTipoAutor valor) { return EnumeradoParaStr(valor, kTipoAutor); }
TfscTipoAutor StrParaTipoAutor(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTipoAutor); }
std::string IndOperacaoParaStr(TfscIndOperacao valor) { return EnumeradoParaStr(valor, kIndOperacao); }
TfscIndOperacao StrParaIndOperacao(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndOperacao); }
TSituacaoDFe StrParaSituacaoDFe(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kSituacaoDFe); }
TpcteModal StrParaModalCTe(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kModalCTe); }

// Reduces the attribute to a value name and looks that up. "resCTe_v3.00" is cut to "resCTe",
// prefixed to "schresCTe" and found; "PROCNFE" becomes "schPROCNFE" and matches too, since the
// table look-up ignores case.
TSchemaDFe StrParaSchemaDFe(std::string_view s) {
  // Without an underscore find returns npos and substr keeps the whole text.
  std::string nome(s.substr(0, s.find('_')));
  // Only a lower-case "sch" counts as already prefixed; "SCHresCTe" becomes "schSCHresCTe" and fails.
  if (!nome.starts_with("sch")) nome.insert(0, "sch");
  bool ok = false;
  const TSchemaDFe schema = StrParaEnumerado(ok, nome, kSchemaDFe);
  // On a miss the look-up has returned schresNFe, the first pair, so the exception keeps that
  // value from passing as a real schema. The message shows the name after cutting and prefixing;
  // an empty attribute is reported as "sch".
  if (!ok) throw EConvertError("\"" + nome + "\" não é um valor TSchemaDFe válido.");
  return schema;
}

void RegistrarStrParaTpEvento(TStrToTpEvento conversor, std::string_view nomeDFe) {
  // A null converter would only fail later, at the first look-up.
  if (conversor == nullptr) return;
  std::string nome = MaiusculasAscii(nomeDFe);
  for (const auto& entrada : Registro()) {
    // A repeated kind is dropped silently, even with a different converter, so the caller gets no
    // sign that its own was not taken. This also keeps names unique in the list.
    if (entrada.NomeDFe == nome) return;
  }
  // Appending waits until the loop is over because push_back may reallocate the vector and
  // invalidate its iterators.
  Registro().push_back({conversor, std::move(nome)});
}

TfscTpEvento StrParaTpEventoDFe(bool& ok, std::string_view s, std::string_view nomeDFe) {
  const std::string nome = MaiusculasAscii(nomeDFe);
  // Set before the search, so a kind with no registered converter leaves a defined false. Once a
  // converter runs, ok and the result are whatever it delivers.
  ok = false;
  TfscTpEvento resultado = teNaoMapeado;
  for (const auto& entrada : Registro()) {
    // Runs at most once per call, since names are unique. The converter is called while the list
    // is being walked, so it must not register or clear converters itself.
    if (entrada.NomeDFe == nome) resultado = entrada.StrToTpEventoMethod(ok, s);
  }
  return resultado;
}

// After this each kind reads as teNaoMapeado with ok false until it is registered again.
void EsvaziarRegistroStrParaTpEvento() { Registro().clear(); }

/*
 * Converts NF-e enumerations to and from their layout codes, names the SEFAZ services and schemas,
 * and builds the DANFE texts for vehicles, weapons and freight. The public functions are mostly
 * thin calls that hand one of the constant tables to the shared lookup functions. Pair tables are
 * searched by value or by text; in the plain lists the position itself is the code, so their order
 * must not change. The description functions that take a raw code add a fallback text for codes
 * their table lacks. No state is kept between calls.
 */
#include "nfe/model/fsc_conversao_nfe.h"

#include <charconv>
#include <iterator>

#include "dfe/fsc_conversao_lookup.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// Codes and ordinals differ: fnNormal is ordinal 0 but code "1", so a value has to go through the
// table, not through a cast.
constexpr TParCodigo<TfscFinalidadeNFe> kFinalidadeNFe[] = {
    {"1", fnNormal}, {"2", fnComplementar}, {"3", fnAjuste}, {"4", fnDevolucao}};
constexpr TParCodigo<TfscVersaoQrCode> kVersaoQrCode[] = {{"0", veqr000}, {"1", veqr100}, {"2", veqr200}};
constexpr TParCodigo<TfscModeloDF> kModeloDF[] = {{"55", moNFe}, {"65", moNFCe}};
constexpr TParCodigo<TfscVersaoDF> kVersaoDF[] = {{"2.00", ve200}, {"3.00", ve300}, {"3.10", ve310}, {"4.00", ve400}};
constexpr TParCodigo<TfscTipoOperacao> kTipoOperacao[] = {
    {"1", toVendaConcessionaria}, {"2", toFaturamentoDireto}, {"3", toVendaDireta}, {"0", toOutros}};
constexpr TParCodigo<TfscCondicaoVeiculo> kCondicaoVeiculo[] = {
    {"1", cvAcabado}, {"2", cvInacabado}, {"3", cvSemiAcabado}};
constexpr TParCodigo<TfscTipoArma> kTipoArma[] = {{"0", taUsoPermitido}, {"1", taUsoRestrito}};
constexpr TParCodigo<TfscIndEscala> kIndEscala[] = {{"S", ieRelevante}, {"N", ieNaoRelevante}, {"", ieNenhum}};
// The codes jump from 4 to 9, so mfSemFrete has ordinal 5 but code "9".
constexpr TParCodigo<TfscModalidadeFrete> kModalidadeFrete[] = {
    {"0", mfContaEmitente},    {"1", mfContaDestinatario},   {"2", mfContaTerceiros},
    {"3", mfProprioRemetente}, {"4", mfProprioDestinatario}, {"9", mfSemFrete}};
constexpr TParCodigo<TAutorizacao> kAutorizacao[] = {{"0", taNaoPermite}, {"1", taPermite}};
// iiOperacaoSemIntermediador has ordinal 1 and code "0"; a plain cast would give it the code of
// iiOperacaoComIntermediador.
constexpr TParCodigo<TindIntermed> kIndIntermed[] = {
    {"", iiSemOperacao}, {"0", iiOperacaoSemIntermediador}, {"1", iiOperacaoComIntermediador}};

// The three "RecepcaoEvento" entries must keep their order, because ServicoParaLayOut can return
// just one of them and the position decides which.
constexpr TParCodigo<TLayOut> kServicos[] = {
    {"NfeRecepcao", LayNfeRecepcao},
    {"NfeRetRecepcao", LayNfeRetRecepcao},
    {"NfeCancelamento", LayNfeCancelamento},
    {"NfeInutilizacao", LayNfeInutilizacao},
    {"NfeConsultaProtocolo", LayNfeConsulta},
    {"NfeStatusServico", LayNfeStatusServico},
    {"NfeConsultaCadastro", LayNfeCadastro},
    {"RecepcaoEvento", LayNFeCCe},
    {"RecepcaoEvento", LayNFeEvento},
    {"RecepcaoEvento", LayNFeEventoAN},
    {"NfeConsultaDest", LayNFeConsNFeDest},
    {"NfeDownloadNF", LayNFeDownloadNFe},
    {"NfeAutorizacao", LayNfeAutorizacao},
    {"NfeRetAutorizacao", LayNfeRetAutorizacao},
    {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
    {"NFeDistribuicaoDFe", LayDistDFeInt},
    {"EventoEPEC", LayNFCeEPEC}};

// Indexed by the ordinal of TLayOut.
constexpr TSchemaNFe kSchemaDoLayOut[] = {
    schNfe,          schconsReciNFe, schcancNFe,     schInutNFe,     schconsSitNFe, schconsStatServ,
    schconsCad,      schenvEvento,   schenvEvento,   schenvEvento,   schconsNFeDest, schdownloadNFe,
    schNfe,          schretEnviNFe,  schadmCscNFCe,  schdistDFeInt,  scheventoEPEC};
// Stops the build when the table and the enumeration differ in length, though not when two entries
// are swapped. A layout added after LayNFCeEPEC has to replace that name both here and in the
// bound of LayOutParaSchema.
static_assert(std::size(kSchemaDoLayOut) == LayNFCeEPEC + 1);

// Indexed by the ordinal of TSchemaNFe.
constexpr std::string_view kNomesSchema[] = {
    "Erro", "Nfe", "cancNFe", "InutNFe", "EnvCCe", "EnvEventoCancNFe", "EnvConfRecebto", "EnvEPEC", "consReciNFe",
    "consSitNFe", "consStatServ", "consCad", "envEvento", "consNFeDest", "downloadNFe", "retEnviNFe", "admCscNFCe",
    "distDFeInt", "eventoEPEC", "CancSubst", "PedProrrog1", "PedProrrog2", "CanPedProrrog1", "CanPedProrrog2",
    "ManifDestConfirmacao", "ManifDestCiencia", "ManifDestDesconhecimento", "ManifDestOperNaoRealizada",
    "CompEntrega", "CancCompEntrega", "AtorInteressadoNFe"};
// As above, this checks the length alone: a name put at the wrong position still compiles and
// gives a wrong schema file stem.
static_assert(std::size(kNomesSchema) == schAtorInteressadoNFe + 1);

// Each text is "e" plus the event's code in kTpEvento, so schcancNFe is "e110111" and
// teCancelamento "110111". Events such as 610600 or 990900 are readable there but have no schema
// here.
constexpr TParCodigo<TSchemaNFe> kSchemasEvento[] = {
    {"e110110", schEnvCCe},
    {"e110111", schcancNFe},
    {"e110112", schCancSubst},
    {"e110140", schEnvEPEC},
    {"e111500", schPedProrrog1},
    {"e111501", schPedProrrog2},
    {"e111502", schCanPedProrrog1},
    {"e111503", schCanPedProrrog2},
    {"e210200", schManifDestConfirmacao},
    {"e210210", schManifDestCiencia},
    {"e210220", schManifDestDesconhecimento},
    {"e210240", schManifDestOperNaoRealizada},
    {"e110130", schCompEntrega},
    {"e110131", schCancCompEntrega},
    {"e110150", schAtorInteressadoNFe}};

// Proof of delivery appears under three codes with separate values: 110130 is teComprEntregaNFe,
// 110180 teComprEntrega and 610130 teComprEntregaCTe. They are not interchangeable.
constexpr TParCodigo<TfscTpEvento> kTpEvento[] = {
    {"-99999", teNaoMapeado},
    {"110110", teCCe},
    {"110111", teCancelamento},
    {"110112", teCancSubst},
    {"110140", teEPECNFe},
    {"111500", tePedProrrog1},
    {"111501", tePedProrrog2},
    {"111502", teCanPedProrrog1},
    {"111503", teCanPedProrrog2},
    {"210200", teManifDestConfirmacao},
    {"210210", teManifDestCiencia},
    {"210220", teManifDestDesconhecimento},
    {"210240", teManifDestOperNaoRealizada},
    {"610130", teComprEntregaCTe},
    {"610131", teCancComprEntregaCTe},
    {"610601", teCTeCancelado},
    {"610600", teRegistroCTe},
    {"610614", teMDFeAutorizadoComCTe},
    {"790700", teAverbacaoExportacao},
    {"990900", teVistoriaSuframa},
    {"990910", teConfInternalizacao},
    {"110180", teComprEntrega},
    {"610554", teRegPasAutMDFeComCte},
    {"610510", teRegPasNfeProMDFe},
    {"610615", teCancelamentoMDFeAutComCTe},
    {"610610", teMDFeAutorizado},
    {"110130", teComprEntregaNFe},
    {"110131", teCancComprEntregaNFe},
    {"110150", teAtorInteressadoNFe}};

// Pairs of a printed text and the code it stands for.
constexpr TParCodigo<int> kRestricaoVeiculo[] = {
    {"0-NÃO HÁ", 0},           {"1-ALIENAÇÃO FIDUCIÁRIA", 1}, {"2-RESERVA DE DOMICÍLIO", 2},
    {"3-RESERVA DE DOMÍNIO", 3}, {"4-PENHOR DE VEÍCULOS", 4},   {"9-OUTRAS", 9}};
// The value is the character's own code, so VINParaDescricao can search with the single letter it
// receives. Only capitals have an entry.
constexpr TParCodigo<int> kVIN[] = {{"R-REMARCADO", 'R'}, {"N-NORMAL", 'N'}};
// The number in front repeats the layout code of kCondicaoVeiculo and is plain text here, so a
// changed code must be changed in both tables.
constexpr TParCodigo<TfscCondicaoVeiculo> kCondicaoVeiculoDescricao[] = {
    {"1-ACABADO", cvAcabado}, {"2-INACABADO", cvInacabado}, {"3-SEMI-ACABADO", cvSemiAcabado}};
constexpr TParCodigo<TfscTipoOperacao> kTipoOperacaoDescricao[] = {
    {"1-VENDA CONCESSIONÁRIA", toVendaConcessionaria},
    {"2-FAT. DIRETO CONS. FINAL", toFaturamentoDireto},
    {"3-VENDA DIRETA", toVendaDireta},
    {"0-OUTROS", toOutros}};
constexpr TParCodigo<TfscTipoArma> kTipoArmaDescricao[] = {
    {"0-USO PERMITIDO", taUsoPermitido}, {"1-USO RESTRITO", taUsoRestrito}};
constexpr TParCodigo<TfscModalidadeFrete> kModalidadeFreteAte310[] = {
    {"0 - EMITENTE", mfContaEmitente},     {"1 - DEST/REM", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},   {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete}};
constexpr TParCodigo<TfscModalidadeFrete> kModalidadeFrete400[] = {
    {"0 - REMETENTE", mfContaEmitente},    {"1 - DESTINATARIO", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},   {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete}};

// Code n prints the n-th text.
constexpr std::string_view kCoresDENATRAN[] = {
    "01-AMARELO", "02-AZUL",   "03-BEGE",    "04-BRANCA", "05-CINZA",  "06-DOURADA", "07-GRENÁ",    "08-LARANJA",
    "09-MARROM",  "10-PRATA",  "11-PRETA",   "12-ROSA",   "13-ROXA",   "14-VERDE",   "15-VERMELHA", "16-FANTASIA"};
// TextoDoCodigo finds an entry by position, not by its printed number; an entry inserted in the
// middle would shift the text of every later code.
constexpr std::string_view kEspeciesVeiculo[] = {"01-PASSAGEIRO", "02-CARGA",    "03-MISTO",   "04-CORRIDA",
                                                 "05-TRAÇÃO",     "06-ESPECIAL", "07-COLEÇÃO"};
constexpr std::string_view kTiposVeiculo[] = {
    "01-BICICLETA",        "02-CICLOMOTOR",       "03-MOTONETA",     "04-MOTOCICLETA",    "05-TRICICLO",
    "06-AUTOMÓVEL",        "07-MICROONIBUS",      "08-ONIBUS",       "09-BONDE",          "10-REBOQUE",
    "11-SEMI-REBOQUE",     "12-CHARRETE",         "13-CAMIONETA",    "14-CAMINHÃO",       "15-CARROÇA",
    "16-CARRO DE MÃO",     "17-CAMINHÃO TRATOR",  "18-TRATOR DE RODAS", "19-TRATOR DE ESTEIRAS", "20-TRATOR MISTO",
    "21-QUADRICICLO",      "22-CHASSI/PLATAFORMA", "23-CAMINHONETE", "24-SIDE-CAR",       "25-UTILITÁRIO",
    "26-MOTOR-CASA"};
// TveicProd::CombDescricao keeps its own list of the same 18 codes with other wording, so a new
// fuel code concerns both.
constexpr std::string_view kCombustiveis[] = {
    "01-ÁLCOOL",          "02-GASOLINA",        "03-DIESEL",          "04-GASOGÊNIO",        "05-GÁS METANO",
    "06-ELETRICO/F INTERNA", "07-ELETRICO/F EXTERNA", "08-GASOLINA/GNC", "09-ÁLCOOL/GNC",     "10-DIESEL / GNC",
    "11-VIDE CAMPO OBSERVAÇÃO", "12-ÁLCOOL/GNV",  "13-GASOLINA/GNV",    "14-DIESEL/GNV",       "15-GÁS NATURAL VEICULAR",
    "16-ÁLCOOL/GASOLINA", "17-GASOLINA/ÁLCOOL/GNV", "18-GASOLINA/ELÉTRICO"};

// A whole number, 0 when the text is not one.
int InteiroOuZero(std::string_view texto) {
  // from_chars does not skip leading blanks, so they are removed first. The trimmed copy has to
  // stay alive while the pointers into it are in use.
  const std::string limpo = Trim(texto);
  int valor = 0;
  const char* fim = limpo.data() + limpo.size();
  auto [p, erro] = std::from_chars(limpo.data(), fim, valor);
  // The whole text must be consumed: "05" gives 5, but "12A" stops at the letter and gives 0.
  // Empty text and numbers too large for int also give 0, which no position-based table uses as a
  // code.
  return erro == std::errc() && p == fim ? valor : 0;
}

// The n-th text of a table, n counted from 1; "" outside it.
std::string TextoDoCodigo(int codigo, std::span<const std::string_view> tabela) {
  // The table counts from 0, so code 3 reads index 2, "03-BEGE" among the colours. Testing the
  // code first keeps 0, the mark of an unreadable number, out of the table and avoids overflow
  // when 1 is subtracted from the lowest int.
  return codigo >= 1 ? TextoDaTabela(codigo - 1, tabela) : "";
}

}  // namespace

std::string FinalidadeNFeParaStr(TfscFinalidadeNFe valor) { return EnumeradoParaStr(valor, kFinalidadeNFe); }
TfscFinalidadeNFe StrParaFinalidadeNFe(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kFinalidadeNFe);
}
std::string VersaoQrCodeParaStr(TfscVersaoQrCode valor) { return EnumeradoParaStr(valor, kVersaoQrCode); }
// Works because the ordinals equal the version numbers: veqr200 is ordinal 2 and gives 2.0. A
// reordered enumeration would break it.
double VersaoQrCodeParaDbl(TfscVersaoQrCode valor) { return static_cast<double>(valor); }
std::string ModeloDFParaStr(TfscModeloDF valor) { return EnumeradoParaStr(valor, kModeloDF); }
TfscModeloDF StrParaModeloDF(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kModeloDF); }
std::string ModeloDFParaPrefixo(TfscModeloDF valor) { return valor == moNFCe ? "NFCe" : "NFe"; }
std::string VersaoDFParaStr(TfscVersaoDF valor) { return EnumeradoParaStr(valor, kVersaoDF); }

// The ordinals 0 to 3 are not version numbers, hence the switch. ve200 has no case of its own and
// shares the default with values outside the enumeration.
double VersaoDFParaDbl(TfscVersaoDF valor) {
  switch (valor) {
    case ve300: return 3.00;
    case ve310: return 3.10;
    case ve400: return 4.00;
    default: return 2.00;
  }
}

TfscVersaoDF DblParaVersaoDF(bool& ok, double valor) {
  ok = true;
  // Each layout covers the range from its own number up to the next: 1.10 gives ve200, 3.05 gives
  // ve300 and 3.10 gives ve310. The comparisons are in double, so 3.1 that was once stored as a
  // float is slightly smaller and lands in ve300.
  if (valor < 3) return ve200;
  if (valor < 3.1) return ve300;
  if (valor < 4) return ve310;
  return ve400;
}

std::string TipoOperacaoParaStr(TfscTipoOperacao valor) { return EnumeradoParaStr(valor, kTipoOperacao); }
TfscTipoOperacao StrParaTipoOperacao(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTipoOperacao); }
std::string CondicaoVeiculoParaStr(TfscCondicaoVeiculo valor) { return EnumeradoParaStr(valor, kCondicaoVeiculo); }
TfscCondicaoVeiculo StrParaCondicaoVeiculo(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kCondicaoVeiculo);
}
std::string TipoArmaParaStr(TfscTipoArma valor) { return EnumeradoParaStr(valor, kTipoArma); }
TfscTipoArma StrParaTipoArma(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTipoArma); }
std::string IndEscalaParaStr(TfscIndEscala valor) { return EnumeradoParaStr(valor, kIndEscala); }
TfscIndEscala StrParaIndEscala(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndEscala); }
std::string ModalidadeFreteParaStr(TfscModalidadeFrete valor) { return EnumeradoParaStr(valor, kModalidadeFrete); }
TfscModalidadeFrete StrParaModalidadeFrete(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kModalidadeFrete);
}
std::string AutorizacaoParaStr(TAutorizacao valor) { return EnumeradoParaStr(valor, kAutorizacao); }
TAutorizacao StrParaAutorizacao(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kAutorizacao); }
std::string IndIntermedParaStr(TindIntermed valor) { return EnumeradoParaStr(valor, kIndIntermed); }
TindIntermed StrParaIndIntermed(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kIndIntermed); }

std::string LayOutParaServico(TLayOut valor) { return EnumeradoParaStr(valor, kServicos); }
// The round trip is not exact for events: LayNFeCCe becomes "RecepcaoEvento", which comes back as
// LayNFeEventoAN.
TLayOut ServicoParaLayOut(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kServicos); }

TSchemaNFe LayOutParaSchema(TLayOut valor) {
  const int ordinal = static_cast<int>(valor);
  // An enumeration variable can hold a number outside its names, so both ends are tested before
  // indexing; such a value gives schErro. LayNFeCCe, ordinal 7, gives schenvEvento.
  return ordinal >= 0 && ordinal <= LayNFCeEPEC ? kSchemaDoLayOut[ordinal] : schErro;
}

std::string SchemaNFeParaStr(TSchemaNFe valor) { return TextoDaTabela(valor, kNomesSchema); }
// A schema can have two names: schcancNFe is "cancNFe" in SchemaNFeParaStr and "e110111" here.
std::string SchemaEventoParaStr(TSchemaNFe valor) { return EnumeradoParaStr(valor, kSchemasEvento); }
TfscTpEvento StrParaTpEventoNFe(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kTpEvento); }
// The function itself is passed on, so its signature must stay the one the registry accepts.
void RegistrarStrParaTpEventoNFe() { RegistrarStrParaTpEvento(StrParaTpEventoNFe, "NFe"); }

std::string RestricaoVeiculoParaDescricao(int codigo) {
  // Codes 5 to 8 have no entry; for them the number is printed in front of the fallback text.
  const std::string texto = EnumeradoParaStr(codigo, kRestricaoVeiculo);
  return texto.empty() ? std::to_string(codigo) + "NÃO DEFINIDO" : texto;
}

std::string CorDENATRANParaDescricao(const std::string& codigo) {
  // "4" and "04" both give "04-BRANCA". For "17" or a text that is not a number, the fallback
  // keeps the code exactly as received, blanks included.
  const std::string texto = TextoDoCodigo(InteiroOuZero(codigo), kCoresDENATRAN);
  return texto.empty() ? codigo + "NÃO DEFINIDA" : texto;
}

std::string CondicaoVeiculoParaDescricao(TfscCondicaoVeiculo valor) {
  return EnumeradoParaStr(valor, kCondicaoVeiculoDescricao);
}

std::string VINParaDescricao(const std::string& codigo) {
  // The length test comes first so that codigo[0] is the whole code: "R" gives "R-REMARCADO",
  // while "RR" or an empty text takes the fallback, which does not show the code.
  const std::string texto = codigo.size() == 1 ? EnumeradoParaStr(static_cast<int>(codigo[0]), kVIN) : "";
  return texto.empty() ? "NÃO DEFINIDA" : texto;
}

std::string EspecieVeiculoParaDescricao(int codigo) {
  const std::string texto = TextoDoCodigo(codigo, kEspeciesVeiculo);
  return texto.empty() ? std::to_string(codigo) + "NÃO DEFINIDA" : texto;
}

std::string TipoVeiculoParaDescricao(int codigo) {
  const std::string texto = TextoDoCodigo(codigo, kTiposVeiculo);
  return texto.empty() ? std::to_string(codigo) + "NÃO DEFINIDO" : texto;
}

std::string CombustivelParaDescricao(const std::string& codigo) {
  // The list ends at 18, so "2" gives "02-GASOLINA" and "19" the fallback with the code in front.
  const std::string texto = TextoDoCodigo(InteiroOuZero(codigo), kCombustiveis);
  return texto.empty() ? codigo + "NÃO DEFINIDO" : texto;
}

std::string TipoOperacaoParaDescricao(TfscTipoOperacao valor) {
  // No fallback is needed for the named values, since each of the four has an entry; a new
  // enumerator needs one here as well as in kTipoOperacao.
  return EnumeradoParaStr(valor, kTipoOperacaoDescricao);
}
std::string TipoArmaParaDescricao(TfscTipoArma valor) { return EnumeradoParaStr(valor, kTipoArmaDescricao); }

std::string ModalidadeFreteParaDescricao(TfscModalidadeFrete valor, TfscVersaoDF versao) {
  // Only ve400 selects the newer texts: mfContaEmitente prints "0 - REMETENTE" there and "0 -
  // EMITENTE" for the rest. A version added later would get the older texts until this test
  // includes it.
  return versao == ve400 ? EnumeradoParaStr(valor, kModalidadeFrete400)
                         : EnumeradoParaStr(valor, kModalidadeFreteAte310);
}

}  // namespace nfe

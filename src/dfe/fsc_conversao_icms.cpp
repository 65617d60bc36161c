/*
 * Maps the ICMS enums to layout codes and back through constant tables, plus one-way tables that
 * give the group and field-ID suffixes. Most enums use one table in both directions, but CST has
 * separate ones for writing and reading because several of its values share a written code. Two
 * rules of the shared look-ups shape the tables: the first pair is the fallback for an unknown
 * code, and the last matching pair wins.
 */
#include "dfe/fsc_conversao_icms.h"

#include "dfe/fsc_conversao_lookup.h"

namespace {

// The empty code is a real entry: empty text reads as oeVazio with ok true, while an unknown code
// such as "X" gives oeNacional with ok false.
constexpr TParCodigo<TfscOrigemMercadoria> kOrigemMercadoria[] = {
    {"0", oeNacional},
    {"1", oeEstrangeiraImportacaoDireta},
    {"2", oeEstrangeiraAdquiridaBrasil},
    {"3", oeNacionalConteudoImportacaoSuperior40},
    {"4", oeNacionalProcessosBasicos},
    {"5", oeNacionalConteudoImportacaoInferiorIgual40},
    {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
    {"8", oeNacionalConteudoImportacaoSuperior70},
    {"9", oeReservadoParaUsoFuturo},
    {"", oeVazio}};

// For writing only, as codes repeat: cst90, cstICMSOutraUF and cstPart90 all write "90". Read
// through this table, "90" would come back as cstPart90, the last pair with that code.
constexpr TParCodigo<TfscCSTIcms> kCSTIcmsEscrita[] = {
    {"", cstVazio},   {"00", cst00}, {"10", cst10}, {"20", cst20},           {"30", cst30},     {"40", cst40},
    {"41", cst41},    {"45", cst45}, {"50", cst50}, {"51", cst51},           {"60", cst60},     {"70", cst70},
    {"80", cst80},    {"81", cst81}, {"90", cst90}, {"90", cstICMSOutraUF},  {"SN", cstICMSSN}, {"10", cstPart10},
    {"90", cstPart90}, {"41", cstRep41}, {"60", cstRep60}};
// Each code occurs once here, so reading is unambiguous. "91" reads as cstICMSOutraUF, which is
// written as "90", which reads back as cst90. An unknown code and an empty one both give cstVazio;
// ok is false only for the unknown one.
constexpr TParCodigo<TfscCSTIcms> kCSTIcmsLeitura[] = {
    {"", cstVazio},   {"00", cst00}, {"10", cst10}, {"20", cst20},           {"30", cst30},     {"40", cst40},
    {"41", cst41},    {"45", cst45}, {"50", cst50}, {"51", cst51},           {"60", cst60},     {"70", cst70},
    {"80", cst80},    {"81", cst81}, {"90", cst90}, {"91", cstICMSOutraUF},  {"SN", cstICMSSN},
    {"10part", cstPart10}, {"90part", cstPart90}, {"41rep", cstRep41}, {"60rep", cstRep60}};
// CSTs may share an identifier: cst40, cst41 and cst50 all give "06". cst45, cstICMSOutraUF,
// cstICMSSN and cstVazio have no pair and give the empty text.
constexpr TParCodigo<TfscCSTIcms> kCSTIcmsIdTag[] = {
    {"02", cst00}, {"03", cst10}, {"04", cst20}, {"05", cst30}, {"06", cst40},  {"06", cst41},
    {"06", cst50}, {"07", cst51}, {"08", cst60}, {"09", cst70}, {"10", cst80},  {"11", cst81},
    {"12", cst90}, {"10a", cstPart10}, {"10a", cstPart90}, {"10b", cstRep41}, {"10b", cstRep60}};

constexpr TParCodigo<TfscCSOSNIcms> kCSOSNIcms[] = {
    {"", csosnVazio},   {"101", csosn101}, {"102", csosn102}, {"103", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"203", csosn203}, {"300", csosn300}, {"400", csosn400}, {"500", csosn500}, {"900", csosn900}};
// Folds codes into their group: 103, 300 and 400 go to "102", and 203 goes to "202". csosnVazio
// has no pair, so it yields an empty suffix.
constexpr TParCodigo<TfscCSOSNIcms> kCSOSNIcmsGrupo[] = {
    {"101", csosn101}, {"102", csosn102}, {"102", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"202", csosn203}, {"102", csosn300}, {"102", csosn400}, {"500", csosn500}, {"900", csosn900}};
// Follows the same grouping as kCSOSNIcmsGrupo: the four codes of group "102" share "10d", and the
// two of "202" share "10f". A code moved to another group has to move in both tables.
constexpr TParCodigo<TfscCSOSNIcms> kCSOSNIcmsIdTag[] = {
    {"10c", csosn101}, {"10d", csosn102}, {"10d", csosn103}, {"10e", csosn201}, {"10f", csosn202},
    {"10f", csosn203}, {"10d", csosn300}, {"10d", csosn400}, {"10g", csosn500}, {"10h", csosn900}};

// Empty text is valid here and reads as dbiNenhum with ok true. The ST table below has no such
// pair, so there empty text gives dbisPrecoTabelado with ok false.
constexpr TParCodigo<TfscDeterminacaoBaseIcms> kDeterminacaoBaseIcms[] = {
    {"0", dbiMargemValorAgregado}, {"1", dbiPauta}, {"2", dbiPrecoTabelado}, {"3", dbiValorOperacao},
    {"", dbiNenhum}};
constexpr TParCodigo<TfscDeterminacaoBaseIcmsST> kDeterminacaoBaseIcmsST[] = {
    {"0", dbisPrecoTabelado},       {"1", dbisListaNegativa}, {"2", dbisListaPositiva},  {"3", dbisListaNeutra},
    {"4", dbisMargemValorAgregado}, {"5", dbisPauta},         {"6", dbisValordaOperacao}};
// Codes jump from "12" to "16" and then to "90", so ordinals can't stand in for them:
// mdiOlimpiadaRio2016 is ordinal 12. An unlisted "13" gives mdiTaxi with ok false.
constexpr TParCodigo<TfscMotivoDesoneracaoICMS> kMotivoDesoneracaoICMS[] = {
    {"1", mdiTaxi},
    {"2", mdiDeficienteFisico},
    {"3", mdiProdutorAgropecuario},
    {"4", mdiFrotistaLocadora},
    {"5", mdiDiplomaticoConsular},
    {"6", mdiAmazoniaLivreComercio},
    {"7", mdiSuframa},
    {"8", mdiVendaOrgaosPublicos},
    {"9", mdiOutros},
    {"10", mdiDeficienteCondutor},
    {"11", mdiDeficienteNaoCondutor},
    {"12", mdiOrgaoFomento},
    {"16", mdiOlimpiadaRio2016},
    {"90", mdiSolicitadoFisco}};

}  // namespace

std::string OrigemMercadoriaParaStr(TfscOrigemMercadoria valor) { return EnumeradoParaStr(valor, kOrigemMercadoria); }
TfscOrigemMercadoria StrParaOrigemMercadoria(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kOrigemMercadoria);
}
// Writes and reads through different tables on purpose; merging them would change which value a
// shared code reads as.
std::string CSTIcmsParaStr(TfscCSTIcms valor) { return EnumeradoParaStr(valor, kCSTIcmsEscrita); }
TfscCSTIcms StrParaCSTIcms(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCSTIcmsLeitura); }
std::string CSOSNIcmsParaStr(TfscCSOSNIcms valor) { return EnumeradoParaStr(valor, kCSOSNIcms); }
TfscCSOSNIcms StrParaCSOSNIcms(bool& ok, std::string_view s) { return StrParaEnumerado(ok, s, kCSOSNIcms); }
std::string DeterminacaoBaseIcmsParaStr(TfscDeterminacaoBaseIcms valor) {
  return EnumeradoParaStr(valor, kDeterminacaoBaseIcms);
}
TfscDeterminacaoBaseIcms StrParaDeterminacaoBaseIcms(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kDeterminacaoBaseIcms);
}
std::string DeterminacaoBaseIcmsSTParaStr(TfscDeterminacaoBaseIcmsST valor) {
  return EnumeradoParaStr(valor, kDeterminacaoBaseIcmsST);
}
TfscDeterminacaoBaseIcmsST StrParaDeterminacaoBaseIcmsST(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kDeterminacaoBaseIcmsST);
}
std::string MotivoDesoneracaoICMSParaStr(TfscMotivoDesoneracaoICMS valor) {
  return EnumeradoParaStr(valor, kMotivoDesoneracaoICMS);
}
TfscMotivoDesoneracaoICMS StrParaMotivoDesoneracaoICMS(bool& ok, std::string_view s) {
  return StrParaEnumerado(ok, s, kMotivoDesoneracaoICMS);
}

std::string CSOSNIcmsParaGrupo(TfscCSOSNIcms valor) { return EnumeradoParaStr(valor, kCSOSNIcmsGrupo); }
std::string CSOSNIcmsParaIdTag(TfscCSOSNIcms valor) { return EnumeradoParaStr(valor, kCSOSNIcmsIdTag); }
std::string CSTIcmsParaIdTag(TfscCSTIcms valor) { return EnumeradoParaStr(valor, kCSTIcmsIdTag); }

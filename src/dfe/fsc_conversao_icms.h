#pragma once
// ICMS codes of an item: origin of the goods, CST and CSOSN, base modalities, exemption reason.
#include <string>
#include <string_view>

enum TfscOrigemMercadoria : int {
  oeNacional,
  oeEstrangeiraImportacaoDireta,
  oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40,
  oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40,
  oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar,
  oeNacionalConteudoImportacaoSuperior70,
  oeReservadoParaUsoFuturo,
  oeVazio
};
enum TfscCSTIcms : int {
  cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81, cst90,
  cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60
};
enum TfscCSOSNIcms : int {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400, csosn500, csosn900
};
enum TfscDeterminacaoBaseIcms : int {
  dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao, dbiNenhum
};
enum TfscDeterminacaoBaseIcmsST : int {
  dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra, dbisMargemValorAgregado, dbisPauta,
  dbisValordaOperacao
};
enum TfscMotivoDesoneracaoICMS : int {
  mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora, mdiDiplomaticoConsular,
  mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos, mdiOutros, mdiDeficienteCondutor,
  mdiDeficienteNaoCondutor, mdiOrgaoFomento, mdiOlimpiadaRio2016, mdiSolicitadoFisco
};

std::string OrigemMercadoriaParaStr(TfscOrigemMercadoria valor);
TfscOrigemMercadoria StrParaOrigemMercadoria(bool& ok, std::string_view s);
// Partition, ST-transfer and other-UF values write the plain layout CST and read back only from their own
// marked codes ("10part", "41rep", "91" ...), so a round trip through the layout code loses the distinction.
std::string CSTIcmsParaStr(TfscCSTIcms valor);
TfscCSTIcms StrParaCSTIcms(bool& ok, std::string_view s);
std::string CSOSNIcmsParaStr(TfscCSOSNIcms valor);
TfscCSOSNIcms StrParaCSOSNIcms(bool& ok, std::string_view s);
std::string DeterminacaoBaseIcmsParaStr(TfscDeterminacaoBaseIcms valor);
TfscDeterminacaoBaseIcms StrParaDeterminacaoBaseIcms(bool& ok, std::string_view s);
std::string DeterminacaoBaseIcmsSTParaStr(TfscDeterminacaoBaseIcmsST valor);
TfscDeterminacaoBaseIcmsST StrParaDeterminacaoBaseIcmsST(bool& ok, std::string_view s);
std::string MotivoDesoneracaoICMSParaStr(TfscMotivoDesoneracaoICMS valor);
TfscMotivoDesoneracaoICMS StrParaMotivoDesoneracaoICMS(bool& ok, std::string_view s);

// Suffixes of an item's ICMS group: "ICMSSN" + group code, field identifier "N" + field-ID code.
std::string CSOSNIcmsParaGrupo(TfscCSOSNIcms valor);
std::string CSOSNIcmsParaIdTag(TfscCSOSNIcms valor);
std::string CSTIcmsParaIdTag(TfscCSTIcms valor);

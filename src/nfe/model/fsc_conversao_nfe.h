#pragma once
// NF-e codes: the enumerations of the note that the toolkit does not share with other documents, their layout
// codes, the service, schema and event names of the SEFAZ client, and the texts the DANFE prints.
#include <string>
#include <string_view>

#include "dfe/fsc_conversao_events.h"

namespace nfe {

enum TfscFinalidadeNFe : int { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
enum TLayOut : int {
  LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta, LayNfeStatusServico,
  LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN, LayNFeConsNFeDest, LayNFeDownloadNFe, LayNfeAutorizacao,
  LayNfeRetAutorizacao, LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC
};
enum TSchemaNFe : int {
  schErro, schNfe, schcancNFe, schInutNFe, schEnvCCe, schEnvEventoCancNFe, schEnvConfRecebto, schEnvEPEC,
  schconsReciNFe, schconsSitNFe, schconsStatServ, schconsCad, schenvEvento, schconsNFeDest, schdownloadNFe,
  schretEnviNFe, schadmCscNFCe, schdistDFeInt, scheventoEPEC, schCancSubst, schPedProrrog1, schPedProrrog2,
  schCanPedProrrog1, schCanPedProrrog2, schManifDestConfirmacao, schManifDestCiencia, schManifDestDesconhecimento,
  schManifDestOperNaoRealizada, schCompEntrega, schCancCompEntrega, schAtorInteressadoNFe
};
enum TStatusDAZoNFe : int {
  stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta, stNFeCancelamento, stNFeInutilizacao,
  stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe, stNFeEvento, stConsNFeDest, stDownloadNFe, stAdmCSCNFCe,
  stDistDFeInt, stEnvioWebService
};
enum TfscModeloDF : int { moNFe, moNFCe };
enum TfscVersaoDF : int { ve200, ve300, ve310, ve400 };
enum TfscVersaoQrCode : int { veqr000, veqr100, veqr200 };
enum TfscTipoOperacao : int { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };
enum TfscCondicaoVeiculo : int { cvAcabado, cvInacabado, cvSemiAcabado };
enum TfscTipoArma : int { taUsoPermitido, taUsoRestrito };
enum TfscIndEscala : int { ieRelevante, ieNaoRelevante, ieNenhum };
enum TfscModalidadeFrete : int {
  mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente, mfProprioDestinatario, mfSemFrete
};
enum TAutorizacao : int { taNaoPermite, taPermite };
enum TindIntermed : int { iiSemOperacao, iiOperacaoSemIntermediador, iiOperacaoComIntermediador };

std::string FinalidadeNFeParaStr(TfscFinalidadeNFe valor);
TfscFinalidadeNFe StrParaFinalidadeNFe(bool& ok, std::string_view s);
std::string VersaoQrCodeParaStr(TfscVersaoQrCode valor);
double VersaoQrCodeParaDbl(TfscVersaoQrCode valor);
std::string ModeloDFParaStr(TfscModeloDF valor);
TfscModeloDF StrParaModeloDF(bool& ok, std::string_view s);
// "NFCe" for moNFCe, "NFe" otherwise: the model's part of section, folder and schema names.
std::string ModeloDFParaPrefixo(TfscModeloDF valor);
std::string VersaoDFParaStr(TfscVersaoDF valor);
double VersaoDFParaDbl(TfscVersaoDF valor);
// Every number has a layout: below 3 is 2.00, 4 and above 4.00; ok is always true.
TfscVersaoDF DblParaVersaoDF(bool& ok, double valor);
std::string TipoOperacaoParaStr(TfscTipoOperacao valor);
TfscTipoOperacao StrParaTipoOperacao(bool& ok, std::string_view s);
std::string CondicaoVeiculoParaStr(TfscCondicaoVeiculo valor);
TfscCondicaoVeiculo StrParaCondicaoVeiculo(bool& ok, std::string_view s);
std::string TipoArmaParaStr(TfscTipoArma valor);
TfscTipoArma StrParaTipoArma(bool& ok, std::string_view s);
std::string IndEscalaParaStr(TfscIndEscala valor);
TfscIndEscala StrParaIndEscala(bool& ok, std::string_view s);
std::string ModalidadeFreteParaStr(TfscModalidadeFrete valor);
TfscModalidadeFrete StrParaModalidadeFrete(bool& ok, std::string_view s);
std::string AutorizacaoParaStr(TAutorizacao valor);
TAutorizacao StrParaAutorizacao(bool& ok, std::string_view s);
std::string IndIntermedParaStr(TindIntermed valor);
TindIntermed StrParaIndIntermed(bool& ok, std::string_view s);

// The service names of the endpoint table; the three event layouts share "RecepcaoEvento", which reads back
// as the last of them.
std::string LayOutParaServico(TLayOut valor);
TLayOut ServicoParaLayOut(bool& ok, std::string_view s);
TSchemaNFe LayOutParaSchema(TLayOut valor);
// The value's name without "sch": the stem of the schema file names.
std::string SchemaNFeParaStr(TSchemaNFe valor);
// The file-name prefix of an event schema ("e110111"); "" for the other schemas.
std::string SchemaEventoParaStr(TSchemaNFe valor);
// The NF-e reading of an event code; teNaoMapeado with ok false for an unknown code.
TfscTpEvento StrParaTpEventoNFe(bool& ok, std::string_view s);
// Registers StrParaTpEventoNFe for the kind "NFe" with the toolkit's event registry; called once at start.
void RegistrarStrParaTpEventoNFe();

// DANFE texts of vehicle data and freight.
std::string RestricaoVeiculoParaDescricao(int codigo);
std::string CorDENATRANParaDescricao(const std::string& codigo);
std::string CondicaoVeiculoParaDescricao(TfscCondicaoVeiculo valor);
std::string VINParaDescricao(const std::string& codigo);
std::string EspecieVeiculoParaDescricao(int codigo);
std::string TipoVeiculoParaDescricao(int codigo);
std::string CombustivelParaDescricao(const std::string& codigo);
std::string TipoOperacaoParaDescricao(TfscTipoOperacao valor);
std::string TipoArmaParaDescricao(TfscTipoArma valor);
// Layout 4.00 names the two first modes after the sender and the recipient.
std::string ModalidadeFreteParaDescricao(TfscModalidadeFrete valor, TfscVersaoDF versao);

}  // namespace nfe

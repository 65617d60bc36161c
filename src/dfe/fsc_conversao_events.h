#pragma once
// Event types with their six-digit codes and folder names, the registry that turns an event code back into a
// type per document kind, and the codes of distribution answers and of the CSC administration.
#include <string>
#include <string_view>

// Six codes stand for two values each ("110112", "110115", "110116", "240140", "240150", "240170"): the same
// number is a different event in another document kind, so only a kind's own converter reads a code back.
enum TfscTpEvento : int {
  teNaoMapeado, teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia, teManifDestDesconhecimento,
  teManifDestOperNaoRealizada, teEncerramento, teEPEC, teInclusaoCondutor, teMultiModal, teRegistroPassagem,
  teRegistroPassagemBRId, teEPECNFe, teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID,
  teCTeCancelado, teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
  teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2,
  teRegistroPassagemNFe, teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado, tePrestDesacordo, teGTV,
  teMDFeAutorizado2, teNaoEmbarque, teMDFeCancelado2, teMDFeAutorizadoComCTe, teRegPasNfeProMDFe,
  teRegPasNfeProMDFeCte, teRegPasAutMDFeComCte, teCancelamentoMDFeAutComCTe, teAverbacaoExportacao,
  teAutCteComplementar, teCancCteComplementar, teCTeSubstituicao, teCTeAnulacao, teLiberacaoEPEC,
  teLiberacaoPrazoCanc, teAutorizadoRedespacho, teautorizadoRedespIntermed, teAutorizadoSubcontratacao,
  teautorizadoServMultimodal, teCancSubst, teAlteracaoPoltrona, teComprEntrega, teCancComprEntrega, teInclusaoDFe,
  teAutorizadoSubstituicao, teAutorizadoAjuste, teLiberacaoPrazoCancelado, tePagamentoOperacao, teExcessoBagagem,
  teEncerramentoFisco, teComprEntregaNFe, teCancComprEntregaNFe, teAtorInteressadoNFe, teComprEntregaCTe,
  teCancComprEntregaCTe
};

enum TfscTipoAutor : int { taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros };
enum TfscIndOperacao : int { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
enum TSituacaoDFe : int { snAutorizado, snDenegado, snCancelado, snEncerrado };
enum TpcteModal : int { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
enum TSchemaDFe : int {
  schresNFe, schresEvento, schprocNFe, schprocEventoNFe, schresCTe, schprocCTe, schprocCTeOS, schprocEventoCTe,
  schresMDFe, schprocMDFe, schprocEventoMDFe, schresBPe, schprocBPe, schprocEventoBPe, schprocGTVe
};

std::string TpEventoParaCodigo(TfscTpEvento valor);
// The event folder name; empty for the types whose events stay in the folder itself.
std::string TpEventoParaNome(TfscTpEvento valor);

std::string TipoAutorParaStr(TfscTipoAutor valor);
TfscTipoAutor StrParaTipoAutor(bool& ok, std::string_view s);
std::string IndOperacaoParaStr(TfscIndOperacao valor);
TfscIndOperacao StrParaIndOperacao(bool& ok, std::string_view s);
TSituacaoDFe StrParaSituacaoDFe(bool& ok, std::string_view s);
TpcteModal StrParaModalCTe(bool& ok, std::string_view s);
// From the schema attribute of a distributed document ("resCTe_v3.00", "procNFe" ...). Raises EConvertError
// for a name that is no schema: the one converter that does.
TSchemaDFe StrParaSchemaDFe(std::string_view s);

using TStrToTpEvento = TfscTpEvento (*)(bool& ok, std::string_view s);

struct TStrToTpEventoDFe {
  TStrToTpEvento StrToTpEventoMethod = nullptr;
  std::string NomeDFe;  // upper case
};

// Filled while the program starts and only read afterwards, so it has no lock. The first registration of a
// kind (letter case ignored) stays.
void RegistrarStrParaTpEvento(TStrToTpEvento conversor, std::string_view nomeDFe);
// teNaoMapeado with ok false when nothing is registered for the kind.
TfscTpEvento StrParaTpEventoDFe(bool& ok, std::string_view s, std::string_view nomeDFe);
// Empties the registry: at the program's end, and between tests.
void EsvaziarRegistroStrParaTpEvento();

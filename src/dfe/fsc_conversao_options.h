#pragma once
// CF-e emitter and item codes, import-declaration codes, and the option types without a layout code that the
// writers, the NF-e settings and the DANFE prints share (their ordinals are what settings hold).
#include <string>
#include <string_view>

enum TfscRegTrib : int { RTSimplesNacional, RTRegimeNormal };
enum TfscindRegra : int { irArredondamento, irTruncamento };
enum TfscTipoViaTransp : int {
  tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria, tvConduto, tvMeiosProprios,
  tvEntradaSaidaFicta, tvCourier, tvEmMaos, tvPorReboque
};
enum TfscTipoIntermedio : int { tiContaPropria, tiContaOrdem, tiEncomenda };

enum TfscFormatoGravacao : int { fgXML, fgTXT };
enum TfscTagAssinatura : int { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };
enum TForcarGeracaoTag : int { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };
enum TDetFormato : int { tdetInteger, tdetMascara };
enum TfscPercentualTributos : int { ptValorProdutos, ptValorNF, ptPersonalizado };
enum TPosRecibo : int { prCabecalho, prRodape, prEsquerda };
enum TPosReciboLayout : int { prlPadrao, prlBarra };
enum TfscImprimeDescAcrescItem : int { idaiSempre, idaiNunca, idaiComValor };
enum TImprimirUnidQtdeValor : int { iuComercial, iuTributavel, iuComercialETributavel };

// "0" and "3" both read as RTRegimeNormal, which writes "3".
std::string RegTribParaStr(TfscRegTrib valor);
TfscRegTrib StrParaRegTrib(bool& ok, std::string_view s);
std::string IndRegraParaStr(TfscindRegra valor);
TfscindRegra StrParaIndRegra(bool& ok, std::string_view s);
std::string TipoViaTranspParaStr(TfscTipoViaTransp valor);
TfscTipoViaTransp StrParaTipoViaTransp(bool& ok, std::string_view s);
std::string TipoIntermedioParaStr(TfscTipoIntermedio valor);
TfscTipoIntermedio StrParaTipoIntermedio(bool& ok, std::string_view s);

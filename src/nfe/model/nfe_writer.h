#pragma once
// The writer of an NF-e/NFC-e in the national XML layout (2.00, 3.10 or 4.00, as the document says). It
// computes the access key, stores it with cNF and cDV back into the document, and never stops on content:
// every problem becomes a line of Gerador.ListaDeAlertas.
#include <string>

#include "dfe/fsc_conversao.h"
#include "dfe/xml_writer.h"
#include "nfe/model/nfe_document.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/persistent.h"

namespace nfe {

inline constexpr const char* kNamespaceNFe = "http://www.portalfiscal.inf.br/nfe";

// The writer's own options; the field writer's are Gerador.Opcoes.
class TGeradorOpcoes : public TPersistent {
 public:
  std::string ClassName() const override { return "TGeradorOpcoes"; }

  bool GerarTagIPIparaNaoTributado() const { return FGerarTagIPIparaNaoTributado; }
  bool GerarTXTSimultaneamente = false;
  // Fills a missing municipality code or name from the IBGE cache in PathArquivoMunicipios.
  bool NormatizarMunicipios = false;
  TfscTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
  std::string PathArquivoMunicipios;
  bool ValidarInscricoes() const { return FValidarInscricoes; }
  bool ValidarListaServicos() const { return FValidarListaServicos; }
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;

 private:
  bool FGerarTagIPIparaNaoTributado = true;
  bool FValidarInscricoes = false;
  bool FValidarListaServicos = false;
};

class TNFeW : public TPersistent {
 public:
  // The document is not owned.
  explicit TNFeW(TNFe* ANFe);
  std::string ClassName() const override { return "TNFeW"; }

  TGerador Gerador;
  TNFe* NFe;
  TGeradorOpcoes Opcoes;
  int IdCSRT = 0;
  // Only hashed into hashCSRT, never written.
  std::string CSRT;

  // The XML, without declaration, in Gerador.ArquivoFormatoXML; true when no alert was recorded. Only the
  // toolkit's conversion error for a date-time it cannot convert gets through.
  bool GerarXml();
  // The key's digits followed by "-nfe.xml".
  std::string ObterNomeArquivo() const;

 private:
  struct TMunicipio {
    int cMun;
    std::string xMun;
    std::string UF;
  };

  double Versao() const;
  // The level of a TXT record: the 3.10 and 4.00 tables name some groups otherwise than the older ones.
  std::string NivelTXT(const std::string& Antigo, const std::string& Novo) const;
  // Back to the enclosing group's level after a sub-group, so that its later fields reach its record.
  void RestaurarNivelTXT(const std::string& ID);
  // DataHoraISO with the UTC offset of the issuer's UF at that moment.
  std::string DataHoraComFuso(TDateTime DataHora) const;
  TMunicipio AjustarMunicipio(int cMun, const std::string& xMun, const std::string& UF, int cPais) const;
  void AlertaOcorrencias(const std::string& ID, const std::string& TAG, const std::string& Descricao, int Maximo);

  void GerarChave();
  void GerarInfNFe();
  void GerarIde();
  void GerarRefNFe();
  void GerarEmit();
  void GerarEnderEmit();
  void GerarAvulsa();
  void GerarDest();
  void GerarEnderDest();
  void GerarRetirada();
  void GerarEntrega();
  void GerarLocal(const TLocal& Local, const std::string& Grupo, char Letra, const TMunicipio& Municipio);
  void GerarAutXML();

  // Items, products and item taxes.
  void GerarDet();
  void GerarProd(TDetCollectionItem& Item);
  void GerarNVE(const TProd& Prod);
  void GerarDI(const TProd& Prod);
  void GerarDetExport(const TProd& Prod);
  void GerarRastro(const TProd& Prod);
  void GerarVeicProd(const TveicProd& Veiculo);
  void GerarMed(const TProd& Prod);
  void GerarArma(const TProd& Prod);
  void GerarComb(const TComb& Comb);
  void GerarCIDE(const TCIDE& CIDE);
  void GerarImposto(TDetCollectionItem& Item);
  void GerarICMS(const TICMS& ICMS);
  void GerarICMSCST(const TICMS& ICMS);
  void GerarICMSCSOSN(const TICMS& ICMS);
  // One field of the ICMS catalogue; an empty ID or description keeps the catalogue's.
  void CampoICMS(const TICMS& ICMS, const std::string& TAG, int Ocorrencia = 1, const std::string& ID = "",
                 const std::string& Descricao = "", bool DuasCasas = false);
  bool ForcarRejeicao938() const;
  void GerarIPI(TIPI& IPI);
  void GerarII(const TDetCollectionItem& Item);
  // PIS and COFINS and their ST forms share one layout, with their own tags and IDs.
  struct TContribuicao {
    std::string nome;     // "PIS" or "COFINS"
    std::string prefixo;  // the letter of the IDs
    std::string CST;
    Currency vBC, aliquota, valor, qBCProd, vAliqProd;
    std::string descricaoAliquota;
    std::string idQBCProd, idVAliqProd, idValor;
    std::string indSoma;  // ST only: the code, empty for none
    std::string descricaoIndSoma;
  };
  void GerarContribuicao(const TContribuicao& Contribuicao);
  void GerarContribuicaoST(const TContribuicao& Contribuicao);
  void GerarPIS(const TPIS& PIS);
  void GerarPISST(const TPISST& PISST);
  void GerarCOFINS(const TCOFINS& COFINS);
  void GerarCOFINSST(const TCOFINSST& COFINSST);
  void GerarISSQN(const TISSQN& ISSQN);
  void GerarICMSUFDest(const TICMSUFDest& UFDest);
  void GerarImpostoDevol(const TDetCollectionItem& Item);
  // Totals, transport, billing, payment and closing groups.
  void GerarTotal();
  void GerarICMSTot();
  void GerarISSQNtot();
  void GerarRetTrib();
  void GerarTransp();
  void GerarVeiculo(const std::string& Grupo, const std::string& ID, const TVeiculo& Veiculo, int PrimeiroID);
  void GerarVol();
  void GerarCobr();
  void GerarPag();
  void GerarInfIntermed();
  void GerarInfAdic();
  void GerarObservacoes(const TColecao<TObservacao>& Lista, const std::string& Grupo, const std::string& ID,
                        const std::string& IDCampo, const std::string& IDTexto, const std::string& Descricao,
                        bool ApararCampo);
  void GerarExporta();
  void GerarCompra();
  void GerarCana();
  void GerarInfRespTec();
  // A percentage: four decimals from layout 3.10, two before.
  void CampoTaxa(const std::string& ID, const std::string& TAG, Currency Valor, int Ocorrencia,
                 const std::string& Descricao);
  void GerarInfNFeSupl();
  void GerarAssinatura();
  std::string TextoProtNFe() const;

  bool FUsar_tcDe4 = false;
  std::string FVersao;
  std::string FChaveNFe;
};

}  // namespace nfe

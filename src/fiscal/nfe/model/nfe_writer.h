#pragma once
// The writer of an NF-e/NFC-e in the national XML layout (2.00, 3.10 or 4.00, as the document says). It
// computes the access key, stores it with cNF and cDV back into the document, and never stops on content:
// every problem becomes a line of Gerador.ListaDeAlertas.
#include <string>

#include "fiscal/nfe/model/nfe_document.h"
#include "fiscal/toolkit/fsc_conversao.h"
#include "fiscal/toolkit/xml_writer.h"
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
  void GerarInfNFeSupl();
  void GerarAssinatura();
  std::string TextoProtNFe() const;

  bool FUsar_tcDe4 = false;
  std::string FVersao;
  std::string FChaveNFe;
};

}  // namespace nfe

#pragma once
// TEmissorUniNFe: the back-end that hands every request to an external emitter program through exchange
// folders: it writes the request file into the program's input folder and polls, once a second, the folders
// where the program leaves its answers. The note itself is still built and kept in the NF-e component;
// the program files the authorised documents in monthly sub-folders of Enviadas.
#include <memory>
#include <string>

#include "dfe/fsc_conversao.h"
#include "emission/emissor_nfe.h"

namespace nfe {

class TEmissorUniNFe : public TEmissorNFe {
 public:
  // Builds the instance when none exists, checks the exchange folders (not for toEnvioEmail) and for
  // toDownload the certificate setting, raising the first one missing, runs the configuration step, reads
  // FormatoSubPastas and resets UltimoCStat.
  static TEmissorNFe* GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao);

  // The date format naming the monthly sub-folders of Enviadas ("yyyymm" unless set; "\" or "/" nests).
  static const std::string& FormatoSubPastas();
  // The status of the last refusal read from the batch answers; 0 after GetInstance.
  static int UltimoCStat();
  // The monthly sub-folder of a date under FormatoSubPastas.
  static std::string SubPasta(TDateTime data);

  // The first note handed over; success only when its own authorised file (100, 150) appears, then loaded.
  // A denial (110, 205, 301, 302, 303) answers "Nota DENEGADA pela SEFAZ". The arguments are not used.
  TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override;
  bool DuplicidadeNFe() override;
  bool NFeDenegada() override;
  // The situation of the loaded note; when authorised (100, 150) for its own key, the note is saved in the
  // month folder as "-nfe.xml" and, with the protocol filled, as "-procNFe.xml".
  TReturnBoolean VerificarNFe() override;
  // The cancellation event of the one loaded note; Value 135 on success, else the answer's status.
  TReturnInteger CancelarNFe(const std::string& motivo) override;
  // Correction letter nSeqEvento of the one loaded note; Value 135 on success.
  TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) override;
  // Voids the range in the current year.
  TReturnBoolean InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa, int AModelo,
                                     int ASerie, int ANumeroInicial, int ANumeroFinal) override;
  // Success for status 107.
  TReturnBoolean ConsultaServico() override;
  // Nothing: the external program files the authorised documents itself.
  bool GravarXML(const std::string& PathNomeArquivo) override;
  bool GravarEvento(TfscTpEvento TipoEvento, const std::string& PathNomeArquivo) override;
  // The name the external program files the document under, in the month folder of the key's digits.
  TReturnString CaminhoPelaChave(TTipoXML TipoXML, const std::string& chave, const std::string& numCCe) override;
  // The month folders of Enviadas from aInicio's month to aFim's that exist.
  TReturnList<std::string> GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim) override;

  // One tag of an answer file, from its first group of "DadosLoteNfe", "infRec", "retConsSitNFe" (only when
  // situacao), "protNFe", "retEvento", "infInut", "retConsStatServ"; empty for a missing file or group.
  static Variant LerTagRetorno(const std::string& arquivo, TfscTipoCampo tipo, const std::string& tag, bool situacao);

 private:
  explicit TEmissorUniNFe(TConstrucao c) : TEmissorNFe(c) {}
  static std::unique_ptr<TEmissorNFe> Construir();
  // The cancellation and the correction letter share their exchange; textos names the outcomes.
  struct TTextosEvento;
  TReturnInteger EnviarEvento(const TTextosEvento& textos, const std::string& chave, const std::string& sufixo,
                              const std::string& pedido, TDateTime emissao);
};

}  // namespace nfe

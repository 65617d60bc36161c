#pragma once
// TEmissorDAZoNFe: the back-end that signs, validates and sends through the NF-e component to the SEFAZ web
// services from inside the program, and reads the answers from the component. Of its own it holds only what the
// last sending or consultation left unknown, and the signed texts of sendings whose answer was lost.
#include <memory>
#include <string>

#include "emission/emissor_nfe.h"

namespace nfe {

class TEmissorDAZoNFe : public TEmissorNFe {
 public:
  // Builds the instance when none exists, checks the folders and the certificate setting (not for
  // toEnvioEmail), raising the first one missing, runs the configuration step and returns the instance.
  static TEmissorNFe* GetInstance(TTipoVendaXML TipoVenda, db::TConnection& Conector, TTipoOperacao TipoOperacao);

  // Success only when the first note was authorised (100, 150); a denial (110, 205, 301, 302, 303) answers
  // "Nota DENEGADA pela SEFAZ". An NF-e of "SP", "GO" or "BA" always goes asynchronously.
  TReturnBoolean Enviar(int ALote, bool Imprimir, bool Sincrono) override;
  // The last sending or its receipt was refused as a duplicate (204).
  bool DuplicidadeNFe() override;
  // The first note's use was denied.
  bool NFeDenegada() override;
  // Consults the loaded note; success only when it is then authorised (100, 150) with a protocol for its own
  // key and its own DigestValue. A kept signed text of a lost sending with that digest takes the place of the
  // loaded one, so the protocol joins the very text SEFAZ authorised. Authorised with another digest: "A NF-e
  // nº <n> foi autorizada pela SEFAZ com outro conteúdo (protocolo <nProt>). Cancele-a e emita novamente.";
  // no answer: "Não foi possível confirmar a NF-e com a SEFAZ." ("NFC-e" for model 65). The digest check is off
  // during the consult and on again afterwards.
  TReturnBoolean VerificarNFe() override;
  // After a sending that left SEFAZ's verdict unknown (the request went and no status for the note came back)
  // or a verification that got no answer or found the note authorised with another content.
  bool PodeEstarAutorizada() override { return fPodeEstarAutorizada; }
  // The cancellation event of the one loaded note; Value is the event's status. When the answer is lost, or
  // SEFAZ answers 573 or 218, the note is consulted: a cancellation found there (101, 151, 155 or its event) is
  // the result, with SEFAZ's event taking the place of the answer; still unknown: Value -1 and a text that says
  // so. The component's failures before sending raise.
  TReturnInteger CancelarNFe(const std::string& motivo) override;
  // Correction letter nSeqEvento of the one loaded note; success only with 135. A lost answer or a 573 is
  // settled by the consultation as for the cancellation. The component's failures before sending raise.
  TReturnInteger CartaCorrecaoEletronica(int nSeqEvento, const std::string& texto) override;
  // Voids the range in the current year. No status read (a transport fault, an unreadable answer) is Perdida.
  TReturnBoolean InutilizarSequencia(const std::string& ACNPJ, const std::string& AJustificativa, int AModelo,
                                     int ASerie, int ANumeroInicial, int ANumeroFinal) override;
  TFalhaInutilizacao FalhaInutilizacao() const override { return fFalhaInutilizacao; }
  // Success for status 107.
  TReturnBoolean ConsultaServico() override;

 private:
  explicit TEmissorDAZoNFe(TConstrucao c) : TEmissorNFe(c) {}
  static std::unique_ptr<TEmissorNFe> Construir();

  bool fPodeEstarAutorizada = false;
  TFalhaInutilizacao fFalhaInutilizacao = TFalhaInutilizacao::Recusada;
};

}  // namespace nfe

#pragma once
// IDAZoDANFe: what the NF-e component and its notes ask of a DANFE component, which lives above this folder.
// Given a note, an operation prints or exports it; given none, every note of the linked NF-e component.
#include <iosfwd>
#include <string>

#include "dfe/component.h"
#include "dfe/fsc_conversao_document.h"

namespace nfe {

class TNFe;
class TDAZoNFe;

class IDAZoDANFe {
 public:
  virtual ~IDAZoDANFe() = default;
  // The DANFE's component, for the links' free notification.
  virtual TDAZoComponent& Componente() = 0;
  // The print format, copied into Ide.tpImp of every new note.
  virtual TfscTipoImpressao TipoDANFE() const = 0;
  // The full name of the PDF file written last (one per line for all notes).
  virtual std::string ArquivoPDF() const = 0;

  virtual void ImprimirDANFE(const TNFe* ANFe) = 0;
  virtual void ImprimirDANFECancelado(const TNFe* ANFe) = 0;
  virtual void ImprimirDANFEResumido(const TNFe* ANFe) = 0;
  virtual void ImprimirDANFEPDF(const TNFe* ANFe) = 0;
  // The stream is emptied first.
  virtual void ImprimirDANFEPDF(std::ostream& AStream, const TNFe* ANFe) = 0;
  virtual void ImprimirDANFEResumidoPDF(const TNFe* ANFe) = 0;
  virtual void ImprimirDANFEResumidoPDF(std::ostream& AStream, const TNFe* ANFe) = 0;
  virtual void ImprimirEVENTO(const TNFe* ANFe) = 0;
  virtual void ImprimirEVENTOPDF(const TNFe* ANFe) = 0;
  virtual void ImprimirINUTILIZACAO(const TNFe* ANFe) = 0;
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* ANFe) = 0;

  virtual TDAZoNFe* DAZoNFe() const = 0;
  // Links both ways: nothing when unchanged; else the old component's DANFE link is cleared and the new
  // component's set to this DANFE.
  virtual void SetDAZoNFe(TDAZoNFe* AValue) = 0;
};

}  // namespace nfe

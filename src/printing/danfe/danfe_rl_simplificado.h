#pragma once
// TfrlDANFeRLSimplificado: the simplified DANFE on a narrow 90 × 280 mm page: the access key with its bar
// code and protocol (first page only), the emitter, the general data, the recipient with the status or
// contingency message, the items one under the other, the totals, the invoice, up to fifteen duplicates and
// the approximate taxes. It applies none of the component's font settings.
#include <string>

#include "printing/danfe/danfe_rl.h"

namespace nfe {

class TfrlDANFeRLSimplificado : public TfrlDANFeRL {
 public:
  TfrlDANFeRLSimplificado();

  // Stores the text as the component's Protocolo, which then replaces the protocol line.
  void ProtocoloNFE(const std::string& AProtocolo);

 private:
  void RLNFeBeforePrint();
  void rlb01_ChaveBeforePrint();
  void rlb02_EmitenteBeforePrint();
  void rlb03_DadosGeraisBeforePrint();
  void rlb04_DestinatarioBeforePrint();
  void rlb05b_Desc_ItensBeforePrint();
  void rlb06a_TotaisBeforePrint();
  void rlb06b_TributosBeforePrint();
  void PreencherFatura();
  void PreencherDuplicatas();
  // Zero-based index of the item being printed.
  int FNumItem = 0;
};

// Makes TfrlDANFeRLSimplificado the layout of TipoDANFE tiSimplificado.
void RegistrarLayoutDANFeSimplificado();

}  // namespace nfe

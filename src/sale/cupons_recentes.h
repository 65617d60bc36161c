#pragma once
// The counter sale's recent fiscal receipts (NFC-e or CF-e) read from the effective movements: those still
// inside the cancellation window, and those of a period for reprinting. Every moment travels as a bound value.
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "sale/tipos_venda.h"

namespace db {
class TConnection;
}

// One receipt as the pick lists show it.
struct TCupomRecente {
  TDateTime DtEmissao = 0;
  TDateTime HrEmissao = 0;
  int32_t Numero = 0;
  Currency Valor;
  std::string Chave;
  // idPessoa + " - " + nomePessoa.
  std::string Cliente;
  // Year and month of the emission, "yyyymm".
  std::string Data() const;
};

class TCuponsRecentes {
 public:
  // The connection must outlive the object.
  explicit TCuponsRecentes(db::TConnection& conector) : fConector(conector) {}

  // The cancellation window of the kind: 1440 minutes for an NFC-e, 30 for a CF-e, 0 for any other.
  static int JanelaMinutos(TTipoEmissaoDocumento tipo);
  // "NFCe" or "CFe"; empty for any other kind.
  static std::string TipoNota(TTipoEmissaoDocumento tipo);
  // The effective receipts of the kind emitted from the workstation's now minus the window up to the server's
  // NOW(); nothing for a kind other than NFC-e and CF-e.
  std::vector<TCupomRecente> ParaCancelamento(TTipoEmissaoDocumento tipo);
  // The effective receipts emitted between the two moments (both included), by emission date and time; the
  // kind narrows them only when it is NFC-e or CF-e.
  std::vector<TCupomRecente> ParaReimpressao(TTipoEmissaoDocumento tipo, TDateTime inicio, TDateTime fim);

 private:
  std::vector<TCupomRecente> Ler(const std::string& tipoNota, TDateTime inicio, const TDateTime* fim);

  db::TConnection& fConector;
};

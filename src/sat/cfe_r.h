#pragma once
// Fills a CF-e from its XML text: the complete document a device returns (which replaces the model) or an
// application part (whose items and payments are appended to the model's).
#include <string>

#include "dfe/xml_reader.h"
#include "sat/cfe.h"

namespace cfe {

class TCFeR {
 public:
  // The document is not owned.
  explicit TCFeR(TCFe& AOwner) : CFe(AOwner) {}
  TLeitor Leitor;
  TCFe& CFe;

  // Reads Leitor.Arquivo; a bad item number or date raises EConvertError, what was read so far staying.
  bool LerXml();

 private:
  void LerInfCFe();
  void LerIde();
  void LerEmit();
  void LerDestEntrega();
  void LerItens(char aspas);
  void LerItem(int nItem);
  void LerImposto(TImposto& imposto);
  void LerTotal();
  void LerPgto();
  void LerInfAdic();
  void LerAssinatura();
};

// Shared with the cancellation reader.
std::string LerTexto(TLeitor& leitor, const std::string& tag);
int LerInteiro(TLeitor& leitor, const std::string& tag);
Currency LerValor(TLeitor& leitor, const std::string& tag, TfscTipoCampo tipo = tcDe2);
// An attribute as a decimal or an integer; false when it is empty or not a number.
bool LerAtributoDecimal(TLeitor& leitor, const std::string& nome, Currency& valor);
bool LerAtributoInteiro(TLeitor& leitor, const std::string& nome, int& valor);
// "CFe" + key, in any letter case, to the key alone.
std::string ChaveSemPrefixo(const std::string& id);
// The integer of an item number; EConvertError when it is none.
int InteiroEstrito(const std::string& texto);
// The signature block's values, searched in the whole text.
void LerAssinaturaDoTexto(TLeitor& leitor, TSignature& assinatura);

}  // namespace cfe

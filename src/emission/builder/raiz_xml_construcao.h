#pragma once
// What the steps of one TRaizXML build share: the four row sources, the note and the running item values.
#include <initializer_list>
#include <string>
#include <string_view>

#include "emission/builder/raiz_xml.h"
#include "nfe/model/nfe_document.h"
#include "platform/db/query.h"
#include "platform/rtl/currency.h"

struct TRaizXML::TConstrucao {
  db::TQuery& M;
  db::TQuery& I;
  db::TQuery& C;
  db::TQuery& R;
  nfe::TNFe& NFe;
  // modelo 1.
  bool NFCe = false;
  int NumeroItem = 0;
  // The approximate taxes of an NFC-e, printed in its additional information.
  Currency Federal;
  Currency Estadual;
  Currency Municipal;
};

namespace raizxml {

// The column as text; "" for null.
std::string Texto(const db::TQuery& q, const char* campo);
// The column as a fixed-point value; 0 for null.
Currency Valor(const db::TQuery& q, const char* campo);
// The column as a date-time; 0 for null.
TDateTime DataHora(const db::TQuery& q, const char* campo);
// The integer of the text, or the default when it is not one.
int64_t InteiroOu(const std::string& texto, int64_t padrao);
std::string Maiusculas(std::string_view texto);
bool NaLista(const std::string& texto, std::initializer_list<const char*> lista);
// The code's position in the list; the Exception " " + label + " inválido" when it is not there.
int PosicaoCodigo(const std::string& codigo, std::initializer_list<const char*> lista, const std::string& label);

}  // namespace raizxml

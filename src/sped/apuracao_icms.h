#pragma once
// The month's ICMS and ST balance over the items of the period's effective movements: the debits and credits of
// E110 with the earliest exit with ICMS (E116 is written when there is one), and per state the ST retained on NF-e
// exits. Block C adds the items of its goods notes as it reads them; block E adds the rest.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace efd {

// How the balance counts an amount: a debit, a credit or neither, by the movement's direction and CFOP.
enum class TApuracaoCfop { nenhuma, debito, credito };
// A CFOP 1605 counts only as a debit, a 5605 only as a credit; blanks at the code's end do not count.
TApuracaoCfop ApuracaoDoCfop(bool entrada, std::string_view cfop);

// Items of one movement (or of a group of movements alike in these) that stand, not cancelled.
struct TItensApurados {
  bool entrada = false;
  bool nfe = false;  // the movement is an NF-e
  std::string_view uf, cfop;
  Currency icms;               // their vICMS
  TDateTime primeiraIcms = 0;  // the earliest day of one with vICMS and bcICMS above zero, 0 when none
  Currency st;                 // their vICMSST where bcICMSST is above zero
  TDateTime primeiraSt = 0;    // the earliest day of one with vICMSST and bcICMSST above zero, 0 when none
};

class TApuracaoIcms {
 public:
  void Somar(const TItensApurados& itens);
  void Limpar() { *this = TApuracaoIcms(); }

  Currency Debitos() const { return fDebitos; }
  Currency Creditos() const { return fCreditos; }
  // The earliest exit with ICMS, 0 when none.
  TDateTime PrimeiraSaidaIcms() const { return fPrimeiraIcms; }
  // The state's ST retained on exits (CFOP 5 or 6); states compare as the server compares them, without letter
  // case or blanks at the end.
  Currency StRetido(const std::string& uf) const;
  // The states whose exits retain ST, as Chave gives them, in order.
  std::vector<std::string> EstadosComSt() const;
  // A state as the balance compares it: capitals, without blanks at the end.
  static std::string Chave(std::string_view uf);

 private:
  struct TEstado {
    Currency retido;
  };

  Currency fDebitos, fCreditos;
  TDateTime fPrimeiraIcms = 0;
  std::map<std::string, TEstado> fEstados;
};

}  // namespace efd

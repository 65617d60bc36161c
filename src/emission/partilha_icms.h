#pragma once
// The ICMS of a sale to a consumer who is no ICMS contributor in another state (EC 87/15): who the note's buyer is
// as the movement stores it, whether an item takes part, and the amounts of the destination state's share, of the
// origin state's share and of the destination's poverty fund. The note's builder and the fiscal files read them
// from the same rules, so the file says what the note said.
#include <string>

#include "platform/rtl/currency.h"

namespace partilha {

// The buyer's columns of a movement.
struct TDestinatario {
  bool nfce = false;
  std::string uf, codCidade, rgIe, cpfCnpj;
  Currency valICMSST;  // the note's retained ST
};

enum class TIndicadorIE { contribuinte, isento, naoContribuinte };

// The buyer is in another state (not abroad, never for an NFC-e).
bool Interestadual(const TDestinatario& d);
// The buyer is a final consumer.
bool ConsumidorFinal(const TDestinatario& d);
TIndicadorIE IndicadorIE(const TDestinatario& d);
// Interstate, final consumer and no contributor: the note takes the ICMSUFDest groups.
bool NotaComPartilha(const TDestinatario& d);

// An item of such a note takes part unless it is a fuel outside the share, a CFOP 6552, 6922 or 6929, or bears
// no ICMS (semIcms: CST 40 or 41, CSOSN 103, 300 or 400). anp: the fuel's ANP code, 0 for other goods.
bool ItemComPartilha(int cfop, int anp, bool semIcms);
// The CST or CSOSN as stored (a CST with its origin digit first, read as a number below 100) bears no ICMS.
bool CstSemIcms(const std::string& cst);

// 7 % from the South and South-East but Espírito Santo to the North, North-East, Centre-West and Espírito
// Santo; 12 % otherwise.
Currency AliquotaInterestadual(const std::string& ufEmit, const std::string& ufDest);
// The destination state's part of the difference, in percent, in the year of the sale.
Currency PartilhaDoAno(int ano);

struct TValores {
  Currency pICMSInter, pICMSInterPart, vFCPUFDest, vICMSUFDest, vICMSUFRemet;
};
// One item's amounts over its ICMS base, at four decimals as the note's groups carry them.
TValores Valores(Currency base, Currency pFCPUFDest, Currency pICMSUFDest, const std::string& ufEmit,
                 const std::string& ufDest, int ano);

}  // namespace partilha

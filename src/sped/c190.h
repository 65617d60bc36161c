#pragma once
// The totals of one goods note's analytic records, as block C hands them to block E.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace efd {

class TC190 {
 public:
  std::string Uf;
  std::string CodCfop;  // not filled by block C
  Currency BcIcms, ValIcms, BcIcmsSt, ValIcmsSt, ValIpi;
  Currency ValIcmsStEntradas;  // the ST of the groups whose CFOP is an entry's (1 or 2)
  // The operation's poverty fund in ValIcms of the groups the balance counts as debits and as credits, and the
  // fund of the ST in ValIcmsSt of an NF-e's exit groups (CFOP 5 or 6), which the shop retains with the ST.
  Currency FcpDebitos, FcpCreditos, FcpStRetido;
};

// Owned by block C; block E reads it for one generation.
using TListaC190 = std::vector<std::unique_ptr<TC190>>;

}  // namespace efd

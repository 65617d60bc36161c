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
  // The ST of the entries that give an ST credit: returns of sales that retained it and reimbursements of it.
  Currency StDevolucoes, StRessarcimentos;
  // The operation's poverty fund in ValIcms of the groups the balance counts as debits and as credits, and the
  // fund of the ST in ValIcmsSt of an NF-e's exit groups (CFOP 5 or 6), which the shop retains with the ST.
  Currency FcpDebitos, FcpCreditos, FcpStRetido;
  // The note's share of a sale to another state's consumer who is no ICMS contributor (C101): the destination
  // state's poverty fund and ICMS and the origin state's ICMS; on an entry (a return) they are credits.
  bool Entrada = false;
  Currency FcpUfDest, IcmsUfDest, IcmsUfRemet;
};

// Owned by block C; block E reads it for one generation.
using TListaC190 = std::vector<std::unique_ptr<TC190>>;

}  // namespace efd

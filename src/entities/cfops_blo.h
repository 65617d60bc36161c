#pragma once
// TCfopsBlo: the CFOP look-ups that the entry forms offer. It only reads.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/connection.h"

class TCfopsBlo {
 public:
  // Bound to the connection it reads; the caller keeps it alive.
  explicit TCfopsBlo(db::TConnection& conector) : fConector(conector) {}

  // "[codCFOP] descricao" of the nature of operation's CFOPs whose code begins with the digits `inicio` ("5": exits in
  // the state), by code.
  std::vector<std::string> ListaDaNatOp(int32_t idNatOp, const std::string& inicio);

 private:
  db::TConnection& fConector;
};

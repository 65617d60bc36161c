#pragma once
// The TEF service as the layers below the payments subsystem see it: the payments subsystem implements ATEF and
// the program holds it in ServicoTef (database/program_state.h).

class ATEF {
 public:
  virtual ~ATEF() = default;
  // Ends the TEF day.
  virtual void FinalizaDia() = 0;
};

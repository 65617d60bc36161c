#include "shell/atualizador.h"

#include "base/file_routines.h"
#include "platform/db/query.h"

void TAtualizador::LiberaConexoes(db::TConnection& conector) {
  try {
    conector.Close();
    conector.Open();
    bool deste = false;
    {
      db::TQuery q(conector, "SELECT serial FROM block");
      q.Open();
      deste = !q.Eof() && q.Field(0).AsString() == GetSerialMaquina();
    }
    if (deste) {
      conector.ExecDirect("DELETE FROM block");
      conector.Commit();
    }
  } catch (...) {
    conector.Close();
    throw;
  }
  conector.Close();
}

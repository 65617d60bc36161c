#pragma once
// The database fixture of the movement business object's tests: the whole schema, a fixed clock, the test company
// of São Paulo (EmpresaSP), a recording stand-in for the payments layer's account cancellation, and helpers to
// seed and read rows.
#include <cstdint>
#include <string>
#include <vector>

#include "entities/contas_origem.h"
#include "entities/movimentacao_blo.h"
#include "support/schema_db_test.h"

struct TChamadaContas {
  TTipoOrigem origem;
  bool somenteAvisar;
  int64_t id;
};

class MovimentacaoDbTest : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Today on the fixed clock and the clock's instant.
  static TDateTime Hoje() { return EncodeDate(2024, 3, 15); }
  void Agora(int hora, int minuto);

  void Aidf(int id, const std::string& especie, const std::string& aidf, const std::string& serie, int ultimo,
            int final);
  // A product of a group of the given type ("" for no group), with its situation codes and rates.
  void Produto(int64_t id, const std::string& nome, const std::string& tipoGrupo, const std::string& cstIcms = "00",
               const std::string& cstPis = "01", const std::string& cstCofins = "01",
               const std::string& cstIpi = "50", const std::string& cfop = "5102");
  // The first column of the first row as text; "<none>" without a row, "<null>" for null.
  std::string Coluna(const std::string& sql);

  std::vector<TChamadaContas> contas;

 private:
  int grupos_ = 100;
};

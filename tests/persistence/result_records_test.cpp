#include "persistence/result_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "persistence/obj_lst_dto.h"
#include "test_dtos.h"

namespace {

using TPessoas = TObjLstDto<TPessoaTesteDto>;

TEST(ResultRecords, ClearPutsTheRecordInTheFailedState) {
  TReturnBoolean b{false, true, "ok"};
  b.Clear();
  EXPECT_TRUE(b.HasError);
  EXPECT_FALSE(b.Value);
  EXPECT_EQ(b.Mensage, "");

  TReturnString s{false, "x", "y"};
  s.Clear();
  EXPECT_EQ(s.Value, "");
  TReturnDate d{false, 44000.5, ""};
  d.Clear();
  EXPECT_EQ(d.Value, 0);
  TReturnInt64 i{false, 5, ""};
  i.Clear();
  EXPECT_EQ(i.Value, 0);
  EXPECT_TRUE(i.HasError);

  TReturnObjLstDto<TPessoaTesteDto> lista;
  std::unique_ptr<TPessoas> owned(new TPessoas());
  owned->Add(new TPessoaTesteDto());
  lista.Value = owned.get();
  lista.HasError = false;
  lista.Clear();
  EXPECT_EQ(lista.Value, nullptr);
  EXPECT_EQ(owned->Count(), 1);  // still the caller's, alive

  enum class TStatus { Desconhecido, Ativo, Baixado };
  struct TConsulta {
    std::string nome;
    int32_t codigo = 0;
  };
  TReturnCustomStatus<TConsulta, TStatus> consulta{false, {"Loja", 7}, TStatus::Baixado, "x"};
  consulta.Clear();
  EXPECT_TRUE(consulta.HasError);
  EXPECT_EQ(consulta.Value.nome, "");
  EXPECT_EQ(consulta.Value.codigo, 0);
  EXPECT_EQ(consulta.Status, TStatus::Desconhecido);
  EXPECT_EQ(consulta.Mensage, "");

  TReturnList<std::string> nomes;
  EXPECT_TRUE(nomes.HasError);  // failed until an operation succeeds
  EXPECT_EQ(nomes.Value, nullptr);
}

}  // namespace

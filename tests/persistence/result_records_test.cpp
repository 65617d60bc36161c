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
  // Filled member by member: GCC 12's optimiser reports the braced form's string as maybe uninitialised.
  TReturnCustomStatus<TConsulta, TStatus> consulta;
  consulta.HasError = false;
  consulta.Value.nome = "Loja";
  consulta.Value.codigo = 7;
  consulta.Status = TStatus::Baixado;
  consulta.Mensage = "x";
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

// A value taken is the caller's alone: the result holds none, so nothing is freed twice (the sanitizer build
// reports a double free or a leak here), and taking from an empty or failed result gives an empty pointer.
TEST(ResultRecords, TakeHandsTheValueOverAndLeavesTheResultEmpty) {
  TReturnObjLstDto<TPessoaTesteDto> lista;
  lista.Value = new TPessoas();
  lista.Value->Add(new TPessoaTesteDto());
  lista.HasError = false;
  lista.Mensage = "lido";
  std::unique_ptr<TPessoas> owned = lista.Take();
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->Count(), 1);
  EXPECT_EQ(lista.Value, nullptr);
  EXPECT_FALSE(lista.HasError);
  EXPECT_EQ(lista.Mensage, "lido");
  EXPECT_EQ(lista.Take(), nullptr) << "a second Take finds nothing";

  TReturnObjLstDto<TPessoaTesteDto> falhou;
  falhou.Clear();
  falhou.Mensage = "erro";
  EXPECT_EQ(falhou.Take(), nullptr);
  EXPECT_TRUE(falhou.HasError);

  TReturnList<std::string> nomes;
  nomes.Value = new std::vector<std::string>{"a", "b"};
  nomes.HasError = false;
  std::unique_ptr<std::vector<std::string>> taken = nomes.Take();
  EXPECT_EQ(*taken, (std::vector<std::string>{"a", "b"}));
  nomes.Clear();
  EXPECT_EQ(nomes.Take(), nullptr);

  TReturnCustom<TPessoaTesteDto*> um;
  um.Value = new TPessoaTesteDto();
  TPessoaTesteDto* address = um.Value;
  std::unique_ptr<TPessoaTesteDto> dto = um.Take();
  EXPECT_EQ(dto.get(), address);
  EXPECT_EQ(um.Value, nullptr);
}

}  // namespace

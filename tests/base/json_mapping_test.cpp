/*
 * Checks the filling of C++ objects from JSON text by a table of member names. The members of
 * TCliente are registered once before the tests run, and the two parsing functions then look them
 * up for a single object or a list. Text of the wrong overall shape gives no object or an empty
 * list, while a wrong kind inside a fitting text raises EConvertError.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json_mapping.h"

namespace {

// The defaults differ from what a test's JSON supplies, so an untouched field can be told from a
// filled one.
struct TCliente {
  int id = -1;
  std::string nome = "sem nome";
  bool ativo = false;
  double limite = 0;
};

// The lambda runs during static initialization, so the registrations are in place before the first
// test and happen once.
const bool kRegistered = [] {
  TJsonMapping<TCliente>::Register("id", &TCliente::id);
  TJsonMapping<TCliente>::Register("nome", &TCliente::nome);
  TJsonMapping<TCliente>::Register("ativo", &TCliente::ativo);
  // A setter serves where the JSON name differs from the field's, here limiteCredito and limite.
  TJsonMapping<TCliente>::Register("limiteCredito", [](TCliente& c, const nlohmann::json& v) {
    c.limite = v.get<double>();
  });
  return true;
}();

TEST(JsonMapping, FillsAnObjectByMemberName) {
  ASSERT_TRUE(kRegistered);
  auto c = JSONParaObjeto<TCliente>(
      R"({"id": 12, "nome": "São João Ação", "ativo": true, "limiteCredito": 1500.5, "outro": [1]})");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->id, 12);
  EXPECT_EQ(c->nome, "São João Ação");
  EXPECT_TRUE(c->ativo);
  EXPECT_EQ(c->limite, 1500.5);
}

TEST(JsonMapping, MissingNullOrOtherCaseMembersKeepTheFieldAsConstructed) {
  auto c = JSONParaObjeto<TCliente>(R"({"ID": 12, "nome": null})");
  ASSERT_NE(c, nullptr);
  // Names are matched by case, so "ID" does not reach id.
  EXPECT_EQ(c->id, -1);
  EXPECT_EQ(c->nome, "sem nome");
}

TEST(JsonMapping, NoObjectForTextThatIsNotAJsonObject) {
  for (const char* text : {"[]", "12", "\"texto\"", "null", "{\"id\": ", "", "não é json"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(JSONParaObjeto<TCliente>(text), nullptr);
  }
}

TEST(JsonMapping, AMemberOfTheWrongKindRaisesAConversionError) {
  try {
    JSONParaObjeto<TCliente>(R"({"id": "doze"})");
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(e.Message().find("\"id\""), std::string::npos) << e.Message();
  }
}

TEST(JsonMapping, ListsOfObjects) {
  auto list = JSONArrayParaLista<TCliente>(R"([{"id": 1, "nome": "A"}, {"id": 2}])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->nome, "A");
  EXPECT_EQ(list[1]->id, 2);
  EXPECT_EQ(list[1]->nome, "sem nome");

  for (const char* text : {"{\"id\": 1}", "[]", "", "[{"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(JSONArrayParaLista<TCliente>(text).empty());
  }
  // The text is an array, but its second element is a number. That raises an error and does not
  // return the one good object.
  EXPECT_THROW(JSONArrayParaLista<TCliente>(R"([{"id": 1}, 2])"), EConvertError);
  EXPECT_THROW(JSONArrayParaLista<TCliente>(R"([[{"id": 1}]])"), EConvertError);
}

}  // namespace

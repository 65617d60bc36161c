/*
 * Tests INI text at two levels: ParseIniLine sorts a single line into section, value or other, and
 * TMemIniFile holds a whole document and reads values back as text, integer or boolean. A reading
 * call takes a default, which answers when the key is absent or the text does not convert.
 */
#include "platform/rtl/ini_line.h"

#include <gtest/gtest.h>

#include "platform/rtl/mem_ini.h"

namespace {

// The opening bracket alone does not make a section: "[a=b" is never closed, so the equals sign
// decides and the name is "[a", while "[sem fim" has neither. The first equals sign splits the
// line, which lets the Url value keep its own.
TEST(IniLine, EachKindOfLine) {
  const struct {
    const char* line;
    TIniLineKind kind;
    const char* name;
    const char* value;
  } cases[] = {
      {"[Geral]", TIniLineKind::Section, "Geral", ""},
      {"  [ Geral ]  ", TIniLineKind::Section, "Geral", ""},
      {"[Geral] resto", TIniLineKind::Section, "Geral", ""},
      {"[]", TIniLineKind::Section, "", ""},
      {"[sem fim", TIniLineKind::Other, "", ""},
      {"[a=b", TIniLineKind::Value, "[a", "b"},
      {"Nome=João", TIniLineKind::Value, "Nome", "João"},
      {"  Nome = João da Silva  ", TIniLineKind::Value, "Nome", " João da Silva"},
      {"Url=http://x/?a=b", TIniLineKind::Value, "Url", "http://x/?a=b"},
      {"Vazio=", TIniLineKind::Value, "Vazio", ""},
      {"=sem chave", TIniLineKind::Value, "", "sem chave"},
      {"; Nome=comentario", TIniLineKind::Other, "", ""},
      {"sem igual", TIniLineKind::Other, "", ""},
      {"", TIniLineKind::Other, "", ""},
      {"   ", TIniLineKind::Other, "", ""},
  };
  for (const auto& c : cases) {
    const TIniLine l = ParseIniLine(c.line);
    EXPECT_EQ(l.Kind, c.kind) << c.line;
    EXPECT_EQ(l.Name, c.name) << c.line;
    EXPECT_EQ(l.Value, c.value) << c.line;
  }
}

// The in-memory document keeps values as they stand after the "=" (only the line is trimmed).
TEST(IniLine, TheInMemoryDocumentKeepsTheSpacesAfterTheEqualsSign) {
  TMemIniFile ini;
  // Section names ignore case, so B under "[s]" joins S, and the list of sections names it once,
  // as first written.
  ini.SetStrings({"chave=fora", "[S]", " A =  1 ", "[s]", "B=2", "[T] x", "C=3"});
  EXPECT_EQ(ini.ReadString("S", "A", "?"), "  1");
  EXPECT_EQ(ini.ReadString("S", "B", "?"), "2") << "a section named again goes on";
  EXPECT_EQ(ini.ReadString("T", "C", "?"), "3");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S", "T"})) << "a value before any section is dropped";
  // The two spaces kept in the text do not stop it from reading as an integer.
  EXPECT_EQ(ini.ReadInteger("S", "A", -1), 1);
}

// Booleans travel as "1"/"0"; any other integer reads true, a value that is no integer reads as the default.
TEST(IniLine, BooleansAndIntegersOfTheInMemoryDocument) {
  TMemIniFile ini;
  ini.WriteBool("S", "Ligado", true);
  ini.WriteBool("S", "Desligado", false);
  ini.WriteInteger("S", "Numero", -42);
  // The written form ends the section with an empty line.
  EXPECT_EQ(ini.GetStrings(), (std::vector<std::string>{"[S]", "Ligado=1", "Desligado=0", "Numero=-42", ""}));
  // "sim" stands with both defaults to show that the default decides and not the word; "1.0" is no
  // integer either.
  const struct {
    const char* valor;
    bool padrao;
    bool lido;
  } casos[] = {{"1", false, true}, {"0", true, false}, {"7", false, true}, {"-1", false, true},
               {" 1 ", false, true}, {"sim", false, false}, {"sim", true, true}, {"", true, true},
               {"1.0", false, false}};
  for (const auto& c : casos) {
    ini.WriteString("B", "V", c.valor);
    EXPECT_EQ(ini.ReadBool("B", "V", c.padrao), c.lido) << "'" << c.valor << "'";
  }
  EXPECT_TRUE(ini.ReadBool("B", "Falta", true));
  EXPECT_EQ(ini.ReadInteger("S", "Numero", 0), -42);
}

}  // namespace

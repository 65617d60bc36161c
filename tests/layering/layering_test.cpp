/*
 * The tests check the rules that hold the source tree together: which folder may include which,
 * whether the folder map in the README agrees with the build list, and how form code guards and
 * wires its handlers. One kind of test runs a checker over the real tree under
 * VELMORA_TOP_SOURCE_DIR and expects no breach, so a broken rule anywhere in src fails here with
 * the text from Describe. The other kind writes a few small files into a temporary folder and
 * expects one exact breach, or none, which shows that the checker itself sees what it should. In
 * the include tests the folder list comes first, because its order decides what is allowed, and
 * the files under src are then measured against it.
 */
#include "layering/layering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The order is the rule under test: a folder may include itself and folders listed before it, and
// the tables below depend on these positions. "platform" alone is not an entry, so a file directly
// in it belongs to no folder.
const std::vector<std::string> kFolders = {"platform/rtl", "platform/db",    "base", "base/forms",
                                           "entities",     "entities/forms", "app"};

// The stream is a temporary, so the file is flushed and closed at the end of the statement and the
// next line of a test can read it. Writing to an existing path replaces its text.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(Layering, TheTreeKeepsTheLinkOrderOfTheTopLevelFolderList) {
  const fs::path root = VELMORA_TOP_SOURCE_DIR;
  const std::vector<std::string> folders = layering::ReadSourceFolders(root / "CMakeLists.txt");
  // This must be an ASSERT: with an empty list, front() and back() below would be undefined
  // behaviour. The checks on both ends catch a list that was read only in part.
  ASSERT_GT(folders.size(), 10u) << "VELMORA_SOURCE_FOLDERS not found in the top-level CMakeLists.txt";
  EXPECT_EQ(folders.front(), "platform/rtl");
  EXPECT_EQ(folders.back(), "app");
  const auto breaches = layering::FindBreaches(root / "src", folders);
  EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
}

TEST(Layering, TheFolderListIsReadWithCommentsAndSeveralFoldersALine) {
  testsupport::TempDir dir;
  // The text holds what a careless reader would trip on: another set() before and after the list,
  // a commented-out list with the same name, a comment behind two folders, and the closing
  // parenthesis stuck to the last folder.
  Write(dir / "CMakeLists.txt",
        "set(OTHER a b)\n"
        "# set(VELMORA_SOURCE_FOLDERS wrong)\n"
        "set(VELMORA_SOURCE_FOLDERS\n"
        "  platform/rtl platform/db  # the base\n"
        "  base base/forms\n"
        "  app)\n"
        "set(AFTER c)\n");
  EXPECT_EQ(layering::ReadSourceFolders(dir / "CMakeLists.txt"),
            (std::vector<std::string>{"platform/rtl", "platform/db", "base", "base/forms", "app"}));
  // A file without the list gives an empty vector and no exception, so callers have to check the
  // size themselves.
  Write(dir / "none.txt", "project(X)\n");
  EXPECT_TRUE(layering::ReadSourceFolders(dir / "none.txt").empty());
}

TEST(Layering, AFileBelongsToTheLongestFolderThatHoldsIt) {
  // Both "base" and "base/forms" hold base/forms/sub/x.h, and the longer one wins. "basement/x.h"
  // starts with the letters of "base" but not with the folder, so it gets the empty string, which
  // stands for no folder.
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"base/x.h", "base"},
      {"base/forms/x.h", "base/forms"},
      {"base/forms/sub/x.h", "base/forms"},
      {"basement/x.h", ""},
      {"platform/x.h", ""},
      {"app/main.cpp", "app"},
  };
  for (const auto& c : cases) EXPECT_EQ(layering::FolderOf(c.path, kFolders), c.folder) << c.path;
}

TEST(Layering, EachKindOfBreachIsNamedWithTheFileTheLineAndTheInclude) {
  // The reason is only a part of the expected message. Order is not the whole rule: base/forms
  // stands before entities in the list, yet entities/e.cpp may not include base/forms/f.h, because
  // only forms include forms, while entities/forms/g.cpp may. The app row shows that the last
  // folder may include forms as well.
  const struct {
    const char* file;
    const char* include;
    bool breach;
    const char* reason;
  } cases[] = {
      {"base/a.cpp", "platform/db/q.h", false, ""},
      {"base/a.cpp", "base/b.h", false, ""},
      {"base/a.cpp", "b.h", false, ""},  // beside the file
      {"base/a.cpp", "entities/e.h", true, "base comes before entities"},
      {"platform/rtl/r.cpp", "platform/db/q.h", true, "platform/rtl comes before platform/db"},
      {"base/a.cpp", "base/forms/f.h", true, "base comes before base/forms"},
      {"entities/e.cpp", "base/forms/f.h", true, "forms are included only by forms"},
      {"entities/forms/g.cpp", "base/forms/f.h", false, ""},
      {"app/main.cpp", "entities/forms/g.h", false, ""},
      {"app/main.cpp", "velmora_version.h", false, ""},  // generated, not under src/
      {"tools/t.cpp", "base/b.h", true, "is not in VELMORA_SOURCE_FOLDERS"},
  };
  for (const auto& c : cases) {
    // A new tree for each row keeps the files of one case from adding breaches to the next, which
    // the exact count of one below depends on.
    testsupport::TempDir dir;
    const fs::path src = dir / "src";
    // Neither src/b.h nor src/velmora_version.h is written, so their rows show that an include
    // which names no file from the root of src is not a breach.
    for (const char* header : {"platform/db/q.h", "base/b.h", "base/forms/f.h", "entities/e.h", "entities/forms/g.h"})
      Write(src / header, "#pragma once\n");
    Write(src / c.file, "// first line\n#include <vector>\n  #  include \"" + std::string(c.include) + "\"\n");
    const auto breaches = layering::FindBreaches(src, kFolders);
    SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
    if (!c.breach) {
      EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
      continue;
    }
    ASSERT_EQ(breaches.size(), 1u) << layering::Describe(breaches);
    EXPECT_EQ(breaches[0].file, c.file);
    EXPECT_EQ(breaches[0].line, 3);
    EXPECT_EQ(breaches[0].include, c.include);
    EXPECT_NE(breaches[0].reason.find(c.reason), std::string::npos) << breaches[0].reason;
    EXPECT_NE(layering::Describe(breaches).find(std::string(c.file) + ":3: #include \"" + c.include + "\""),
              std::string::npos);
  }
}

TEST(Layering, ABreachNamesTheFoldersItsFolderMayInclude) {
  // Each expected text runs from the semicolon to the newline, so one folder too many or too few
  // fails the row. For entities the list leaves out base/forms although it comes earlier; for
  // entities/forms it has every folder up to and including itself.
  const struct {
    const char* file;
    const char* include;
    const char* allowed;
  } cases[] = {
      {"base/a.cpp", "entities/e.h", "; base may include: platform/rtl platform/db base\n"},
      {"entities/e.cpp", "base/forms/f.h", "; entities may include: platform/rtl platform/db base entities\n"},
      {"entities/forms/g.cpp", "app/p.h",
       "; entities/forms may include: platform/rtl platform/db base base/forms entities entities/forms\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TempDir dir;
    const fs::path src = dir / "src";
    for (const char* header : {"base/forms/f.h", "entities/e.h", "app/p.h"}) Write(src / header, "#pragma once\n");
    Write(src / c.file, std::string("#include \"") + c.include + "\"\n");
    const std::string texto = layering::Describe(layering::FindBreaches(src, kFolders));
    EXPECT_NE(texto.find(c.allowed), std::string::npos) << texto;
  }
}

TEST(SourceMap, SrcReadmeHasOneTrueRowPerFolderOfTheList) {
  const fs::path root = VELMORA_TOP_SOURCE_DIR;
  const std::vector<std::string> folders = layering::ReadSourceFolders(root / "CMakeLists.txt");
  const auto rows = layering::ReadReadmeRows(root / "src" / "README.md");
  // With no rows the comparison below would only complain about each folder in turn, so the
  // missing table is reported first and ends the test.
  ASSERT_FALSE(rows.empty()) << "src/README.md has no table with the header \"| Folder |\"";
  EXPECT_EQ(layering::CompareReadme(folders, rows), "");
  for (const std::string& folder : folders) EXPECT_TRUE(fs::is_directory(root / "src" / folder)) << folder;
  // If the root README cannot be opened, the text stays empty and the search below fails, so a
  // missing file does not pass unnoticed.
  std::ifstream readme(root / "README.md");
  const std::string text{std::istreambuf_iterator<char>(readme), {}};
  EXPECT_NE(text.find("src/README.md"), std::string::npos) << "the root README points to the map of src/";
}

TEST(SourceMap, AFolderAddedRemovedOrMovedWithoutItsRowIsNamed) {
  testsupport::TempDir dir;
  // The second folder is in backticks, which the reader must strip. The table ends at the blank
  // line: the row "| x | y | z |" after the paragraph does not count, so four rows are expected.
  Write(dir / "README.md",
        "# src\n\n| Folder | Role | May include |\n| --- | --- | --- |\n"
        "| platform/rtl | runtime | above, no forms/ |\n"
        "| `base` | settings | above, no forms/ |\n"
        "| base/forms | controls | above |\n"
        "| app | the program | above |\n\nAfter the table.\n| x | y | z |\n");
  const auto rows = layering::ReadReadmeRows(dir / "README.md");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].folder, "base");
  EXPECT_EQ(rows[2].role, "controls");
  // The rows stay the same and the folder list varies, as when someone edits the build list alone.
  // The cases are, in turn, agreement, a folder added, a folder removed and two folders swapped;
  // in the last one the message gives the list's order, not the README's.
  const struct {
    std::vector<std::string> folders;
    const char* problem;  // "" for none
  } cases[] = {
      {{"platform/rtl", "base", "base/forms", "app"}, ""},
      {{"platform/rtl", "platform/db", "base", "base/forms", "app"}, "platform/db: in VELMORA_SOURCE_FOLDERS without a row"},
      {{"platform/rtl", "base/forms", "app"}, "row base: no such folder in VELMORA_SOURCE_FOLDERS"},
      {{"base", "platform/rtl", "base/forms", "app"}, "not in the list's order: base platform/rtl base/forms app"},
  };
  for (const auto& c : cases) {
    const std::string problems = layering::CompareReadme(c.folders, rows);
    if (!*c.problem) {
      EXPECT_EQ(problems, "");
      continue;
    }
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
  }
  // Two rows are spoilt at once and both problems must come back in one text, so CompareReadme
  // collects what it finds and does not stop at the first. A forms folder may include all above
  // it, hence "above" without the exception.
  auto wrong = rows;
  wrong[2].mayInclude = "above, no forms/";
  wrong[0].role = "";
  const std::string problems = layering::CompareReadme({"platform/rtl", "base", "base/forms", "app"}, wrong);
  EXPECT_NE(problems.find("row base/forms: may include \"above, no forms/\", the rule says \"above\""), std::string::npos)
      << problems;
  EXPECT_NE(problems.find("row platform/rtl: no role"), std::string::npos) << problems;
}

TEST(Guards, TheWindowsGuardTheirHandlersOnlyWithFormSupportProtegido) {
  const auto breaches = layering::FindGuardBreaches(fs::path(VELMORA_TOP_SOURCE_DIR) / "src");
  EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
}

TEST(Guards, ACatchThatDoesProtegidosWorkInAFormIsNamed) {
  // Two things are breaches in a form: a catch of EAbort that does not rethrow, even if it logs,
  // and a catch whose whole work is to show e.what() in a box. The rows with an empty reason mark
  // the limits: comments, plain and raw strings, a file outside a forms folder, and
  // form_support.cpp itself.
  const struct {
    const char* file;
    const char* body;
    const char* reason;  // "" for none
  } cases[] = {
      {"entities/forms/f.cpp", "try { F(); } catch (const EAbort&) {}", "an abort is handled only by"},
      {"entities/forms/f.cpp", "try { F(); } catch (EAbort& e) { Log(e.what()); }", "an abort is handled only by"},
      {"entities/forms/f.cpp",
       "try { F(); } catch (const EAbort&) {\n  throw;\n} catch (const std::exception& e) {\n"
       "  throw Exception(std::string(\"x\") + e.what());\n}",
       ""},
      {"entities/forms/f.cpp",
       "try { F(); } catch (const std::exception& e) {\n  Mensagem(e.what(), kTitulo, MB_ICONERROR);\n}",
       "a handler guard of its own"},
      {"sped/forms/f.cpp", "try { F(); } catch (const Exception& erro) { Aviso(erro.what(), MB_ICONERROR); }",
       "a handler guard of its own"},
      {"base/forms/f.cpp",
       "try { F(); } catch (const std::exception& e) { DialogProvider().MensagemSimples(e.what()); }",
       "a handler guard of its own"},
      // A box that says more than the error, or work beside the box, is the handler's own business.
      {"entities/forms/f.cpp",
       "try { F(); } catch (const std::exception& e) { Mensagem(std::string(\"Falhou:\\r\") + e.what(), \"T\", 0); }",
       ""},
      {"entities/forms/f.cpp",
       "try { F(); } catch (const std::exception& e) {\n  conn.Rollback();\n  Mensagem(e.what(), \"T\", 0);\n}", ""},
      {"entities/forms/f.cpp", "// catch (const EAbort&) {}\nconst char* t = \"catch (const EAbort&) {}\";", ""},
      {"entities/forms/f.cpp", "const char* t = R\"(catch (const EAbort&) {})\";", ""},
      {"entities/e.cpp", "try { F(); } catch (const EAbort&) {}", ""},  // not a window
      {"database/forms/form_support.cpp",
       "try { F(); } catch (const EAbort&) {} catch (const std::exception& e) { Mensagem(e.what(), t, 0); }", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.body);
    testsupport::TempDir dir;
    Write(dir / "src" / c.file, std::string("#include \"x.h\"\nvoid G() {\n") + c.body + "\n}\n");
    const auto breaches = layering::FindGuardBreaches(dir / "src");
    if (!*c.reason) {
      EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
      continue;
    }
    ASSERT_EQ(breaches.size(), 1u) << layering::Describe(breaches);
    EXPECT_EQ(breaches[0].file, c.file);
    const std::string body = c.body;
    // The line is that of the first "catch": 3 plus the newlines before it. In each row that
    // expects a breach the catch is on the body's first line, so this gives 3.
    EXPECT_EQ(breaches[0].line, 3 + std::count(body.begin(), body.begin() + body.find("catch"), '\n'));
    EXPECT_NE(breaches[0].reason.find(c.reason), std::string::npos) << breaches[0].reason;
    EXPECT_NE(
        layering::Describe(breaches).find(std::string(c.file) + ":" + std::to_string(breaches[0].line) + ": catch ("),
        std::string::npos);
  }
}

TEST(Wiring, TheWindowsWireTheirHandlersOnlyThroughFormSupportLigar) {
  const auto breaches = layering::FindWiringBreaches(fs::path(VELMORA_TOP_SOURCE_DIR) / "src");
  EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
}

TEST(Wiring, AHandlerWiredPastLigarIsNamed) {
  const struct {
    const char* file;
    const char* text;
    int line;            // of the breach; 0 for none
    const char* reason;  // "" for none
  } cases[] = {
      {"emission/forms/f.cpp",
       "void F::G() {\n  connect(b, &QPushButton::clicked, this, [this] { form_support::Protegido([this] { H(); }, t); "
       "});\n}",
       3,
       "a connect whose handler calls form_support::Protegido"},
      {"payments/forms/f.cpp",
       "void F::G() {\n  QObject::connect(d, &QDateEdit::dateChanged, this,\n"
       "                   [this](QDate) {\n    if (fMostrado) Protegido([this] { H(); });\n  });\n}",
       3,
       "a connect whose handler calls form_support::Protegido"},
      {"entities/forms/f.cpp",
       "template <class F>\nvoid TfrmX::Protegido(F&& acao) {\n  form_support::Protegido(std::forward<F>(acao), "
       "kCaption);\n}",
       3,
       "a guard of its own (Protegido)"},
      {"database/forms/f.cpp",
       "void TlstX::Proteger(const std::function<void()>& acao) { form_support::Protegido(acao, Titulo()); }",
       2,
       "a guard of its own (Proteger)"},
      // The maker of guarded handlers is named once; the connects that use it are not named again.
      {"accounting/forms/f.cpp",
       "void F::G() {\n  auto mostrarFalha = [this](auto acao) {\n"
       "    return [this, acao] { form_support::Protegido([this, acao] { (this->*acao)(); }, kTitulo); };\n  };\n"
       "  connect(b, &QPushButton::clicked, this, mostrarFalha(&F::H));\n}",
       3,
       "a guard of its own (mostrarFalha)"},
      {"inbound/forms/f.cpp",
       "void F::G() {\n  const auto guardado = [this](void (F::*acao)()) {\n"
       "    return [this, acao] { form_support::Protegido([this, acao] { (this->*acao)(); }); };\n  };\n}",
       3,
       "a guard of its own (guardado)"},
      {"registry/forms/f.cpp",
       "void F::G() {\n  connect(b, &B::clicked, this, [] { Protegido([] {}); });\n}",
       3,
       "a connect whose handler calls form_support::Protegido"},
      // The one way, a guard that is no signal's handler, a connect without the guard, text that is not code.
      {"emission/forms/f.cpp",
       "void F::G() {\n  form_support::Ligar(b, &QPushButton::clicked, this, [this] { H(); }, kCaption);\n}",
       0,
       ""},
      {"emission/forms/f.cpp",
       "void F::showEvent(QShowEvent* e) {\n  form_support::Protegido([this] { FormShow(); }, kCaption);\n}",
       0,
       ""},
      {"reports/forms/f.cpp", "void F::G() {\n  connect(b, &B::clicked, this, [this] { H(); });\n}", 0, ""},
      {"reports/forms/f.cpp",
       "// connect(b, &B::clicked, this, [] { Protegido([] {}); });\n"
       "const char* t = \"auto guardado = [] { Protegido([] {}); };\";",
       0,
       ""},
      {"shell/forms/f.cpp", "void F::GuardarArquivo() { form_support::Protegido([this] { Gravar(); }); }", 0, ""},
      {"database/forms/form_support.h",
       "template <class E, class S, class H>\nvoid Ligar(E* e, S s, const QObject* r, H h) {\n"
       "  QObject::connect(e, s, r, [h] { Protegido([&] { h(); }); });\n}",
       0,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    testsupport::TempDir dir;
    Write(dir / "src" / c.file, std::string("#include \"x.h\"\n") + c.text + "\n");
    const auto breaches = layering::FindWiringBreaches(dir / "src");
    // A zero line means that no breach is expected; real lines start at 1, so the value cannot
    // clash.
    if (!c.line) {
      EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
      continue;
    }
    ASSERT_EQ(breaches.size(), 1u) << layering::Describe(breaches);
    EXPECT_EQ(breaches[0].file, c.file);
    EXPECT_EQ(breaches[0].line, c.line);
    EXPECT_NE(breaches[0].reason.find(c.reason), std::string::npos) << breaches[0].reason;
    // Whatever the kind of breach, the reason must also name form_support::Ligar, so the reader of
    // a failure learns what to use in its place.
    EXPECT_NE(breaches[0].reason.find("form_support::Ligar("), std::string::npos) << breaches[0].reason;
    EXPECT_NE(layering::Describe(breaches).find(std::string(c.file) + ":" + std::to_string(c.line) + ": "),
              std::string::npos);
  }
}

}  // namespace

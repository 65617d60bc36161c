#include "layering/layering.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kFolders = {"platform/rtl", "platform/db",    "base", "base/forms",
                                           "entities",     "entities/forms", "app"};

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(Layering, TheTreeKeepsTheLinkOrderOfTheTopLevelFolderList) {
  const fs::path root = VELMORA_TOP_SOURCE_DIR;
  const std::vector<std::string> folders = layering::ReadSourceFolders(root / "CMakeLists.txt");
  ASSERT_GT(folders.size(), 10u) << "VELMORA_SOURCE_FOLDERS not found in the top-level CMakeLists.txt";
  EXPECT_EQ(folders.front(), "platform/rtl");
  EXPECT_EQ(folders.back(), "app");
  const auto breaches = layering::FindBreaches(root / "src", folders);
  EXPECT_TRUE(breaches.empty()) << layering::Describe(breaches);
}

TEST(Layering, TheFolderListIsReadWithCommentsAndSeveralFoldersALine) {
  testsupport::TempDir dir;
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
  Write(dir / "none.txt", "project(X)\n");
  EXPECT_TRUE(layering::ReadSourceFolders(dir / "none.txt").empty());
}

TEST(Layering, AFileBelongsToTheLongestFolderThatHoldsIt) {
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
    testsupport::TempDir dir;
    const fs::path src = dir / "src";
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

}  // namespace

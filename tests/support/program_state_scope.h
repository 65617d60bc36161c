#pragma once
// One clean program state for a test. What the program keeps process-wide (the singletons, the globals of
// database/program_state.h and base/empresa.h, the clock, sleep, tick and random seams, the seams of the table
// in app/program_wiring.h) is reset when the scope opens and again when it closes, so no test sees what an
// earlier one left. DbTest holds one; a test without the database that sets such state holds its own. A fixture
// then writes only the lines that set something.
namespace testsupport {

class TProgramStateScope {
 public:
  TProgramStateScope();
  ~TProgramStateScope();
  TProgramStateScope(const TProgramStateScope&) = delete;
  TProgramStateScope& operator=(const TProgramStateScope&) = delete;
};

// Resets it all now: the folders' resets, the top folder's first.
void ResetProgramState();

// The reset of one source folder's state. tests/support/program_state/<folder>.cpp defines one, and every test
// program that links the folder's library links that file too (tests/support/CMakeLists.txt), so a program
// resets exactly the folders it has. The level is the folder's place in VELMORA_SOURCE_FOLDERS, one a folder.
class TStateReset {
 public:
  TStateReset(int level, void (*reset)());
};

}  // namespace testsupport

#pragma once
// The folder of the running executable: settings, Log/, Backup/ and schemas/ live beside it.
#include <string>

// The executable's folder, ending with "/".
std::string ExecutableFolder();
// Points ExecutableFolder at another folder (a trailing "/" is added when missing); empty goes back to the
// real one. Tests redirect it to a temporary folder.
void SetExecutableFolder(const std::string& folder);

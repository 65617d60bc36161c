#pragma once
// The folder of the running program, where settings, logs, caches and schemas live. Tests point it at
// a temporary folder.
#include <string>

// Ends with "/".
std::string ApplicationFolder();
// An empty folder goes back to the executable's own.
void SetApplicationFolder(const std::string& folder);
// The running program's file.
std::string ApplicationFile();

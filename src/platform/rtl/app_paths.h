#pragma once
// The folder of the running program, where settings, logs, caches and schemas live. Tests point it at
// a temporary folder.
#include <string>

// Ends with "/".
std::string ApplicationFolder();
// An empty folder goes back to the executable's own.
void SetApplicationFolder(const std::string& folder);
// Where a file chooser proposes a file: a name without a folder goes into the program's folder (never the
// working folder the program was started from); a name with a folder stays as it is.
std::string ApplicationFolderFile(const std::string& name);
// The running program's file.
std::string ApplicationFile();

// The process's own temporary folder for working files that other local users must not reach: made on first
// use with mkdtemp under TMPDIR (else /tmp) as "velmora-" + ProcessRunTag + "-XXXXXX", mode 0700, and removed
// with its content when the process exits (a forked child makes its own). Ends with "/". Exception when it
// cannot be made.
std::string PrivateTempFolder();
// Tests point it at a folder of their own; an empty folder goes back to the process's own.
void SetPrivateTempFolder(const std::string& folder);
// The folder under which PrivateTempFolder makes its folders: TMPDIR, else /tmp; ends with "/".
std::string SystemTempFolder();
// "<pid>-<start time in clock ticks since boot>" of a running process, "" when there is none: it names one run
// of one process, so that a later process can tell the run is over even when the number was given again.
std::string ProcessRunTag(int pid);

// Where things live for the current user and process: the user's home, documents and
// configuration folders (XDG conventions) and the running executable's path and name.
// Every function reads the environment afresh, so a changed HOME or XDG variable takes
// effect on the next call. Returned folders are absolute and carry no trailing slash,
// so callers join them with "/".
#pragma once

#include <string>

namespace didu {

// $HOME when set and absolute, else the home directory of the password database entry
// of the real user, else the current working directory (a process with no home at all
// still gets a usable, absolute folder).
std::string HomeFolder();

// The XDG documents directory:
//   1. $XDG_DOCUMENTS_DIR when set and absolute;
//   2. else XDG_DOCUMENTS_DIR from user-dirs.dirs in ConfigHome(), accepting the two
//      forms xdg-user-dirs writes ("$HOME/relative" and "/absolute"; the last
//      assignment in the file wins);
//   3. else HomeFolder() + "/Documents".
// The folder is not created.
std::string DocumentsFolder();

// DocumentsFolder(), made with mode 0700 (missing parents too) when it does not exist,
// for the files the library names there by default: a fresh account often has no
// documents folder yet. Best effort: a folder that cannot be made is answered all the
// same, and opening a file in it reports the reason.
std::string EnsureDocumentsFolder();

// $XDG_CONFIG_HOME when set and absolute (relative values are ignored, as the XDG base
// directory rules require), else HomeFolder() + "/.config".
std::string ConfigHome();

// Absolute path of the running executable, from /proc/self/exe (without the kernel's
// " (deleted)" mark when the file was replaced); the program's invocation name when
// /proc is not mounted.
std::string ExecutablePath();

// The file part of ExecutablePath(), e.g. "Project1".
std::string ExecutableName();

}  // namespace didu

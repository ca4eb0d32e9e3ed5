// TIniUpdateScope, which makes many writes to an INI file one atomic replacement of it.
// TIniFile works through the open scope's state (IniChanges.h).
#pragma once

#include <memory>
#include <string>

namespace didu {

// Makes the writes of every TIniFile on one file, made on this thread while the scope is
// open, one atomic replacement of the file at Commit.
//
// The file is named as TIniFile names it; any spelling that leads to the same file
// (relative, through symbolic links) belongs to the scope. While the scope is open:
// - writes change the scope's document only; the file on disk is untouched;
// - reads see the file as it was when the scope first read it, with the scope's changes;
// - other threads and processes see, and write, the file as before.
//
// Commit writes the changes in one atomic replacement, on top of the file as it is at that
// moment: keys that another thread or process wrote in the meantime stay, and where both
// wrote the same key the scope's value wins, as if all of the scope's writes had happened
// at once at Commit. A failed Commit raises EIniFileException "Unable to write to <file>"
// and leaves the file as it was. A scope closed without Commit (an exception half way)
// discards its changes, so the file holds none of them.
//
// A scope opened while another scope on the same file is open on this thread joins it: its
// own Commit and close do nothing, and the outermost scope decides. A scope belongs to the
// thread that opens it; a child process forked inside it is not part of it.
class TIniUpdateScope {
 public:
  explicit TIniUpdateScope(std::string AFileName);
  ~TIniUpdateScope();
  TIniUpdateScope(const TIniUpdateScope&) = delete;
  TIniUpdateScope& operator=(const TIniUpdateScope&) = delete;

  const std::string& FileName() const noexcept { return FFileName; }
  // Writes the gathered changes and closes the scope, also when the write fails; TIniFile
  // objects write directly again afterwards. Nothing is written when nothing changed.
  void Commit();

  struct TState;  // the scope's document and changes; opaque

 private:
  std::string FFileName;
  std::unique_ptr<TState> FState;  // null when the scope joined an enclosing one
};

}  // namespace didu

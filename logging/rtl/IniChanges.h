// The changes TIniFile makes to a file, and the state of an open update scope, which
// gathers them: TIniFile applies a change to the file at once, or hands it to the scope
// open on the file, whose document it then also reads.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/IniDiskFile.h"
#include "rtl/IniDocument.h"
#include "rtl/IniUpdateScope.h"
#include "rtl/ThreadFileScopes.h"

namespace didu {

struct TIniChange {
  enum class TKind : uint8_t { SetValue, DeleteKey, EraseSection };
  TKind Kind;
  std::string Section;
  std::string Key;
  std::string Value;
  TIniNameSpelling Spelling = TIniNameSpelling::KeepFile;

  bool ApplyTo(TIniDocument& ADocument) const {
    switch (Kind) {
      case TKind::SetValue: return ADocument.SetValue(Section, Key, Value, Spelling);
      case TKind::DeleteKey: return ADocument.DeleteKey(Section, Key);
      case TKind::EraseSection: return ADocument.EraseSection(Section);
    }
    return false;
  }
};

struct TIniUpdateScope::TState {
  std::string FileName;
  std::string Identity;
  // A child forked inside the scope inherits a copy of it; the copy is not the child's.
  pid_t Owner = ::getpid();
  // The file as the scope first read it (null before), with the scope's changes applied.
  std::shared_ptr<TIniDocument> Document;
  TIniFileStamp BaseStamp;
  bool Changed = false;  // Document's text differs from the file as read
  // Every change in order, replayed at Commit when the file changed in the meantime.
  std::vector<TIniChange> Changes;

  // Reads the file on first use; returns 0 or the errno of the failure.
  int Read();
  const std::shared_ptr<TIniDocument>& ReadDocument();
  // A file that cannot be read cannot be rewritten either: the write fails as it would
  // outside the scope.
  void Record(const TIniChange& AChange);
  // The file as Commit must write it: the scope's document when nobody changed the file
  // since the scope read it, else the current file with every change replayed on it.
  bool Rebase(const TIniFileContent& ACurrent, std::shared_ptr<TIniDocument>& ADocument) const;
};

// The update scopes open on this thread, by file.
using TOpenIniScopes = TThreadFileScopes<TIniUpdateScope::TState>;

}  // namespace didu

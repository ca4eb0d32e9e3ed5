/*
 * The scope's state reads and parses the file lazily, on the first read or write, and keeps the
 * parsed document and the stamp of the content it came from. Each recorded change is applied to
 * that document and also kept, in order. The constructor registers a state with TOpenIniScopes
 * only when no scope for the name is open yet; otherwise it holds none. Commit unregisters the
 * state before rewriting under the folder lock, and replays the changes onto freshly read content
 * when the stamp moved.
 */
#include "rtl/IniUpdateScope.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "rtl/IniChanges.h"
#include "rtl/IniDiskFile.h"
#include "rtl/IniFiles.h"
#include "rtl/PosixFile.h"

namespace didu {

int TIniUpdateScope::TState::Read() {
  // Only a successful read sets Document, so a failed read is tried again on the next call.
  if (Document) return 0;
  TIniFileContent content;
  if (const int error = ReadIniFileAt(AT_FDCWD, FileName, content); error != 0) return error;
  Document = ParseIniContent(content);
  BaseStamp = content.Stamp;
  return 0;
}

const std::shared_ptr<TIniDocument>& TIniUpdateScope::TState::ReadDocument() {
  if (const int error = Read(); error != 0) RaiseIniReadError(FileName, error);
  return Document;
}

void TIniUpdateScope::TState::Record(const TIniChange& AChange) {
  if (Read() != 0) RaiseIniWriteError(FileName);
  // ApplyTo stands left of the || so it runs even when Changed is already true; Changes keeps
  // every change, even one that altered nothing, so that Rebase can replay it.
  Changed = AChange.ApplyTo(*Document) || Changed;
  Changes.push_back(AChange);
}

bool TIniUpdateScope::TState::Rebase(const TIniFileContent& ACurrent, std::shared_ptr<TIniDocument>& ADocument) const {
  // With an unchanged stamp, the scope's document already holds every change and is handed over as
  // it is. Otherwise the changes are replayed on the current content, so the scope's values win
  // over keys written in the meantime.
  if (Document && ACurrent.Stamp == BaseStamp) {
    ADocument = Document;
    return Changed;
  }
  ADocument = ParseIniContent(ACurrent);
  bool changed = false;
  for (const TIniChange& change : Changes) changed = change.ApplyTo(*ADocument) || changed;
  return changed;
}

TIniUpdateScope::TIniUpdateScope(std::string AFileName) : FFileName(std::move(AFileName)) {
  if (TOpenIniScopes::Find(FFileName) != nullptr) return;
  FState = std::make_unique<TState>();
  FState->FileName = FFileName;
  FState->Identity = FileIdentity(FFileName);
  TOpenIniScopes::Open(FState.get());
}

TIniUpdateScope::~TIniUpdateScope() {
  if (FState) TOpenIniScopes::Close(FState.get());
}

// The commit waits for the folder's lock as any write of a TIniFile does.
void TIniUpdateScope::Commit() {
  if (!FState) return;
  // Closing comes first and FState is emptied, so the scope ends even when the rewrite throws, and
  // the destructor does not close it a second time.
  TOpenIniScopes::Close(FState.get());
  const std::unique_ptr<TState> state = std::move(FState);
  // A process other than the recorded Owner, such as a forked child, writes nothing.
  if (state->Changes.empty() || state->Owner != ::getpid()) return;
  RewriteIniFileLocked(FFileName, TIniFile::FolderLockWait,
                       [&](const TIniFileContent& ACurrent, std::shared_ptr<TIniDocument>& ADocument) {
                         return state->Rebase(ACurrent, ADocument);
                       });
}

}  // namespace didu

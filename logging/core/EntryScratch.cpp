#include "core/EntryScratch.h"

#include <memory>
#include <vector>

#include "rtl/ThreadLocalSlot.h"
#include "utils/RecordTexts.h"

namespace didu {

namespace {

// Records by nesting depth; a record's address stays put while deeper ones are added.
struct TThreadEntries {
  std::vector<std::unique_ptr<TQLXLoggerOutputInformation>> Records;
  size_t Depth = 0;
};

using TThreadEntriesSlot = TThreadLocalSlot<TThreadEntries>;

// The thread's record for the current depth, or AOwn's once the thread's records are gone
// (an entry logged while the thread or the process ends).
TQLXLoggerOutputInformation& Acquire(std::unique_ptr<TQLXLoggerOutputInformation>& AOwn, size_t*& ADepth) {
  TThreadEntries* entries = TThreadEntriesSlot::Get();
  if (!entries) {
    AOwn = std::make_unique<TQLXLoggerOutputInformation>();
    return *AOwn;
  }
  if (entries->Depth == entries->Records.size())
    entries->Records.push_back(std::make_unique<TQLXLoggerOutputInformation>());
  ADepth = &entries->Depth;
  return *entries->Records[entries->Depth++];
}

void Empty(TQLXLoggerOutputInformation& AEntry) noexcept {
  for (std::string* text : TextFieldsOf(AEntry)) text->clear();
  AEntry.FormatSyntax = TQLXLoggerFormatSyntax::fsTags;
}

}  // namespace

TEntryScratch::TEntryScratch() : FEntry(Acquire(FOwn, FDepth)) { Empty(FEntry); }

TEntryScratch::~TEntryScratch() {
  if (FOwn) return;
  for (TValue& value : FEntry.Values) value.ReleaseUnlessString();
  --*FDepth;
}

}  // namespace didu

#include "core/EntryScratch.h"

#include <memory>
#include <vector>

namespace didu {

namespace {

// Records by nesting depth; a record's address stays put while deeper ones are added.
struct TThreadEntries {
  std::vector<std::unique_ptr<TQLXLoggerOutputInformation>> Records;
  size_t Depth = 0;
};

thread_local TThreadEntries GThreadEntries;

TQLXLoggerOutputInformation& Acquire() {
  TThreadEntries& entries = GThreadEntries;
  if (entries.Depth == entries.Records.size())
    entries.Records.push_back(std::make_unique<TQLXLoggerOutputInformation>());
  return *entries.Records[entries.Depth++];
}

void Empty(TQLXLoggerOutputInformation& AEntry) noexcept {
  for (std::string* text : {&AEntry.TimeStampOutput, &AEntry.ProcessIDOutput, &AEntry.MemoryUsageOutput,
                            &AEntry.ThreadIDOutput, &AEntry.ValueOutput, &AEntry.TypeOutput, &AEntry.NameOutput,
                            &AEntry.LogLevelOutput, &AEntry.Format, &AEntry.ID, &AEntry.Host})
    text->clear();
}

}  // namespace

TEntryScratch::TEntryScratch() : FEntry(Acquire()) { Empty(FEntry); }

TEntryScratch::~TEntryScratch() {
  for (TValue& value : FEntry.Values) value.ReleaseUnlessString();
  --GThreadEntries.Depth;
}

}  // namespace didu

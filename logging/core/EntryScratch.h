// The record of the entry being built, reused from one entry to the next on the same
// thread so that its strings and arrays keep their capacity: a plain entry then costs no
// allocation for its record. An entry built while another is still being dispatched on
// the thread (a handler that logs, an object's members) gets a record of its own.
#pragma once

#include <memory>

#include <diduzedido/utils/OutputInformation.h>

namespace didu {

class TEntryScratch {
 public:
  // Takes the thread's record for the current depth with its text fields emptied; the
  // values and value names are left for the caller to set, element by element, so their
  // buffers are reused too.
  TEntryScratch();
  // Hands the record back, letting go of what its values own except their text buffers.
  ~TEntryScratch();
  TEntryScratch(const TEntryScratch&) = delete;
  TEntryScratch& operator=(const TEntryScratch&) = delete;

  TQLXLoggerOutputInformation& operator*() const noexcept { return FEntry; }
  TQLXLoggerOutputInformation* operator->() const noexcept { return &FEntry; }

 private:
  // Set only when the thread's records are gone: the record is then this entry's own.
  std::unique_ptr<TQLXLoggerOutputInformation> FOwn;
  size_t* FDepth = nullptr;  // the thread's nesting depth, to hand the record back
  TQLXLoggerOutputInformation& FEntry;
};

}  // namespace didu

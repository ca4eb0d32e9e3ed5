// journald's native protocol: one entry as FIELD=value pairs through sd_journal_sendv,
// binary-safe and of any size (libsystemd hands a large entry over in a sealed memfd).
#pragma once

#include <string_view>

#include "rtl/DebugOutput.h"

namespace didu {

// Whether journald's socket is there. A stat, nothing more: sd_journal_sendv reports a
// missing socket as success, so the channel asks this first.
bool JournalSocketExists() noexcept;

// Sends AEntry (its priority already within 0..7) under AIdentifier; false when journald
// did not take it.
bool SendToJournal(const TDebugEntry& AEntry, std::string_view AIdentifier);

}  // namespace didu

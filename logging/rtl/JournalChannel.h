// journald's native protocol, spoken by the library itself on a socket of its own (not
// libsystemd's sd_journal_sendv, which blocks for as long as journald does not read): one
// entry is one datagram to /run/systemd/journal/socket holding its fields, each
// "NAME=value\n", or "NAME\n", the value's length as 64-bit little-endian, the value and
// "\n" when the value holds a line feed. An entry too large for one datagram goes in a
// sealed memfd passed with SCM_RIGHTS in an empty datagram, as libsystemd does it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/DatagramSend.h"
#include "rtl/DebugOutput.h"

namespace didu {

// Whether journald's socket is there. A stat, nothing more: the channel asks this at most
// once a second instead of trying the socket for every entry while journald is absent.
bool JournalSocketExists() noexcept;

// AEntry's datagram: MESSAGE, PRIORITY, SYSLOG_IDENTIFIER (AIdentifier), the entry's pieces
// when it has them (DIDU_ID, DIDU_LEVEL, DIDU_NAME, DIDU_VALUE, DIDU_TYPE left out when
// empty, DIDU_INDENT, TID, CODE_FILE, CODE_LINE and CODE_FUNC when known), and DIDU_DROPPED when ADropped is not 0 (the
// channel's own report of entries it dropped). The priority must already be within 0..7.
std::string JournalNativeEntry(const TDebugEntry& AEntry, std::string_view AIdentifier, uint64_t ADropped);

// Sends that datagram within ABudget (DatagramSend.h). Failed when journald is not there
// or refused the entry.
TSendResult SendToJournal(const TDebugEntry& AEntry, std::string_view AIdentifier, uint64_t ADropped,
                          TSendBudget& ABudget);

}  // namespace didu

// The debug-output channel: the system journal.
//
// Where /run/systemd/journal/socket exists, each entry goes to journald through its native
// protocol, spoken by the library itself on a datagram socket of its own (JournalChannel.h;
// not libsystemd, whose sender blocks): MESSAGE is the line, byte for byte (no line end is
// added; CR, LF and NUL pass through), PRIORITY the entry's syslog priority,
// SYSLOG_IDENTIFIER the executable's name, and a logger entry's pieces are fields of their
// own (DIDU_ID, DIDU_LEVEL, DIDU_NAME, DIDU_VALUE, DIDU_TYPE, DIDU_INDENT, TID), with the
// caller's CODE_FILE, CODE_LINE and CODE_FUNC (never the library's own). Fields are
// binary-safe and of any size: an entry too large for a datagram goes in a sealed memfd,
// so a screenshot of some megabytes arrives whole.
//
// Without a journal the entry goes as one RFC 3164 datagram to /dev/log,
// "<PRI>Mmm dd hh:mm:ss name[pid]: line" with facility LOG_USER, through the library's own
// socket: openlog/syslog(3) are never called, so the host program's syslog settings stay
// its own and no C library lock is inherited by a forked child. The datagram is one line
// of plain text: every C0 control character of the line (NUL, TAB, LF, CR, ESC, ...) travels
// as its Unicode control picture U+2400 + code ("␀", "␉", "␊", "␍", "␛"), and DEL as U+2421
// ("␡"), so that no value can end the line early or forge a line in a log file. An entry
// larger than the socket's datagram limit (about 200 KiB by default) is cut at a UTF-8
// character boundary and ends in "… [N bytes cut]", N counting the line's bytes left out.
//
// With neither listener the entry is dropped silently, as a debug channel with nobody
// watching should. Watch it with `journalctl -t <executable name> -f`.
//
// A call never waits long for a listener that does not read (journald stopped, a syslog
// daemon hung: its socket's queue fills up). The first send is non-blocking; a full queue
// is then waited for in the kernel, in slices of 5 ms, until the call has waited
// DebugOutputWaitLimit (50 ms) in all, everything it sends together (a slice may overrun
// that once: 60 ms at the very most). Then the entry is dropped and counted. A listener
// that took nothing from anybody during that wait is known to be stalled: later entries are
// not waited for at all, each tries one non-blocking send and is dropped and counted when
// that does not pass, until one passes. The first entry after drops is preceded by a
// report at the warning priority,
//   "N debug-channel entries were dropped while the channel was blocked"
// ("1 debug-channel entry was dropped ..."), which carries the count in the field
// DIDU_DROPPED too on the journal. An entry dropped because nobody listens at all is not
// counted. A forked child starts with no drops of its own.
//
// Every function here may be called from any thread, and in a child forked by a
// multi-threaded parent: nothing on the way takes a lock (the sockets, the executable's
// name and the counters are atomics set by compare-and-swap; the local clock's lock is
// released around fork).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace didu {

// How long one call waits, in all, for a listener's full queue before it drops its entry
// (plus at most two of DatagramSend.h's 5 ms slices, which the kernel may finish first).
inline constexpr std::chrono::milliseconds DebugOutputWaitLimit{50};

// Syslog priorities, as the journal's PRIORITY field and the datagram's <PRI> carry them.
inline constexpr int DebugPriorityError = 3;
inline constexpr int DebugPriorityWarning = 4;
inline constexpr int DebugPriorityNotice = 5;
inline constexpr int DebugPriorityInfo = 6;
inline constexpr int DebugPriorityDebug = 7;

// The pieces of a logger entry, each a journal field of its own. Empty texts are left out.
struct TDebugEntryFields {
  std::string_view Id = {};     // DIDU_ID, e.g. "5.2"
  std::string_view Level = {};  // DIDU_LEVEL, the level's name
  std::string_view Name = {};   // DIDU_NAME
  std::string_view Value = {};  // DIDU_VALUE
  std::string_view Type = {};   // DIDU_TYPE
  int32_t Indent = 0;           // DIDU_INDENT
  uint32_t ThreadId = 0;        // TID
  // Where the entry's call was made: CODE_FILE, CODE_LINE, CODE_FUNC, left out when the
  // line is 0.
  std::string_view CodeFile = {};
  uint32_t CodeLine = 0;
  std::string_view CodeFunction = {};
};

struct TDebugEntry {
  std::string_view Message;
  int Priority = DebugPriorityDebug;  // 0 (emergency) .. 7 (debug); others are clamped
  std::optional<TDebugEntryFields> Fields;
};

void OutputDebugEntry(const TDebugEntry& AEntry);

// A plain text message at the debug priority.
void OutputDebugString(std::string_view AMessage);

// Where the channel delivers; the system journal unless a test installed another sink,
// which receives each entry's Message.
using TDebugOutputSink = std::function<void(std::string_view AMessage)>;

// Diverts the channel to ASink for the lifetime of this object and restores the previous
// sink afterwards; an empty sink discards the messages. Scopes nest. Meant for tests:
// install and remove it while no other thread is writing to the channel.
class TScopedDebugOutputSink {
 public:
  explicit TScopedDebugOutputSink(TDebugOutputSink ASink);
  ~TScopedDebugOutputSink();
  TScopedDebugOutputSink(const TScopedDebugOutputSink&) = delete;
  TScopedDebugOutputSink& operator=(const TScopedDebugOutputSink&) = delete;

 private:
  TDebugOutputSink FSink;
  const TDebugOutputSink* FPrevious;
};

}  // namespace didu

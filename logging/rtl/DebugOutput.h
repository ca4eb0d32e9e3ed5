// The debug-output channel: the system log. Each message goes to syslog(3) at
// LOG_USER|LOG_DEBUG under the executable's name as its ident, one record per call,
// byte for byte (no line end is added; CR and LF pass through). Without a listener on
// /dev/log the message is dropped silently, as a debug channel with nobody watching
// should. Watch it with `journalctl -t <executable name> -f`.
//
// The first message calls openlog(3), which replaces whatever ident and options the
// host program gave openlog before. The channel carries C strings: a message is cut at
// its first NUL byte, and one larger than the socket's datagram limit (about 200 KiB
// by default) is dropped by the system log.
#pragma once

#include <functional>
#include <string_view>

namespace didu {

void OutputDebugString(std::string_view AMessage);

// Where OutputDebugString delivers; the system log unless a test installed another sink.
using TDebugOutputSink = std::function<void(std::string_view AMessage)>;

// Diverts OutputDebugString to ASink for the lifetime of this object and restores the
// previous sink afterwards; an empty sink discards the messages. Scopes nest. Meant for tests: install and remove it
// while no other thread is writing to the channel.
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

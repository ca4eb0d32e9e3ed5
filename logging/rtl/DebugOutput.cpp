#include "rtl/DebugOutput.h"

#include <syslog.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

#include "rtl/Paths.h"

namespace didu {
namespace {

std::atomic<const TDebugOutputSink*> gInstalledSink{nullptr};

void OpenSystemLog() {
  // openlog keeps the pointer, not a copy: the ident needs static storage that outlives
  // every other static object, hence a plain array rather than a std::string.
  static char ident[256];
  std::string name = ExecutableName();
  std::strncpy(ident, name.c_str(), sizeof ident - 1);
  openlog(ident, 0, LOG_USER);
}

void WriteToSystemLog(std::string_view AMessage) {
  static std::once_flag opened;
  std::call_once(opened, OpenSystemLog);
  int length = static_cast<int>(std::min<size_t>(AMessage.size(), INT_MAX));
  // Never pass the message as the format: it is data, "%" included.
  syslog(LOG_USER | LOG_DEBUG, "%.*s", length, AMessage.data());
}

}  // namespace

void OutputDebugString(std::string_view AMessage) {
  if (const TDebugOutputSink* sink = gInstalledSink.load(std::memory_order_acquire)) {
    if (*sink) (*sink)(AMessage);
    return;
  }
  WriteToSystemLog(AMessage);
}

TScopedDebugOutputSink::TScopedDebugOutputSink(TDebugOutputSink ASink)
    : FSink(std::move(ASink)), FPrevious(gInstalledSink.exchange(&FSink, std::memory_order_acq_rel)) {}

TScopedDebugOutputSink::~TScopedDebugOutputSink() { gInstalledSink.store(FPrevious, std::memory_order_release); }

}  // namespace didu

#include <atomic>

#include <diduzedido/core/OutputFormats.h>
#include <diduzedido/rtl/Reflection.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

namespace {
uint64_t NewGeneration() noexcept {
  static std::atomic<uint64_t> generations{0};
  return generations.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TQLXLoggerOutputFormats::TQLXLoggerOutputFormats()
    : FGeneration(NewGeneration()),
      FTimeStampFormat("[{%dt}]"),
      FTypeFormat("[Type: {%s}]"),
      FValueFormat("[Value: {%s}]"),
      FLogLevelFormat("[{%s}]"),
      FNameFormat("[Name: {%s}]"),
      FThreadIDFormat("[{%s}]"),
      FProcessIDFormat("[{%s}]"),
      FMemoryUsageFormat("[Memory usage: {%bt}]") {}

void TQLXLoggerOutputFormats::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TQLXLoggerOutputFormats*>(ASource);
  if (!source) {
    TPersistent::Assign(ASource);
    return;
  }
  FTimeStampFormat = source->FTimeStampFormat;
  FTypeFormat = source->FTypeFormat;
  FValueFormat = source->FValueFormat;
  FLogLevelFormat = source->FLogLevelFormat;
  FNameFormat = source->FNameFormat;
  FThreadIDFormat = source->FThreadIDFormat;
  FProcessIDFormat = source->FProcessIDFormat;
  FMemoryUsageFormat = source->FMemoryUsageFormat;
  FGeneration = NewGeneration();
}

void TQLXLoggerOutputFormats::Change(std::string& AFormat, const std::string& AValue) {
  AFormat = AValue;
  FGeneration = NewGeneration();
}

}  // namespace didu

// Published in the order a component stream writes them.
DIDU_REFLECT_BUILT_IN(OutputFormats) {
  using namespace didu;
  using F = TQLXLoggerOutputFormats;
  ReflectClass<F, TPersistent>("TQLXLoggerOutputFormats")
      .Published("TimeStampFormat", &F::TimeStampFormat, &F::SetTimeStampFormat)
      .Published("ProcessIDFormat", &F::ProcessIDFormat, &F::SetProcessIDFormat)
      .Published("ThreadIDFormat", &F::ThreadIDFormat, &F::SetThreadIDFormat)
      .Published("MemoryUsageFormat", &F::MemoryUsageFormat, &F::SetMemoryUsageFormat)
      .Published("LogLevelFormat", &F::LogLevelFormat, &F::SetLogLevelFormat)
      .Published("NameFormat", &F::NameFormat, &F::SetNameFormat)
      .Published("ValueFormat", &F::ValueFormat, &F::SetValueFormat)
      .Published("TypeFormat", &F::TypeFormat, &F::SetTypeFormat)
      .Constructor<>();
}

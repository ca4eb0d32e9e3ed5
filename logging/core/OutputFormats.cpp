/*
 * Keeps the logger's eight output format texts behind a mutex, together with a generation number
 * that is new on construction and on every Assign and Change. A reader holding a copied set can
 * tell it has gone stale by comparing numbers. CopyFormats hands out the texts and the number read
 * under one lock. The reflection block at the end publishes the eight texts as properties for
 * component streams.
 */
#include <atomic>

#include <diduzedido/core/OutputFormats.h>
#include <diduzedido/rtl/Reflection.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

namespace {
// Process-wide and starting from 1, so each call returns a number no earlier call returned, and no
// two format objects share a generation.
uint64_t NewGeneration() noexcept {
  static std::atomic<uint64_t> generations{0};
  return generations.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

TQLXLoggerOutputFormats::TQLXLoggerOutputFormats()
    : FGeneration(NewGeneration()), FFormats{"[{%dt}]", "[{%s}]",       "[{%s}]",        "[Memory usage: {%bt}]",
                                             "[{%s}]",  "[Name: {%s}]", "[Value: {%s}]", "[Type: {%s}]"} {}

void TQLXLoggerOutputFormats::Assign(const TPersistent* ASource) {
  const auto* source = dynamic_cast<const TQLXLoggerOutputFormats*>(ASource);
  if (!source) {
    TPersistent::Assign(ASource);
    return;
  }
  // Read whole before this object is locked: the source may be this object.
  TTexts formats;
  source->CopyFormats(formats);
  const std::lock_guard lock(FLock);
  FFormats = std::move(formats);
  // The generation changes even when the copied texts equal the old ones.
  FGeneration.store(NewGeneration(), std::memory_order_release);
}

uint64_t TQLXLoggerOutputFormats::CopyFormats(TTexts& ATexts) const {
  const std::lock_guard lock(FLock);
  for (size_t i = 0; i < Count; ++i) ATexts[i].assign(FFormats[i]);
  // Read under the same lock as the texts, so the number returned matches them.
  return FGeneration.load(std::memory_order_relaxed);
}

std::string TQLXLoggerOutputFormats::Get(size_t AIndex) const {
  const std::lock_guard lock(FLock);
  return FFormats[AIndex];
}

void TQLXLoggerOutputFormats::Change(size_t AIndex, const std::string& AValue) {
  const std::lock_guard lock(FLock);
  FFormats[AIndex] = AValue;
  FGeneration.store(NewGeneration(), std::memory_order_release);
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

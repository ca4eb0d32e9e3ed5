#include "rtl/IniNameIndex.h"

#include <chrono>
#include <exception>
#include <functional>
#include <random>
#include <utility>

namespace didu {

namespace {

// Drawn once per process: without it, names that share a probe chain could be found offline.
uint64_t ProcessHashKey() {
  static const uint64_t key = [] {
    try {
      std::random_device device;
      return (uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
      return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
  }();
  return key;
}

}  // namespace

uint32_t TIniNameIndex::Hash(std::string_view AFold) noexcept {
  // The SplitMix64 finaliser spreads the key over every bit of the result.
  uint64_t hash = std::hash<std::string_view>{}(AFold) ^ ProcessHashKey();
  hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
  return static_cast<uint32_t>(hash ^ (hash >> 31));
}

void TIniNameIndex::Clear() noexcept {
  FSlots.clear();
  FCount = 0;
}

void TIniNameIndex::Reserve(size_t ACount) {
  size_t slots = 8;
  while (slots < 2 * ACount) slots *= 2;
  if (slots <= FSlots.size()) return;
  std::vector<TSlot> old = std::exchange(FSlots, std::vector<TSlot>(slots));
  for (const TSlot& slot : old) {
    if (slot.Position == kEmpty) continue;
    size_t i = slot.Hash & Mask();
    while (FSlots[i].Position != kEmpty) i = (i + 1) & Mask();
    FSlots[i] = slot;
  }
}

void TIniNameIndex::Grow() { Reserve(2 * FCount + 2); }

}  // namespace didu

// The INI reader's index from folded names (of sections, or of the keys of one section) to
// the position of the first name of each fold.
//
// A 16 MiB file holds hundreds of thousands of names, and a node-based hash map spends a
// memory allocation and several cache misses on each: open addressing over one array of
// (hash, position) pairs costs about one probe. Names with equal hashes are told apart by
// asking the caller for the fold at a stored position. The hashes are keyed per process,
// so that a file cannot be made of names that all land on the same probe chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace didu {

class TIniNameIndex {
 public:
  static uint32_t Hash(std::string_view AFold) noexcept;

  bool Empty() const noexcept { return FCount == 0; }
  void Clear() noexcept;
  // Room for ACount names without growing.
  void Reserve(size_t ACount);

  // Adds the fold at APosition unless a name of that fold is there: the first one stays.
  // AFoldAt(position) answers the fold of the name at a stored position.
  template <class TFoldAt>
  void Insert(std::string_view AFold, uint32_t AHash, uint32_t APosition, const TFoldAt& AFoldAt) {
    if (2 * (FCount + 1) > FSlots.size()) Grow();
    for (size_t i = AHash & Mask();; i = (i + 1) & Mask()) {
      TSlot& slot = FSlots[i];
      if (slot.Position == kEmpty) {
        slot = {AHash, APosition};
        ++FCount;
        return;
      }
      if (slot.Hash == AHash && AFoldAt(slot.Position) == AFold) return;
    }
  }

  template <class TFoldAt>
  std::optional<uint32_t> Find(std::string_view AFold, uint32_t AHash, const TFoldAt& AFoldAt) const {
    if (FSlots.empty()) return std::nullopt;
    for (size_t i = AHash & Mask();; i = (i + 1) & Mask()) {
      const TSlot& slot = FSlots[i];
      if (slot.Position == kEmpty) return std::nullopt;
      if (slot.Hash == AHash && AFoldAt(slot.Position) == AFold) return slot.Position;
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct TSlot {
    uint32_t Hash = 0;
    uint32_t Position = kEmpty;
  };

  size_t Mask() const noexcept { return FSlots.size() - 1; }
  void Grow();

  std::vector<TSlot> FSlots;  // a power of two in size, at most half full
  size_t FCount = 0;
};

}  // namespace didu

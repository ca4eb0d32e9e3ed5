/*
 * Renders a piece from its slot's compiled format, compiling afresh only when the text differs
 * from the compiled one, and counts renders under way on each slot.
 */
#include "core/PieceFormats.h"

namespace didu {

namespace {

// Counts one render of a slot for as long as it runs, also when it raises.
class TSlotUse {
 public:
  explicit TSlotUse(uint32_t& ARenders) noexcept : FRenders(ARenders) { ++FRenders; }
  ~TSlotUse() { --FRenders; }
  TSlotUse(const TSlotUse&) = delete;
  TSlotUse& operator=(const TSlotUse&) = delete;

 private:
  uint32_t& FRenders;
};

}  // namespace

void TPieceFormats::Append(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat,
                           std::span<const TValue> AValues, TFormatHost& AHost) {
  TSlot& slot = FSlots[static_cast<size_t>(APiece)];
  const bool current = slot.Compiled && slot.Compiled->Source() == AFormat;
  // A slot is recompiled only while no render of it is under way; the count is raised after any
  // swap, so it covers the render below.
  if (!current && slot.Renders > 0) {
    const TCompiledFormat own(AFormat);
    AppendCompiledFormat(AOutput, own, AValues, AHost);
    return;
  }
  if (!current) slot.Compiled = std::make_unique<const TCompiledFormat>(AFormat);
  const TSlotUse use(slot.Renders);
  AppendCompiledFormat(AOutput, *slot.Compiled, AValues, AHost);
}

}  // namespace didu

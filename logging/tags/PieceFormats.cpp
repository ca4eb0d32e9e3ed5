/*
 * Renders the logger's pieces through one slot per piece, which holds the compiled form, the
 * generation it was last known current in, a count of renders under way, and cached output.
 * Append, AppendBareText and AppendSoleDateTime all get the compiled form from Current. Cached
 * text is reused only in the generation it was stored for. A time stamp is cached by the span of
 * moments its text holds for; other pieces are cached by key.
 */
#include "tags/PieceFormats.h"

#include "tags/FormatLanguageRules.h"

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
  // Refers to a counter inside FSlots, so the slot outlives each TSlotUse.
  uint32_t& FRenders;
};

}  // namespace

// A matching generation skips the text comparison. A new generation with unchanged text only
// records that generation. Replacing Compiled while Renders > 0 would destroy the form an outer
// render is still walking, so null is returned instead.
const TCompiledFormat* TPieceFormats::Current(TSlot& ASlot, const std::string& AFormat, uint64_t AGeneration) {
  if (ASlot.Compiled && ASlot.Generation == AGeneration) return ASlot.Compiled.get();
  const bool current = ASlot.Compiled && ASlot.Compiled->Source() == AFormat;
  if (!current && ASlot.Renders > 0) return nullptr;
  if (!current) ASlot.Compiled = std::make_unique<const TCompiledFormat>(AFormat);
  ASlot.Generation = AGeneration;
  return ASlot.Compiled.get();
}

void TPieceFormats::Append(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat, uint64_t AGeneration,
                           std::span<const TValue> AValues, TFormatHost& AHost) {
  TSlot& slot = FSlots[static_cast<size_t>(APiece)];
  const TCompiledFormat* compiled = Current(slot, AFormat, AGeneration);
  if (!compiled) {
    // The slot keeps its old form, so a later render, once Renders is back at zero, compiles the
    // new text into the slot.
    const TCompiledFormat own(AFormat);
    AppendCompiledFormat(AOutput, own, AValues, AHost);
    return;
  }
  // Counted only around the slot's own form, because a custom tag's handler may call Append for
  // this piece again.
  const TSlotUse use(slot.Renders);
  AppendCompiledFormat(AOutput, *compiled, AValues, AHost);
}

bool TPieceFormats::AppendBareText(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat,
                                   uint64_t AGeneration, std::string_view AText) {
  const TCompiledFormat* compiled = Current(FSlots[static_cast<size_t>(APiece)], AFormat, AGeneration);
  if (!compiled || !compiled->IsBareText()) return false;
  const std::string_view before = compiled->Tags().front().LiteralBefore;
  const std::string_view after = compiled->LiteralAfter();
  // Reserving first means the three appends reallocate at most once.
  AOutput.reserve(AOutput.size() + before.size() + AText.size() + after.size());
  AOutput.append(before).append(AText).append(after);
  return true;
}

bool TPieceFormats::AppendSoleDateTime(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat,
                                       uint64_t AGeneration, TDateTime AMoment) {
  TSlot& slot = FSlots[static_cast<size_t>(APiece)];
  // The piece holds for every moment its date-time text holds for (a second, mostly).
  if (slot.RememberedGeneration == AGeneration && slot.RememberedMoments.Contains(AMoment)) {
    AOutput += slot.Remembered;
    return true;
  }
  const TCompiledFormat* compiled = Current(slot, AFormat, AGeneration);
  if (!compiled || compiled->Tags().size() != 1 || compiled->Tags().front().Rule != TTagRule::DateTime) return false;
  // A date-time tag calls nothing that could render this piece again, so no use is counted.
  const TCompiledTag& tag = compiled->Tags().front();
  const size_t start = AOutput.size();
  AOutput += tag.LiteralBefore;
  TDateTimeSpan holds;
  AppendFormattedDateTime(AOutput, DateTimeTagPattern(tag), AMoment, holds);
  AOutput += compiled->LiteralAfter();
  // substr(start) takes the literals and the date text, which is exactly what this call appended.
  Keep(slot, holds, AGeneration, std::string_view(AOutput).substr(start));
  return true;
}

bool TPieceFormats::AppendRemembered(std::string& AOutput, TPieceFormat APiece, const void* AKey,
                                     uint64_t AGeneration) const {
  // A null key is never looked up.
  if (!AKey) return false;
  for (const TKeyedPiece& kept : FSlots[static_cast<size_t>(APiece)].Keyed) {
    if (kept.Key != AKey) continue;
    if (kept.Generation != AGeneration) return false;
    AOutput += kept.Text;
    return true;
  }
  return false;
}

void TPieceFormats::Remember(TPieceFormat APiece, const void* AKey, uint64_t AGeneration, std::string_view ARendered) {
  TSlot& slot = FSlots[static_cast<size_t>(APiece)];
  TKeyedPiece* target = nullptr;
  // Reusing the key's own entry keeps each key in at most one entry. A new key takes the
  // round-robin position, so with four entries a fifth key replaces the first one written.
  for (TKeyedPiece& kept : slot.Keyed)
    if (kept.Key == AKey) target = &kept;
  if (!target) {
    target = &slot.Keyed[slot.NextKeyed];
    slot.NextKeyed = (slot.NextKeyed + 1) % kKeyedPieces;
  }
  target->Key = AKey;
  target->Generation = AGeneration;
  target->Text.assign(ARendered);
}

void TPieceFormats::Keep(TSlot& ASlot, TDateTimeSpan AMoments, uint64_t AGeneration, std::string_view ARendered) {
  ASlot.Remembered.assign(ARendered);
  ASlot.RememberedMoments = AMoments;
  ASlot.RememberedGeneration = AGeneration;
}

}  // namespace didu

// The logger's piece formats, each compiled once and rendered straight from its compiled
// form: a piece then costs no parse and no lookup of its format by text. A slot notices a
// changed format by the format object's generation, and then by comparing the text it compiled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <diduzedido/tags/FormatLanguage.h>

#include "rtl/FormattedDateTime.h"
#include "tags/CompiledFormat.h"

namespace didu {

// The pieces of an entry that the logger's format object has a format for.
enum class TPieceFormat : uint8_t { TimeStamp, ProcessID, ThreadID, MemoryUsage, LogLevel, Name, Value, Type };

class TPieceFormats {
 public:
  // Appends AFormat, the current text of APiece's format, rendered with AValues; AGeneration
  // is the generation of the format object AFormat belongs to. A render nested inside a render
  // of the same piece (a custom tag whose handler logs) that finds the format changed compiles
  // a form of its own, so the outer one's stays intact.
  void Append(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat, uint64_t AGeneration,
              std::span<const TValue> AValues, TFormatHost& AHost);
  // The same for a string value AText, when the format is one bare "%s" tag between literals
  // (the defaults of the level, name, value and type pieces): appends the text between them,
  // with no value made and no tag walked. Answers false, appending nothing, otherwise.
  bool AppendBareText(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat, uint64_t AGeneration,
                      std::string_view AText);
  // The same for a date-time value, when the format is one date-time tag between literals
  // (the default time stamp's). The piece is remembered for the moments its text holds for,
  // mostly the second it shows, and appended again for them.
  bool AppendSoleDateTime(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat, uint64_t AGeneration,
                          TDateTime AMoment);

  // A piece whose text never changes for a key (a level, a type) renders the same while its
  // format stays: Remember keeps the piece ARendered rendered for AKey in generation
  // AGeneration, and AppendRemembered appends it again for the same key and generation
  // (answering false, appending nothing, for any other). A few keys are kept per piece, so
  // that entries of several types (a formatted entry's values, an object's members) do not
  // push each other out. Only a render that calls nothing of the caller's (a bare text) may
  // be remembered.
  bool AppendRemembered(std::string& AOutput, TPieceFormat APiece, const void* AKey, uint64_t AGeneration) const;
  void Remember(TPieceFormat APiece, const void* AKey, uint64_t AGeneration, std::string_view ARendered);

 private:
  struct TKeyedPiece {
    const void* Key = nullptr;
    uint64_t Generation = 0;
    std::string Text;
  };
  static constexpr size_t kKeyedPieces = 4;

  struct TSlot {
    std::unique_ptr<const TCompiledFormat> Compiled;
    uint64_t Generation = 0;  // a generation in which Compiled was known current
    uint32_t Renders = 0;     // renders of this piece under way on the thread that owns these formats
    // The last render remembered for the moments a time stamp's text holds for.
    TDateTimeSpan RememberedMoments;
    uint64_t RememberedGeneration = 0;
    std::string Remembered;
    // Renders remembered for keys (AppendRemembered), the oldest replaced first.
    std::array<TKeyedPiece, kKeyedPieces> Keyed;
    size_t NextKeyed = 0;
  };

  // The slot's compiled form of AFormat, compiled anew if AFormat changed, or null when it
  // changed while a render of the slot is under way.
  const TCompiledFormat* Current(TSlot& ASlot, const std::string& AFormat, uint64_t AGeneration);
  // Remembers ARendered in the slot for the moments AMoments.
  static void Keep(TSlot& ASlot, TDateTimeSpan AMoments, uint64_t AGeneration, std::string_view ARendered);

  static constexpr size_t kPieces = static_cast<size_t>(TPieceFormat::Type) + 1;
  std::array<TSlot, kPieces> FSlots;
};

}  // namespace didu

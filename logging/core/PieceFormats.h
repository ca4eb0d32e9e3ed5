// The logger's piece formats, each compiled once and rendered straight from its compiled
// form: a piece then costs no parse and no lookup of its format by text. A slot notices a
// changed format text by comparing it with the text it compiled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <diduzedido/core/FormatLanguage.h>

#include "core/CompiledFormat.h"

namespace didu {

// The pieces of an entry that the logger's format object has a format for.
enum class TPieceFormat : uint8_t { TimeStamp, ProcessID, ThreadID, MemoryUsage, LogLevel, Name, Value, Type };

class TPieceFormats {
 public:
  // Appends AFormat, the current text of APiece's format, rendered with AValues. A render
  // nested inside a render of the same piece (a custom tag whose handler logs) that finds
  // the format changed compiles a form of its own, so the outer one's stays intact.
  void Append(std::string& AOutput, TPieceFormat APiece, const std::string& AFormat, std::span<const TValue> AValues,
              TFormatHost& AHost);

 private:
  struct TSlot {
    std::unique_ptr<const TCompiledFormat> Compiled;
    uint32_t Renders = 0;  // renders of this piece under way on the logger's thread
  };

  static constexpr size_t kPieces = static_cast<size_t>(TPieceFormat::Type) + 1;
  std::array<TSlot, kPieces> FSlots;
};

}  // namespace didu

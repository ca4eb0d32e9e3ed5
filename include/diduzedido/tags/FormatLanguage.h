// The output format language: literal text with tags in braces ("[Value: {%s}]",
// "{%d} of {%d}", "{%bt}", "{%dt}", "{%pichex}"), each tag rendering the next value of
// an array by a rule chosen from the letters of the tag; "{@file}", "{@line}" and
// "{@function}" render where the entry's call was made and take no value.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <diduzedido/rtl/SourceLocation.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/rtl/Values.h>

namespace didu {

// What rendering asks of its caller: the picture operations and the handler of tags that
// no built-in rule takes. The logger is the host of its own formats.
class TFormatHost {
 public:
  virtual bool IsPicture(const TValue& AValue) = 0;
  // The picture's bytes, or nullptr; the caller owns the stream.
  virtual std::unique_ptr<TStream> GetPictureAsStream(const TValue& AValue) = 0;
  virtual std::string GetPictureAsString(const TValue& AValue) = 0;
  // A tag no rule takes: AResult starts empty and becomes the tag's text.
  virtual void FormatCustomTag(const TValue& AValue, std::string_view AFormat, std::string& AResult) = 0;
  // Where the entry being rendered was made, for the tags {@file}, {@line} and {@function};
  // not known unless the host renders entries.
  virtual TSourceLocation EntryLocation() { return {}; }

 protected:
  ~TFormatHost() = default;
};

// Renders AFormat with AValues. Each distinct format is parsed once and the parsed form
// reused; the result is the same as rendering it anew. Errors of the formatting routine
// (EConvertError) leave at once.
std::string RenderOutputFormat(std::string_view AFormat, std::span<const TValue> AValues, TFormatHost& AHost);

// The same rendering appended to AOutput, which keeps its capacity from one entry to the
// next. On an error AOutput holds part of the result; callers discard it.
void AppendOutputFormat(std::string& AOutput, std::string_view AFormat, std::span<const TValue> AValues,
                        TFormatHost& AHost);

// The byte-size text of the "BT" rule: 512 Bytes, 1.50 KB, 11.77 MB.
std::string FormatSize(long double ASize, std::string_view AForceFormat, std::string_view ADecimals);

}  // namespace didu

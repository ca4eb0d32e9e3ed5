// Feeds arbitrary bytes to the registry tool's import parser: it must either refuse them
// with a line number or give keys whose text form parses back to the same keys and is
// its own fixed point. The same bytes as a name or a string must survive formatting.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "RegText.h"

namespace {

using namespace didu::regtool;

void Require(bool ACondition) {
  if (!ACondition) __builtin_trap();
}

void ExerciseDocument(std::string_view ABytes) {
  std::vector<TRegTextKey> keys;
  try {
    keys = ParseRegText(ABytes);
  } catch (const ERegTextError& error) {
    Require(error.Line() >= 1);
    return;
  }
  const std::string text = FormatRegText(keys);
  Require(ParseRegText(text) == keys);
  Require(FormatRegText(ParseRegText(text)) == text);
}

void ExerciseEscapes(std::string_view ABytes) {
  const std::string bytes(ABytes);
  const bool usableAsKeyName = !bytes.empty() && bytes.find('\\') == std::string::npos;
  const std::vector<TRegTextKey> keys = {
      {usableAsKeyName ? std::vector<std::string>{bytes} : std::vector<std::string>{},
       {{bytes, TRegTextValueKind::String, bytes, 0}, {bytes + "d", TRegTextValueKind::Dword, {}, 7}}}};
  Require(ParseRegText(FormatRegText(keys)) == keys);
}

void ExerciseKeyPath(std::string_view ABytes) {
  try {
    for (const std::string& name : ParseKeyPath(ABytes)) Require(!name.empty() && name.find('\\') == std::string::npos);
  } catch (const std::invalid_argument&) {
    // not a key path
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);
  ExerciseDocument(bytes);
  ExerciseEscapes(bytes);
  ExerciseKeyPath(bytes);
  return 0;
}

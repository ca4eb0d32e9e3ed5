// The tag language with arbitrary format text. The first bytes choose the values (numbers,
// texts, Booleans, a stream, an array, the empty value); the rest is the format. Rendering
// either succeeds or raises one of the library's exceptions, and the same input renders
// the same text twice (the second time from the cached parse).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/tags/FormatLanguage.h>

namespace {

constexpr size_t kMaxValues = 6;

// Tags no rule takes render their own text, so they show up in the output.
class TFuzzHost final : public didu::TFormatHost {
 public:
  bool IsPicture(const didu::TValue&) override { return false; }
  std::unique_ptr<didu::TStream> GetPictureAsStream(const didu::TValue&) override { return nullptr; }
  std::string GetPictureAsString(const didu::TValue&) override { return "picture"; }
  void FormatCustomTag(const didu::TValue&, std::string_view AFormat, std::string& AResult) override {
    AResult = AFormat;
  }
};

// Values and the streams they point at; rebuilt for every render, since reading a stream
// moves its position.
struct TFuzzValues {
  std::vector<std::unique_ptr<didu::TMemoryStream>> Streams;
  std::vector<didu::TValue> Values;
};

didu::TValue ValueFor(uint8_t AByte, TFuzzValues& AOwner) {
  const int parameter = AByte >> 3;
  switch (AByte & 7) {
    case 0: return int32_t{(parameter - 16) * 1000003};
    case 1: return std::string(static_cast<size_t>(parameter % 4), static_cast<char>('a' + parameter));
    case 2: return (parameter & 1) != 0;
    case 3: {
      auto stream = std::make_unique<didu::TMemoryStream>();
      const std::string bytes(static_cast<size_t>(parameter % 6), static_cast<char>(AByte));
      stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      stream->SetPosition(parameter % 3);
      AOwner.Streams.push_back(std::move(stream));
      return static_cast<didu::TStream*>(AOwner.Streams.back().get());
    }
    case 4: return std::vector<int>(static_cast<size_t>(parameter % 4), parameter);
    case 5: return didu::TValue();
    case 6: return int64_t{parameter} << 40;
    default: return parameter / 3.0;
  }
}

std::unique_ptr<TFuzzValues> ValuesFrom(std::string_view ASelectors) {
  auto owner = std::make_unique<TFuzzValues>();
  for (const char selector : ASelectors) owner->Values.push_back(ValueFor(static_cast<uint8_t>(selector), *owner));
  return owner;
}

// The rendered text, or the error's message behind a mark no text can start with.
std::string Outcome(std::string_view AFormat, std::string_view ASelectors) {
  const std::unique_ptr<TFuzzValues> values = ValuesFrom(ASelectors);
  TFuzzHost host;
  try {
    return didu::RenderOutputFormat(AFormat, values->Values, host);
  } catch (const didu::Exception& error) {
    return std::string("\0error:", 7) + error.Message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
  if (input.empty()) return 0;
  const size_t count = std::min<size_t>(static_cast<uint8_t>(input[0]) % (kMaxValues + 1), input.size() - 1);
  const std::string_view selectors = input.substr(1, count);
  const std::string_view format = input.substr(1 + count);

  if (Outcome(format, selectors) != Outcome(format, selectors)) __builtin_trap();
  return 0;
}

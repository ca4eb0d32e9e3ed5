// Time per byte of the two scanners of outside text, StripHTML and the tag language, on
// inputs of 1 KB, 1 MB and 10 MB: ordinary text and adversarial text ("<br>" tags, "{"
// characters by the hundred thousand). Flat bytes per second across sizes means linear.
#include <span>
#include <string>

#include <diduzedido/tags/FormatLanguage.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

enum TInputKind : int64_t { ikOrdinary, ikAdversarial };

// APiece repeated to ASize bytes.
std::string Repeat(std::string_view APiece, int64_t ASize) {
  std::string text;
  text.reserve(static_cast<size_t>(ASize) + APiece.size());
  while (static_cast<int64_t>(text.size()) < ASize) text += APiece;
  text.resize(static_cast<size_t>(ASize));
  return text;
}

void SizeArguments(benchmark::internal::Benchmark* ABenchmark) {
  ABenchmark->ArgNames({"kind", "bytes"});
  for (int64_t kind : {ikOrdinary, ikAdversarial})
    for (int64_t size : {int64_t{1} << 10, int64_t{1} << 20, int64_t{10} << 20}) ABenchmark->Args({kind, size});
}

void BM_StripHTML(benchmark::State& AState) {
  const std::string input = AState.range(0) == ikOrdinary
                                ? Repeat("<p class='x'>Some <b>bold</b> text &amp; more</p>\r\n", AState.range(1))
                                : Repeat("<br>", AState.range(1));
  for (auto _ : AState) benchmark::DoNotOptimize(TQLXLoggerUtils::StripHTML(input));
  AState.SetBytesProcessed(AState.iterations() * AState.range(1));
}
BENCHMARK(BM_StripHTML)->Apply(SizeArguments);

class TPlainHost final : public TFormatHost {
 public:
  bool IsPicture(const TValue&) override { return false; }
  std::unique_ptr<TStream> GetPictureAsStream(const TValue&) override { return nullptr; }
  std::string GetPictureAsString(const TValue&) override { return {}; }
  void FormatCustomTag(const TValue&, std::string_view, std::string&) override {}
};

void BM_TagLanguage(benchmark::State& AState) {
  const std::string format = AState.range(0) == ikOrdinary
                                 ? Repeat("[Value: {%s}] and {%d} of {%.2f} items, ", AState.range(1))
                                 : Repeat("{", AState.range(1));
  const TValue values[] = {TValue(std::string("abc")), TValue(42), TValue(1.5)};
  TPlainHost host;
  // A format is compiled on its first use and kept: the loop measures rendering alone, as
  // a run of several iterations always did.
  benchmark::DoNotOptimize(RenderOutputFormat(format, values, host));
  for (auto _ : AState) benchmark::DoNotOptimize(RenderOutputFormat(format, values, host));
  AState.SetBytesProcessed(AState.iterations() * AState.range(1));
}
BENCHMARK(BM_TagLanguage)->Apply(SizeArguments);

}  // namespace

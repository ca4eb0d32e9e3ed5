// One entry built into memory as the HTML handler's table row, to set beside the text
// handler's line for the same entry (BM_TextHandlerLineIntoMemory): the cost of the
// rendering and the colour over the plain line.
#include <string>

#include <diduzedido/core/Logger.h>
#include <diduzedido/handlers/HtmlOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

// The handler's row builder, reached without a file.
class THtmlRow : public TQLXLoggerHtmlOutputHandler {
 public:
  using TQLXLoggerHtmlOutputHandler::GetOutputText;
};

void BM_HtmlHandlerRowIntoMemory(benchmark::State& AState) {
  const TQLXLoggerOutputInformation entry = RenderedEntry();
  THtmlRow handler;
  const uint64_t before = AllocationCount();
  for (auto _ : AState) benchmark::DoNotOptimize(handler.GetOutputText(entry));
  ReportAllocations(AState, before);
}
BENCHMARK(BM_HtmlHandlerRowIntoMemory);

}  // namespace

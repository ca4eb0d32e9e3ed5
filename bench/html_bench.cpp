// One entry built into memory as the HTML handler's table row, to set beside the text
// handler's line for the same entry (BM_TextHandlerLineIntoMemory): the cost of the
// rendering and the colour over the plain line.
#include <diduzedido/handlers/HtmlOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

using THtmlRow = TInMemory<TQLXLoggerHtmlOutputHandler>;
BENCHMARK_TEMPLATE(BM_LineIntoMemory, THtmlRow)->Name("BM_HtmlHandlerRowIntoMemory");

}  // namespace

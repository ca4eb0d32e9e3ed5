// One entry built into memory as the JSON handler's line, next to the text handler's line
// for the same entry: the cost of the structure over the plain line.
#include <string>

#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/handlers/JsonOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

using TTextLine = TInMemory<TQLXLoggerTextOutputHandler>;
using TJsonLine = TInMemory<TQLXLoggerJsonOutputHandler>;

BENCHMARK_TEMPLATE(BM_LineIntoMemory, TTextLine)->Name("BM_TextHandlerLineIntoMemory");
BENCHMARK_TEMPLATE(BM_LineIntoMemory, TJsonLine)->Name("BM_JsonHandlerLineIntoMemory");

BENCHMARK_TEMPLATE(BM_EntryIntoMemory, TTextLine)->Name("BM_TextHandlerEntryIntoMemory");
BENCHMARK_TEMPLATE(BM_EntryIntoMemory, TJsonLine)->Name("BM_JsonHandlerEntryIntoMemory");

}  // namespace

// Time per byte of loading a logger's configuration from an INI file made to be slow: many
// sections before the first "General", a "General" with many keys before the ones the
// logger reads, then the "General" and handler sections repeated, each of which makes the
// load look the settings up again. Sizes 1 KB, 16 KB and 16 MiB (the largest file read);
// flat bytes per second across sizes means the load is linear. A second benchmark looks
// up one key in the parsed files: its time must not grow with the file.
#include <fstream>
#include <string>

#include <diduzedido/DIDUzedidoCore.h>

#include "BenchSupport.h"
#include "rtl/IniFiles.h"

namespace {

using namespace didu;
using namespace didu::bench;

constexpr std::string_view kSettings =
    "Active=1\r\nExceptionHandling=0\r\nTimeStampOutputMode=0\r\nFilters=0;1;2;3\r\n"
    "LogLevelFilters=0;1;2;3;4;5;6;7\r\nOutputs=0;4;5;6;7\r\nTimeStampFormat=[{%dt}]\r\n"
    "LogLevelFormat=[{%s}]\r\nNameFormat=[Name: {%s}]\r\nValueFormat=[Value: {%s}]\r\nTypeFormat=[Type: {%s}]\r\n";
constexpr std::string_view kRepeatedSections = "[General]\r\n[Unmanaged.0.TQLXLoggerConsoleOutputHandler]\r\n";

// A third of the bytes each: distinct sections, keys of the first "General", and repeated
// sections that each send the load back to the first ones.
std::string CraftedIni(size_t ASize) {
  std::string text;
  text.reserve(ASize + 256);
  for (size_t i = 0; text.size() < ASize / 3; ++i) text += "[Section." + std::to_string(i) + "]\r\nName=Value\r\n";
  text += "[General]\r\n";
  for (size_t i = 0; text.size() < 2 * ASize / 3; ++i) text += "Key" + std::to_string(i) + "=x\r\n";
  text += kSettings;
  while (text.size() + kRepeatedSections.size() <= ASize) text += kRepeatedSections;
  return text;
}

void SizeArguments(benchmark::internal::Benchmark* ABenchmark) {
  ABenchmark->ArgName("bytes");
  for (int64_t size : {int64_t{1} << 10, int64_t{16} << 10, int64_t{16} << 20}) ABenchmark->Arg(size);
}

void BM_IniLoad(benchmark::State& AState) {
  const std::string text = CraftedIni(static_cast<size_t>(AState.range(0)));
  TScratchFile file;
  std::ofstream(file.Path(), std::ios::binary) << text;
  TQLXCustomLogger logger;
  TQLXLoggerConsoleOutputHandler unmanaged;  // what the Unmanaged sections configure
  logger.RegisterOutputHandler(&unmanaged);
  for (auto _ : AState) logger.LoadConfigurationFromFile(nullptr, file.Path());
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniLoad)->Apply(SizeArguments);

void BM_IniLookup(benchmark::State& AState) {
  const TIniDocument document = TIniDocument::Parse(CraftedIni(static_cast<size_t>(AState.range(0))));
  for (auto _ : AState) benchmark::DoNotOptimize(document.Value("general", "typeformat"));
}
BENCHMARK(BM_IniLookup)->Apply(SizeArguments);

}  // namespace

// Feeds arbitrary bytes to the INI reader as a file's content: every read must work, the
// parsed text must survive a write-and-read cycle, and a value written must read back.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/IniDocument.h"
#include "rtl/IniFiles.h"

namespace {

using didu::TIniDocument;
using didu::TIniFile;

void Require(bool ACondition) {
  if (!ACondition) __builtin_trap();
}

void ExerciseDocument(std::string_view ABytes) {
  TIniDocument document = TIniDocument::Parse(ABytes);
  const std::string text = document.Serialize();
  Require(TIniDocument::Parse(text).Serialize() == text);
  for (const std::string& section : document.SectionNames())
    for (const auto& [key, value] : document.KeyValues(section)) Require(document.Value(section, key).has_value());

  const std::string section = document.SectionNames().empty() ? "S" : document.SectionNames().front();
  const std::string value(ABytes.substr(0, 64));
  try {
    document.SetValue(section, "Key", value);
    Require(document.Value(section, "Key") == value);
    Require(TIniDocument::Parse(document.Serialize()).Value(section, "Key") == value);
  } catch (const didu::EIniFileException&) {
    // names or values that an INI line cannot hold are refused
  }
}

// The same bytes through the file API, from a memory file so no disk is touched.
void ExerciseFile(std::string_view ABytes) {
  const int fd = ::memfd_create("ini_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, ABytes.data(), ABytes.size()) == static_cast<ssize_t>(ABytes.size())) {
    const TIniFile ini("/proc/self/fd/" + std::to_string(fd));
    try {
      for (const std::string& section : ini.ReadSections()) {
        Require(ini.SectionExists(section));
        for (const std::string& key : ini.ReadSection(section)) {
          Require(ini.ValueExists(section, key));
          (void)ini.ReadString(section, key, "");
          (void)ini.ReadInteger(section, key, 0);
          (void)ini.ReadBool(section, key, false);
        }
        (void)ini.ReadSectionValues(section);
      }
    } catch (const didu::EIniFileException&) {
      // /proc not mounted: nothing to read
    }
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);
  ExerciseDocument(bytes);
  ExerciseFile(bytes);
  return 0;
}

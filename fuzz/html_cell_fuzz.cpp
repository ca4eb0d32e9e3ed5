// A logged text as the content of a cell of the HTML page, on any bytes: what it gives is a
// cell's content already (read again, it reads the same), so nothing of it is left open
// for the row's own mark-up to close or to swallow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/HtmlCell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view text(reinterpret_cast<const char*>(AData), ASize);
  std::string cell;
  didu::AppendCellMarkup(text, "<br>", cell);
  // Line breaks inside a tag become blanks, so only texts without them read the same twice.
  if (text.find_first_of("\r\n") == std::string_view::npos) {
    std::string again;
    didu::AppendCellMarkup(cell, "<br>", again);
    if (again != cell) __builtin_trap();
  }
  return 0;
}

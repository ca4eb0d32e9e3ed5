// The one application object a GUI test program may have, made on first use and kept
// until the process ends (Qt does not survive a second QApplication). Headless unless the
// caller chose a platform.
#pragma once

#include <cstdlib>

#include <diduzedido/vcl/Application.h>

namespace didu::test_support {

inline TApplication& TestApplication() {
  static int count = 1;
  static char name[] = "didu_gui_tests";
  static char* arguments[] = {name, nullptr};
  static TApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new TApplication(count, arguments);
  }();
  return *application;
}

}  // namespace didu::test_support

// fontconfig, which Qt asks for fonts, keeps caches it never frees; LeakSanitizer would
// report them as leaks of the test. Used once per GUI test program, in one test file:
//   DIDU_IGNORE_FONTCONFIG_LEAKS();
#define DIDU_IGNORE_FONTCONFIG_LEAKS() \
  extern "C" [[gnu::used]] const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

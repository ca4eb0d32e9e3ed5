// An INI file in a scratch folder, with the text a test gives it and an object reading it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "rtl/IniFiles.h"
#include "support/ScratchDir.h"

namespace didu::test_support {

class IniFileTest : public ::testing::Test {
 protected:
  // A file with the given text and an object reading it.
  TIniFile& Given(std::string_view AText) {
    WriteFileBytes(FPath, AText);
    FIni = std::make_unique<TIniFile>(FPath);
    return *FIni;
  }
  std::string Text() const { return ReadFileBytes(FPath); }

  TScratchDir FScratch;
  std::string FPath = FScratch.File("config.ini");
  std::unique_ptr<TIniFile> FIni;
};

}  // namespace didu::test_support

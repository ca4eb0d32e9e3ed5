// A handler class of a user's own declares its settings once, on its published
// properties, and the INI file and the registry keep them without an override.
#include "config/HandlerSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/handlers/HandlerSetting.h>
#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

#include "config/IniSectionValues.h"
#include "config/RegistryKeyValues.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {

// An ordinal with no enumerator, such as 7, cannot be used when it is read back.
enum class TSettingsTestShade : uint8_t { stPale, stDark };

// Each property starts at the value its reflected rule gives as Missing: 10, "none" and stPale.
class TSettingsTestHandler : public TQLXLoggerBaseOutputHandler {
 public:
  int32_t Limit() const { return FLimit; }
  void SetLimit(int32_t AValue) { FLimit = AValue; }
  const std::string& Label() const { return FLabel; }
  void SetLabel(const std::string& AValue) { FLabel = AValue; }
  TSettingsTestShade Shade() const { return FShade; }
  void SetShade(TSettingsTestShade AValue) { FShade = AValue; }

 protected:
  // Does nothing, because these tests only store and read settings and never log.
  void LogOutput(const TQLXLoggerOutputInformation&) override {}

 private:
  int32_t FLimit = 10;
  std::string FLabel = "none";
  TSettingsTestShade FShade = TSettingsTestShade::stPale;
};

// Declares a setting no store can hold, and one without a value for a store lacking it.
class TBadSettingHandler : public TQLXLoggerBaseOutputHandler {
 public:
  double Ratio() const { return 0.5; }
  void SetRatio(double) {}
  int32_t Depth() const { return 1; }
  void SetDepth(int32_t) {}

 protected:
  void LogOutput(const TQLXLoggerOutputInformation&) override {}
};

// Reflected below with the base handler as its parent instead of TBadSettingHandler. The error the
// test expects for it names Depth, not Ratio.
class TDepthlessSettingHandler : public TBadSettingHandler {};

}  // namespace didu

// Missing is the value read when a store lacks a setting or holds one it cannot use. Minimum makes
// a smaller number unusable, so a stored Limit of 0 reads as 10. Shade is marked SavedWhenChanged,
// and the save test expects it written once it is set to stDark, away from its Missing value
// stPale.
DIDU_REFLECT(HandlerSettingsTestTypes) {
  using namespace didu;
  using TRules = TQLXLoggerHandlerSettingRules;
  ReflectEnum<TSettingsTestShade>("TSettingsTestShade", {"stPale", "stDark"});
  ReflectClass<TSettingsTestHandler, TQLXLoggerBaseOutputHandler>("TSettingsTestHandler")
      .Published("Limit", &TSettingsTestHandler::Limit, &TSettingsTestHandler::SetLimit)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.Missing = TValue(int32_t{10}), .Minimum = 1})
      .Published("Label", &TSettingsTestHandler::Label, &TSettingsTestHandler::SetLabel)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.Missing = TValue(std::string("none"))})
      .Published("Shade", &TSettingsTestHandler::Shade, &TSettingsTestHandler::SetShade)
      .StoredAs<TQLXLoggerHandlerSetting>(
          TRules{.Missing = TValue(TSettingsTestShade::stPale), .SavedWhenChanged = true})
      // Published but no setting: only the component stream keeps it.
      .Published("Unstored", &TSettingsTestHandler::Limit, &TSettingsTestHandler::SetLimit);
  ReflectClass<TBadSettingHandler, TQLXLoggerBaseOutputHandler>("TBadSettingHandler")
      .Published("Ratio", &TBadSettingHandler::Ratio, &TBadSettingHandler::SetRatio)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.Missing = TValue(0.5)});
  // An empty rule set gives Depth no Missing value, and writing refuses that.
  ReflectClass<TDepthlessSettingHandler, TQLXLoggerBaseOutputHandler>("TDepthlessSettingHandler")
      .Published("Depth", &TDepthlessSettingHandler::Depth, &TDepthlessSettingHandler::SetDepth)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{});
}

namespace didu {
namespace {

using test_support::TScopedEnv;
using test_support::TScratchDir;

// The INI file and the registry behind one interface, with what a section holds as text.
class TStoreUnderTest {
 public:
  virtual ~TStoreUnderTest() = default;
  // Values is the view the settings code reads and writes through. Put writes a raw value around
  // it, so a test can plant values that the settings code would never write.
  virtual TConfigurationValues& Values() = 0;
  virtual void Put(std::string_view AName, std::string_view AValue) = 0;
};

class TIniStore final : public TStoreUnderTest {
 public:
  // FIni is declared before FValues, so it is built first and the section view is made over a file
  // that already exists. Every value lands in the section named "Section".
  explicit TIniStore(const std::string& AFile) : FIni(AFile), FValues(FIni, "Section") {}
  TConfigurationValues& Values() override { return FValues; }
  void Put(std::string_view AName, std::string_view AValue) override { FIni.WriteString("Section", AName, AValue); }

 private:
  TIniFile FIni;
  TIniSectionValues FValues;
};

class TRegistryStore final : public TStoreUnderTest {
 public:
  // FValues is built over FRegistry before this body runs, and only then is the key opened. The
  // key lives in the registry file that the fixture points DIDU_REGISTRY_PATH at.
  TRegistryStore() : FValues(FRegistry) { FRegistry.OpenKey("\\SOFTWARE\\Vendor\\Handler", true); }
  TConfigurationValues& Values() override { return FValues; }
  // Text that parses as an integer is written as an integer value and the rest as strings, so "0",
  // "7" and "1" reach the registry as numbers.
  void Put(std::string_view AName, std::string_view AValue) override {
    int32_t number = 0;
    if (TryStrToInt(AValue, number))
      FRegistry.WriteInteger(AName, number);
    else
      FRegistry.WriteString(AName, AValue);
  }

 private:
  TRegistry FRegistry;
  TRegistryKeyValues FValues;
};

class HandlerSettingsTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Each call gives a fresh store over the same scratch folder. The parameter "IniFile" picks the
  // INI file and any other picks the registry.
  std::unique_ptr<TStoreUnderTest> Store() {
    if (std::string_view(GetParam()) == "IniFile") return std::make_unique<TIniStore>(FDir.File("settings.ini"));
    return std::make_unique<TRegistryStore>();
  }

  TScratchDir FDir;
  // Declared after FDir, so the scratch folder exists by the time the registry path inside it is
  // built.
  TScopedEnv FRegistryPath{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
};

// Writes a handler whose declared settings all differ from their Missing values, then reads it
// into a fresh handler. The base settings and the declared ones are both stored, the published
// property without a rule is not, and the inactive state comes back.
TEST_P(HandlerSettingsTest, DeclaredSettingsAreSavedAfterTheBasesAndLoadBack) {
  TSettingsTestHandler saved;
  saved.SetLimit(25);
  saved.SetLabel("main");
  saved.SetShade(TSettingsTestShade::stDark);
  saved.SetActive(false);
  auto store = Store();
  WriteHandlerSettings(saved, store->Values());
  for (const char* name : {"Active", "ApplyOutputParameters", "Limit", "Label", "Shade"})
    EXPECT_TRUE(store->Values().ValueExists(name)) << name;
  EXPECT_FALSE(store->Values().ValueExists("Unstored"));
  EXPECT_FALSE(store->Values().ValueExists("Asynchronous"));  // saved only when changed

  TSettingsTestHandler loaded;
  ReadHandlerSettings(loaded, store->Values());
  EXPECT_EQ(loaded.Limit(), 25);
  EXPECT_EQ(loaded.Label(), "main");
  EXPECT_EQ(loaded.Shade(), TSettingsTestShade::stDark);
  EXPECT_FALSE(loaded.Active());
}

// The handler is first set away from every Missing value, so the results show that reading
// replaced each one. Limit is replaced for being below its minimum, Label for being absent and
// Shade for having no such ordinal.
TEST_P(HandlerSettingsTest, MissingOrUnusableValuesReadAsTheDeclaredOnes) {
  auto store = Store();
  store->Put("Active", "1");
  store->Put("ApplyOutputParameters", "1");
  store->Put("Limit", "0");  // below its minimum
  store->Put("Shade", "7");  // no such ordinal
  TSettingsTestHandler handler;
  handler.SetLimit(3);
  handler.SetLabel("set");
  handler.SetShade(TSettingsTestShade::stDark);
  ReadHandlerSettings(handler, store->Values());
  EXPECT_EQ(handler.Limit(), 10);
  EXPECT_EQ(handler.Label(), "none");  // missing
  EXPECT_EQ(handler.Shade(), TSettingsTestShade::stPale);
}

// Each bad handler must make the write throw EArgumentException with a message naming the setting
// and the class. A write that returns normally counts as a failure.
TEST_P(HandlerSettingsTest, ASettingNoStoreCanHoldOrWithoutAMissingValueIsToldByName) {
  TBadSettingHandler unstorable;
  TDepthlessSettingHandler depthless;
  const std::pair<TQLXLoggerBaseOutputHandler*, std::string> cases[] = {
      {&unstorable, "The setting Ratio of TBadSettingHandler is not a bool, an integer, an enumeration or a string"},
      {&depthless, "The setting Depth of TDepthlessSettingHandler gives no value for a store without it"},
  };
  auto store = Store();
  for (const auto& [handler, message] : cases) {
    try {
      WriteHandlerSettings(*handler, store->Values());
      ADD_FAILURE() << "no error: " << message;
    } catch (const EArgumentException& error) {
      EXPECT_EQ(error.Message(), message);
    }
  }
}

// The parameter's own text names each instance, so the instances end in IniFile and Registry.
INSTANTIATE_TEST_SUITE_P(Stores, HandlerSettingsTest, ::testing::Values("IniFile", "Registry"),
                         [](const ::testing::TestParamInfo<const char*>& AInfo) { return AInfo.param; });

}  // namespace
}  // namespace didu

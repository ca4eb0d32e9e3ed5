// What the three configuration stores (INI file, registry, component stream file) share:
// an empty name means the store's default place, and a place with nothing stored changes
// nothing. One table over the stores; what each store does on its own is tested beside it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/Streams.h>

#include "rtl/Registry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TScopedEnv;
using test_support::TScratchDir;

// The registry key a save under AKey fills, as the text of its subkeys' names.
std::string RegistrySubkeys(const std::string& AKey) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly("\\SOFTWARE\\" + AKey + "\\")) return "no key";
  std::string names;
  for (const std::string& name : registry.GetKeyNames()) names += name + ";";
  return names;
}

struct TStorePlaces {
  const char* Name;
  std::function<void(TQLXCustomLogger&, const std::string&)> Save;
  std::function<void(TQLXCustomLogger&, const std::string&)> Load;
  // What the store holds at the place ANamed names, or at its default place for "".
  std::function<std::string(const TScratchDir&, const std::string& ANamed)> Held;
  // A name in ADir for a place that holds nothing yet.
  std::function<std::string(const TScratchDir&)> EmptyPlace;
  // Loads a place holding nothing: a missing file or key, or an empty stream.
  std::function<void(TQLXCustomLogger&, const std::string&)> LoadNothing;
};

// The executable of these tests, didu_config_tests, names the default places.
const TStorePlaces kStorePlaces[] = {
    {"IniFile", [](TQLXCustomLogger& L, const std::string& N) { L.SaveConfigurationToFile(N); },
     [](TQLXCustomLogger& L, const std::string& N) { L.LoadConfigurationFromFile(nullptr, N); },
     [](const TScratchDir& D, const std::string& N) {
       return ReadFileBytes(N.empty() ? D.File("didu_config_tests.config") : N);
     },
     [](const TScratchDir& D) { return D.File("absent.ini"); },
     [](TQLXCustomLogger& L, const std::string& N) { L.LoadConfigurationFromFile(nullptr, N); }},
    {"Registry", [](TQLXCustomLogger& L, const std::string& N) { L.SaveConfigurationToRegistry(N); },
     [](TQLXCustomLogger& L, const std::string& N) { L.LoadConfigurationFromRegistry(nullptr, N); },
     [](const TScratchDir&, const std::string& N) {
       return RegistrySubkeys(N.empty() ? "zezederovod\\diduzedido\\didu_config_tests" : N);
     },
     [](const TScratchDir&) { return std::string("Vendor\\Absent"); },
     [](TQLXCustomLogger& L, const std::string& N) { L.LoadConfigurationFromRegistry(nullptr, N); }},
    {"StreamFile", [](TQLXCustomLogger& L, const std::string& N) { L.SaveConfigurationToFileStream(N); },
     [](TQLXCustomLogger& L, const std::string& N) { L.LoadConfigurationFromFileStream(nullptr, N); },
     [](const TScratchDir& D, const std::string& N) {
       return ReadFileBytes(N.empty() ? D.File("didu_config_tests.stream.config") : N);
     },
     [](const TScratchDir& D) { return D.File("absent.stream.config"); },
     [](TQLXCustomLogger& L, const std::string&) {
       TMemoryStream empty;
       L.LoadConfigurationFromStream(nullptr, empty);
     }},
};

class ConfigurationStoresTest : public ::testing::TestWithParam<TStorePlaces> {
 protected:
  TScratchDir FDir;
  // The default files lie in the documents folder; the registry store in the scratch folder.
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
  TScopedEnv FRegistry{"DIDU_REGISTRY_PATH", FDir.File("registry.sqlite3")};
};

TEST_P(ConfigurationStoresTest, AnEmptyNameMeansTheDefaultPlace) {
  const TStorePlaces& store = GetParam();
  const std::string named = store.Name == std::string("Registry") ? "Vendor\\App" : FDir.File("named");
  TQLXCustomLogger logger;
  store.Save(logger, "");
  store.Save(logger, named);
  EXPECT_EQ(store.Held(FDir, ""), store.Held(FDir, named));

  TQLXCustomLogger other;
  other.SetActive(false);
  store.Load(other, "");
  EXPECT_TRUE(other.Active());
  EXPECT_EQ(other.ManagedOutputHandlers().size(), 2u);  // its own console handler and the loaded one
}

TEST_P(ConfigurationStoresTest, APlaceHoldingNothingChangesNothing) {
  const TStorePlaces& store = GetParam();
  TQLXCustomLogger logger;
  logger.SetActive(false);
  store.LoadNothing(logger, store.EmptyPlace(FDir));
  EXPECT_FALSE(logger.Active());
  EXPECT_EQ(logger.LogLevelFilters(), AllLogLevels);
  EXPECT_EQ(logger.ManagedOutputHandlers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConfigurationStoresTest, ::testing::ValuesIn(kStorePlaces),
                         [](const ::testing::TestParamInfo<TStorePlaces>& AInfo) { return AInfo.param.Name; });

}  // namespace
}  // namespace didu

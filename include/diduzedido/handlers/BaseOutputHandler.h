// TQLXLoggerBaseOutputHandler: the abstract base of every output handler. It owns the
// gate (active switch and level filter) and the lock, so concrete handlers only write.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/utils/LogTypes.h>
#include <diduzedido/utils/OutputInformation.h>

namespace didu {

class TIniFile;
class TRegistry;
class TStream;

class TQLXLoggerBaseOutputHandler : public TPersistent {
 public:
  TQLXLoggerBaseOutputHandler();
  ~TQLXLoggerBaseOutputHandler() override;
  TQLXLoggerBaseOutputHandler(const TQLXLoggerBaseOutputHandler&) = delete;
  TQLXLoggerBaseOutputHandler& operator=(const TQLXLoggerBaseOutputHandler&) = delete;

  // The gate, called by the logger's dispatch for each entry: writes the entry through
  // LogOutput under the handler's lock when the handler is active and accepts the level.
  // Errors of LogOutput pass on after the lock is released.
  void Log(const TQLXLoggerOutputInformation& AOutputInformation);

  // Discards what the handler has written so far; the base has nothing to discard.
  virtual void Clear();

  // The switches may be flipped on any thread while others log through the handler; each
  // is read on its own, so relaxed atomics suffice.
  bool Active() const noexcept { return FActive.load(std::memory_order_relaxed); }
  virtual void SetActive(bool AValue);
  const std::string& Name() const noexcept { return FName; }
  void SetName(const std::string& AValue) { FName = AValue; }
  bool ApplyOutputParameters() const noexcept { return FApplyOutputParameters.load(std::memory_order_relaxed); }
  void SetApplyOutputParameters(bool AValue) noexcept {
    FApplyOutputParameters.store(AValue, std::memory_order_relaxed);
  }
  bool StripHtml() const noexcept { return FStripHtml.load(std::memory_order_relaxed); }
  void SetStripHtml(bool AValue) noexcept { FStripHtml.store(AValue, std::memory_order_relaxed); }
  TQLXLoggerLogLevelFilters LogLevelFilters() const noexcept {
    return FLogLevelFilters.load(std::memory_order_relaxed);
  }
  void SetLogLevelFilters(TQLXLoggerLogLevelFilters AValue) noexcept {
    FLogLevelFilters.store(AValue, std::memory_order_relaxed);
  }

  // The handler's settings in the INI file AFile, in the section ASection "." class name,
  // followed by "." Name when the name is not empty.
  void SaveConfigurationToFile(const std::string& AFile, const std::string& ASection);
  void LoadConfigurationFromFile(const std::string& AFile, const std::string& ASection);

  // The handler's settings in the registry key AKey "." class name, followed by "." Name
  // when the name is not empty. Loading skips a key that does not exist; saving to a key
  // that cannot be created raises ERegistryException "Failed to create key <path>".
  void SaveConfigurationToRegistry(const std::string& AKey);
  void LoadConfigurationFromRegistry(const std::string& AKey);

  // The handler's published properties as one component record at the stream's current
  // position. Loading an empty stream changes nothing.
  void SaveConfigurationToStream(TStream& AStream);
  void LoadConfigurationFromStream(TStream& AStream);
  // A file holding this handler's record alone.
  void SaveConfigurationToFileStream(const std::string& AFile);
  void LoadConfigurationFromFileStream(const std::string& AFile);

 protected:
  // The handler's keys in one INI section. Overrides call the base version first and
  // then add their own keys.
  virtual void WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection);
  virtual void ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection);
  // The handler's values in the registry's open key; same rule for overrides.
  virtual void WriteValuesToRegistry(TRegistry& ARegistry);
  virtual void ReadValuesFromRegistry(TRegistry& ARegistry);
  // The finished line without HTML mark-up when StripHtml is on, else unchanged.
  virtual std::string DoStripHtml(std::string_view AValue) const;
  // Writes one entry; called only from Log, with the handler's lock held.
  virtual void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) = 0;
  // The lock Log holds around LogOutput. Subclasses take it to change what LogOutput
  // reads (a file name, say) while other threads may be writing.
  TCriticalSection& CriticalSection() const noexcept { return FCriticalSection; }

 private:
  mutable TCriticalSection FCriticalSection;
  std::atomic<bool> FActive{true};
  std::string FName;
  std::atomic<bool> FApplyOutputParameters{true};
  std::atomic<TQLXLoggerLogLevelFilters> FLogLevelFilters{AllLogLevels};
  std::atomic<bool> FStripHtml{false};
};

using TQLXLoggerBaseOutputHandlerClass = TClass;

}  // namespace didu

// The components whose records make up a configuration stream. Each carries what one
// record holds through its published properties; the logger and the handler are not
// components, so their own published properties are written inside the saver's record
// under "Logger." and "OutputHandler." paths. Also how a stream configuration file is
// opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <diduzedido/rtl/Classes.h>

namespace didu {

class TQLXCustomLogger;
class TQLXLoggerBaseOutputHandler;
class TFileStream;

// A configuration file is a few kilobytes; a stream file beyond this is refused unread.
inline constexpr int64_t kMaxStreamFileBytes = int64_t{16} << 20;

// Opens an existing stream configuration file for reading: EFOpenError when it cannot be
// opened, EReadError "Configuration file "<name>" is larger than 16777216 bytes" beyond the
// limit.
std::unique_ptr<TFileStream> OpenStreamConfigurationFile(const std::string& AFileName);

// The record of the logger's own settings.
class TQLXLoggerSaver : public TComponent {
 public:
  explicit TQLXLoggerSaver(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  TQLXCustomLogger* Logger() const noexcept { return FLogger; }
  void SetLogger(TQLXCustomLogger* AValue) noexcept { FLogger = AValue; }

 private:
  TQLXCustomLogger* FLogger = nullptr;
};

// The record in front of each handler's record: which class, which name, which list.
class TQLXLoggerBaseOutputHandlerClassSaver : public TComponent {
 public:
  explicit TQLXLoggerBaseOutputHandlerClassSaver(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  const std::string& OutputHandlerClassName() const noexcept { return FOutputHandlerClassName; }
  void SetOutputHandlerClassName(const std::string& AValue) { FOutputHandlerClassName = AValue; }
  const std::string& OutputHandlerName() const noexcept { return FOutputHandlerName; }
  void SetOutputHandlerName(const std::string& AValue) { FOutputHandlerName = AValue; }
  // True for a handler of the logger's managed list, false for a registered one.
  bool Managed() const noexcept { return FManaged; }
  void SetManaged(bool AValue) noexcept { FManaged = AValue; }

 private:
  std::string FOutputHandlerClassName;
  std::string FOutputHandlerName;
  bool FManaged = false;
};

// The record of one handler's settings.
class TQLXLoggerBaseOutputHandlerSaver : public TComponent {
 public:
  explicit TQLXLoggerBaseOutputHandlerSaver(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  TQLXLoggerBaseOutputHandler* OutputHandler() const noexcept { return FOutputHandler; }
  void SetOutputHandler(TQLXLoggerBaseOutputHandler* AValue) noexcept { FOutputHandler = AValue; }

 private:
  TQLXLoggerBaseOutputHandler* FOutputHandler = nullptr;
};

}  // namespace didu

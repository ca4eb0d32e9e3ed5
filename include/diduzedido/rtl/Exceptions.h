// The exception family of the platform layer. Every error the library raises is one of
// these, carrying the platform's message text word for word.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Object.h>

namespace didu {

// Message templates. "%s" placeholders are filled in order by FormatMessage.
namespace messages {
// Each template is filled by FormatMessage in order; FormatMessage(SInvalidInteger, {"12a"}) gives
// "'12a' is not a valid integer value", the text the integer parsers raise as EConvertError.
inline constexpr std::string_view SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view SInvalidSetElement = "'%s' is not a valid integer value for %s type";
inline constexpr std::string_view SInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr std::string_view SArgumentMissing = "No argument for format '%s'";
inline constexpr std::string_view SIntOverflow = "Integer overflow";
inline constexpr std::string_view SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr std::string_view SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr std::string_view SReadError = "Stream read error";
inline constexpr std::string_view SWriteError = "Stream write error";
inline constexpr std::string_view SInvalidImage = "Invalid stream format";
inline constexpr std::string_view SUnknownProperty = "Property %s does not exist";
inline constexpr std::string_view SInvalidPropertyValue = "Invalid property value";
inline constexpr std::string_view SInvalidPropertyPath = "Invalid property path";
inline constexpr std::string_view SReadOnlyProperty = "Property %s is read-only";
// Three placeholders in order: {"Form1", "Caption", "Invalid property value"} gives "Error reading
// Form1.Caption: Invalid property value".
inline constexpr std::string_view SPropertyException = "Error reading %s.%s: %s";
// FormatMessage takes only string_views, so both the byte count and the limit are passed already
// turned into text.
inline constexpr std::string_view SStreamStringTooLong = "String of %s bytes exceeds the limit of %s";
inline constexpr std::string_view SConfigurationFileTooLarge = "Configuration file \"%s\" is larger than %s bytes";
inline constexpr std::string_view SRegStringTooLong = "Value '%s' is longer than %s bytes";
inline constexpr std::string_view STooManyManagedHandlers =
    "A configuration cannot give a logger more than %s managed handlers";
inline constexpr std::string_view SUnstreamableProperty = "Property %s of type %s cannot be streamed";
// RegisterClass raises this as EFilerError only when a different class claims a name that is
// taken; registering the same class again raises nothing.
inline constexpr std::string_view SDuplicateClass = "A class named %s already exists";
inline constexpr std::string_view SClassNotFound = "Class %s not found";
inline constexpr std::string_view SResNotFound = "Resource %s not found";
inline constexpr std::string_view SOperationAborted = "Operation aborted";
inline constexpr std::string_view SInvalidCast = "Invalid class typecast";
inline constexpr std::string_view SArgumentOutOfRange = "Argument out of range";
inline constexpr std::string_view SRegGetDataFailed = "Failed to get data for '%s'";
inline constexpr std::string_view SRegSetDataFailed = "Failed to set data for '%s'";
inline constexpr std::string_view SInvalidRegType = "Invalid data type for '%s'";
inline constexpr std::string_view SRegCreateFailed = "Failed to create key %s";
inline constexpr std::string_view SIniFileWriteError = "Unable to write to %s";
inline constexpr std::string_view SDateEncodeError = "Invalid argument to date encode";
inline constexpr std::string_view STimeEncodeError = "Invalid argument to time encode";
inline constexpr std::string_view SInvalidDateTimeFloat = "'%s' is not a valid date and time";
// The text RaiseLastOSError raises as EOSError: the errno code, then the SysErrorMessage
// description after a carriage return and line feed.
inline constexpr std::string_view SOSError = "System Error.  Code: %d.\r\n%s";
}  // namespace messages

// Fills the "%s" placeholders of a message template in order; "%%" is a percent sign.
// Only for the fixed templates above: formatting of user data goes through Format.
std::string FormatMessage(std::string_view ATemplate, std::initializer_list<std::string_view> AArgs);

// Deriving from both TObject and std::exception lets a handler for either base catch every library
// error. what() hands out the message's own buffer, which stays valid as long as the exception
// object lives.
class Exception : public TObject, public std::exception {
 public:
  // The message is taken by value and moved into place, so passing a temporary string costs no
  // second copy.
  explicit Exception(std::string AMessage) : FMessage(std::move(AMessage)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// Each class inherits its parent's constructors through the using-declaration, so every exception
// below is built from a message string alone, as Exception is.
#define DIDU_DECLARE_EXCEPTION(Name, Parent) \
  class Name : public Parent {               \
   public:                                   \
    using Parent::Parent;                    \
  }

DIDU_DECLARE_EXCEPTION(EAbort, Exception);
DIDU_DECLARE_EXCEPTION(EConvertError, Exception);
DIDU_DECLARE_EXCEPTION(EIntError, Exception);
// EIntOverflow derives from EIntError, so a handler for EIntError also catches overflow.
DIDU_DECLARE_EXCEPTION(EIntOverflow, EIntError);
DIDU_DECLARE_EXCEPTION(EInvalidCast, Exception);
DIDU_DECLARE_EXCEPTION(EInvalidOperation, Exception);
DIDU_DECLARE_EXCEPTION(EArgumentException, Exception);
// Both range and nil argument errors derive from EArgumentException, so one handler can take
// either.
DIDU_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
DIDU_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
DIDU_DECLARE_EXCEPTION(EOSError, Exception);
DIDU_DECLARE_EXCEPTION(EStreamError, Exception);
// File create, open and write errors and filer errors all derive from EStreamError, so a single
// EStreamError handler catches the whole stream family.
DIDU_DECLARE_EXCEPTION(EFCreateError, EStreamError);
DIDU_DECLARE_EXCEPTION(EFOpenError, EStreamError);
DIDU_DECLARE_EXCEPTION(EWriteError, EStreamError);
DIDU_DECLARE_EXCEPTION(EFilerError, EStreamError);
DIDU_DECLARE_EXCEPTION(EReadError, EFilerError);
// EClassNotFound sits under EFilerError, so a handler for EFilerError catches both FindClass's
// failure and RegisterClass's duplicate-name error.
DIDU_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
DIDU_DECLARE_EXCEPTION(EResNotFound, Exception);
DIDU_DECLARE_EXCEPTION(ERegistryException, Exception);
DIDU_DECLARE_EXCEPTION(EIniFileException, Exception);

#undef DIDU_DECLARE_EXCEPTION

// The system's description of an errno value, as strerror gives it.
std::string SysErrorMessage(int AErrorCode);

// Raises EOSError "System Error.  Code: <code>.\r\n<description>" for an errno value.
[[noreturn]] void RaiseLastOSError(int AErrorCode);

}  // namespace didu

// An INI file on disk, beneath TIniFile and TIniUpdateScope: one version of it read whole
// with the stamp that tells it from any later version, and its replacement by a new
// version under the lock of its folder, so that concurrent writers lose nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "rtl/IniDocument.h"

namespace didu {

// What identifies one version of a file: a rewrite renames a new inode into place, so a
// changed file never looks unchanged.
struct TIniFileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};

  static TIniFileStamp Of(const struct stat& AStat) {
    return {true, AStat.st_dev, AStat.st_ino, AStat.st_size, AStat.st_mtim};
  }
  bool operator==(const TIniFileStamp& AOther) const {
    return Exists == AOther.Exists && Device == AOther.Device && Inode == AOther.Inode && Size == AOther.Size &&
           Modified.tv_sec == AOther.Modified.tv_sec && Modified.tv_nsec == AOther.Modified.tv_nsec;
  }
};

struct TIniFileContent {
  std::string Bytes;
  TIniFileStamp Stamp;
  mode_t Mode = 0;  // permission bits
};

// The stamp of the file as it is now; a missing file has the stamp of no file. Returns 0 or
// the errno of the failure.
int StampIniFile(const std::string& AFileName, TIniFileStamp& AStamp);

// Reads the whole file AName in the folder ADirectory (AT_FDCWD for the current one); a
// missing file is empty. Returns 0 or the errno of the failure, EFBIG for a file too large
// to be a configuration.
int ReadIniFileAt(int ADirectory, const std::string& AName, TIniFileContent& AContent);

std::shared_ptr<TIniDocument> ParseIniContent(const TIniFileContent& AContent);

// EIniFileException "Unable to read <file>. <reason>" / "Unable to write to <file>".
[[noreturn]] void RaiseIniReadError(const std::string& AFileName, int AErrorCode);
[[noreturn]] void RaiseIniWriteError(const std::string& AFileName);

struct TIniRewritten {
  std::shared_ptr<TIniDocument> Document;
  TIniFileStamp Stamp;
};

// Makes the new document from the file's content; answers whether its text differs.
using TIniRewrite = std::function<bool(const TIniFileContent& AContent, std::shared_ptr<TIniDocument>& ADocument)>;

// Reads the file and replaces it with what ARewrite makes of it, all under the folder's
// lock, so that no other writer's change falls between the read and the replacement. The
// lock is waited for at most ALockWait. The file is left alone when ARewrite reports no
// change. Any failure raises the write error.
TIniRewritten RewriteIniFileLocked(const std::string& AFileName, std::chrono::milliseconds ALockWait,
                                   const TIniRewrite& ARewrite);

}  // namespace didu

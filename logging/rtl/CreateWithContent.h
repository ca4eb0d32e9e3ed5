// Creating a file that appears under its name already holding its first content, for
// files that several writers append to: nobody ever finds it with part of that content
// missing, and since nothing is locked while it is written, nobody is ever refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace didu {

struct TCreation {
  enum class TOutcome : uint8_t { Created, Exists, Failed };
  TOutcome Outcome = TOutcome::Failed;
  int Error = 0;         // the errno of a failure
  bool Writing = false;  // whether the failure came from writing the content (a full disk)
};

// Creates AFileName holding exactly ABytes; a symbolic link to a missing file creates
// its target. The content is written into a file of the same folder that has no name
// yet (a hidden temporary one where the file system lacks unnamed files) and then linked
// under the name. A name that exists by then is never replaced: the outcome is Exists
// and nothing changed. Nothing temporary remains, whatever the outcome. The new file gets
// the permissions of a plain create: 0666 less the umask.
TCreation CreateWithContent(const std::string& AFileName, std::span<const uint8_t> ABytes);

}  // namespace didu

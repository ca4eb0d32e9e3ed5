// The one append mechanism of the file handlers: an entry goes into its file with one
// write, and a file that does not exist yet is born holding its head and that entry.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace didu {

// What a new file starts with ahead of its first entry; asked for only when this call
// creates the file, so the usual append never pays for it.
using TFileHeadSource = std::function<std::vector<uint8_t>()>;

// Appends AEntry to AFileName with one write(2), sharing the file with other appenders.
// A missing file is created holding AHead's bytes followed by AEntry, so that no reader,
// not even one that renamed the file away a moment before, finds it without its head.
// Raises EFCreateError / EFOpenError / EWriteError with the file's name and the reason.
void AppendEntry(const std::string& AFileName, std::span<const uint8_t> AEntry, const TFileHeadSource& AHead = {});

}  // namespace didu

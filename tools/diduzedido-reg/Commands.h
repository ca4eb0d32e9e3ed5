// The four commands of diduzedido-reg. Each writes its result to AOut and its warnings to
// AErr, raises std::exception for failures, and answers the exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "rtl/Registry.h"

namespace didu::regtool {

int ListKey(TRegistry& ARegistry, const std::vector<std::string>& APath, std::ostream& AOut);
// Values of a type the text cannot carry are named on AErr and make the exit code 1;
// everything else is still exported.
int ExportKey(TRegistry& ARegistry, const std::vector<std::string>& APath, std::ostream& AOut, std::ostream& AErr);
// AFile "-" reads AIn. Nothing is written unless the whole text parses.
int ImportText(TRegistry& ARegistry, const std::string& AFile, std::istream& AIn);
int DeleteKey(TRegistry& ARegistry, const std::vector<std::string>& APath);

}  // namespace didu::regtool

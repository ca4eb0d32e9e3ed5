/*
 * Creates a uniquely named empty file under /tmp with mkstemp, keeps only its path, and removes
 * the file when the object is destroyed.
 */
#include "BenchSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace didu::bench {

TScratchFile::TScratchFile() {
  std::string pattern = "/tmp/didu-bench-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a scratch file in /tmp");
  close(fd);
  FPath = pattern;
}

TScratchFile::~TScratchFile() { std::remove(FPath.c_str()); }

}  // namespace didu::bench

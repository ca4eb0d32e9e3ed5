// A Unix datagram socket bound to a path, standing in for /dev/log so that tests can read
// what a program sends to the system log.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace didu::testing {

class TDatagramListener {
 public:
  explicit TDatagramListener(const std::string& APath) : FSocket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    APath.copy(address.sun_path, sizeof address.sun_path - 1);
    if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot listen on " + APath);
  }
  ~TDatagramListener() { ::close(FSocket); }
  TDatagramListener(const TDatagramListener&) = delete;
  TDatagramListener& operator=(const TDatagramListener&) = delete;

  // Every datagram already queued, in arrival order.
  std::vector<std::string> Drain() {
    std::vector<std::string> result;
    std::vector<char> buffer(1 << 16);
    for (ssize_t size; (size = ::recv(FSocket, buffer.data(), buffer.size(), MSG_DONTWAIT)) >= 0;)
      result.emplace_back(buffer.data(), static_cast<size_t>(size));
    return result;
  }

 private:
  int FSocket;
};

}  // namespace didu::testing

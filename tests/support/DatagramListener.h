// A Unix datagram socket bound to a path, standing in for /dev/log so that tests can read
// what a program sends to the system log.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace didu::test_support {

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

  // Every datagram already queued, in arrival order, each whole whatever its size.
  std::vector<std::string> Drain() {
    std::vector<std::string> result;
    while (std::optional<std::string> datagram = Receive()) result.push_back(std::move(*datagram));
    return result;
  }

  // Runs AWork while another thread keeps the queue empty (the kernel queues only a few
  // datagrams, then blocks the senders), and answers the datagrams that AKeep accepts.
  std::vector<std::string> CollectWhile(const std::function<void()>& AWork,
                                        const std::function<bool(std::string_view)>& AKeep) {
    std::vector<std::string> kept;
    auto keep = [&](std::vector<std::string> ADatagrams) {
      for (std::string& datagram : ADatagrams)
        if (AKeep(datagram)) kept.push_back(std::move(datagram));
    };
    std::atomic<bool> done{false};
    std::thread reader([&] {
      while (!done.load()) {
        pollfd ready{FSocket, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) keep(Drain());
      }
    });
    AWork();
    done.store(true);
    reader.join();
    keep(Drain());
    return kept;
  }

 private:
  std::optional<std::string> Receive() {
    const ssize_t size = ::recv(FSocket, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0) return std::nullopt;
    std::string datagram(static_cast<size_t>(size), '\0');
    if (::recv(FSocket, datagram.data(), datagram.size(), MSG_DONTWAIT) != size) return std::nullopt;
    return datagram;
  }

  int FSocket;
};

}  // namespace didu::test_support

#include "dialling.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::modemsim {

std::optional<ResultCode> Dialler::Start() {
  if (plan_.no_dialtone) return ResultCode::kNoDialtone;
  if (plan_.busy) return ResultCode::kBusy;
  ringing_ = true;
  started_ = Clock::now();
  return std::nullopt;
}

Dialler::Progress Dialler::Poll(int answer_wait_s) {
  Progress p;
  if (!ringing_) return p;
  if (plan_.no_answer) {
    if (MsSince(started_) >= answer_wait_s * 1000.0) {
      ringing_ = false;
      p.failed = ResultCode::kNoAnswer;
    }
    return p;
  }
  ringing_ = false;
  p.socket = ConnectTcp(plan_.host, plan_.port);
  if (p.socket < 0) p.failed = ResultCode::kNoCarrier;
  return p;
}

int ConnectTcp(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) return -1;
  int fd = ::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
  bool ok = fd >= 0 && ::connect(fd, res->ai_addr, res->ai_addrlen) == 0;
  freeaddrinfo(res);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

}  // namespace vl::modemsim

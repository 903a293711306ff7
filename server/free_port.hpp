#pragma once
// A port on 127.0.0.1 that is free right now, for the helpers the tests and the load run
// start (Redis, coturn) that take a port rather than telling theirs; 0 if none was had.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rk::server {

inline int freeLoopbackPort(int type = SOCK_STREAM) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace rk::server

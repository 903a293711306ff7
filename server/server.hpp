#pragma once
// rinkora-server on libwebsockets: one port for the web build's files and the rooms'
// WebSocket (/ws), with TLS when a certificate is given. One thread runs it all.
#include <memory>
#include <string>

#include "rooms.hpp"
#include "settings.hpp"

namespace rk::server {

class Server {
public:
    explicit Server(Config config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool start(std::string& error);  // listens; says why not
    int port() const;                // the port listened on (the free one picked for 0)
    std::string url() const;
    void run();   // serves until stop()
    void stop();  // from any thread, or a signal handler
    // Messages dropped, oldest first, for players who read too slowly (any thread).
    std::uint64_t queueDrops() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rk::server

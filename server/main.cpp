// rinkora-server: the online rooms and the web build's files (README: "Online play").
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "server.hpp"

namespace {
// Null except around run(), so a signal that arrives after the server has stopped finds nothing to
// act on.
rk::server::Server* running = nullptr;
void onSignal(int) {
    if (running) running->stop();
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    bool help = false;
    auto config = rk::server::readConfig(args, error, help);
    if (!config) {
        // readConfig returns no config for help as well as for bad arguments; error then holds the
        // text to print, and help picks the stream and the exit code.
        std::fprintf(help ? stdout : stderr, help ? "%s" : "rinkora-server: %s\n", error.c_str());
        return help ? 0 : 2;
    }
    // Taken before the config is moved into the server, since the startup line below still needs
    // them.
    const std::string web = config->web;
    const std::size_t ice = config->ice.size();
    const std::size_t turn = config->turn.on() ? config->turn.urls.size() : 0;
    const std::string rooms = config->redis.empty() ? "" : ", rooms in Redis at " + config->redis;
    rk::server::Server server(std::move(*config));
    if (!server.start(error)) {
        std::fprintf(stderr, "rinkora-server: %s\n", error.c_str());
        return 2;
    }
    running = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Otherwise writing to a connection the peer has closed could kill the process instead of
    // failing with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf(
        "rinkora-server: serving %s on %s (rooms at /ws, %zu ICE server%s%s%s)\n", web.c_str(), server.url().c_str(),
        ice, ice == 1 ? "" : "s",
        turn ? (", TURN credentials for " + std::to_string(turn) + " URL" + (turn == 1 ? "" : "s")).c_str() : "",
        rooms.c_str());
    // Output to a pipe or file is buffered, and run() may not return for a long time.
    std::fflush(stdout);
    server.run();
    running = nullptr;
    std::printf("rinkora-server: stopped\n");
    return 0;
}

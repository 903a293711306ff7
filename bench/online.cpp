// One side of the online benchmark (bench/online.sh runs two, in two network namespaces
// with delay and loss between them): a bot plays the online match over UDP (standing in
// for the data channel: unordered, unreliable) for a fixed time, and writes what it saw
// for the script to compare.
//   bench_online --role host|guest --bind IP:PORT --peer IP:PORT --seconds N --out FILE
//                [--peer2 IP:PORT --switch-at S] [--input-delay FRAMES]
// --peer2: the other's address on a second path, sent to from S seconds into the match on
// (a new ICE candidate pair, or the relay); what it sends is read from either path.
// --input-delay: the own input runs that many frames late (both sides alike; the game runs
// with none), to measure what it would trade.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "match/online_bot.hpp"
#include "match/online_match.hpp"
#include "match/online_scene.hpp"
#include "net/session.hpp"

namespace {

bool parseAddr(const std::string& s, sockaddr_in& a) {
    const auto colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(s.substr(colon + 1))));
    return inet_pton(AF_INET, s.substr(0, colon).c_str(), &a.sin_addr) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string role = "host", bind = "127.0.0.1:7001", peer = "127.0.0.1:7002", peer2, out = "online.log";
    double seconds = 120, switchAt = -1;
    int inputDelay = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--role")
            role = v;
        else if (k == "--bind")
            bind = v;
        else if (k == "--peer")
            peer = v;
        else if (k == "--seconds")
            seconds = std::stod(v);
        else if (k == "--out")
            out = v;
        else if (k == "--peer2")
            peer2 = v;
        else if (k == "--switch-at")
            switchAt = std::stod(v);
        else if (k == "--input-delay")
            inputDelay = std::stoi(v);
        else {
            std::cerr << "bench_online: unknown flag " << k << "\n";
            return 2;
        }
    }
    sockaddr_in self{}, other{}, other2{};
    if (!parseAddr(bind, self) || !parseAddr(peer, other) || (role != "host" && role != "guest") ||
        (!peer2.empty() && (!parseAddr(peer2, other2) || switchAt < 0)) || inputDelay < 0 || inputDelay > 10) {
        std::cerr << "bench_online: --role host|guest --bind IP:PORT --peer IP:PORT [--peer2 IP:PORT --switch-at S] "
                     "[--input-delay 0..10]\n";
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        std::perror("bench_online: bind");
        return 1;
    }
    const bool host = role == "host";
    const int me = host ? 1 : 2;
    rk::match::OnlineMatch sim(99), confirmed(99);
    rk::net::Session session(host ? rk::net::Role::Host : rk::net::Role::Guest, sim,
                             static_cast<std::uint32_t>(inputDelay));
    rk::match::OnlineBot bot(me, host ? 17 : 29);
    std::ofstream log(out);
    auto send = [&](const std::vector<std::uint8_t>& b) {
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&other), sizeof other);
    };
    using Clock = std::chrono::steady_clock;
    // Both start once each has heard the other.
    const auto helloUntil = Clock::now() + std::chrono::seconds(20);
    bool heard = false, heardBack = false;
    std::uint8_t buf[2048];
    while (!(heard && heardBack) && Clock::now() < helloUntil) {
        const std::vector<std::uint8_t> hello = {heard ? std::uint8_t{2} : std::uint8_t{1}};
        send(hello);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
            heard = true;
            if (buf[0] == 2) heardBack = true;
        }
        if (heard && heardBack) break;
    }
    if (!heard) {
        std::cerr << "bench_online: no word from " << peer << "\n";
        return 1;
    }
    for (int i = 0; i < 10; ++i) send({2});
    const auto start = Clock::now();
    const long total = std::lround(seconds * 60);
    double errX = 0, errY = 0;
    long frame = 0;
    double doneMs = -1;
    for (long tick = 0;; ++tick) {
        const auto due = start + std::chrono::microseconds(tick * 1000000 / 60);
        std::this_thread::sleep_until(due);
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!peer2.empty() && now >= switchAt * 1000) other = other2;
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
            if (n > 1) session.receive(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)), now);
        if (static_cast<long>(session.frame()) < total) {
            const double px = sim.puckX(), py = sim.puckY();
            session.settle();
            if (session.rolledBack()) {
                errX += px - sim.puckX();
                errY += py - sim.puckY();
            }
            const double mx = sim.malletX(me), my = sim.malletY(me);
            const rk::net::Input in = bot.next(sim);
            const int steps = session.framesBehind() > 4 ? 2 : 1;
            for (int i = 0; i < steps && static_cast<long>(session.frame()) < total; ++i) session.advance(in, now);
            errX *= rk::match::OnlineScene::kPuckErrorKept;
            errY *= rk::match::OnlineScene::kPuckErrorKept;
            if (!sim.puckVisible()) errX = errY = 0;
            // f: the frame drawn, the drawn puck, whether the own mallet moved in the frame
            // its finger did, and the round trip.
            const bool moved = std::fabs(sim.malletX(me) - mx) + std::fabs(sim.malletY(me) - my) > 1e-9;
            log << "f " << session.frame() << ' ' << sim.puckX() + errX << ' ' << sim.puckY() + errY << ' '
                << sim.puckVisible() << ' ' << in.down << ' ' << in.x << ' ' << in.y << ' ' << moved << ' '
                << session.rttMs().value_or(-1) << '\n';
            ++frame;
        }
        session.settle();  // done running, the last states still arrive
        if (confirmed.load(session.confirmedState()) && confirmed.frame() != 0)
            log << "c " << confirmed.frame() << ' ' << confirmed.puckX() << ' ' << confirmed.puckY() << ' '
                << confirmed.puckVisible() << ' ' << confirmed.score(1) << ' ' << confirmed.score(2) << '\n';
        for (auto& b : session.outgoing(now)) send(b);
        // Done running: linger a second so the last inputs and states cross, then stop.
        if (doneMs < 0 && static_cast<long>(session.frame()) >= total &&
            confirmed.frame() >= static_cast<std::uint32_t>(total))
            doneMs = now;
        if (doneMs >= 0 && now - doneMs > 1000) break;
        if (now > (seconds + 20) * 1000) break;
    }
    const rk::net::SessionStats& st = session.stats();
    log << "stats " << st.rollbacks << ' ' << st.corrections << ' ' << st.malformed << ' ' << st.stalls << ' '
        << st.maxRollback << ' ' << frame << ' ' << inputDelay << '\n';
    close(fd);
    return 0;
}

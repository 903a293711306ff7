// Sharing a win against peers that never answer, on 127.0.0.1: the frames must go on
// meanwhile. Frames run at 60 a second of real time, each one stepped and drawn, and the
// worst frame of each phase is told:
//   check  the internet check towards a host that takes no handshake (its queue is full),
//          up to "Connection Failed!";
//   post   the check passes, the consent is given and the post goes to a server that
//          takes the connection and never says a word, up to the post's failure;
//   outbox the same with no share endpoint, the post going into an outbox file that is
//          4 GiB of sparse bytes with no line break, up to the post in a fresh outbox.
//
//   bench_share [--timeout-ms N]   (both time-outs; the defaults are the settings' own)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime.hpp"
#include "game/context.hpp"
#include "shell/content_area.hpp"
#include "shell/startup.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using rk::engine::Runtime;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int listenOnLoopback(int& port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("bench_share: no port on 127.0.0.1");
        std::exit(1);
    }
    port = ntohs(a.sin_port);
    return fd;
}

struct Phase {
    const char* name;
    double worstMs = 0, answerMs = 0;
    long frames = 0;
    bool answered = false;
};

// Frames at 60 a second until `done` holds or `limitMs` has passed; each frame timed.
void play(Runtime& rt, Phase& p, const std::function<bool()>& done, double limitMs) {
    const auto t0 = Clock::now();
    auto next = t0;
    while (msSince(t0) < limitMs) {
        const auto f0 = Clock::now();
        rt.step();
        rt.render();
        p.worstMs = std::max(p.worstMs, msSince(f0));
        ++p.frames;
        if (done()) {
            p.answered = true;
            break;
        }
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    p.answerMs = msSince(t0);
}

bool alertTitled(Runtime& rt, const std::string& title) {
    for (const auto& a : rt.alerts().open())
        if (a.title == title) return true;
    return false;
}

void tapObject(Runtime& rt, const std::string& name) {
    const rk::engine::Obj o = rt.findObject(name);
    if (!o) {
        std::cerr << "bench_share: no " << name << " on the screen\n";
        std::exit(1);
    }
    rt.input().tap(o.x(), o.y());
}

}  // namespace

int main(int argc, char** argv) {
    int timeoutMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--timeout-ms" && i + 1 < argc) {
            timeoutMs = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: bench_share [--timeout-ms N]\n";
            return 2;
        }
    }
    // A host that takes no handshake: a queue of none, filled by two connects of our own.
    int holePort = 0, silentPort = 0;
    const int hole = listenOnLoopback(holePort, 0);
    sockaddr_in h{};
    h.sin_family = AF_INET;
    h.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    h.sin_port = htons(static_cast<uint16_t>(holePort));
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)::connect(c, reinterpret_cast<sockaddr*>(&h), sizeof h);
        fillers.push_back(c);
    }
    // A server that takes the connection (the kernel's queue does) and never answers.
    const int silent = listenOnLoopback(silentPort, 16);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    Phase phases[] = {{"check"}, {"post"}, {"outbox"}};
    for (Phase& p : phases) {
        namespace fs = std::filesystem;
        const fs::path docs = fs::temp_directory_path() / ("rk-bench-share-" + std::to_string(getpid()));
        fs::remove_all(docs);
        const bool toOutbox = std::string(p.name) == "outbox";
        const fs::path outbox = docs / "shareOutbox.jsonl";
        if (toOutbox) {
            fs::create_directories(docs);
            std::ofstream(outbox).close();
            fs::resize_file(outbox, std::uintmax_t{4} << 30);
        }
        {
            rk::engine::RuntimeConfig cfg;
            cfg.headless = true;
            cfg.documentsDir = docs.string();
            cfg.deviceModel = "iPhone";
            cfg.screenPixels = std::make_pair(640, 960);
            cfg.contentRule = rk::shell::chooseContentArea;
            cfg.drawEveryFrame = true;
            std::unique_ptr<rk::game::GameContext> game;  // outlives the runtime
            Runtime rt(cfg);
            std::streambuf* old = std::cout.rdbuf(nullptr);  // the game's console lines
            rk::shell::StartOptions start;
            start.settings.connectivityHost = "127.0.0.1";
            start.settings.connectivityPort = std::string(p.name) == "check" ? holePort : silentPort;
            start.settings.shareEndpoint = toOutbox ? "" : "http://127.0.0.1:" + std::to_string(silentPort);
            if (timeoutMs > 0) start.settings.connectivityTimeoutMs = start.settings.shareTimeoutMs = timeoutMs;
            start.settings.fullScreenMode = "off";
            start.settings.bannerMode = "off";
            start.firstScene = "GameOverScene";
            start.params = {{"whoWin", "1player"}, {"AISpeed", 0.1},        {"score", 7},    {"score2", 3},
                            {"NOW.beginner", 0},   {"NOW.intermediate", 1}, {"NOW.champ", 0}};
            start.change = rk::engine::noEffect();
            game = rk::shell::startUp(rt, start);
            for (int i = 0; i < 10; ++i) rt.step();
            rt.render();
            tapObject(rt, "btnShare");
            const double limit = 15000;
            if (std::string(p.name) == "check") {
                play(
                    rt, p, [&] { return alertTitled(rt, "Connection Failed!"); }, limit);
            } else {
                Phase consent{"consent"};
                play(
                    rt, consent, [&] { return rt.alerts().isOpen(); }, limit);
                tapObject(rt, "alertButton0");  // Allow
                const size_t before = rt.logLines().size();
                play(
                    rt, p,
                    [&] {
                        if (toOutbox) {
                            std::error_code ec;
                            const auto size = fs::file_size(outbox, ec);
                            return !ec && size > 0 && size < (std::uintmax_t{1} << 20);
                        }
                        const auto& lines = rt.logLines();
                        return std::any_of(
                            lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                            [](const std::string& l) { return l.rfind("share: post on me/feed", 0) == 0; });
                    },
                    limit);
                p.worstMs = std::max(p.worstMs, consent.worstMs);
            }
            std::cout.rdbuf(old);
        }
        fs::remove_all(docs);
    }
    for (int c : fillers) ::close(c);
    ::close(hole);
    ::close(silent);

    bool ok = true;
    for (const Phase& p : phases) {
        std::printf("%-6s worst frame %8.1f ms   %5ld frames   answer after %7.0f ms%s\n", p.name, p.worstMs, p.frames,
                    p.answerMs, p.answered ? "" : "   (no answer within 15 s)");
        ok = ok && p.answered;
    }
    return ok ? 0 : 1;
}

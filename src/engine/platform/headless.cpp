#include <csignal>

#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

namespace {
volatile std::sig_atomic_t stopSignalSeen = 0;

// The first SIGTERM or Ctrl-C ends the run after the frame under way, so no table is
// left half written; a second one ends it at once, as the signal would.
extern "C" void onStopSignal(int sig) {
    if (stopSignalSeen) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    stopSignalSeen = sig;
}

// Over SDL's own handler, unless the signal was ignored when we started (nohup, a
// background job), which stays so.
void catchSignal(int sig, struct sigaction& old) {
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Set before SDL starts: the dummy drivers show and play nothing.
Config silenced(Config cfg) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    return cfg;
}
}  // namespace

HeadlessPlatform::HeadlessPlatform(Config cfg) : SdlPlatform(silenced(std::move(cfg)), SDL_INIT_EVENTS) {
    stopSignalSeen = 0;
    catchSignal(SIGTERM, oldTerm_);
    catchSignal(SIGINT, oldInt_);
}

HeadlessPlatform::~HeadlessPlatform() {
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
}

void HeadlessPlatform::pollEvents(std::vector<Event>& out) {
    if (stopSignalSeen) out.push_back({Event::Quit});
}

int HeadlessPlatform::stopSignal() const { return stopSignalSeen; }

void HeadlessPlatform::open(const Screen& screen) {
    renderer_ = std::make_unique<SdlRenderer>(nullptr, screen, cfg_.warn);
}

void HeadlessPlatform::runLoop(const std::function<Turn(bool)>& turn) {
    while (!turn(false).quit) {
    }
}

}  // namespace rk::engine::platform

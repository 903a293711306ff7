// The game in a real window, through the real loop and input (run it on a display, e.g.
// under xvfb-run; SDL_RENDER_DRIVER=software for SDL's software renderer):
//
//   bench_window play [--seconds S] [--screen WxH]
//       the bot plays the computer: the main thread's processor time, frames drawn and
//       steps taken a second
//   bench_window lag [--screen WxH]
//       xdotool drags the pointer to and fro across the bottom half at 900 units/s: how far
//       the mallet's centre, as drawn, is behind the pointer, in ms of its travel
//
// The last line sums up: "window: key=value ...".
#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bot.hpp"
#include "engine/runtime.hpp"
#include "game/context.hpp"
#include "shell/content_area.hpp"
#include "shell/startup.hpp"

// Last: its macros (None, Status...) would clash with the names above.
#include <X11/Xlib.h>

// Handed to posix_spawnp so that xdotool gets this process's environment, DISPLAY included.
extern char** environ;

namespace {

using namespace rk::engine;
namespace fs = std::filesystem;

// The steady clock never goes back, but its zero point is arbitrary: only differences between two
// readings mean anything.
double realMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// User plus system time of the calling thread alone, so both readings of a difference must come
// from the same thread. 2 s and 500000 us make 2500 ms.
double threadCpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Takes a copy because it sorts. With an even count it gives the upper of the two middle values:
// 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Options {
    std::string what;
    int w = 640, h = 1136;
    double seconds = 10;
};

// The hook each loop turn calls first: the interactive loop reads the clock through it.
struct Run {
    Options opt;
    fs::path docs = fs::temp_directory_path() / ("rk-window-" + std::to_string(getpid()));
    RuntimeConfig cfg;
    // Called with the very time the loop is then given. It may be empty, as it is until the body
    // passed to go has set it.
    std::function<void(double)> onTurn;
    Run(const Options& o, const char* scene) : opt(o) {
        cfg.documentsDir = docs.string();
        cfg.deviceModel = "Android";
        cfg.screenPixels = std::make_pair(o.w, o.h);
        cfg.contentRule = rk::shell::chooseContentArea;
        // The lambda holds this, so a Run must stay where it was built: the clock in a copy would
        // still call the first one's hook.
        cfg.clockMs = [this] {
            const double now = realMs();
            if (onTurn) onTurn(now);
            return now;
        };
        firstScene = scene;
    }
    ~Run() {
        std::error_code ec;
        // The error code form does not throw, which would end the program if it happened in a
        // destructor.
        fs::remove_all(docs, ec);
    }
    const char* firstScene;
    // Starts the game, lets body install its hooks, then stays in the loop until something calls
    // rt.quit(). The body has returned before the loop begins, so a hook must not refer to the
    // body's own locals. The runtime is gone when go returns, so results have to be copied out
    // before then.
    template <class Body>
    void go(Body body) {
        // Declared before rt so that it is destroyed after it.
        std::unique_ptr<rk::game::GameContext> game;
        Runtime rt(cfg);
        std::streambuf* old = std::cout.rdbuf(nullptr);
        rk::shell::StartOptions start;
        start.firstScene = firstScene;
        if (std::string(firstScene) == "1player") start.params = {{"difficultyLevel", 0.1}};
        start.change = noEffect();
        game = rk::shell::startUp(rt, start);
        body(rt);
        rt.run();
        std::cout.rdbuf(old);
    }
};

// Two hooks share the work: a frame listener moves the mallet as the bot wishes, and onTurn takes
// the readings at both ends of the measured stretch and then quits.
int play(const Options& o) {
    Run run(o, "1player");
    double cpu0 = 0, t0 = 0, tEnd = 0, cpu = 0;
    long frames0 = 0, drawn0 = 0, frames = 0, drawn = 0;
    run.go([&](Runtime& rt) {
        // Shared pointers, because the listener runs long after this body has returned; its copies
        // keep the bot and the flag alive.
        auto bot = std::make_shared<rk::bench::Bot>(20261224);
        bot->newShot();
        auto touching = std::make_shared<bool>(false);
        rt.addFrameListener(bot.get(), "bot", [&rt, bot, touching] {
            // Leaves the first frames alone, and stops steering if the match ends before the time
            // is up.
            if (rt.frame() < 15 || rt.scenes().currentName() != "1player") return;
            Obj mallet = rt.findObject("Player1Mallet"), puck = rt.findObject("ball");
            // The finger goes down once, on the mallet; from then on each frame only moves it.
            if (!*touching) rt.input().touch(TouchPhase::Began, 1, mallet.x(), mallet.y());
            *touching = true;
            const auto [tx, ty] = bot->target(rt.contentWidth(), rt.contentHeight(), mallet, puck);
            rt.input().touch(TouchPhase::Moved, 1, tx, ty);
        });
        const double start = realMs();
        // start is a local of the body and so is captured by value. The counters belong to play,
        // which outlives the loop, and are captured by reference.
        run.onTurn = [&, start](double now) {
            if (t0 == 0 && now - start > 1000) {  // after the start and the first pictures
                t0 = now;
                cpu0 = threadCpuMs();
                frames0 = rt.frame();
                drawn0 = rt.framesDrawn();
            } else if (t0 > 0 && tEnd == 0 && now - t0 >= o.seconds * 1000) {
                tEnd = now;
                cpu = threadCpuMs() - cpu0;
                frames = rt.frame() - frames0;
                drawn = rt.framesDrawn() - drawn0;
                rt.quit();
            }
        };
    });
    const double s = (tEnd - t0) / 1000;
    // If the loop ended early, tEnd is still 0 and s is zero or negative, so there are no figures
    // to print.
    if (s <= 0) return 1;
    // The thread's time as a share of real time: 2500 ms of processor time in 10 s is 25 %.
    std::printf(
        "window %dx%d, %.1f s of play: main thread %.1f %% of a core, %.1f frames drawn and %.1f steps a second\n", o.w,
        o.h, s, 100 * cpu / (s * 1000), drawn / s, frames / s);
    std::printf("window: cpu_pct_main_%dx%d=%.1f draws_per_s_%dx%d=%.1f steps_per_s_%dx%d=%.1f\n", o.w, o.h,
                100 * cpu / (s * 1000), o.w, o.h, drawn / s, o.w, o.h, frames / s);
    return 0;
}

// xdotool moves the real pointer from a script while onTurn takes one sample per drawn frame,
// pointer and mallet both in game units. The lag is worked out from the samples after the loop has
// ended.
int lag(const Options& o) {
    Run run(o, "2player");
    struct Sample {
        double t, pointer, mallet;
    };
    std::vector<Sample> samples;
    pid_t xdo = 0;
    bool done = false;
    // Lies beside the documents folder, not in it, so Run's destructor does not remove it and lag
    // has to.
    const fs::path script = run.docs.string() + "-xdotool.txt";
    run.go([&](Runtime& rt) {
        run.onTurn = [&](double now) {
            SDL_Window* win = SDL_GetWindowFromID(1);
            if (!win || done) return;
            int wx = 0, wy = 0, ww = 1, wh = 1;
            SDL_GetWindowPosition(win, &wx, &wy);
            SDL_GetWindowSize(win, &ww, &wh);
            const double W = rt.contentWidth(), H = rt.contentHeight();
            // s is window pixels per game unit, with the content fitted whole and centred; ox and
            // oy are its corner on the desktop. A 700 x 1136 window with 320 x 568 content gives s
            // = 2 and a margin of 30 pixels at each side.
            const double s = std::min(ww / W, wh / H), ox = wx + (ww - W * s) / 2, oy = wy + (wh - H * s) / 2;
            Obj mallet = rt.findObject("Player1Mallet");
            if (!xdo && rt.frame() >= 30) {
                // Down on the mallet, then sweeps at 900 units/s in moves 4 ms apart.
                std::ofstream f(script);
                const double y = mallet.y(), left = 70, right = W - 70;
                auto px = [&](double x) { return static_cast<long>(std::lround(ox + x * s)); };
                const long py = std::lround(oy + y * s);
                f << "mousemove " << px(mallet.x()) << ' ' << py << "\nsleep 0.2\nmousedown 1\nsleep 0.1\n";
                double x = mallet.x(), dir = -1;
                // 900 units/s for 4 ms is 3.6 units a move.
                constexpr double kPerMove = 900 * 0.004;
                // sweep goes up only at a turn. The position past the edge is not written, and the
                // next move comes back inside, so the pointer stays between left and right.
                for (int sweep = 0; sweep < 24;) {
                    x += dir * kPerMove;
                    if (x < left || x > right) {
                        dir = -dir;
                        ++sweep;
                        continue;
                    }
                    f << "mousemove " << px(x) << ' ' << py << "\nsleep 0.004\n";
                }
                f << "sleep 0.1\nmouseup 1\n";
                // Closed before the spawn so that the whole script is on disk when xdotool reads
                // it.
                f.close();
                const std::string path = script.string();
                char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>(path.c_str()), nullptr};
                // posix_spawnp returns the error number itself, so anything but 0 is a failure. On
                // success xdo is no longer 0, which keeps the script from being started twice.
                if (posix_spawnp(&xdo, "xdotool", nullptr, nullptr, argv, environ) != 0) {
                    std::fprintf(stderr, "bench_window: cannot run xdotool\n");
                    done = true;
                    rt.quit();
                }
                return;
            }
            if (!xdo) return;
            int status = 0;
            // WNOHANG keeps the game loop from waiting. The call gives the pid once xdotool has
            // ended, which also clears up the child process.
            if (waitpid(xdo, &status, WNOHANG) == xdo) {
                done = true;
                rt.quit();
                return;
            }
            // Right after a drawn frame: where the pointer is now, and where the mallet was drawn.
            static long lastDrawn = -1;
            // Several turns may pass between two drawings. Sampling them all would set a newer
            // pointer against the same old picture and count that frame more than once.
            if (rt.framesDrawn() == lastDrawn) return;
            lastDrawn = rt.framesDrawn();
            static ::Display* x = XOpenDisplay(nullptr);
            Window root = 0, child = 0;
            int gx = 0, gy = 0, lx = 0, ly = 0;
            unsigned mask = 0;
            // Asks the X server for the pointer's place at this moment, not for the last motion
            // event the game has handled, which would hide part of the lag.
            if (!x || !XQueryPointer(x, DefaultRootWindow(x), &root, &child, &gx, &gy, &lx, &ly, &mask)) return;
            // Desktop pixels to game units: gx = 350 with ox = 30 and s = 2 is 160, which can be
            // compared with the mallet's x.
            samples.push_back({now, (gx - ox) / s, mallet.x()});
        };
    });
    std::error_code ec;
    fs::remove(script, ec);
    // Steady stretches: the pointer going one way at about the swipe's speed for the last
    // six frames drawn.
    std::vector<double> lags, speeds;
    for (size_t i = 6; i < samples.size(); ++i) {
        const double dx = samples[i].pointer - samples[i - 6].pointer, dt = samples[i].t - samples[i - 6].t;
        if (dt <= 0) continue;
        const double v = std::fabs(dx) / dt * 1000;
        bool oneWay = true;
        // Each of the six steps must have the same sign as the whole move. A turn or a pause among
        // them rules the sample out.
        for (size_t k = i - 5; k <= i; ++k) oneWay = oneWay && (samples[k].pointer - samples[k - 1].pointer) * dx > 0;
        // Keeps to speeds around the script's 900 units/s, leaving room for uneven timing.
        if (!oneWay || v < 700 || v > 1100) continue;
        // The sign makes a trailing mallet positive in both directions. With the pointer at 200
        // and the mallet at 191, moving right at 900 units/s, it is 9 units behind, or 10 ms.
        const double behind = (samples[i].pointer - samples[i].mallet) * (dx > 0 ? 1 : -1);
        lags.push_back(behind / v * 1000);
        speeds.push_back(v);
    }
    if (std::getenv("RK_WINDOW_SAMPLES"))
        for (const Sample& p : samples) std::fprintf(stderr, "%.1f %.2f %.2f\n", p.t, p.pointer, p.mallet);
    double lo = 1e9, hi = -1e9;
    for (const Sample& p : samples) {
        lo = std::min(lo, p.mallet);
        hi = std::max(hi, p.mallet);
    }
    // The sweeps should carry the mallet much further than 100 units. With no samples at all, lo
    // and hi keep their start values and the test holds too.
    if (hi - lo < 100) {
        std::fprintf(stderr, "bench_window: the mallet did not follow the pointer (is the window on the display?)\n");
        return 1;
    }
    if (lags.empty()) {
        std::fprintf(stderr, "bench_window: no steady drag seen (%zu frames sampled)\n", samples.size());
        return 1;
    }
    std::printf("window %dx%d: mallet behind the pointer %.1f ms (median of %zu frames at a median %.0f units/s)\n",
                o.w, o.h, median(lags), lags.size(), median(speeds));
    std::printf("window: mallet_lag_ms_window_%dx%d=%.1f\n", o.w, o.h, median(lags));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "play" || a == "lag") {
            o.what = a;
        } else if (a == "--seconds" && i + 1 < argc) {
            // At least one second; text that is not a number reads as 0 and also becomes 1.
            o.seconds = std::max(1.0, std::atof(argv[++i]));
        } else if (a == "--screen" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &o.w, &o.h) == 2) {
            ++i;
        } else {
            o.what.clear();
            break;
        }
    }
    if (o.what.empty()) {
        std::cerr << "usage: bench_window play|lag [--seconds S] [--screen WxH]\n";
        return 2;
    }
    // Checked before any window is tried, with an exit code of its own: 2 is wrong usage and 1 a
    // run without a result.
    if (!displayAvailable()) {
        std::cerr << "bench_window: no display (run it under xvfb-run)\n";
        return 3;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return o.what == "play" ? play(o) : lag(o);
}

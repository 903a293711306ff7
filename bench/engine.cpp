// The engine on real work: a bot match against the computer, drawn every frame on the
// software renderer at phone and tablet sizes; the engine's step against bare Box2D on
// the same bodies in a closed box; how far the mallet trails a steady finger.
//
//   bench_engine [--frames N] [--screen 320x480|320x570|1080x1920|1440x2560|2048x2732] [--seed S]
//                [--physics] [--no-soak]
//
// Each measurement runs in a process of its own, so its peak memory and its start are its
// own. The last line sums up: "bench: key=value ...".
#include <box2d/box2d.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bot.hpp"
#include "engine/runtime.hpp"
#include "game/context.hpp"
#include "match/match_scene.hpp"
#include "match/shape_defs3.hpp"
#include "shell/content_area.hpp"
#include "shell/startup.hpp"

namespace {

using namespace rk::engine;
using Clock = std::chrono::steady_clock;
using Figures = std::map<std::string, double>;

// Taken from the steady clock, so a change of the system's time during a run can't bend a
// measurement.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// This thread's processor time in ms: a busy machine's waits for a core do not count.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The process's peak resident memory so far, in MB.
double peakRssMb() {
    // VmHWM is the kernel's high-water mark for resident memory, given in kB, hence the division
    // by 1024. It never falls when memory is freed, so it can be read after the work is over.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    // Where there is no such file or line, the peak reads as 0 and the run goes on.
    return 0;
}

// Nearest rank, with no blending of neighbours: the result is one of the measured values, or 0 for
// none. For {1, 2, 3, 4} and q = 0.5 the index is floor(0.5 * 3 + 0.5) = 2, which gives 3. The
// vector comes by value, so sorting leaves the caller's frame order alone.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::floor(q * (v.size() - 1) + 0.5)));
    return v[i];
}

// Runs fn in a child process; what it returns comes back through a pipe.
Figures inChild(const std::function<Figures()>& fn) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    // Text still buffered at the fork would exist in both processes and could come out twice.
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const Figures f = fn();
        std::ostringstream out;
        // One "key value" line per figure. The parent reads it back with >>, so a key must hold no
        // blanks. The stream's default precision keeps six significant digits: 1234.567 arrives as
        // 1234.57.
        for (auto& [k, v] : f) out << k << ' ' << v << '\n';
        const std::string s = out.str();
        if (write(fd[1], s.data(), s.size()) < 0) _exit(1);
        // _exit runs no destructors of the parent's copied objects and flushes none of the
        // inherited stdio buffers.
        _exit(0);
    }
    // The parent has to drop its own writing end first: while any writer is open, read never
    // reports the end and the loop below would hang.
    close(fd[1]);
    std::string text;
    char buf[4096];
    // Drains the pipe before waiting. The other way round, a child with more text than the pipe
    // holds would block in write while the parent blocked in waitpid.
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    // Reaps the child. One that ended without writing leaves the text empty, so the map is empty
    // too and the caller's lookups with [] read 0.
    waitpid(pid, &status, 0);
    Figures f;
    std::istringstream in(text);
    for (std::string k; in >> k;) in >> f[k];
    return f;
}

// The key both answers --screen and ends the summary's names, so a renamed key must also be
// changed in main, where some of the full names are spelled out.
struct Screen {
    const char* key;    // as in the summary
    const char* model;  // the device model the content rule sees
    int w, h;           // device pixels
    unsigned seed;      // the bot's: one whose match has goals within the frames
};

// A bot match at one screen size, drawn every frame from the first one on. The frame's
// time is its step and its drawing; the first drawn frame is counted as the start.
Figures playMatch(const Screen& s, long frames, unsigned seed) {
    const Clock::time_point t0 = Clock::now();
    namespace fs = std::filesystem;
    const fs::path docs = fs::temp_directory_path() / ("rk-bench-" + std::to_string(getpid()));
    fs::remove_all(docs);
    Figures out;
    {
        RuntimeConfig cfg;
        cfg.headless = true;
        cfg.documentsDir = docs.string();
        cfg.deviceModel = s.model;
        cfg.screenPixels = std::make_pair(s.w, s.h);
        cfg.contentRule = rk::shell::chooseContentArea;
        cfg.drawEveryFrame = true;
        std::unique_ptr<rk::game::GameContext> game;  // outlives the runtime
        Runtime rt(cfg);
        std::streambuf* old = std::cout.rdbuf(nullptr);  // the game's console lines
        rk::shell::StartOptions start;
        start.firstScene = "1player";
        start.params = {{"difficultyLevel", 0.1}};
        start.change = noEffect();
        game = rk::shell::startUp(rt, start);
        rt.step();
        rt.render();
        out["start_ms"] = msSince(t0);
        // The same in processor time, the main thread's and the process's (the picture reader
        // too): a busy machine's waits for a core do not count.
        out["start_cpu_ms_main"] = cpuMs();
        timespec all{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &all);
        out["start_cpu_ms_all"] = all.tv_sec * 1e3 + all.tv_nsec / 1e6;
        const double W = rt.contentWidth(), H = rt.contentHeight();
        rk::bench::Bot bot(seed);
        bot.newShot();
        Obj mallet = rt.findObject("Player1Mallet"), puck = rt.findObject("ball");
        auto* match = dynamic_cast<rk::match::MatchScene*>(rt.scenes().find("1player"));
        bool touching = false;
        std::vector<double> times, cpuTimes;  // wall and this thread's processor time
        double goalMs = 0;
        int goals = 0;
        std::vector<size_t> goalFrames;
        bool wasVisible = true;
        for (long f = 1; f < frames; ++f) {
            if (rt.scenes().currentName() != "1player" || !match) break;
            const Clock::time_point t = Clock::now();
            const double cpu0 = cpuMs();
            if (f >= 15) {  // the puck has shrunk into place
                if (!touching) rt.input().touch(TouchPhase::Began, 1, mallet.x(), mallet.y());
                touching = true;
                const auto [tx, ty] = bot.target(W, H, mallet, puck);
                rt.input().touch(TouchPhase::Moved, 1, tx, ty);
            }
            rt.step();
            rt.render();
            const double ms = msSince(t);
            times.push_back(ms);
            cpuTimes.push_back(cpuMs() - cpu0);
            // RK_MATCH_SHOTS=DIR: a frame now and then (goals and all), to compare builds by.
            if (const char* dir = std::getenv("RK_MATCH_SHOTS"); dir && f % 15 == 0)
                rt.screenshot(std::string(dir) + "/" + s.key + "-" + std::to_string(f) + ".png");
            // The frame a goal is scored in loads and starts its animation.
            const bool visible = puck.isVisible();
            if (wasVisible && !visible) {
                if (++goals == 1) goalMs = ms;
                goalFrames.push_back(times.size() - 1);
            }
            wasVisible = visible;
        }
        // Around each goal (its frame and the second after, the burst drawn), once the
        // match's first second is over.
        double nearGoal = 0;
        for (const size_t g : goalFrames)
            for (size_t i = std::max<size_t>(g, 60); i < std::min(times.size(), g + 61); ++i)
                nearGoal = std::max(nearGoal, times[i]);
        std::cout.rdbuf(old);
        out["median_ms"] = quantile(times, 0.5);
        out["p99_ms"] = quantile(times, 0.99);
        out["cpu_median_ms"] = quantile(cpuTimes, 0.5);
        out["cpu_p99_ms"] = quantile(cpuTimes, 0.99);
        out["worst_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
        out["goal_ms"] = goalMs;
        out["near_goal_ms"] = nearGoal;
        out["goals"] = goals;
        out["frames"] = static_cast<double>(times.size());
    }
    out["rss_mb"] = peakRssMb();
    std::error_code ec;
    fs::remove_all(docs, ec);
    return out;
}

// ---- A turned picture ----

// A playing frame at 1080x1920 drawn with the computer's mallet turned (a new angle each
// frame, as it spins in play) and with it straight, in turn: the median difference.
Figures turnCost() {
    namespace fs = std::filesystem;
    const fs::path docs = fs::temp_directory_path() / ("rk-bench-turn-" + std::to_string(getpid()));
    RuntimeConfig cfg;
    cfg.headless = true;
    cfg.documentsDir = docs.string();
    cfg.deviceModel = "Android";
    cfg.screenPixels = std::make_pair(1080, 1920);
    cfg.contentRule = rk::shell::chooseContentArea;
    cfg.drawEveryFrame = true;
    std::vector<double> turned, straight;
    {
        std::unique_ptr<rk::game::GameContext> game;
        Runtime rt(cfg);
        std::streambuf* old = std::cout.rdbuf(nullptr);
        rk::shell::StartOptions start;
        start.firstScene = "1player";
        start.params = {{"difficultyLevel", 0.1}};
        start.change = noEffect();
        game = rk::shell::startUp(rt, start);
        for (int i = 0; i < 30; ++i) {
            rt.step();
            rt.render();
        }
        Obj computer = rt.findObject("Player2Mallet");
        for (int i = 0; i < 400; ++i) {
            const bool turn = i % 2 == 0;
            computer.setRotation(turn ? std::fmod(17.3 + 7.7 * i, 360.0) : 0);
            const Clock::time_point t = Clock::now();
            rt.render();
            (turn ? turned : straight).push_back(msSince(t));
            // RK_TURN_SHOTS=DIR: a few of the turned frames, to compare builds by.
            if (const char* dir = std::getenv("RK_TURN_SHOTS"); dir && turn && i % 40 == 0)
                rt.screenshot(std::string(dir) + "/turn" + std::to_string(i) + ".png");
        }
        std::cout.rdbuf(old);
    }
    std::error_code ec;
    fs::remove_all(docs, ec);
    return {{"turned_ms", quantile(turned, 0.5)}, {"straight_ms", quantile(straight, 0.5)}};
}

// ---- The finger and the mallet ----

// A finger sweeping to and fro across the bottom half at a steady 900 units a second, as
// a device hands in touches, one a frame: how far the mallet's centre is behind it after
// each step, in ms of the finger's travel (median of the steady frames; a turn's first
// frames are left out).
Figures malletLag() {
    namespace fs = std::filesystem;
    const fs::path docs = fs::temp_directory_path() / ("rk-bench-lag-" + std::to_string(getpid()));
    RuntimeConfig cfg;
    cfg.headless = true;
    cfg.documentsDir = docs.string();
    cfg.deviceModel = "Android";
    cfg.screenPixels = std::make_pair(640, 1136);
    cfg.contentRule = rk::shell::chooseContentArea;
    std::vector<double> lags;
    {
        std::unique_ptr<rk::game::GameContext> game;
        Runtime rt(cfg);
        std::streambuf* old = std::cout.rdbuf(nullptr);
        rk::shell::StartOptions start;
        start.firstScene = "2player";  // no computer to meet
        start.change = noEffect();
        game = rk::shell::startUp(rt, start);
        rt.runFrames(15);
        const double W = rt.contentWidth(), H = rt.contentHeight();
        Obj mallet = rt.findObject("Player1Mallet"), puck = rt.findObject("ball");
        constexpr double kSpeed = 900, kStep = kSpeed / 60;
        const double y = H * 0.8, left = 70, right = W - 70;
        mallet.setPosition(left, y);
        rt.input().touch(TouchPhase::Began, 1, left, y);
        rt.step();
        double x = left, dir = 1;
        int sinceTurn = 0;
        for (int f = 0; f < 600; ++f) {
            if ((dir > 0 && x + kStep > right) || (dir < 0 && x - kStep < left)) {
                dir = -dir;
                sinceTurn = 0;
            }
            x += dir * kStep;
            puck.setPosition(W / 2, H * 0.2);  // out of the way
            puck.body().setLinearVelocity(0, 0);
            rt.input().touch(TouchPhase::Moved, 1, x, y);
            rt.step();
            if (++sinceTurn > 6) lags.push_back((x - mallet.x()) * dir / kSpeed * 1000);
        }
        std::cout.rdbuf(old);
    }
    std::error_code ec;
    fs::remove_all(docs, ec);
    return {{"lag_ms", quantile(lags, 0.5)},
            {"lag_ms_worst", lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end())}};
}

// ---- The engine's step against bare Box2D ----

// The match's bodies at 320x570: the four border pieces, the puck and two mallets, with
// the goal mouths closed by two bars, so nothing leaves and the work stays the same.
constexpr double kW = 320, kH = 570;
// With 3000 steps the pushes fall on steps 0, 90, ... 2970, which makes 34 for each body.
constexpr int kKickEvery = 90;  // steps between fresh pushes, so the bodies keep moving
constexpr int kSteps = 3000;

// Lengths are in content units, as the engine takes them; the bare world divides them by 30.
struct Mover {
    double x, y, radius, density, friction, bounce;
    bool bullet;
};
// The order counts: index 0 is the puck, which gets the faster kick and whose end position is
// compared. Its density of 0 gives it no mass from its fixture, which the bare world has to make
// up for.
const Mover kMovers[3] = {
    {160, 305, 16.5, 0, 1, 1, true}, {160, 520, 35, 1.5, 1, 0, false}, {160, 100, 35, 1, 1, 0, false}};

// The velocity depends on nothing but the body and the step, so both worlds get identical pushes.
// The direction turns by 0.7 rad per push, and the bodies are 2.1 rad apart: the puck starts with
// (900, 0), and at step 90 gets about (688, 580).
std::pair<double, double> kick(int body, int step) {
    const double a = 0.7 * step / kKickEvery + body * 2.1;
    const double speed = body == 0 ? 900 : 300;
    return {speed * std::cos(a), speed * std::sin(a)};
}

// x and y place the body; the fixtures' points are relative to it.
struct StaticPiece {
    std::vector<FixtureDef> fixtures;
    double x, y;
};

// Built once for each world from the same numbers, so the two can't drift apart. At 320x570 sx is
// 1 and sy 1.1875, so a piece is 117 wide and about 262.4 high. The right bottom one is centred at
// (261.5, 438.8), and the top ones start at 50 / 480 * 570 = 59.4.
std::vector<StaticPiece> staticPieces() {
    const double sx = kW / 320, sy = kH / 480;
    const rk::match::ShapeDefs3 shapes = rk::match::ShapeDefs3::physicsData(sx, sy);
    std::vector<StaticPiece> out;
    const double w = 117 * sx, h = 221 * sy;
    struct Piece {
        const char* key;
        bool right, bottom;
    };
    for (const Piece& p :
         {Piece{rk::match::ShapeDefs3::kRightBottom, true, true},
          Piece{rk::match::ShapeDefs3::kLeftBottom, false, true}, Piece{rk::match::ShapeDefs3::kLeftTop, false, false},
          Piece{rk::match::ShapeDefs3::kRightTop, true, false}})
        out.push_back(
            {shapes.get(p.key), p.right ? kW - w / 2 : w / 2, p.bottom ? kH - h / 2 : 50.0 / 480 * kH + h / 2});
    // Each bar is 16 thick and as wide as the table: one spans y 32 to 48, the other 560 to 576.
    // The shape is a flat list of x, y pairs.
    for (double y : {40.0, kH - 2}) {
        FixtureDef bar;
        bar.shape = {0, -8, kW, -8, kW, 8, 0, 8};
        out.push_back({{bar}, 0, y});
    }
    return out;
}

struct BoxScene : Scene {
    // Filled in the order of kMovers; the timing loop indexes it with the body number it gives to
    // kick.
    std::vector<Obj> movers;
    void create(const Params&) override {
        Physics& ph = rt().physics();
        ph.start();
        ph.setGravity(0, 0);
        for (const StaticPiece& p : staticPieces()) {
            Obj o = rt().display().newRect(view(), p.x, p.y, 10, 10);
            ph.addBody(o, {BodyType::Static, p.fixtures});
        }
        for (const Mover& m : kMovers) {
            Obj o = rt().display().newRect(view(), m.x, m.y, 2 * m.radius, 2 * m.radius);
            FixtureDef f;
            f.radius = m.radius;
            f.density = m.density;
            f.friction = m.friction;
            f.bounce = m.bounce;
            ph.addBody(o, {BodyType::Dynamic, {f}, m.bullet});
            movers.push_back(o);
        }
        // A match listens to its collisions: so does this one.
        onCollision("hits", [this](const CollisionEvent&) { ++hits; });
    }
    long hits = 0;
};

// The time of kSteps steps, engine and bare in turn, over many runs.
Figures stepRatio() {
    RuntimeConfig cfg;
    cfg.headless = true;
    cfg.documentsDir = (std::filesystem::temp_directory_path() / "rk-bench-box").string();
    cfg.screenPixels = std::make_pair(640, 1140);
    cfg.contentRule = [](const DeviceInfo&) { return ContentSize{320, 570}; };
    std::vector<double> engine, bare;
    double engineX = 0, bareX = 0;
    auto runEngine = [&] {
        {
            Runtime rt(cfg);
            rt.scenes().registerScene("box", [] { return std::make_unique<BoxScene>(); });
            rt.scenes().gotoScene("box", noEffect());
            rt.step();
            auto* box = dynamic_cast<BoxScene*>(rt.scenes().current());
            const double t = cpuMs();
            for (int i = 0; i < kSteps; ++i) {
                if (i % kKickEvery == 0)
                    for (int b = 0; b < 3; ++b) {
                        const auto [vx, vy] = kick(b, i);
                        box->movers[b].body().setLinearVelocity(vx, vy);
                    }
                rt.step();
            }
            engine.push_back(cpuMs() - t);
            engineX = box->movers[0].x();
        }
    };
    auto runBare = [&] {
        {
            b2World world(b2Vec2(0, 0));
            b2BodyDef gd;
            world.CreateBody(&gd);  // the engine's ground body, for touch joints
            for (const StaticPiece& p : staticPieces()) {
                b2BodyDef bd;
                bd.position.Set(static_cast<float>(p.x / 30), static_cast<float>(p.y / 30));
                b2Body* b = world.CreateBody(&bd);
                for (const FixtureDef& f : p.fixtures) {
                    std::vector<b2Vec2> pts;
                    for (size_t i = 0; i + 1 < f.shape.size(); i += 2)
                        pts.emplace_back(static_cast<float>(f.shape[i] / 30), static_cast<float>(f.shape[i + 1] / 30));
                    b2PolygonShape s;
                    s.Set(pts.data(), static_cast<int32>(pts.size()));
                    b2FixtureDef fd;
                    fd.shape = &s;
                    fd.density = static_cast<float>(f.density.value_or(1.0));
                    fd.friction = static_cast<float>(f.friction.value_or(0.3));
                    fd.restitution = static_cast<float>(f.bounce.value_or(0.2));
                    fd.filter.categoryBits = f.filter.categoryBits;
                    fd.filter.maskBits = f.filter.maskBits;
                    fd.filter.groupIndex = f.filter.groupIndex;
                    b->CreateFixture(&fd);
                }
            }
            std::vector<b2Body*> movers;
            for (const Mover& m : kMovers) {
                b2BodyDef bd;
                bd.type = b2_dynamicBody;
                bd.bullet = m.bullet;
                bd.position.Set(static_cast<float>(m.x / 30), static_cast<float>(m.y / 30));
                b2Body* b = world.CreateBody(&bd);
                b2CircleShape c;
                c.m_radius = static_cast<float>(m.radius / 30);
                b2FixtureDef fd;
                fd.shape = &c;
                fd.density = static_cast<float>(m.density);
                fd.friction = static_cast<float>(m.friction);
                fd.restitution = static_cast<float>(m.bounce);
                b->CreateFixture(&fd);
                if (b->GetMass() <= 0) {
                    b2MassData md;
                    b->GetMassData(&md);
                    md.mass = 1.0f;
                    md.I = 0.5f * md.mass * 0.25f;
                    b->SetMassData(&md);
                }
                movers.push_back(b);
            }
            world.Step(1 / 60.0f, 8, 3);  // the engine's first frame
            const double t = cpuMs();
            for (int i = 0; i < kSteps; ++i) {
                if (i % kKickEvery == 0)
                    for (int b = 0; b < 3; ++b) {
                        const auto [vx, vy] = kick(b, i);
                        movers[b]->SetLinearVelocity(b2Vec2(static_cast<float>(vx / 30), static_cast<float>(vy / 30)));
                        movers[b]->SetAwake(true);
                    }
                world.Step(1 / 60.0f, 8, 3);
            }
            bare.push_back(cpuMs() - t);
            bareX = movers[0]->GetPosition().x * 30;
        }
    };
    // In turn, each first every other run: whichever goes second meets warm caches.
    for (int run = 0; run < 21; ++run) {
        if (run % 2 == 0) {
            runEngine();
            runBare();
        } else {
            runBare();
            runEngine();
        }
    }
    // Pair by pair, so that the machine's drift between runs cancels out.
    std::vector<double> ratios;
    for (size_t i = 0; i < engine.size(); ++i) ratios.push_back(engine[i] / bare[i]);
    return {{"engine_us", 1000 * quantile(engine, 0.5) / kSteps},
            {"box2d_us", 1000 * quantile(bare, 0.5) / kSteps},
            {"ratio", quantile(ratios, 0.5)},
            {"same_end", std::fabs(engineX - bareX) < 1e-3 ? 1 : 0}};
}

// bench_window's "window: key=value" line, the window on a display of its own (xvfb-run)
// drawn by SDL's software renderer. Nothing when xvfb-run or xdotool is missing.
Figures inWindow(const std::string& self, const std::string& args) {
    if (std::system("command -v xvfb-run > /dev/null && command -v xdotool > /dev/null") != 0) return {};
    const std::string dir = std::filesystem::path(self).parent_path().string();
    const std::string cmd =
        "xvfb-run -a -s '-screen 0 720x1280x24' env -u SDL_VIDEODRIVER SDL_RENDER_DRIVER=software '" +
        (dir.empty() ? std::string(".") : dir) + "/bench_window' " + args + " 2>/dev/null";
    Figures f;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return f;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line = buf;
        if (line.rfind("window: ", 0) != 0) {
            std::fputs(buf, stdout);
            continue;
        }
        std::istringstream in(line.substr(8));
        for (std::string kv; in >> kv;) {
            const size_t eq = kv.find('=');
            if (eq != std::string::npos) f[kv.substr(0, eq)] = std::strtod(kv.c_str() + eq + 1, nullptr);
        }
    }
    pclose(p);
    return f;
}

// Ten minutes of play drawn at each size, by bench_soak, all at once: the peak memory, and
// how much of it came after the first match.
std::map<std::string, Figures> soaks(const std::string& self, const std::vector<std::string>& sizes) {
    const std::string dir = std::filesystem::path(self).parent_path().string();
    std::vector<std::pair<std::string, FILE*>> running;
    for (const std::string& s : sizes) {
        const std::string cmd = "'" + (dir.empty() ? std::string(".") : dir) +
                                "/bench_soak' --levels medium --minutes 10 --draw " + s + " 2>&1";
        if (FILE* p = popen(cmd.c_str(), "r")) running.emplace_back(s, p);
    }
    std::map<std::string, Figures> out;
    for (auto& [size, p] : running) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) {
            const std::string line = buf;
            if (line.rfind("bench_soak: ", 0) == 0) std::fprintf(stderr, "%s: %s", size.c_str(), buf);
            if (line.rfind("soak: ", 0) != 0) continue;
            std::istringstream in(line.substr(6));
            for (std::string kv; in >> kv;) {
                const size_t eq = kv.find('=');
                if (eq != std::string::npos) out[size][kv.substr(0, eq)] = std::strtod(kv.c_str() + eq + 1, nullptr);
            }
        }
        pclose(p);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 1800;  // 30 s of play: the first goals fall within it
    std::string only;    // one screen alone
    unsigned seed = 0;   // the bot's on every screen; 0: each screen's own
    bool soak = true;    // ten minutes of play at three sizes (minutes of the machine's time)
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::max(60L, std::atol(argv[++i]));
        } else if (a == "--screen" && i + 1 < argc) {
            only = argv[++i];
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--no-soak") {
            soak = false;
        } else if (a == "--physics") {
            frames = 0;  // the step ratio alone
            soak = false;
        } else {
            std::cerr << "usage: bench_engine [--frames N] [--screen 320x480|320x570|1080x1920|1440x2560|2048x2732] "
                         "[--seed S] [--physics] [--no-soak]\n";
            return 2;
        }
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const Screen screens[] = {{"320x480", "iPhone", 640, 960, 4},
                              {"320x570", "Android", 640, 1136, 20261224},
                              {"1080x1920", "Android", 1080, 1920, 20261224},
                              {"1440x2560", "Android", 1440, 2560, 20261224},
                              {"2048x2732", "iPad", 2048, 2732, 20261224}};
    std::map<std::string, std::string> summary;
    auto put = [&summary](const std::string& k, double v, int digits = 2) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", digits, v);
        summary[k] = buf;
    };
    std::printf("%-10s %7s %9s %8s %9s %9s %9s %9s %6s %8s\n", "screen", "frames", "median ms", "p99 ms", "worst ms",
                "goal ms", "near goal", "start ms", "goals", "peak MB");
    double worst = 0;
    for (const Screen& s : screens) {
        if (frames == 0) break;
        if (!only.empty() && only != s.key) continue;
        Figures f = inChild([&] { return playMatch(s, frames, seed ? seed : s.seed); });
        std::printf("%-10s %7.0f %9.2f %8.2f %9.2f %9.2f %9.2f %9.1f %6.0f %8.1f\n", s.key, f["frames"], f["median_ms"],
                    f["p99_ms"], f["worst_ms"], f["goal_ms"], f["near_goal_ms"], f["start_ms"], f["goals"],
                    f["rss_mb"]);
        const std::string k = s.key;
        put("frame_ms_median_" + k, f["median_ms"]);
        put("frame_ms_p99_" + k, f["p99_ms"]);
        put("frame_cpu_ms_median_" + k, f["cpu_median_ms"]);
        put("frame_cpu_ms_p99_" + k, f["cpu_p99_ms"]);
        put("worst_frame_ms_" + k, f["worst_ms"]);
        put("goal_frame_ms_" + k, f["goal_ms"]);
        put("near_goal_worst_ms_" + k, f["near_goal_ms"]);
        put("rss_mb_" + k, f["rss_mb"], 1);
        if (k == "320x570") put("start_ms_match", f["start_ms"], 1);
        if (k == "1080x1920") put("start_ms_match_1080x1920", f["start_ms"], 1);
        put("start_cpu_ms_main_" + k, f["start_cpu_ms_main"], 1);
        put("start_cpu_ms_all_" + k, f["start_cpu_ms_all"], 1);
        worst = std::max(worst, f["worst_ms"]);
    }
    put("worst_frame_ms", worst);
    Figures b = inChild(stepRatio);
    std::printf(
        "\nphysics step, closed box with the match's bodies: engine %.2f us, bare Box2D %.2f us (medians), %.2fx "
        "(median pair)%s\n",
        b["engine_us"], b["box2d_us"], b["ratio"], b["same_end"] > 0 ? "" : " (the two ended apart!)");
    put("engine_over_box2d", b["ratio"]);
    if (only.empty() || only == "1080x1920") {
        Figures turn = inChild(turnCost);
        std::printf("a frame at 1080x1920 with the computer's mallet turned: %.2f ms, straight: %.2f ms (medians)\n",
                    turn["turned_ms"], turn["straight_ms"]);
        put("turn_ms_extra_1080x1920", turn["turned_ms"] - turn["straight_ms"]);
    }
    Figures lag = inChild(malletLag);
    std::printf("mallet behind a steady 900 units/s finger: %.1f ms (median), %.1f ms (worst)\n", lag["lag_ms"],
                lag["lag_ms_worst"]);
    put("mallet_lag_ms", lag["lag_ms"], 1);
    if (soak && only.empty()) {
        for (auto& [size, f] : soaks(argv[0], {"640x1136", "1080x1920", "2048x2732"})) {
            std::printf("ten minutes drawn at %s: peak %.1f MB, %.1f MB of it by the end of the first match\n",
                        size.c_str(), f["rss_mb_peak"], f["rss_mb_first_match"]);
            put("rss_mb_10min_" + size, f["rss_mb_peak"], 1);
            put("rss_mb_step_after_first_match_" + size, f["rss_mb_peak"] - f["rss_mb_first_match"], 1);
        }
    }
    for (const char* args : {"play --seconds 10", "lag"})
        for (auto& [k, v] : inWindow(argv[0], args))
            if (k.rfind("cpu_pct_main_", 0) == 0 || k.rfind("mallet_lag_ms_window_", 0) == 0) put(k, v, 1);
    std::string line = "bench:";
    for (const char* k :
         {"frame_ms_median_320x570", "frame_ms_p99_320x570", "frame_ms_median_1080x1920", "worst_frame_ms",
          "rss_mb_320x570", "rss_mb_1080x1920", "engine_over_box2d", "start_ms_match", "start_ms_match_1080x1920",
          "frame_ms_median_2048x2732", "frame_ms_p99_2048x2732", "frame_ms_p99_1440x2560", "mallet_lag_ms",
          "mallet_lag_ms_window_640x1136", "cpu_pct_main_640x1136", "rss_mb_10min_640x1136", "rss_mb_10min_1080x1920",
          "rss_mb_10min_2048x2732", "turn_ms_extra_1080x1920"}) {
        line += std::string(" ") + k + "=" + summary[k];
        summary.erase(k);
    }
    for (auto& [k, v] : summary) line += " " + k + "=" + v;
    std::printf("%s\n", line.c_str());
    return 0;
}

// Soak: a bot plays player 1 against the computer, many matches per difficulty, and we
// count how matches end, how the puck behaves and how fast the simulation runs.
//
//   bench_soak [--matches N] [--levels easy,medium,hard] [--seed S] [--draw WxH]
//
// Runs headless; nothing is drawn unless --draw asks for every frame on a screen of that
// size, and then the peak memory is told. Fixed seeds: the same flags give the same numbers.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bot.hpp"
#include "engine/runtime.hpp"
#include "game/context.hpp"
#include "match/match_scene.hpp"
#include "shell/content_area.hpp"
#include "shell/startup.hpp"

namespace {

using rk::bench::Bot;
using rk::bench::kPuckRadius;
using rk::engine::Obj;
using rk::engine::TouchPhase;

// The game runs 60 steps a second, so 60 * 60 steps make the minute. playLevel counts only an
// unbroken run of frames: a goal or a hidden puck starts it again from zero.
constexpr long kStallFrames = 60 * 60;  // no goal for 60 s of game time

// k goes to the match as its "difficultyLevel" and also into the bot's seed, as 100 * k rounded
// (8, 10 and 13 for the built-in levels), so the levels do not share a series of bot seeds.
struct Level {
    const char* name;
    double k;
};

// One level's tally, filled by playLevel and printed by run. Stalled matches are counted in
// matches but have no winner, so computerWins + playerWins equals matches - stalls. A match cut
// short by --minutes adds its frames and any escapes, but is not counted as a match.
struct Totals {
    int matches = 0, computerWins = 0, playerWins = 0, stalls = 0, escapes = 0;
    long goals = 0, frames = 0;
    std::vector<std::string> escapeNotes, stallNotes;
};

// The game over screen's stand-in: it keeps the result.
struct ResultScene : rk::engine::Scene {
    // Must be set before create runs, which writes through it unchecked; the factory in playLevel
    // does so.
    rk::engine::Params* out = nullptr;
    void create(const rk::engine::Params& p) override { *out = p; }
};

struct Options {
    int matches = 1000;
    std::vector<Level> levels = {{"Easy", 0.08}, {"Medium", 0.1}, {"Hard", 0.13}};
    unsigned seed = 20261223;
    std::string shotsDir;      // screenshots of one match, to look at the bot's play
    int drawW = 0, drawH = 0;  // --draw: every frame drawn on a screen of this size
    int shotsMatch = 0;        // which match (0-based)
    long shotsFrom = 0;        // from which frame, every 10th for 1500 frames
    // Zero means no time limit. With a limit set, --matches still holds, and whichever is reached
    // first ends the level.
    double minutes = 0;        // --minutes: each level ends after this much play (game time)
};

// The process's memory in MB: "VmHWM:" its peak so far, "VmRSS:" now.
double statusMb(const char* key) {
    // The lines read like "VmHWM:   204800 kB". strtod skips the blanks after the key and stops at
    // the unit, and the division turns kB into MB: 204800 gives 200. A key that is not found gives
    // 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024;
    return 0;
}
// Zero means not yet taken. It is shared by all levels, so it is set once a run: by playLevel as a
// second match begins, or else by run after the last level.
double peakAfterFirstMatch = 0;

[[noreturn]] void usage(const std::string& msg) {
    std::cerr << "bench_soak: " << msg
              << "\nusage: bench_soak [--matches N] [--levels easy,medium,hard] [--seed S] [--shots DIR [--shots-match "
                 "M] [--shots-from F]] [--draw WxH] [--minutes M]\n";
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i on, so the loop does not read the value
        // as an option of its own.
        auto value = [&] {
            if (i + 1 >= argc) usage(a + " needs a value");
            return std::string(argv[++i]);
        };
        if (a == "--matches") {
            const std::string v = value();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            // *end is the first character strtol did not use, so "12x" is refused at the x. An
            // empty value parses as 0 and falls to the test for n <= 0.
            if (!end || *end || n <= 0) usage("--matches needs a positive whole number, not \"" + v + "\"");
            o.matches = static_cast<int>(n);
        } else if (a == "--help" || a == "-h") {
            std::cout << "usage: bench_soak [--matches N] [--levels easy,medium,hard] [--seed S] [--shots DIR "
                         "[--shots-match M] [--shots-from F]] [--draw WxH] [--minutes M]\n"
                         "Plays a bot (player 1) against the computer, N matches per level (default 1000), and\n"
                         "prints win rates, goals and frames per match, escapes, stalls and frames per CPU second;\n"
                         "with --draw, draws every frame on a WxH screen and prints the peak memory; with\n"
                         "--minutes, each level ends after M minutes of play.\n";
            std::exit(0);
        } else if (a == "--shots") {
            o.shotsDir = value();
        } else if (a == "--draw") {
            const std::string v = value();
            if (std::sscanf(v.c_str(), "%dx%d", &o.drawW, &o.drawH) != 2 || o.drawW <= 0 || o.drawH <= 0)
                usage("--draw needs a screen size such as 640x1136, not \"" + v + "\"");
        } else if (a == "--minutes") {
            o.minutes = std::atof(value().c_str());
            if (o.minutes <= 0) usage("--minutes needs a positive number");
        } else if (a == "--shots-match") {
            o.shotsMatch = std::atoi(value().c_str());
        } else if (a == "--shots-from") {
            o.shotsFrom = std::atol(value().c_str());
        } else if (a == "--seed") {
            o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--levels") {
            // The list replaces the default levels and keeps the order given. An empty word, as in
            // "easy,,hard", is refused as unknown; an empty value yields no word at all and is
            // caught after the loop.
            o.levels.clear();
            std::stringstream ss(value());
            for (std::string w; std::getline(ss, w, ',');) {
                if (w == "easy")
                    o.levels.push_back({"Easy", 0.08});
                else if (w == "medium")
                    o.levels.push_back({"Medium", 0.1});
                else if (w == "hard")
                    o.levels.push_back({"Hard", 0.13});
                else
                    usage("unknown level \"" + w + "\" (easy, medium, hard)");
            }
            if (o.levels.empty()) usage("--levels names no level");
        } else {
            usage("unknown option \"" + a + "\"");
        }
    }
    return o;
}

// Watches the puck between frames: it may leave the table only through a goal mouth.
class EscapeWatch {
public:
    EscapeWatch(double W, double H) : W_(W), H_(H) {}
    // Gives check its first previous position, so it has to be called before the first check of a
    // match.
    void reset(const Obj& puck) {
        px_ = puck.x();
        py_ = puck.y();
    }
    // Returns a description when the puck escaped on this frame; one escape is told
    // once, until the puck is back on the table or gone for a goal.
    std::string check(const Obj& puck) {
        const double x = puck.x(), y = puck.y();
        std::string what;
        // After an escape the position is only followed, not tested. The watch resumes once the
        // puck is hidden or its x is within the table again, and the frame that clears out_ is
        // itself not tested.
        if (out_) {
            if (!puck.isVisible() || (x >= 0 && x <= W_)) out_ = false;
            px_ = x;
            py_ = y;
            return what;
        }
        // The bar lines and the goal mouth are measured on a 320 x 480 layout and scaled to the
        // content size: with H at 568 the top bar lies at 53 * 568 / 480, about 62.7.
        const double sy = H_ / 480, sx = W_ / 320;
        const double barTop = 53 * sy, barBottom = 466 * sy;
        auto through = [&](double line) {
            // A positive product means both positions lie on the same side of the line. The second
            // test keeps the division below from dividing by zero when the puck moved level along
            // the line itself.
            if ((py_ - line) * (y - line) > 0 || py_ == y) return;
            // Where the straight path between the two frames meets the line. From (40, 60) to (50,
            // 50) with the line at 53, cx is 40 + 10 * 0.7 = 47, which is then held against the
            // mouth, 95 to 226 at W = 320, widened by the puck's radius on both sides.
            const double cx = px_ + (x - px_) * (line - py_) / (y - py_);
            if (cx < 95 * sx - kPuckRadius || cx > 226 * sx + kPuckRadius)
                what = "through an end bar at x " + std::to_string(cx);
        };
        // A hidden puck is not tested, but its position is still saved below. If it is put
        // elsewhere while hidden, that jump is not taken for a crossing when it shows again.
        if (puck.isVisible()) {
            through(barTop);
            through(barBottom);
            if (x < 0 || x > W_) what = "off the side at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
        px_ = x;
        py_ = y;
        out_ = !what.empty();
        return what;
    }

private:
    double W_, H_, px_ = 0, py_ = 0;
    bool out_ = false;
};

// Plays all of one level's matches in a single runtime, which is built once and sent back to the
// "1player" scene for each new match. Counts are added to t and processor time to cpuSeconds, so
// the caller passes both in zeroed.
void playLevel(const Level& level, int levelIndex, const Options& opt, Totals& t, double& cpuSeconds) {
    namespace fs = std::filesystem;
    // The name holds the process, the level's index and the seed, so soaks running side by side,
    // and the levels of one run, do not share saved files. It is emptied first, so each level
    // starts with no saved data.
    const fs::path docs = fs::temp_directory_path() / ("rk-soak-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(levelIndex) + "-" + std::to_string(opt.seed));
    fs::remove_all(docs);
    fs::create_directories(docs);
    rk::engine::RuntimeConfig cfg;
    cfg.headless = true;
    cfg.documentsDir = docs.string();
    cfg.deviceModel = opt.drawW > 0 ? "Android" : "iPhone";
    cfg.screenPixels = opt.drawW > 0 ? std::make_pair(opt.drawW, opt.drawH) : std::make_pair(640, 960);
    cfg.drawEveryFrame = opt.drawW > 0;
    cfg.contentRule = rk::shell::chooseContentArea;
    // Locals are destroyed in reverse order, so it has to be declared before rt to be destroyed
    // after it.
    std::unique_ptr<rk::game::GameContext> game;  // outlives the runtime
    rk::engine::Runtime rt(cfg);
    rk::engine::Params result;
    const rk::engine::Params params = {{"difficultyLevel", level.k}};
    rk::shell::StartOptions start;
    start.firstScene = "1player";
    start.params = params;
    start.change = rk::engine::noEffect();
    game = rk::shell::startUp(rt, start);
    rt.scenes().registerScene("GameOverScene", [&result] {
        auto s = std::make_unique<ResultScene>();
        s->out = &result;
        return s;
    });
    const double W = rt.contentWidth(), H = rt.contentHeight();

    const std::clock_t c0 = std::clock();
    // The limit in frames, at 3600 a minute: --minutes 0.5 gives 1800. -1 stands for no limit.
    const long limit = opt.minutes > 0 ? std::lround(opt.minutes * 3600) : -1;
    for (int m = 0; m < opt.matches && (limit < 0 || t.frames < limit); ++m) {
        // At the start of match 1 exactly one match has been played, so the peak so far is the
        // first match's. Only the first level to get this far sets it.
        if (m == 1 && peakAfterFirstMatch == 0) peakAfterFirstMatch = statusMb("VmHWM:");
        // Match 0 was already started by startUp. For later ones both old scenes are removed
        // before "1player" is entered again with the same difficulty.
        if (m > 0) {
            rt.scenes().removeScene("GameOverScene");
            rt.scenes().removeScene("1player");
            rt.scenes().gotoScene("1player", rk::engine::noEffect(), params);
        }
        // Cleared so that the scores read after this match cannot be left over from the one
        // before.
        result = rk::engine::Params();
        // The seed depends only on --seed, the level's k and the match number, so a match gets the
        // same bot whichever levels are played and in whatever order. Unsigned arithmetic may wrap
        // here, which is well defined.
        Bot bot(opt.seed * 7919u + static_cast<unsigned>(std::lround(level.k * 100)) * 1000003u +
                static_cast<unsigned>(m));
        bot.newShot();
        EscapeWatch watch(W, H);
        rt.runFrames(15);  // the puck shrinks into place
        Obj mallet = rt.findObject("Player1Mallet"), puck = rt.findObject("ball");
        watch.reset(puck);
        // The finger goes down on the mallet itself. The Moved and Ended touches carry the same
        // id, 1, so the whole match is one drag.
        rt.input().touch(TouchPhase::Began, 1, mallet.x(), mallet.y());
        // Starts at 15 to count the frames already run above.
        long frames = 15, sinceGoal = 0;
        int lastGoals = 0;
        bool stalled = false, cut = false;  // cut: the time was up before the match ended
        // Stays usable until "1player" is removed at the start of the next match, so the scores
        // can still be read after the loop.
        auto* match = dynamic_cast<rk::match::MatchScene*>(rt.scenes().find("1player"));
        while (rt.scenes().currentName() == "1player") {
            // The bot aims from the positions the last step left, and its move is queued before
            // the step that is to use it.
            const auto [tx, ty] = bot.target(W, H, mallet, puck);
            rt.input().touch(TouchPhase::Moved, 1, tx, ty);
            rt.step();
            if (opt.drawW > 0) rt.render();
            ++frames;
            // One picture every tenth frame over a window of 1500: --shots-from 1000 gives frames
            // 1000 to 2490, 150 pictures.
            if (!opt.shotsDir.empty() && m == opt.shotsMatch && frames % 10 == 0 && frames >= opt.shotsFrom &&
                frames < opt.shotsFrom + 1500)
                rt.screenshot(opt.shotsDir + "/f" + std::to_string(frames) + ".png");
            // The step may have ended the match, and then the puck and scores are not looked at
            // again.
            if (rt.scenes().currentName() != "1player") break;
            // t.frames holds only the earlier matches until this one is over, so the running count
            // is added for the test.
            if (limit >= 0 && t.frames + frames >= limit) {
                cut = true;
                break;
            }
            // Each escape is counted, but only the first ten of a level are described, and the
            // match plays on.
            if (const std::string e = watch.check(puck); !e.empty()) {
                ++t.escapes;
                if (t.escapeNotes.size() < 10)
                    t.escapeNotes.push_back(std::string(level.name) + " match " + std::to_string(m) + ": " + e);
            }
            const int goals = match->player1Score() + match->player2Score();
            if (goals != lastGoals || !puck.isVisible())
                sinceGoal = 0;
            else if (++sinceGoal >= kStallFrames) {
                stalled = true;
                if (t.stallNotes.size() < 10) {
                    Obj cm = rt.findObject("Player2Mallet");
                    char buf[200];
                    std::snprintf(
                        buf, sizeof buf,
                        "%s match %d: puck (%.0f, %.0f) v (%.0f, %.0f), player (%.0f, %.0f), computer (%.0f, %.0f)",
                        level.name, m, puck.x(), puck.y(), puck.body().vx(), puck.body().vy(), mallet.x(), mallet.y(),
                        cm.x(), cm.y());
                    t.stallNotes.push_back(buf);
                }
                break;
            }
            lastGoals = goals;
        }
        // Queued here and delivered by the step that follows in each of the three ways out below,
        // so the next match's Began with id 1 comes after the finger was lifted.
        rt.input().touch(TouchPhase::Ended, 1, 0, 0);
        t.frames += frames;
        if (cut) {
            rt.step();
            break;
        }
        ++t.matches;
        if (stalled) {
            ++t.stalls;
            // A stalled match never reached the game over scene, so result is empty and the goals
            // come from the match itself.
            t.goals += match->player1Score() + match->player2Score();
            rt.step();  // deliver the lift
            continue;
        }
        t.goals += static_cast<int>(result.number("score", 0) + result.number("score2", 0));
        // "2player" is the computer's side; any other result counts for the bot.
        if (result.text("whoWin", "") == "2player")
            ++t.computerWins;
        else
            ++t.playerWins;
        rt.step();
    }
    // clock() counts the processor time of the whole process. c0 was read after start-up, so
    // building the runtime is left out, while the bot, drawing and screenshots are in.
    cpuSeconds += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    std::error_code ec;
    // With an error code given, a folder that cannot be removed does not throw and lose the
    // level's numbers.
    fs::remove_all(docs, ec);
}

}  // namespace

static int run(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    // The final 0 keeps a video driver already set in the environment; the 1 on the next line
    // forces the silent audio driver whatever is set.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::cout.setf(std::ios::unitbuf);
    std::printf("%-7s %8s %10s %8s %10s %8s %8s %12s\n", "level", "matches", "cpu wins", "goals", "frames", "escapes",
                "stalls", "frames/cpu s");
    int exitCode = 0;
    for (size_t i = 0; i < opt.levels.size(); ++i) {
        Totals t;
        double cpu = 0;
        // The game's own console lines would drown the table.
        std::streambuf* old = std::cout.rdbuf(nullptr);
        playLevel(opt.levels[i], static_cast<int>(i), opt, t, cpu);
        // Putting the buffer back also clears the error state that the null buffer left on cout.
        std::cout.rdbuf(old);
        // The win rate is taken over matches that had a winner: 100 matches with 4 stalls and 48
        // computer wins give 48 of 96, or 50.0%. The goals and frames are divided by all counted
        // matches.
        const int finished = t.matches - t.stalls;
        std::printf("%-7s %8d %9.1f%% %8.2f %10.0f %8d %8d %12.0f\n", opt.levels[i].name, t.matches,
                    finished ? 100.0 * t.computerWins / finished : 0.0,
                    t.matches ? static_cast<double>(t.goals) / t.matches : 0.0,
                    t.matches ? static_cast<double>(t.frames) / t.matches : 0.0, t.escapes, t.stalls,
                    cpu > 0 ? t.frames / cpu : 0.0);
        for (const auto& n : t.escapeNotes) std::printf("  escape: %s\n", n.c_str());
        for (const auto& n : t.stallNotes) std::printf("  stall: %s\n", n.c_str());
        // Only escapes make the run fail; stalls are reported but leave the exit code at 0.
        if (t.escapes > 0) exitCode = 1;
    }
    if (opt.drawW > 0) {
        const double peak = statusMb("VmHWM:");
        if (peakAfterFirstMatch == 0) peakAfterFirstMatch = peak;  // the time was up within it
        std::printf(
            "peak memory, drawing at %dx%d: %.1f MB (%.1f MB by the end of the first match, %.1f MB at the end)\n",
            opt.drawW, opt.drawH, peak, peakAfterFirstMatch, statusMb("VmRSS:"));
        std::printf("soak: rss_mb_peak=%.1f rss_mb_first_match=%.1f rss_mb_end=%.1f\n", peak, peakAfterFirstMatch,
                    statusMb("VmRSS:"));
    }
    return exitCode;
}

int main(int argc, char** argv) {
    // A match that cannot be built (a missing asset, a full disk) ends the run with its reason.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Goes to stderr because cout may still be without its buffer when playLevel throws.
        std::fprintf(stderr, "bench_soak: %s\n", e.what());
        return 1;
    }
}

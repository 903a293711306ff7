// Rinkora: parses the command line, opens the engine and starts the game.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "api/settings.hpp"
#include "engine/runtime.hpp"
#include "shell/content_area.hpp"
#include "shell/startup.hpp"

namespace {

const char* kUsage =
    "usage: rinkora [options]\n"
    "  --headless              no window, no sound, simulated clock (as fast as the CPU allows)\n"
    "  --script FILE           feed input from FILE (lines: FRAME COMMAND ...)\n"
    "  --replay FILE           play back a file written by --record\n"
    "  --record FILE           write every input of this game to FILE\n"
    "  --frames N              quit after N frames\n"
    "  --realtime              headless, but each frame waits for its 1/60 s of real time (online play)\n"
    "  --scene NAME            start in scene NAME, with --param KEY=VALUE ...\n"
    "  --param KEY=VALUE       a parameter of --scene (numbers stay numbers)\n"
    "  --device NAME           emulate a device model, e.g. \"iPhone\", \"iPad\", \"iPod\"\n"
    "  --screen WxH            emulate a screen of W by H pixels, e.g. 640x1136\n"
    "  --documents DIR         where the saved tables live\n"
    "  --assets DIR            where the game's assets are\n"
    "  --settings FILE         the service settings file (default: settings.json in the documents folder)\n";

[[noreturn]] void badFlag(const std::string& msg) {
    std::cerr << "rinkora: " << msg << "\n\n" << kUsage;
    std::exit(2);
}

namespace fs = std::filesystem;

// What makes path no file to read, or nothing.
std::string notAFileToRead(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return "there is no such file";
    if (fs::is_directory(st)) return "it is a folder";
    if (!fs::is_regular_file(st)) return "it is not a regular file";
    if (!std::ifstream(path)) return "it cannot be read";
    return {};
}

// What makes path no folder to use, or nothing; a folder to write is made when missing.
std::string notAFolder(const std::string& path, bool toWrite) {
    std::error_code ec;
    if (toWrite && !fs::exists(fs::symlink_status(path, ec))) fs::create_directories(path, ec);
    if (ec) return "it cannot be made (" + ec.message() + ")";
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return "there is no such folder";
    if (!fs::is_directory(st)) return "it is not a folder";
    if (toWrite && ::access(path.c_str(), W_OK | X_OK) != 0) return "it cannot be written";
    return {};
}

// A few files every start shows or plays: with none of them there is no game to show.
// Pictures are WebP (a PNG of the same name serves too); a web page starts with the
// splashes of one scale only, the rest arriving behind them.
// The exit status with no display to play on: `make play` tells it from a failure.
constexpr int kNoDisplay = 3;

const char* const kKeyAssets[] = {"Images/splash.webp", "Images/splash@2x.webp", "Images/splash@4x.webp",
                                  "Images/splash.png",  "Images/table.png",      "fonts/default.ttf",
                                  "Sounds/bgMusic.mp3"};

bool hasAnyAsset(const std::string& dir) {
    std::error_code ec;
    for (const char* rel : kKeyAssets)
        if (fs::is_regular_file(fs::path(dir) / rel, ec)) return true;
    return false;
}

// Each path given on the command line is checked before anything starts: a game that
// cannot save, or a script that cannot be read, stops here with a message.
void checkPath(const char* flag, const std::string& path, const std::string& problem) {
    if (problem.empty()) return;
    std::cerr << "rinkora: " << flag << " " << path << ": " << problem << "\n";
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    // One try around it all, in main's own frame: a page's main loop leaves main by
    // unwinding, and what lives in this frame (the runtime) must stay where it is.
    try {
        rk::engine::RuntimeConfig cfg;
        cfg.contentRule = rk::shell::chooseContentArea;
        rk::shell::StartOptions start;
        std::string settingsPath;
        const char* scriptFlag = "--script";
        bool sceneGiven = false;

        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) badFlag(a + " needs a value");
                return argv[++i];
            };
            if (a == "--help" || a == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (a == "--headless") {
                cfg.headless = true;
            } else if (a == "--realtime") {
                cfg.realTime = true;
            } else if (a == "--script" || a == "--replay") {
                cfg.scriptPath = value();
                scriptFlag = a == "--script" ? "--script" : "--replay";
            } else if (a == "--record") {
                cfg.recordPath = value();
            } else if (a == "--frames") {
                const std::string v = value();
                char* end = nullptr;
                cfg.maxFrames = std::strtol(v.c_str(), &end, 10);
                if (!end || *end || cfg.maxFrames < 0) badFlag("--frames needs a whole number, not \"" + v + "\"");
            } else if (a == "--scene") {
                start.firstScene = value();
                sceneGiven = true;
            } else if (a == "--param") {
                const std::string kv = value();
                if (!start.params.setFromText(kv)) badFlag("--param needs KEY=VALUE, not \"" + kv + "\"");
            } else if (a == "--device") {
                cfg.deviceModel = value();
            } else if (a == "--screen") {
                const std::string v = value();
                int w = 0, h = 0;
                char x = 0;
                if (std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w <= 0 || h <= 0)
                    badFlag("--screen needs WIDTHxHEIGHT in pixels, e.g. 640x1136, not \"" + v + "\"");
                cfg.screenPixels = std::make_pair(w, h);
            } else if (a == "--documents") {
                cfg.documentsDir = value();
            } else if (a == "--assets") {
                cfg.assetsDir = value();
            } else if (a == "--settings") {
                settingsPath = value();
            } else {
                badFlag("unknown option \"" + a + "\"");
            }
        }
        if (!cfg.headless && !cfg.recordPath.empty() && !cfg.scriptPath.empty())
            badFlag("--record and --replay/--script cannot be used together");
        if (!cfg.scriptPath.empty()) checkPath(scriptFlag, cfg.scriptPath, notAFileToRead(cfg.scriptPath));
        if (!cfg.documentsDir.empty()) checkPath("--documents", cfg.documentsDir, notAFolder(cfg.documentsDir, true));
        if (!cfg.assetsDir.empty()) checkPath("--assets", cfg.assetsDir, notAFolder(cfg.assetsDir, false));
        if (!settingsPath.empty()) checkPath("--settings", settingsPath, notAFileToRead(settingsPath));

        if (!cfg.headless && !rk::engine::displayAvailable()) {
            // The command as it was typed: ./build/rinkora is not on the PATH.
            const std::string self = argc > 0 && argv[0] && *argv[0] ? argv[0] : "rinkora";
            std::cerr
                << "rinkora: no display found (is DISPLAY set?).\n"
                   "To play, run it on a desktop, or under a virtual display: xvfb-run -s \"-screen 0 720x1280x24\" "
                << self << "\nTo run without any display: " << self << " --headless --script FILE (see README.md).\n";
            return kNoDisplay;
        }

        // Declared first, so it outlives the runtime and every scene that holds it.
        std::unique_ptr<rk::game::GameContext> game;
        rk::engine::Runtime rt(cfg);
        if (!hasAnyAsset(rt.assetsDir())) {
            std::cerr << "rinkora: no usable assets in " << rt.assetsDir() << ": none of";
            for (const char* rel : kKeyAssets) std::cerr << " " << rel;
            std::cerr << " is there (build them with the asset tool, or give --assets DIR)\n";
            return 1;
        }
        // With no documents folder there is no settings file either: never one of the
        // folder the game was started from.
        if (settingsPath.empty() && !rt.documentsDir().empty()) settingsPath = rt.documentsDir() + "/settings.json";
        std::string err;
        start.settings = rk::services::loadSettings(settingsPath, &err);
        if (!err.empty()) std::cerr << "rinkora: " << err << "\n";
        // --scene opens a screen directly, without the splash fade.
        if (sceneGiven) start.change = rk::engine::noEffect();
        game = rk::shell::startUp(rt, start);  // scenes register here: check the name after
        if (!rt.scenes().isRegistered(start.firstScene)) {
            std::cerr << "rinkora: there is no scene named \"" << start.firstScene << "\"\n";
            return 2;
        }
        return rt.run();
    } catch (const rk::engine::ScriptError& e) {
        std::cerr << "rinkora: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "rinkora: " << e.what() << "\n";
        return 1;
    } catch (...) {
        std::cerr << "rinkora: stopped by an unknown error\n";
        return 1;
    }
}

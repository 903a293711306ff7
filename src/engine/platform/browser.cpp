// The browser's platform (the web build's only): the device facts of the page, the
// frame loop on the browser's animation frames, keeping the documents folder in
// IndexedDB, and the state dump for scripts on the page.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

namespace {

std::function<std::string()> stateDump;  // the page's runtime

// What the documents folder holds, as names, inode numbers, sizes and times. A table
// is saved through a new temporary file renamed over the old one, so every save
// changes the inode even when the size and the second stay the same.
std::string folderSignature(const std::string& dir) {
    std::string sig;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0) continue;
        sig += it->path().filename().string() + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) +
               ':' + std::to_string(st.st_mtime) + ';';
    }
    return sig;
}

// Copies the documents folder to IndexedDB; a change while a copy is running starts
// another one after it, so the last change always lands.
void persistDocuments() {
    EM_ASM({
        var st = Module.rkDocuments;
        if (!st) return;
        function sync() {
            st.busy = true;
            FS.syncfs(
                false, function(err) {
                    st.busy = false;
                    if (err) {
                        st.errors++;
                        console.warn("rinkora: could not save to IndexedDB:", err);
                    } else {
                        st.syncs++;
                    }
                    if (st.again) {
                        st.again = false;
                        sync();
                    }
                });
        }
        if (st.busy)
            st.again = true;
        else
            sync();
    });
}

struct Loop {
    std::function<Turn(bool)> turn;
    std::string documentsDir;
    std::string documents;  // the folder's signature when it was last copied
    bool drawn = false;
};

void tick(void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    // Every animation frame draws once the first has, between the last two steps, so
    // that motion is even at any refresh rate.
    const Turn t = loop.turn(loop.drawn);
    if (t.steps > 0 || loop.drawn) {
        if (!loop.drawn) {
            loop.drawn = true;
            EM_ASM({
                Module.rkFirstFrameMs = performance.now();
                if (Module.onFirstFrame) Module.onFirstFrame(Module.rkFirstFrameMs);
            });
        }
        EM_ASM({ Module.rkFramesDrawn = (Module.rkFramesDrawn || 0) + 1; });
    }
    const std::string sig = folderSignature(loop.documentsDir);
    if (sig != loop.documents) {
        loop.documents = sig;
        persistDocuments();
    }
    if (t.quit) emscripten_cancel_main_loop();
}

// A page: the canvas fills the browser's window, so its CSS size times the device pixel
// ratio is the phone's real pixel size.
std::pair<int, int> pagePixels() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    if (cssW <= 0 || cssH <= 0) {
        cssW = EM_ASM_DOUBLE({ return window.innerWidth; });
        cssH = EM_ASM_DOUBLE({ return window.innerHeight; });
    }
    const double ratio = emscripten_get_device_pixel_ratio();
    int width = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    int height = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    // The device facts are upright: a phone held sideways is still a tall phone.
    if (width > height) std::swap(width, height);
    return {width, height};
}

// Phones and tablets of Apple say what they are in the user agent; everything else is
// a browser, named by the platform. An iPod's agent names the iPhone's system too, so it
// is asked first; an iPad asking for desktop pages (the default since iPadOS 13) says
// "Macintosh", and only its touch screen tells it from a Mac.
std::string pageModel(const std::string& platform) {
    const int kind = EM_ASM_INT({
        var ua = navigator.userAgent || "";
        if (ua.indexOf("iPad") >= 0) return 1;
        if (ua.indexOf("Macintosh") >= 0 && (navigator.maxTouchPoints || 0) > 1) return 1;
        if (ua.indexOf("iPod") >= 0) return 3;
        if (ua.indexOf("iPhone") >= 0) return 2;
        return 0;
    });
    switch (kind) {
        case 1:
            return "iPad";
        case 2:
            return "iPhone";
        case 3:
            return "iPod";
        default:
            return platform;
    }
}

class BrowserPlatform final : public WindowPlatform {
public:
    explicit BrowserPlatform(Config cfg) : WindowPlatform(std::move(cfg)) { stateDump = cfg_.stateDump; }
    std::string deviceModel() override { return pageModel(SdlPlatform::deviceModel()); }
    std::pair<int, int> screenPixels() override { return pagePixels(); }
    double nowMs() override { return cfg_.clockMs ? cfg_.clockMs() : emscripten_get_now(); }
    void open(const Screen& screen) override {
        documentsDir_ = screen.documentsDir;
        WindowPlatform::open(screen);
    }
    // Runs the frame loop on the browser's animation frames; never returns (the runtime
    // and everything on the caller's stack stay alive for the page's life).
    void runLoop(const std::function<Turn(bool)>& turn) override {
        static Loop loop;
        loop.turn = turn;
        loop.documentsDir = documentsDir_;
        loop.documents = folderSignature(documentsDir_);
        emscripten_set_main_loop_arg(tick, &loop, 0, 1);
    }

protected:
    // The page's CSS sizes the canvas (the whole browser window); SDL follows it and
    // backs it with device pixels.
    std::pair<int, int> windowSize(const Screen&) override {
        double cssW = 0, cssH = 0;
        emscripten_get_element_css_size("#canvas", &cssW, &cssH);
        return {std::max(1, static_cast<int>(std::lround(cssW))), std::max(1, static_cast<int>(std::lround(cssH)))};
    }
    // A page is never minimised: hiding it (another tab or app in front, a locked
    // phone) is the suspension, showing it again the resumption. SDL also says "shown"
    // when the window opens: that resumes nothing.
    void windowEvent(const SDL_WindowEvent& e, std::vector<Event>& out) override {
        WindowPlatform::windowEvent(e, out);
        if (e.event == SDL_WINDOWEVENT_HIDDEN && !hidden_) {
            hidden_ = true;
            out.push_back({Event::Suspend});
        }
        if (e.event == SDL_WINDOWEVENT_SHOWN && hidden_) {
            hidden_ = false;
            out.push_back({Event::Resume});
        }
    }

private:
    std::string documentsDir_;
    bool hidden_ = false;  // the page's last visibility as SDL reported it
};

}  // namespace

// The browser build's platform: the page, or headless when asked.
std::unique_ptr<Platform> makePlatform(const Config& cfg) {
    if (cfg.headless) return std::make_unique<HeadlessPlatform>(cfg);
    return std::make_unique<BrowserPlatform>(cfg);
}

}  // namespace rk::engine::platform

#if defined(__clang_major__) && __clang_major__ >= 15
// Clang 15 and later name main(argc, argv) __main_argc_argv on every wasm target, while
// Debian's emscripten 3.1.6 still starts the program through a symbol called main:
// give it one that passes the arguments on.
extern "C" int __main_argc_argv(int argc, char** argv);
extern "C" int rkWebEntry(int argc, char** argv) __asm__("main");
extern "C" int rkWebEntry(int argc, char** argv) { return __main_argc_argv(argc, argv); }
#endif

// The runtime's state dump as JSON text, for scripts on the page (and the browser
// test); valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rk_dump() {
    static std::string text;
    text = rk::engine::platform::stateDump ? rk::engine::platform::stateDump() : "{}";
    return text.c_str();
}

// The browser side of the runtime (Emscripten builds only): the device facts of the
// page, the frame loop on the browser's animation frames, keeping the documents folder
// in IndexedDB, and the state dump for scripts on the page.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/runtime.hpp"

namespace rk::engine::web {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
Runtime* current = nullptr;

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
    Runtime* rt = nullptr;
    double last = 0;
    double acc = 0;
    bool drawn = false;
    std::string documents;
};

void tick(void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    Runtime& rt = *loop.rt;
    const double now = emscripten_get_now();
    // A hidden tab gets no animation frames: after one, carry on rather than race to
    // catch up, as the native loop does after a stall.
    loop.acc += std::min(now - loop.last, 250.0);
    loop.last = now;
    int steps = 0;
    while (loop.acc >= kFrameMs && !rt.quitting()) {
        rt.step();
        loop.acc -= kFrameMs;
        ++steps;
    }
    // Every animation frame draws, between the last two steps, so that motion is even at
    // any refresh rate.
    if (steps > 0 || loop.drawn) {
        rt.render(loop.acc / kFrameMs);
        if (!loop.drawn) {
            loop.drawn = true;
            EM_ASM({
                Module.rkFirstFrameMs = performance.now();
                if (Module.onFirstFrame) Module.onFirstFrame(Module.rkFirstFrameMs);
            });
        }
        EM_ASM({ Module.rkFramesDrawn = (Module.rkFramesDrawn || 0) + 1; });
    }
    const std::string sig = folderSignature(rt.documentsDir());
    if (sig != loop.documents) {
        loop.documents = sig;
        persistDocuments();
    }
    if (rt.quitting()) emscripten_cancel_main_loop();
}

}  // namespace

void screenPixels(int& width, int& height) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    if (cssW <= 0 || cssH <= 0) {
        cssW = EM_ASM_DOUBLE({ return window.innerWidth; });
        cssH = EM_ASM_DOUBLE({ return window.innerHeight; });
    }
    const double ratio = emscripten_get_device_pixel_ratio();
    width = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
    height = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
    // The device facts are upright: a phone held sideways is still a tall phone.
    if (width > height) std::swap(width, height);
}

void canvasSize(int& width, int& height) {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size("#canvas", &cssW, &cssH);
    width = std::max(1, static_cast<int>(std::lround(cssW)));
    height = std::max(1, static_cast<int>(std::lround(cssH)));
}

// Phones and tablets of Apple say what they are in the user agent; everything else is
// a browser, named by the platform. An iPod's agent names the iPhone's system too, so it
// is asked first; an iPad asking for desktop pages (the default since iPadOS 13) says
// "Macintosh", and only its touch screen tells it from a Mac.
std::string deviceModel(const std::string& platform) {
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

// Runs the frame loop on the browser's animation frames; never returns (the runtime
// and everything on the caller's stack stay alive for the page's life).
void runMainLoop(Runtime& rt) {
    static Loop loop;
    loop.rt = &rt;
    loop.last = emscripten_get_now();
    loop.documents = folderSignature(rt.documentsDir());
    current = &rt;
    emscripten_set_main_loop_arg(tick, &loop, 0, 1);
}

}  // namespace rk::engine::web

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
    text = rk::engine::web::current ? rk::engine::web::current->dump().dump() : "{}";
    return text.c_str();
}

#endif  // __EMSCRIPTEN__

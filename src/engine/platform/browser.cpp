// The browser side of the runtime (Emscripten builds only): the device facts of the
// page, the frame loop on the browser's animation frames, holding the game while the page
// is hidden or turned, vibration, keeping saved files in IndexedDB (web/pre.js), and the
// state dump for scripts on the page.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/platform/browser_net.hpp"
#include "engine/platform/storage.hpp"
#include "engine/runtime.hpp"

namespace rk::engine::web {

// How much of the assets the page's loader has put in /assets (Runtime::assetStage).
int assetStage() {
    return std::clamp(EM_ASM_INT({ return Module["rkAssetStage"] || 0; }), 0, Runtime::kAllAssets);
}

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
Runtime* current = nullptr;

struct Loop {
    Runtime* rt = nullptr;
    double last = 0;
    double acc = 0;
    bool drawn = false;
    // The page holds the game (hidden, or a phone held sideways): it is suspended as an
    // app sent to the background, and no time passes in it until it is back.
    bool held = false;
    bool suspendDelivered = false;
};
Loop loop;

void tick(void*) {
    Runtime& rt = *loop.rt;
    if (rt.assetsArriving()) rt.setAssetStage(assetStage());
    const double now = emscripten_get_now();
    // A hidden tab gets no animation frames: after one, carry on rather than race to
    // catch up, as the native loop does after a stall.
    loop.acc += std::min(now - loop.last, 250.0);
    loop.last = now;
    int steps = 0;
    if (loop.held) {
        // One frame delivers the suspension; then the game stands still.
        loop.acc = 0;
        if (!loop.suspendDelivered) {
            loop.suspendDelivered = true;
            rt.step();
            steps = 1;
        }
    }
    while (!loop.held && loop.acc >= kFrameMs && !rt.quitting()) {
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
    loop.rt = &rt;
    loop.last = emscripten_get_now();
    current = &rt;
    emscripten_set_main_loop_arg(tick, nullptr, 0, 1);
}

// A short pulse where the browser can vibrate the device (not on iPhones).
void vibrate() {
    EM_ASM({
        if (navigator.vibrate) navigator.vibrate(100);
    });
}

}  // namespace rk::engine::web

namespace rk::engine {

void documentWritten(const std::string& path) {
    EM_ASM(
        {
            if (Module.rkKeepDocument) Module.rkKeepDocument(UTF8ToString($0));
        },
        path.c_str());
}

}  // namespace rk::engine

// ---- The network as the browser has it ----

namespace rk::engine::browser {

namespace {

// Callbacks waiting for the page's answer, by number.
std::map<int, std::function<void(int, std::string)>> waiting;
int nextCall = 1;

int wait(std::function<void(int, std::string)> done) {
    waiting[nextCall] = std::move(done);
    return nextCall++;
}

// Each answers through rk_answer(call, status, text) exactly once. The bodies are
// C++ tokens to the compiler and the formatter: no "===", which both split.
EM_JS(void, jsCheckConnection, (int call, const char* host, int port, int timeoutMs), {
    var answered = false;
    var answer = function(ok) {
        if (answered) return;
        answered = true;
        Module.ccall("rk_answer", null, [ "number", "number", "string" ], [ call, ok ? 1 : 0, "" ]);
    };
    if (navigator.onLine == false) return answer(false);
    var url = location.protocol == "https:" ? "https://" + UTF8ToString(host) + "/"
                                            : "http://" + UTF8ToString(host) + ":" + port + "/";
    var ctl = typeof AbortController == "function" ? new AbortController() : null;
    setTimeout(
        function() {
            if (ctl) ctl.abort();
            answer(false);
        },
        timeoutMs);
    fetch(url, {mode : "no-cors", cache : "no-store", signal : ctl ? ctl.signal : undefined})
        .then(
            function() { answer(true); }, function() { answer(false); });
});

EM_JS(int, jsCanShare, (), { return typeof navigator.share == "function" ? 1 : 0; });

EM_JS(void, jsShare, (int call, const char* title, const char* text, const char* url), {
    var answer = function(ok, what) {
        Module.ccall("rk_answer", null, [ "number", "number", "string" ], [ call, ok ? 1 : 0, what ]);
    };
    try {
        navigator.share({title : UTF8ToString(title), text : UTF8ToString(text), url : UTF8ToString(url)})
            .then(
                function() { answer(true, "shared"); }, function(e) { answer(false, String(e && e.name || e)); });
    } catch (e) {
        answer(false, String(e && e.name || e));
    }
});

EM_JS(void, jsPostForm, (int call, const char* url, const char* body, int timeoutMs), {
    var answered = false;
    var answer = function(status, text) {
        if (answered) return;
        answered = true;
        Module.ccall("rk_answer", null, [ "number", "number", "string" ], [ call, status, text ]);
    };
    var ctl = typeof AbortController == "function" ? new AbortController() : null;
    setTimeout(
        function() {
            if (ctl) ctl.abort();
            answer(0, "no answer within " + timeoutMs + " ms");
        },
        timeoutMs);
    fetch(UTF8ToString(url), {
        method : "POST",
        headers : {"Content-Type" : "application/x-www-form-urlencoded"},
        body : UTF8ToString(body),
        redirect : "error",
        cache : "no-store",
        signal : ctl ? ctl.signal : undefined
    })
        .then(function(res) { return res.text().then(function(t) { answer(res.status, t.slice(0, 16384)); }); })
        .catch(function(e) { answer(0, String(e && e.message || e)); });
});

}  // namespace

void checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done) {
    jsCheckConnection(wait([done = std::move(done)](int ok, std::string) { done(ok != 0); }), host.c_str(), port,
                      timeoutMs);
}

bool canShare() { return jsCanShare() != 0; }

void share(const std::string& title, const std::string& text, const std::string& url,
           std::function<void(bool, std::string)> done) {
    jsShare(wait([done = std::move(done)](int ok, std::string what) { done(ok != 0, std::move(what)); }), title.c_str(),
            text.c_str(), url.c_str());
}

void postForm(const std::string& url, const std::string& body, int timeoutMs,
              std::function<void(int, std::string)> done) {
    jsPostForm(wait(std::move(done)), url.c_str(), body.c_str(), timeoutMs);
}

}  // namespace rk::engine::browser

#if defined(__clang_major__) && __clang_major__ >= 15
// Clang 15 and later name main(argc, argv) __main_argc_argv on every wasm target, while
// Debian's emscripten 3.1.6 still starts the program through a symbol called main:
// give it one that passes the arguments on.
extern "C" int __main_argc_argv(int argc, char** argv);
extern "C" int rkWebEntry(int argc, char** argv) __asm__("main");
extern "C" int rkWebEntry(int argc, char** argv) { return __main_argc_argv(argc, argv); }
#endif

// The page holds the game (1) while it is hidden or the phone is held sideways, and lets
// it go (0) when it is back (web/app.js).
extern "C" EMSCRIPTEN_KEEPALIVE void rk_suspend(int held) {
    auto& loop = rk::engine::web::loop;
    if (!loop.rt || (held != 0) == loop.held) return;
    loop.held = held != 0;
    loop.suspendDelivered = false;
    loop.rt->appEvent(loop.held ? "applicationSuspend" : "applicationResume");
}

// The page's answer to a call of rk::engine::browser; handed to the game in its next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void rk_answer(int call, int status, const char* text) {
    auto& waiting = rk::engine::browser::waiting;
    auto it = waiting.find(call);
    if (it == waiting.end()) return;
    auto done = std::move(it->second);
    waiting.erase(it);
    rk::engine::Runtime* rt = rk::engine::web::current;
    if (!rt) return;
    rt->transitions().after(
        nullptr, 0, [done = std::move(done), status, answer = std::string(text ? text : "")] { done(status, answer); });
}

// One line of the headless runtime's script language ("place ball 160 -40"), run at the
// next frame: for scripts on the page and the browser tests. Gives "" or what is wrong.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rk_script(const char* line) {
    static std::string error;
    error.clear();
    rk::engine::Runtime* rt = rk::engine::web::current;
    if (!rt) return "the game has not started";
    try {
        rt->addScriptLine(std::to_string(rt->frame()) + " " + line);
    } catch (const std::exception& e) {
        error = e.what();
    }
    return error.c_str();
}

// The runtime's state dump as JSON text, for scripts on the page (and the browser
// test); valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rk_dump() {
    static std::string text;
    text = rk::engine::web::current ? rk::engine::web::current->dump().dump() : "{}";
    return text.c_str();
}

#endif  // __EMSCRIPTEN__

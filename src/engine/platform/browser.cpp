// The browser's platform (the web build's only): the device facts of the page, the
// frame loop on the browser's animation frames, holding the game while the page is
// hidden or turned, vibration, keeping saved files in IndexedDB (web/pre.js), the
// network as the page has it, and the state dump and script lines for scripts on the page.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/sdl_platform.hpp"

// What a page has in place of sockets: the browser's own view of the network, its share
// sheet and fetch. Every answer comes later, in a frame of the runtime, never inside the
// call.
namespace rk::engine::browser {

void checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done);
bool canShare();
void share(const std::string& title, const std::string& text, const std::string& url,
           std::function<void(bool, std::string)> done);
// The share sheet, else the clipboard: done("shared" | "copied" | "failed").
void shareOrCopy(const std::string& title, const std::string& text, const std::string& url,
                 std::function<void(std::string)> done);
void copyText(const std::string& text);
std::string pageAddress();  // location.href
// The page's WebSocket and data channel (web/online.js).
std::unique_ptr<platform::Link> openLink(const std::string& url, bool allowDirect);
// done(HTTP status or 0, the answer's text or what went wrong).
void postForm(const std::string& url, const std::string& body, int timeoutMs,
              std::function<void(int, std::string)> done);

}  // namespace rk::engine::browser

namespace rk::engine::platform {

namespace {

std::function<std::string()> stateDump;                     // the page's runtime
std::function<std::string(const std::string&)> scriptLine;  // the same
std::vector<std::function<void()>> answers;                 // the page's answers, for the next frame

// The page holds the game (hidden, or a phone held sideways): it is suspended as an app
// sent to the background, and no time passes in it until it is back.
struct Hold {
    bool held = false;
    double since = 0;           // the page's clock when it was held
    double heldMs = 0;          // time spent held, not game time
    std::vector<Event> events;  // the suspension or resumption, for the next poll
};
Hold hold;

// The page's clock without the time it held the game. Held, it stands one step past the
// moment of holding, so that one frame delivers the suspension.
double gameClockMs() {
    const double now = emscripten_get_now();
    if (hold.held) return std::min(now, hold.since + 1000.0 / 60.0 + 0.5) - hold.heldMs;
    return now - hold.heldMs;
}

void setHeld(bool held) {
    if (held == hold.held) return;
    const double now = emscripten_get_now();
    if (held) {
        hold.since = now;
    } else {
        hold.heldMs += now - std::min(now, hold.since + 1000.0 / 60.0 + 0.5);
    }
    hold.held = held;
    hold.events.push_back({held ? Event::Suspend : Event::Resume});
}

struct Loop {
    std::function<Turn(bool)> turn;
    bool drawn = false;
};

void tick(void* arg) {
    Loop& loop = *static_cast<Loop*>(arg);
    // Every animation frame draws once the first has, between the last two steps, so
    // that motion is even at any refresh rate.
    const Turn t = loop.turn(loop.drawn);
    if (t.drew) {
        if (!loop.drawn) {
            loop.drawn = true;
            EM_ASM({
                Module.rkFirstFrameMs = performance.now();
                if (Module.onFirstFrame) Module.onFirstFrame(Module.rkFirstFrameMs);
            });
        }
        // Frames drawn: a screen where nothing changes adds none.
        EM_ASM({ Module.rkFramesDrawn = (Module.rkFramesDrawn || 0) + 1; });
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
    explicit BrowserPlatform(Config cfg) : WindowPlatform(std::move(cfg)) {
        stateDump = cfg_.stateDump;
        scriptLine = cfg_.scriptLine;
    }
    std::string deviceModel() override { return pageModel(SdlPlatform::deviceModel()); }
    std::pair<int, int> screenPixels() override { return pagePixels(); }
    double nowMs() override { return cfg_.clockMs ? cfg_.clockMs() : gameClockMs(); }
    // How many asset stages the page's loader has put in /assets (web/index.html).
    // The canvas keeps its last frame until its size changes (which clears it). With
    // another tab of the game open (web/app.js counts them), every frame is drawn: Chromium
    // slows the animation frames of a tab behind another that it does not call hidden to
    // one a second while its canvas does not change, and the game with them. Sharper files
    // put in (web/index.html counts them) draw a frame too: its pictures drawn from smaller
    // files are read again from them. Asked every frame: one call into the page.
    bool showsLastFrame() override {
        return EM_ASM_INT({
                   var c = Module.canvas;
                   if (!c) return 0;
                   var same = Module.rkCanvasW == c.width && Module.rkCanvasH == c.height;
                   Module.rkCanvasW = c.width;
                   Module.rkCanvasH = c.height;
                   var sharper = Module.rkLoad ? Module.rkLoad.sharper | 0 : 0;
                   var more = sharper != (Module.rkSharperSeen | 0);
                   Module.rkSharperSeen = sharper;
                   return same && !more && !(Module.rkApp && Module.rkApp.otherTabs > 0) ? 1 : 0;
               }) != 0;
    }
    // web/index.html shows its "Loading…" note when the wait goes on.
    void showWaiting(bool waiting) override {
        EM_ASM(
            {
                if (Module.onWaiting) Module.onWaiting($0 != 0);
            },
            waiting ? 1 : 0);
    }
    std::optional<int> assetStage() override {
        return std::max(0, EM_ASM_INT({ return Module["rkAssetStage"] || 0; }));
    }
    void pollEvents(std::vector<Event>& out) override {
        WindowPlatform::pollEvents(out);
        // The page's hold, not the window's (WindowPlatform::hold).
        Hold& page = platform::hold;
        out.insert(out.end(), page.events.begin(), page.events.end());
        page.events.clear();
        // The page's answers reach the game in a frame of its own, never inside the call.
        auto due = std::move(answers);
        answers.clear();
        for (auto& fn : due) fn();
    }
    // A short pulse where the browser can vibrate the device (not on iPhones), and the
    // controllers' rumble.
    void vibrate() override {
        SdlPlatform::vibrate();
        EM_ASM({
            if (navigator.vibrate) navigator.vibrate(100);
        });
    }
    std::unique_ptr<Link> openLink(const std::string& url, bool allowDirect) override {
        return browser::openLink(url, allowDirect);
    }
    void setClipboardText(const std::string& text) override { browser::copyText(text); }
    std::string pageAddress() override { return browser::pageAddress(); }
    // web/index.html's splash sequence: shown since rkLoad.splashMs, held from now on.
    std::optional<double> pageSplashMs() override {
        const double ms = EM_ASM_DOUBLE({
            var l = Module.rkLoad;
            if (!l || !l.splashMs || l.firstFrameMs) return -1;
            l.splashTaken = performance.now();
            return l.splashTaken - l.splashMs;
        });
        if (ms < 0) return std::nullopt;
        return ms;
    }
    void shareLink(const std::string& title, const std::string& text, const std::string& url,
                   std::function<void(std::string)> done) override {
        browser::shareOrCopy(title, text, url, std::move(done));
    }
    // Runs the frame loop on the browser's animation frames; never returns (the runtime
    // and everything on the caller's stack stay alive for the page's life).
    void runLoop(const std::function<Turn(bool)>& turn) override {
        static Loop loop;
        loop.turn = turn;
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
    // A page is never minimised: web/app.js tells the platform when the page is hidden
    // or shown, with the phone held sideways too (rk_suspend).
};

}  // namespace

// The browser build's platform: the page, or headless when asked.
std::unique_ptr<Platform> makePlatform(const Config& cfg) {
    if (cfg.headless) return std::make_unique<HeadlessPlatform>(cfg);
    return std::make_unique<BrowserPlatform>(cfg);
}

}  // namespace rk::engine::platform

namespace rk::engine {

namespace {

using platform::DocumentChange;

// The changes web/pre.js may still make again, by number; each is run or forgotten once.
std::map<int, DocumentChange> redos;
int nextRedo = 1;

struct NotKept {
    bool told = false;   // by the page
    bool heard = false;  // by the game
    std::function<void()> listener;
};
NotKept notKept;

void tellNotKept() {
    if (!notKept.told || notKept.heard || !notKept.listener) return;
    notKept.heard = true;
    // In a frame of its own, never inside IndexedDB's callback.
    platform::answers.push_back([] {
        EM_ASM({ Module.rkDocuments.told = (Module.rkDocuments.told || 0) + 1; });
        notKept.listener();
    });
}

}  // namespace

}  // namespace rk::engine

namespace rk::engine::platform {

// A page has one thread: work handed to the runtime's offFrameLoop runs at once.
bool SdlPlatform::hasThreads() const { return false; }

void SdlPlatform::documentWritten(const std::string& path, DocumentChange redo) {
    int id = 0;
    if (redo) {
        id = nextRedo++;
        redos[id] = std::move(redo);
    }
    EM_ASM(
        {
            if (Module.rkKeepDocument)
                Module.rkKeepDocument(UTF8ToString($0), $1);
            else if ($1)
                Module._rk_redo_document($1, 0);
        },
        path.c_str(), id);
}

void SdlPlatform::setDocumentsNotKeptListener(std::function<void()> listener) {
    notKept.listener = std::move(listener);
    tellNotKept();
}

// Each tab keeps its own copy of the folder, in memory and in IndexedDB.
bool SdlPlatform::documentsShared() const { return false; }

void SdlPlatform::checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done) {
    browser::checkConnection(host, port, timeoutMs, std::move(done));
}

void SdlPlatform::postForm(const std::string& url, const std::string& body, int timeoutMs,
                           std::function<void(HttpAnswer)> done) {
    browser::postForm(url, body, timeoutMs, [done = std::move(done)](int status, std::string text) {
        HttpAnswer a;
        a.status = status;
        if (status >= 200 && status < 300)
            a.body = std::move(text);
        else
            a.error = status ? "HTTP status " + std::to_string(status) : std::move(text);
        if (done) done(std::move(a));
    });
}

bool SdlPlatform::canShare() { return browser::canShare(); }

void SdlPlatform::share(const std::string& title, const std::string& text, const std::string& url,
                        std::function<void(bool, std::string)> done) {
    browser::share(title, text, url, std::move(done));
}

}  // namespace rk::engine::platform

// web/pre.js: the change numbered `id` made again on Module.rkRedo.now (bytes, or null),
// its bytes left in Module.rkRedo.out; or, with run 0, forgotten.
extern "C" EMSCRIPTEN_KEEPALIVE void rk_redo_document(int id, int run) {
    using namespace rk::engine;
    auto it = redos.find(id);
    if (it == redos.end()) return;
    DocumentChange change = std::move(it->second);
    redos.erase(it);
    if (!run) return;
    std::optional<std::string> now;
    const int size = EM_ASM_INT({ return Module.rkRedo.now ? Module.rkRedo.now.length : -1; });
    if (size >= 0) {
        now.emplace(static_cast<std::size_t>(size), '\0');
        EM_ASM({ HEAPU8.set(Module.rkRedo.now, $0); }, now->data());
    }
    const std::optional<std::string> out = change(now);
    if (out) EM_ASM({ Module.rkRedo.out = HEAPU8.slice($0, $0 + $1); }, out->data(), out->size());
}

// web/pre.js: the browser will not keep the saves (IndexedDB refused, or a save refused).
extern "C" EMSCRIPTEN_KEEPALIVE void rk_documents_not_kept() {
    rk::engine::notKept.told = true;
    rk::engine::tellNotKept();
}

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

// The share sheet where there is one, else the clipboard: 1 shared, 2 copied, 0 neither.
EM_JS(void, jsShareOrCopy, (int call, const char* title, const char* text, const char* url), {
    var answer = function(how, what) {
        Module.ccall("rk_answer", null, [ "number", "number", "string" ], [ call, how, what ]);
    };
    var link = UTF8ToString(url);
    var copy = function() {
        if (!navigator.clipboard || typeof navigator.clipboard.writeText != "function")
            return answer(0, "no clipboard");
        navigator.clipboard.writeText(link).then(
            function() { answer(2, "copied"); }, function(e) { answer(0, String(e && e.name || e)); });
    };
    if (typeof navigator.share != "function") return copy();
    try {
        navigator.share({title : UTF8ToString(title), text : UTF8ToString(text), url : link})
            .then(
                function() { answer(1, "shared"); },
                function(e) {
                    // The player closed the sheet: nothing more to do. Anything else: copy.
                    if (e && e.name == "AbortError") return answer(0, "cancelled");
                    copy();
                });
    } catch (e) {
        copy();
    }
});

EM_JS(void, jsCopyText, (const char* text), {
    if (navigator.clipboard && typeof navigator.clipboard.writeText == "function")
        navigator.clipboard.writeText(UTF8ToString(text)).catch(function(){});
});

EM_JS(int, jsPageAddressLength, (), { return lengthBytesUTF8(String(location.href)); });
EM_JS(void, jsPageAddress, (char* out, int size), { stringToUTF8(String(location.href), out, size); });

EM_JS(int, jsLinkOpen, (const char* url, int allowDirect),
      { return Module.rkOnline.open(UTF8ToString(url), allowDirect != 0); });
EM_JS(void, jsLinkSendText, (int id, const char* text), { Module.rkOnline.sendText(id, UTF8ToString(text)); });
EM_JS(void, jsLinkSendBinary, (int id, const unsigned char* bytes, int size),
      { Module.rkOnline.sendBinary(id, HEAPU8.slice(bytes, bytes + size)); });
// The next event's size in bytes (its kind in *kind), or -1 when there is none.
EM_JS(int, jsLinkPeek, (int id, int* kind), {
    var e = Module.rkOnline.peek(id);
    if (!e) return -1;
    HEAP32[kind >> 2] = e.kind;
    return typeof e.data == "string" ? lengthBytesUTF8(e.data) : e.data.length;
});
// Copies the next event's bytes to out (size + 1 bytes) and drops it.
EM_JS(void, jsLinkTake, (int id, char* out, int size), {
    var e = Module.rkOnline.take(id);
    if (!e) return;
    if (typeof e.data == "string")
        stringToUTF8(e.data, out, size + 1);
    else
        HEAPU8.set(e.data, out);
});
EM_JS(int, jsLinkIsOpen, (int id), { return Module.rkOnline.isOpen(id) ? 1 : 0; });
EM_JS(int, jsLinkIsDirect, (int id), { return Module.rkOnline.isDirect(id) ? 1 : 0; });
EM_JS(void, jsLinkClose, (int id), { Module.rkOnline.close(id); });

class PageLink final : public platform::Link {
public:
    PageLink(const std::string& url, bool allowDirect) : id_(jsLinkOpen(url.c_str(), allowDirect ? 1 : 0)) {}
    ~PageLink() override { close(); }
    void sendText(const std::string& text) override {
        if (!closed_) jsLinkSendText(id_, text.c_str());
    }
    void sendBinary(const std::uint8_t* bytes, std::size_t size) override {
        if (!closed_) jsLinkSendBinary(id_, bytes, static_cast<int>(size));
    }
    void poll(std::vector<platform::LinkMessage>& out) override {
        if (closed_) return;
        int kind = 0;
        for (int size; (size = jsLinkPeek(id_, &kind)) >= 0;) {
            std::string data(static_cast<std::size_t>(size) + 1, '\0');
            jsLinkTake(id_, data.data(), size);
            data.resize(static_cast<std::size_t>(size));
            out.push_back({static_cast<platform::LinkMessage::Kind>(std::clamp(kind, 0, 5)), std::move(data)});
        }
    }
    bool isOpen() const override { return !closed_ && jsLinkIsOpen(id_) != 0; }
    bool isDirect() const override { return !closed_ && jsLinkIsDirect(id_) != 0; }
    void close() override {
        if (closed_) return;
        closed_ = true;
        jsLinkClose(id_);
    }

private:
    int id_;
    bool closed_ = false;
};

}  // namespace

void shareOrCopy(const std::string& title, const std::string& text, const std::string& url,
                 std::function<void(std::string)> done) {
    jsShareOrCopy(wait([done = std::move(done)](int how, std::string) {
                      if (done) done(how == 1 ? "shared" : how == 2 ? "copied" : "failed");
                  }),
                  title.c_str(), text.c_str(), url.c_str());
}

void copyText(const std::string& text) { jsCopyText(text.c_str()); }

std::string pageAddress() {
    const int n = jsPageAddressLength();
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    jsPageAddress(s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::unique_ptr<platform::Link> openLink(const std::string& url, bool allowDirect) {
    return std::make_unique<PageLink>(url, allowDirect);
}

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
extern "C" EMSCRIPTEN_KEEPALIVE void rk_suspend(int held) { rk::engine::platform::setHeld(held != 0); }

// The page's answer to a call of rk::engine::browser; handed to the game in its next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void rk_answer(int call, int status, const char* text) {
    auto& waiting = rk::engine::browser::waiting;
    auto it = waiting.find(call);
    if (it == waiting.end()) return;
    auto done = std::move(it->second);
    waiting.erase(it);
    rk::engine::platform::answers.emplace_back(
        [done = std::move(done), status, answer = std::string(text ? text : "")] { done(status, answer); });
}

// One line of the headless runtime's script language ("place ball 160 -40"), run at the
// next frame: for scripts on the page and the browser tests. Gives "" or what is wrong.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rk_script(const char* line) {
    static std::string error;
    error.clear();
    if (!rk::engine::platform::scriptLine) return "the game has not started";
    error = rk::engine::platform::scriptLine(line ? line : "");
    return error.c_str();
}

// The runtime's state dump as JSON text, for scripts on the page (and the browser
// test); valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* rk_dump() {
    static std::string text;
    text = rk::engine::platform::stateDump ? rk::engine::platform::stateDump() : "{}";
    return text.c_str();
}

#pragma once
// What the engine asks of the machine it runs on: a window or an offscreen picture to
// draw in, input events, a sound mixer, the device facts and real time. The build picks
// the implementation (an SDL window or the browser page; headless either way), so no
// header here names SDL and the engine core never sees it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace rk::engine::platform {

struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
struct FPoint {
    float x = 0, y = 0;
};
struct FRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// A place on a picture, turned by angle degrees about pivot (relative to the place's
// corner), in device pixels of the content area.
struct Placement {
    FRect dst;
    double angle = 0;
    FPoint pivot;
    bool similar = false;  // turned and scaled uniformly: a picture that looks the same turned may go unturned
    bool body = false;     // a physics body's: it may turn in any frame
};

// What a static layer asks of the frame: drawn directly (no layer here), already copied
// as it was, or to be drawn again into the layer until endLayer.
enum class LayerUse { Unavailable, Current, Redraw };

// Draws the content area. Coordinates are device pixels of the content area; the
// letterbox around it is the renderer's business.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual double scale() const = 0;          // device pixels per content unit
    virtual bool waitsForRefresh() const = 0;  // presenting waits for the display: draw every turn
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
    virtual void fillRect(const FRect& r, Rgba c) = 0;
    virtual void fillQuad(const FPoint (&corners)[4], Rgba c) = 0;
    // A whole image, or frame (0-based) of a sheet of frames frameW by frameH content units.
    virtual void drawImage(const std::string& path, const Placement& p, std::uint8_t alpha) = 0;
    virtual void drawFrame(const std::string& path, double frameW, double frameH, int frame, const Placement& p,
                           std::uint8_t alpha) = 0;
    // A text rasterised at px pixels; key names the text object, version its text.
    virtual void drawText(std::uint64_t key, unsigned version, const std::string& font, int px, const std::string& text,
                          Rgba color, const Placement& p, std::uint8_t alpha) = 0;
    // A group drawn once into a layer and copied while its state stays the same.
    virtual LayerUse beginLayer(std::uint64_t key, std::uint64_t state) = 0;
    virtual void endLayer(std::uint64_t key) = 0;
    virtual void forget(std::uint64_t key) = 0;  // a text or a layer whose object is gone
    // Starts reading a picture (a sheet of frames frameW by frameH content units) ahead; a
    // sheet whose frames will be drawn scaled by scaleX, scaleY (content units per frame
    // unit, 0 when not known) may be made ready at that size.
    virtual void preload(const std::string& path, double frameW, double frameH, double scaleX, double scaleY) = 0;
    // Frees the pictures not shown (except those asked for ahead since the last sweep)
    // and the layers of groups gone.
    virtual void sweep(const std::set<std::string>& shown, const std::set<std::uint64_t>& liveLayers) = 0;
    virtual std::pair<double, double> imageSize(const std::string& path) = 0;  // 0, 0 when missing
    // Pictures asked for ahead and still being decoded away from the drawing (a page's
    // worker): a scene change waits a little for them rather than read them all on the spot.
    virtual int picturesArriving() const { return 0; }
    // Pictures decoded elsewhere still being taken in, a part each drawn frame: the
    // frame must be drawn even when nothing on screen changed.
    virtual bool takingPictures() const { return picturesArriving() > 0; }
    // Takes in a part of those pictures without drawing a frame: the screen keeps the last
    // frame drawn meanwhile.
    virtual void takeInPictures() {}
    virtual std::pair<double, double> measureText(const std::string& font, double size, const std::string& text) = 0;
    // The last frame drawn, as PNG bytes.
    virtual bool screenshotPng(std::string& png) = 0;
};

// Sound through the machine's mixer (or a silent one).
class Mixer {
public:
    virtual ~Mixer() = default;
    virtual bool isOpen() const = 0;
    // A sound or music file, whole in memory: its id (> 0) and length, or 0 and why not.
    virtual int load(const std::string& file, double& durationMs, std::string& error) = 0;
    // On a free channel, or on the music's own channel; the channel, or -1.
    virtual int play(int sound, bool music, int loops) = 0;
    virtual int musicChannel() const = 0;
    virtual void setVolume(int channel, double volume) = 0;  // channel -1: all
    virtual void haltAll() = 0;
};

// Input and application events, in content units.
struct Event {
    enum Kind { Quit, TouchBegan, TouchMoved, TouchEnded, Key, Suspend, Resume, Exit } kind = Quit;
    int id = 0;  // touch id: the mouse 0, fingers their own
    double x = 0, y = 0;
    std::string key;
};

// What the content area is drawn into.
struct Screen {
    int contentWidth = 320, contentHeight = 480;
    int pixelWidth = 0, pixelHeight = 0;  // the device's
    std::string assetsDir;
    std::string documentsDir;
    bool readAhead = true;  // read pictures ahead even before the first draw
    // True while some assets are on their way (a page fetching them): a file not there
    // yet is looked for again later rather than reported missing.
    std::function<bool()> assetsArriving;
};

// A read-change-write of one saved file, to be made again on another copy of it: given
// what that copy holds (nothing when there is none), the bytes to write instead, or
// nothing to write the file as it was written here.
using DocumentChange = std::function<std::optional<std::string>(const std::optional<std::string>& now)>;

// Of an answer's text, only this much is kept; the transfer stops there.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024;

// What came of a form post.
struct HttpAnswer {
    long status = 0;         // the HTTP status, 0 when none arrived
    std::string body;        // the start of the answer's text, at most kMaxAnswerBytes
    bool truncated = false;  // the answer went on beyond that
    std::string error;       // what went wrong, when no answer arrived
};

struct Config {
    bool headless = false;
    std::string windowTitle;
    std::function<void(const std::string&)> log;
    std::function<void(const std::string&)> warn;  // logged and said on standard error: asset problems
    std::function<double()> clockMs;               // empty: real time
    std::function<std::string()> stateDump;        // the runtime's dump as JSON text, for pages
    // One line of the script language run at the next frame, for pages: "" or what is wrong.
    std::function<std::string(const std::string&)> scriptLine;
    // Runs work on a thread of the runtime's and deliver at the start of the first frame
    // after it is done (Runtime::offFrameLoop): for the requests that wait on the network.
    std::function<void(std::function<void()> work, std::function<void()> deliver)> offFrameLoop;
};

// A WebSocket to the online server and, in a page, a data channel to the other player
// beside it. The engine core hands it to the game as an OnlineLink; the kinds are its own.
struct LinkMessage {
    enum Kind { Opened, Text, Binary, DirectOpened, DirectClosed, Closed } kind = Closed;
    std::string data;
};
class Link {
public:
    virtual ~Link() = default;
    virtual void sendText(const std::string& text) = 0;
    virtual void sendBinary(const std::uint8_t* bytes, std::size_t size) = 0;
    virtual void poll(std::vector<LinkMessage>& out) = 0;  // never blocks
    virtual bool isOpen() const = 0;
    virtual bool isDirect() const = 0;
    virtual void close() = 0;  // what was sent before still goes
};

// One loop turn of the interactive mode: steps due and whether to stop.
struct Turn {
    int steps = 0;
    bool quit = false;
    double idleMs = 0;  // until the next step is owed: a loop may sleep that long
    bool drew = false;  // the turn drew a frame that shows the game (not a blank one)
};

class Platform {
public:
    virtual ~Platform() = default;
    // Device facts when the command line does not emulate a device.
    virtual std::string deviceModel() = 0;
    virtual std::pair<int, int> screenPixels() = 0;
    virtual std::string prefPath() = 0;  // the per-user data folder, or empty
    virtual std::string basePath() = 0;  // the executable's folder, or empty
    // Opens the window or the offscreen picture; throws when it cannot.
    virtual void open(const Screen& screen) = 0;
    virtual Renderer& renderer() = 0;
    virtual std::unique_ptr<Mixer> openMixer() = 0;
    virtual void pollEvents(std::vector<Event>& out) = 0;
    virtual double nowMs() = 0;
    // How many of the asset stages are in, for a page that fetches them while it runs;
    // none: all of them are (a program's files are all there).
    virtual std::optional<int> assetStage() { return std::nullopt; }
    // The screen still shows the last frame drawn, so a frame the same as it need not be
    // drawn again (a page's canvas that kept its size, a window nothing uncovered or resized).
    virtual bool showsLastFrame() { return false; }
    // A scene asked for waits for assets still on their way (or has stopped waiting): a
    // page says so over the scene on show when the wait is long.
    virtual void showWaiting(bool /*waiting*/) {}
    // Runs the interactive loop; turn(drawAnyway) runs one turn, drawing when a step ran
    // or when asked. The browser's never returns.
    virtual void runLoop(const std::function<Turn(bool drawAnyway)>& turn) = 0;
    virtual void vibrate() = 0;
    // The window fills the screen, or goes back to its own size (headless: remembered only).
    virtual void setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;
    // The signal (SIGTERM, SIGINT) that asked the run to end, 0 when none did.
    virtual int stopSignal() const { return 0; }
    // A link to the online server at url (ws:// or wss://); allowDirect lets a page open a
    // data channel to the other player too. Null when this build has no network.
    virtual std::unique_ptr<Link> openLink(const std::string& url, bool allowDirect) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    // The page's address (location.href); "" natively.
    virtual std::string pageAddress() { return {}; }
    // How long a page has shown its own first splash while the code arrived (none
    // natively); from this call on the page holds its splash where it stands.
    virtual std::optional<double> pageSplashMs() { return std::nullopt; }
    // The device's share sheet where there is one, else the clipboard; done(how) later, in a
    // frame: "shared", "copied" or "failed".
    virtual void shareLink(const std::string& /*title*/, const std::string& /*text*/, const std::string& url,
                           std::function<void(std::string)> done) {
        setClipboardText(url);
        if (done) done("copied");
    }
    // Whether work may run on threads of its own (a page has one thread: work given to
    // the runtime's offFrameLoop runs at once, its answer still in a later frame).
    virtual bool hasThreads() const { return true; }

    // Saved files. Told that `path`, a file in the documents folder, has just been written
    // whole: a page keeps it in IndexedDB and hands it to its other tabs; elsewhere the file
    // system has it already. `redo`, when given, is the change that wrote it: where the
    // page's store holds a copy saved meanwhile by another tab, the change is made again on
    // that copy, so that both saves are kept.
    virtual void documentWritten(const std::string& /*path*/, DocumentChange /*redo*/) {}
    // Called (in a frame) once per run when the platform cannot keep saved files past this
    // run (a browser that refuses its storage, or a save refused for quota).
    virtual void setDocumentsNotKeptListener(std::function<void()> /*listener*/) {}
    // Whether other processes may write the documents folder at the same time (a page's
    // tabs share no file system, each keeps its own copy).
    virtual bool documentsShared() const { return true; }

    // The network's few requests, each bounded by timeoutMs; every answer comes later, in
    // a frame, never inside the call. The internet check: true when host answered at port
    // (a page asks navigator.onLine first, and https on 443 when it is an https:// page).
    virtual void checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done) = 0;
    // POSTs a form body (application/x-www-form-urlencoded) to an http:// or https://
    // address (others are refused without a connection); no redirects. The whole
    // exchange, the answer's transfer included, is bounded by timeoutMs.
    virtual void postForm(const std::string& url, const std::string& body, int timeoutMs,
                          std::function<void(HttpAnswer)> done) = 0;
    // The device's own share sheet (a phone's browser), where there is one.
    virtual bool canShare() { return false; }
    // Opens it with a title, a text and a link; done(ok, what became of it).
    virtual void share(const std::string& /*title*/, const std::string& /*text*/, const std::string& /*url*/,
                       std::function<void(bool, std::string)> done) {
        if (done) done(false, "no share sheet here");
    }
};

// The build's platform: an SDL window or the browser page, or headless.
std::unique_ptr<Platform> makePlatform(const Config& cfg);

// True when a window can be opened (a display is there).
bool displayAvailable();

}  // namespace rk::engine::platform

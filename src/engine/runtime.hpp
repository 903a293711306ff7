#pragma once
// The engine as a whole, and every part of it a game uses.
#include <atomic>
#include <fstream>
#include <map>

#include "engine/alerts.hpp"
#include "engine/audio.hpp"
#include "engine/frame_clock.hpp"
#include "engine/online_link.hpp"
#include "engine/scene.hpp"
#include "engine/script.hpp"

namespace rk::engine {

// Named only: the files that set a dump section include engine/state_dump.hpp.
class StateDump;

namespace platform {
class Platform;
class Renderer;
class Mixer;
struct HttpAnswer;
}  // namespace platform

// The content area chosen for the device, in content units.
struct ContentSize {
    int width = 320;
    int height = 480;
};

// Device facts: from the platform or emulated from the command line.
struct DeviceInfo {
    std::string model;   // e.g. "iPhone", "iPad", "Desktop"
    int pixelWidth = 0;  // upright
    int pixelHeight = 0;
};

using ContentRule = std::function<ContentSize(const DeviceInfo&)>;

struct RuntimeConfig {
    bool headless = false;
    std::string assetsDir;     // empty: $RK_ASSETS or the build's assets folder
    std::string documentsDir;  // empty: SDL_GetPrefPath
    std::optional<std::string> deviceModel;
    std::optional<std::pair<int, int>> screenPixels;
    ContentRule contentRule;  // picks the content area once, at launch
    std::string scriptPath;   // headless: input script; also used for --replay
    std::string recordPath;   // interactive: write every input here
    long maxFrames = -1;      // quit after this many frames
    // Headless: each frame waits until its 1/60 s of real time is due, so that a peer over
    // the network sees a game going at its real pace.
    bool realTime = false;
    std::string windowTitle = "Rinkora";
    // Headless: the caller draws every frame (benchmarks), so pictures are read ahead as
    // in a window. Otherwise a headless run reads them ahead only once it has drawn.
    bool drawEveryFrame = false;
    std::function<double()> clockMs;  // real time in ms as the interactive loop reads it; empty: the platform's
};

// True when a window can be opened (a display is there).
bool displayAvailable();

// The whole engine: one per process at a time.
class Runtime {
public:
    explicit Runtime(RuntimeConfig cfg);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Display& display() { return display_; }
    SceneManager& scenes() { return scenes_; }
    Physics& physics() { return *physics_; }
    Audio& audio() { return *audio_; }
    Input& input() { return input_; }
    Alerts& alerts() { return alerts_; }
    Transitions& transitions() { return transitions_; }

    const RuntimeConfig& config() const { return cfg_; }
    bool headless() const { return cfg_.headless; }
    const DeviceInfo& device() const { return device_; }
    int contentWidth() const { return content_.width; }
    int contentHeight() const { return content_.height; }
    double contentScale() const;  // device pixels per content unit
    const std::string& assetsDir() const { return assetsDir_; }
    // Empty when there is no folder to write in: the saved tables then stay in memory.
    const std::string& documentsDir() const { return documentsDir_; }
    std::string assetPath(const std::string& rel) const;
    // A web page fetches the assets in stages, numbered from 1, the first small enough to
    // start with; kAllAssets when everything is in (always, natively). While some are on
    // their way, scenes wait for their stage and a file not found yet is looked for again
    // later rather than reported missing.
    static constexpr int kAllAssets = 3;
    int assetStage() const { return assetStage_; }
    void setAssetStage(int stage) { assetStage_ = stage; }
    bool assetsArriving() const { return assetStage_ < kAllAssets; }

    long frame() const { return frame_; }
    double nowMs() const;  // simulated time: frame * 1000 / 60

    // Frame listeners, run in attach order; attaching an owner's key again replaces it.
    // Most run before the physics step; an after-physics one sees where the bodies went.
    void addFrameListener(const void* owner, const std::string& key, std::function<void()> fn,
                          FramePhase phase = FramePhase::BeforePhysics);
    void removeFrameListener(const void* owner, const std::string& key);
    bool hasFrameListener(const void* owner, const std::string& key) const;
    void removeListenersOf(const void* owner);

    // Runs `work` on a thread of its own, so that a slow network never holds a frame (a
    // platform without threads, a page, runs it at once); `then` gets its answer on the
    // event thread, at the start of the first frame after it is done. `then` never runs
    // once the runtime has gone. `work` must end by itself (a bounded wait) and touch
    // nothing of the game: it gets copies.
    template <class R>
    void offFrameLoop(std::function<R()> work, std::function<void(R)> then) {
        auto answer = std::make_shared<std::optional<R>>();
        startOffFrameLoop([work = std::move(work), answer] { answer->emplace(work()); },
                          [then = std::move(then), answer] { then(std::move(**answer)); });
    }
    // Work started by offFrameLoop still running (its answer not yet in).
    int runningOffFrameLoop() const;

    void setAppEventHandler(std::function<bool(const AppEvent&)> h) { appHandler_ = std::move(h); }
    void appEvent(const std::string& type);  // queued; delivered at the next frame

    void vibrate();
    int vibrations() const { return vibrations_; }
    void hideStatusBar() {}
    void log(const std::string& line);
    // Logged and said on standard error too (asset problems).
    void warn(const std::string& line);
    const std::vector<std::string>& logLines() const { return logLines_; }

    // Layer above every scene: alerts, toasts, ads.
    Obj overlay() const { return overlay_; }
    Obj scenesLayer() const { return scenesLayer_; }

    // Extra sections of the state dump (e.g. the game's global flags); nothing dumps as null.
    void setDumpSection(const std::string& key, std::function<std::optional<StateDump>()> fn);
    Json dump() const;
    bool screenshot(const std::string& path);
    // The content area drawn now, as PNG bytes.
    bool screenshotPng(std::string& png);
    Obj findObject(const std::string& name) const;

    // Runs one frame: input and app events, timers, transitions, frame listeners,
    // physics and its collision events, draw (interactive only).
    void step();
    void runFrames(long n);
    // Runs until quit: headless as fast as possible, interactive in real time.
    int run();
    // One turn of the interactive loop: the steps real time owes since the last turn,
    // then a draw when any ran (or when asked), unless the screen still shows the same
    // frame. Gives the number of steps.
    int runTurn(bool drawAnyway = false);
    void readAssetStage();  // from the platform, while some assets are on their way
    void quit() { quit_ = true; }
    bool quitting() const { return quit_; }
    // Draws the content area now (headless: only screenshots and benchmarks draw). Bodies
    // are drawn blend of the way from their state a step ago to their newest one; 1 (the
    // newest) everywhere but the interactive loops, which pass what is left of a step.
    void render(double blend = 1);
    long framesDrawn() const { return framesDrawn_; }
    // F11 or Alt+Enter: the window fills the screen or goes back.
    void toggleFullScreen();
    bool isFullScreen() const;

    // A link to the online server at url (ws:// or wss://); allowDirect lets a page open a
    // data channel to the other player. Null when this build has no network.
    std::unique_ptr<OnlineLink> openOnlineLink(const std::string& url, bool allowDirect);
    // Tests put their own links (engine/memory_link.hpp) in place of the network.
    using LinkFactory = std::function<std::unique_ptr<OnlineLink>(const std::string& url, bool allowDirect)>;
    void setLinkFactory(LinkFactory f) { linkFactory_ = std::move(f); }
    // Copies a text for pasting elsewhere; the last one is kept (headless has no clipboard).
    void setClipboardText(const std::string& text);
    const std::string& clipboardText() const { return clipboard_; }
    // The page's address ("" natively; a test may set one).
    std::string pageAddress() const;
    void setPageAddress(std::string a) { pageAddress_ = std::move(a); }
    // How long the page has shown its own first splash before the game began (none natively).
    std::optional<double> pageSplashMs();
    // The share sheet, or the clipboard: done("shared" | "copied" | "failed") in a later frame.
    void shareLink(const std::string& title, const std::string& text, const std::string& url,
                   std::function<void(std::string)> done);
    // The internet check, a form post and the device's own share sheet, as the platform
    // has them (engine/platform/platform.hpp): bounded by timeoutMs, answered in a later frame.
    void checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done);
    void postForm(const std::string& url, const std::string& body, int timeoutMs,
                  std::function<void(platform::HttpAnswer)> done);
    bool canShareOnDevice();
    void shareOnDevice(const std::string& title, const std::string& text, const std::string& url,
                       std::function<void(bool, std::string)> done);

    // Script commands, as in a script file (frame number first).
    void loadScript(const std::string& path);
    void addScriptLine(const std::string& line, int lineNo = 0);

    // True on the thread that runs the frames: the only one that may call the engine.
    bool onLoopThread() const;

    // The machine under the engine; tests look at its renderer.
    platform::Platform& platform() { return *platform_; }

private:
    friend class Display;
    friend class Input;
    friend void releaseNode(Node* n);
    platform::Renderer& renderer();
    Node* stageNode() const;
    bool frameChanged(double blend);  // the frame to draw differs from the one on screen

    RuntimeConfig cfg_;
    std::unique_ptr<platform::Platform> platform_;
    FrameClock clock_;
    DeviceInfo device_;
    ContentSize content_;
    std::string assetsDir_, documentsDir_;
    long frame_ = 0;
    long framesDrawn_ = 0;
    std::uint64_t drawnState_ = 0;  // what the last frame drawn showed (treeState)
    bool wasTaking_ = false;        // the renderer was taking pictures in at the last turn
    bool waitingShown_ = false;     // the platform was told a scene waits for its assets
    std::size_t loopThread_ = 0;    // the hash of the id of the thread that made the runtime
    bool inStep_ = false;
    bool quit_ = false;
    int assetStage_ = kAllAssets;
    int vibrations_ = 0;
    Display display_;
    SceneManager scenes_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Audio> audio_;
    Input input_;
    Alerts alerts_;
    Transitions transitions_;
    std::shared_ptr<Node> stage_;
    Obj scenesLayer_, overlay_;
    struct FrameListener {
        const void* owner;
        std::string key;
        std::function<void()> fn;
        FramePhase phase;
        bool removed = false;
    };
    void runFrameListeners(FramePhase phase);
    std::vector<std::shared_ptr<FrameListener>> frameListeners_;
    std::function<bool(const AppEvent&)> appHandler_;
    std::vector<std::string> appQueue_;
    std::vector<std::string> logLines_;
    std::map<std::string, std::function<std::optional<StateDump>()>> dumpSections_;
    using ScriptCmd = ScriptCommand;
    std::vector<ScriptCmd> script_;
    size_t scriptPos_ = 0;
    void runScript(bool endOfFrame);
    void runScriptCmd(const ScriptCmd& c, bool endOfFrame);
    LinkFactory linkFactory_;
    std::string clipboard_;
    std::optional<std::string> pageAddress_;
    std::ofstream record_;  // --record: every input, by frame
    void pollPlatform();
    struct OffLoopJob {
        std::shared_ptr<std::atomic<bool>> done;
        std::function<void()> deliver;
    };
    std::vector<OffLoopJob> offLoop_;
    void startOffFrameLoop(std::function<void()> work, std::function<void()> deliver);
    void deliverOffFrameLoop();
    void sweepPictures();  // what only a freed scene showed goes with it
    void deliverExit();
};

}  // namespace rk::engine

#pragma once
#include <map>
#include <optional>

#include "engine/scene.hpp"
#include "engine/script.hpp"

namespace rk::engine {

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
    // Headless: the caller draws every frame (benchmarks), so pictures are read ahead as
    // in a window. Otherwise a headless run reads them ahead only once it has drawn.
    bool drawEveryFrame = false;
    std::string windowTitle = "Rinkora";
};

class Display {
public:
    explicit Display(Runtime& rt) : rt_(rt) {}
    Obj newGroup(Obj parent);
    // An image drawn at w by h content units, or at its own size when w, h are absent.
    Obj newImage(Obj parent, const std::string& path, std::optional<double> w = {}, std::optional<double> h = {});
    Obj newRect(Obj parent, double x, double y, double w, double h, Color fill = {});
    // A text; x, y is its centre until the reference point changes. Font names map to
    // assets/fonts/NAME.ttf; "default" is the UI font.
    Obj newText(Obj parent, const std::string& text, double x, double y, const std::string& font, double size,
                Color color = {});
    // A sprite over a sheet of equal frames (content units) laid out left to right, top
    // to bottom. It shows the first sequence's first frame until played.
    Obj newSprite(Obj parent, const std::string& sheet, double frameW, double frameH, int frameCount,
                  std::vector<SequenceDef> sequences);
    // A horizontal slider, length content units long, value 0..100; the listener gets
    // every value while dragged and on release (released = true). The knob is drawn
    // from knobImage when one is given.
    Obj newSlider(Obj parent, double left, double top, double length, int value,
                  std::function<void(int value, bool released)> listener, const std::string& knobImage = {});
    // Reads a picture (a sheet: frames of frameW by frameH content units) off the main
    // thread now, so that its first drawing does not wait for it.
    void preload(const std::string& path, double frameW = 0, double frameH = 0);
    // Size of a text in content units.
    std::pair<double, double> measureText(const std::string& font, double size, const std::string& text) const;
    Obj stage() const;

private:
    Runtime& rt_;
};

class SceneManager {
public:
    explicit SceneManager(Runtime& rt) : rt_(rt) {}
    void registerScene(const std::string& name, SceneFactory factory);
    bool isRegistered(const std::string& name) const;
    // Load and create the scene unless held, exit the current one, play the effect,
    // then enter the new one.
    void gotoScene(const std::string& name, SceneChange change = {}, const Params& params = Params::object());
    // Runs the scene's destroy and frees it, even while it is being left; none of its
    // handlers runs afterwards. Unknown or unheld names do nothing.
    void removeScene(const std::string& name);
    bool isHeld(const std::string& name) const;
    // The scene being shown, or being changed to.
    std::string currentName() const;
    Scene* current() const;
    Scene* find(const std::string& name) const;
    bool inTransition() const;
    std::vector<std::string> heldNames() const;
    // The stage of the assets a scene draws from (see Runtime::assetStage); kAllAssets
    // unless set. A change to a scene whose stage is not in yet waits, showing the scene
    // on screen, and happens as soon as it is.
    void needsAssets(const std::string& name, int stage);
    bool isWaitingForAssets() const { return waiting_.has_value(); }

    // Internal.
    void update();
    bool release(Scene* s);  // true when a scene was freed
    ~SceneManager();

private:
    struct Held;
    Runtime& rt_;
    std::map<std::string, SceneFactory> factories_;
    std::vector<std::unique_ptr<Scene>> held_;
    std::vector<std::unique_ptr<Scene>> graveyard_;
    Scene* current_ = nullptr;
    Scene* leaving_ = nullptr;
    Obj leavingView_;
    SceneChange change_;
    double changeStart_ = 0;
    bool changing_ = false;
    struct Waiting {
        std::string name;
        SceneChange change;
        Params params;
    };
    std::map<std::string, int> stages_;
    std::optional<Waiting> waiting_;
    int stageOf(const std::string& name) const;
    void finishChange();
};

class Physics {
public:
    explicit Physics(Runtime& rt);
    ~Physics();
    void start();  // creates the world when there is none; resumes a paused one
    void pause();
    void stop();  // destroys the world and every body
    bool isStarted() const;
    bool isPaused() const;
    void setGravity(double gx, double gy);
    bool addBody(Obj obj, const BodyDef& def);
    void removeBody(Obj obj);
    Joint newTouchJoint(Obj obj, double x, double y);
    void addCollisionListener(const void* owner, const std::string& key, CollisionListener fn);
    void removeCollisionListener(const void* owner, const std::string& key);
    void removeListenersOf(const void* owner);
    // Internal.
    void step();
    void syncBody(Node* n);  // the body follows its object after x, y or rotation changed
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

using SoundId = int;

class Audio {
public:
    explicit Audio(Runtime& rt);
    ~Audio();
    SoundId loadSound(const std::string& path);   // 0 when it cannot be loaded
    SoundId loadStream(const std::string& path);  // music
    int play(SoundId id, int loops = 0);          // loops -1: forever; gives the channel or -1
    void stopAll();
    void setMasterVolume(double v);  // 0..1
    double masterVolume() const;
    int channelsInUse() const;
    bool isMusicPlaying() const;
    // How many times each loaded sound was asked to play, by path.
    Json plays() const;
    bool hasDevice() const;
    // Internal.
    void update();
    struct Impl;

private:
    SoundId load(const std::string& path, bool music);
    std::unique_ptr<Impl> impl_;
};

class Input {
public:
    explicit Input(Runtime& rt) : rt_(rt) {}
    void setMultitouch(bool on);
    bool multitouch() const { return multitouch_; }
    // Every later event of touch id goes to obj, wherever the finger is; an invalid obj
    // releases the focus.
    void setFocus(Obj obj, int touchId);
    // Queue input (from the platform, a script or a test); delivered at the next frame.
    void touch(TouchPhase phase, int id, double x, double y);
    void tap(double x, double y);
    void key(const std::string& name);
    void addKeyListener(const void* owner, const std::string& key, std::function<void(const KeyEvent&)> fn);
    void removeKeyListener(const void* owner, const std::string& key);
    void removeListenersOf(const void* owner);
    // Internal.
    void deliver();
    void setRecorder(std::function<void(const std::string&)> r) { recorder_ = std::move(r); }

private:
    struct Queued {
        enum Kind { Touch, Tap, Key } kind;
        TouchPhase phase;
        int id;
        double x, y;
        std::string name;
    };
    struct Active {
        Obj focus;
        double xStart, yStart;
        long startFrame;
        bool delivered;
    };
    Runtime& rt_;
    bool multitouch_ = false;
    std::vector<Queued> queue_;
    std::map<int, Active> active_;
    std::map<std::pair<const void*, std::string>, std::function<void(const KeyEvent&)>> keyListeners_;
    std::function<void(const std::string&)> recorder_;
    void deliverTouch(const Queued& q);
    void deliverTap(double x, double y);
};

struct AlertInfo {
    std::string title, message;
    std::vector<std::string> buttons;
    std::vector<std::pair<double, double>> buttonCentres;  // content units
};

class Alerts {
public:
    explicit Alerts(Runtime& rt) : rt_(rt) {}
    // A modal alert; the listener gets the index of the button (0-based), or -1 when
    // the alert is closed another way (Escape).
    int show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
             std::function<void(int index)> listener = {});
    void close(int id, int index);
    bool isOpen() const { return !open_.empty(); }
    std::vector<AlertInfo> open() const;
    // Internal: the modal layer takes every touch while an alert is open.
    bool handleTap(double x, double y);
    bool handleKey(const std::string& key);
    void layout();

private:
    struct Open {
        int id;
        AlertInfo info;
        std::function<void(int)> listener;
        Obj group;
        std::vector<std::pair<double, double>> buttonCentres;
    };
    Runtime& rt_;
    std::vector<Open> open_;
    int nextId_ = 1;
};

class Transitions {
public:
    explicit Transitions(Runtime& rt) : rt_(rt) {}
    Tween to(const void* owner, Obj target, const TweenProps& props, double timeMs, std::function<void()> done = {});
    Timer after(const void* owner, double delayMs, std::function<void()> fn);
    void cancelOwner(const void* owner);
    void cancelTarget(const Node* node);
    // Internal.
    void updateTimers();
    void updateTweens();
    struct Item;

private:
    Runtime& rt_;
    std::vector<std::shared_ptr<Item>> tweens_, timers_;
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

    void setAppEventHandler(std::function<bool(const AppEvent&)> h) { appHandler_ = std::move(h); }
    void appEvent(const std::string& type);  // queued; delivered at the next frame

    void vibrate();
    int vibrations() const { return vibrations_; }
    void hideStatusBar() {}
    void log(const std::string& line);
    const std::vector<std::string>& logLines() const { return logLines_; }

    // Layer above every scene: alerts, toasts, ads.
    Obj overlay() const { return overlay_; }
    Obj scenesLayer() const { return scenesLayer_; }

    // Extra sections of the state dump (e.g. the game's global flags).
    void setDumpSection(const std::string& key, std::function<Json()> fn);
    Json dump() const;
    bool screenshot(const std::string& path);
    Obj findObject(const std::string& name) const;

    // Runs one frame: input and app events, timers, transitions, frame listeners,
    // physics and its collision events, draw (interactive only).
    void step();
    void runFrames(long n);
    // Runs until quit: headless as fast as possible, interactive in real time.
    int run();
    void quit() { quit_ = true; }
    bool quitting() const { return quit_; }
    // Draws the content area now (headless: only screenshots and benchmarks draw). Bodies
    // are drawn blend of the way from their state a step ago to their newest one; 1 (the
    // newest) everywhere but the interactive loops, which pass what is left of a step.
    void render(double blend = 1);
    // F11 or Alt+Enter: the window fills the screen or goes back.
    void toggleFullScreen();
    bool isFullScreen() const;

    // Script commands, as in a script file (frame number first).
    void loadScript(const std::string& path);
    void addScriptLine(const std::string& line, int lineNo = 0);

    struct Platform;
    Platform& platform() { return *platform_; }
    Node* stageNode() const;

private:
    RuntimeConfig cfg_;
    std::unique_ptr<Platform> platform_;
    DeviceInfo device_;
    ContentSize content_;
    std::string assetsDir_, documentsDir_;
    long frame_ = 0;
    bool quit_ = false;
    int assetStage_ = kAllAssets;
    bool minimised_ = false;  // the window was minimised: the app is suspended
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
    std::map<std::string, std::function<Json()>> dumpSections_;
    using ScriptCmd = ScriptCommand;
    std::vector<ScriptCmd> script_;
    size_t scriptPos_ = 0;
    void runScript(bool endOfFrame);
    void runScriptCmd(const ScriptCmd& c, bool endOfFrame);
    std::function<void(const std::string&)> recorder_;
    FILE* recordFile_ = nullptr;
    void pollPlatform();
    void deliverExit();
};

}  // namespace rk::engine

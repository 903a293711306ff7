#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/files.hpp"
#include "engine/json_text.hpp"
#include "engine/platform/renderer.hpp"

namespace rk::engine {

namespace fs = std::filesystem;

#ifdef __EMSCRIPTEN__
// The browser side, in platform/browser.cpp.
namespace web {
void screenPixels(int& width, int& height);
std::string deviceModel(const std::string& platform);
void runMainLoop(Runtime& rt);
void vibrate();
int assetStage();
}  // namespace web
#endif

namespace {
constexpr double kFrameMs = 1000.0 / 60.0;

std::string defaultAssetsDir() {
    if (const char* e = std::getenv("RK_ASSETS"); e && *e) return e;
    // Next to the executable first (an installed or copied build), then the build's folder.
    if (char* base = SDL_GetBasePath()) {
        fs::path p = fs::path(base) / "assets";
        SDL_free(base);
        if (fs::exists(p)) return p.string();
    }
#ifdef RK_DEFAULT_ASSETS_DIR
    return RK_DEFAULT_ASSETS_DIR;
#else
    return "assets";
#endif
}
}  // namespace

bool displayAvailable() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // Without a display SDL falls back to drivers that show nothing; only a driver asked
    // for by name counts then.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    const bool ok = SDL_GetNumVideoDisplays() > 0 && (!invisible || (asked && driver == asked));
    SDL_Quit();
    return ok;
}

Runtime::Runtime(RuntimeConfig cfg)
    : cfg_(std::move(cfg)),
      platform_(std::make_unique<Platform>(*this)),
      display_(*this),
      scenes_(*this),
      input_(*this),
      alerts_(*this),
      transitions_(*this) {
    if (cfg_.headless) {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    const Uint32 sub = cfg_.headless ? SDL_INIT_EVENTS : (SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    if (SDL_Init(sub) != 0) throw std::runtime_error(std::string("SDL could not start: ") + SDL_GetError());

    // Device facts: emulated from the command line, or read from the platform.
    device_.model = cfg_.deviceModel.value_or(SDL_GetPlatform());
#ifdef __EMSCRIPTEN__
    if (!cfg_.deviceModel) device_.model = web::deviceModel(device_.model);
    if (!cfg_.headless) assetStage_ = web::assetStage();
#endif
    if (cfg_.screenPixels) {
        device_.pixelWidth = cfg_.screenPixels->first;
        device_.pixelHeight = cfg_.screenPixels->second;
#ifdef __EMSCRIPTEN__
    } else if (!cfg_.headless) {
        // A page: the canvas fills the browser's window, so its CSS size times the
        // device pixel ratio is the phone's real pixel size.
        web::screenPixels(device_.pixelWidth, device_.pixelHeight);
#endif
    } else if (!cfg_.headless) {
        SDL_Rect usable{0, 0, 720, 1280};
        SDL_GetDisplayUsableBounds(0, &usable);
        // A portrait window as tall as fits, in a phone's shape.
        device_.pixelHeight = std::max(480, static_cast<int>(usable.h * 0.9));
        device_.pixelWidth = device_.pixelHeight * 9 / 16;
    } else {
        device_.pixelWidth = 720;
        device_.pixelHeight = 1280;
    }
    content_ = cfg_.contentRule ? cfg_.contentRule(device_) : ContentSize{320, 480};

    assetsDir_ = cfg_.assetsDir.empty() ? defaultAssetsDir() : cfg_.assetsDir;
    if (!cfg_.documentsDir.empty()) {
        documentsDir_ = cfg_.documentsDir;
    } else if (char* pref = SDL_GetPrefPath("Morv", "Rinkora")) {
        documentsDir_ = pref;
        SDL_free(pref);
    } else {
        documentsDir_ = ".";
    }
    std::error_code ec;
    fs::create_directories(documentsDir_, ec);

    stage_ = std::make_shared<Node>();
    stage_->rt = this;
    stage_->type = NodeType::Group;
    stage_->name = "stage";
    scenesLayer_ = display_.newGroup(display_.stage());
    overlay_ = display_.newGroup(display_.stage());

    std::string err;
    if (!platform_->init(err)) throw std::runtime_error("cannot open the display: " + err);
    physics_ = std::make_unique<Physics>(*this);
    audio_ = std::make_unique<Audio>(*this);

    if (!cfg_.recordPath.empty()) {
        recordFile_ = std::fopen(cfg_.recordPath.c_str(), "w");
        if (!recordFile_) throw std::runtime_error("cannot write the record file " + cfg_.recordPath);
        std::fprintf(recordFile_, "# recorded input: frame command ...\n");
        input_.setRecorder([this](const std::string& line) {
            std::fprintf(recordFile_, "%s\n", line.c_str());
            std::fflush(recordFile_);
        });
    }
    if (!cfg_.scriptPath.empty()) loadScript(cfg_.scriptPath);
    appEvent("applicationStart");
}

Runtime::~Runtime() {
    // Scenes go first, while the engine they use still exists.
    for (auto& n : scenes_.heldNames()) scenes_.removeScene(n);
    scenes_.release(nullptr);
    frameListeners_.clear();
    physics_.reset();
    audio_.reset();
    if (recordFile_) {
        std::fprintf(recordFile_, "%ld quit\n", std::max(0L, frame_ - 1));  // the last frame that ran
        std::fclose(recordFile_);
    }
    stage_->children.clear();
    platform_.reset();
    SDL_Quit();
}

Node* Runtime::stageNode() const { return stage_.get(); }
double Runtime::nowMs() const { return frame_ * kFrameMs; }
double Runtime::contentScale() const { return platform_->renderScale; }
std::string Runtime::assetPath(const std::string& rel) const { return (fs::path(assetsDir_) / rel).string(); }

void Runtime::addFrameListener(const void* owner, const std::string& key, std::function<void()> fn, FramePhase phase) {
    for (auto& l : frameListeners_)
        if (!l->removed && l->owner == owner && l->key == key) {
            l->fn = std::move(fn);
            l->phase = phase;
            return;
        }
    frameListeners_.push_back(std::make_shared<FrameListener>(FrameListener{owner, key, std::move(fn), phase}));
}

void Runtime::runFrameListeners(FramePhase phase) {
    auto listeners = frameListeners_;
    for (auto& l : listeners)
        if (!l->removed && l->phase == phase && l->fn) l->fn();
    std::erase_if(frameListeners_, [](auto& l) { return l->removed; });
}
void Runtime::removeFrameListener(const void* owner, const std::string& key) {
    for (auto& l : frameListeners_)
        if (l->owner == owner && l->key == key) l->removed = true;
}
bool Runtime::hasFrameListener(const void* owner, const std::string& key) const {
    for (auto& l : frameListeners_)
        if (!l->removed && l->owner == owner && l->key == key) return true;
    return false;
}
void Runtime::removeListenersOf(const void* owner) {
    for (auto& l : frameListeners_)
        if (l->owner == owner) l->removed = true;
}

void Runtime::appEvent(const std::string& type) { appQueue_.push_back(type); }

void Runtime::vibrate() {
    ++vibrations_;
#ifdef __EMSCRIPTEN__
    web::vibrate();
#endif
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Opened once and kept: closing it at once would cut the rumble short.
        SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (!c && (c = SDL_GameControllerOpen(i))) platform_->controllers.push_back(c);
        if (c) SDL_GameControllerRumble(c, 0xC000, 0xC000, 300);
    }
}

void Runtime::log(const std::string& raw) {
    // Lines carry outside text (names from files, answers of servers): one console line
    // each, control characters escaped, no line longer than a screenful.
    const std::string line = consoleText(raw, 2000);
    logLines_.push_back(line);
    if (logLines_.size() > 2000) logLines_.erase(logLines_.begin(), logLines_.begin() + 1000);
    std::cout << line << std::endl;
}

void Runtime::setDumpSection(const std::string& key, std::function<Json()> fn) { dumpSections_[key] = std::move(fn); }

namespace {
const char* typeName(NodeType t) {
    switch (t) {
        case NodeType::Group:
            return "group";
        case NodeType::Image:
            return "image";
        case NodeType::Rect:
            return "rect";
        case NodeType::Text:
            return "text";
        case NodeType::Sprite:
            return "sprite";
    }
    return "?";
}

void dumpNode(const Node& n, Json& out) {
    Json o;
    o["type"] = typeName(n.type);
    if (!n.name.empty()) o["name"] = n.name;
    if (n.type == NodeType::Image || n.type == NodeType::Sprite) o["image"] = n.path;
    if (n.type == NodeType::Sprite) {
        const SequenceDef* s = n.seq();
        o["sequence"] = s ? s->name : "";
        o["frame"] = n.frameInSeq + 1;
        o["playing"] = n.playing;
    }
    if (n.type == NodeType::Text) o["text"] = n.text;
    o["x"] = n.x;
    o["y"] = n.y;
    o["width"] = n.w;
    o["height"] = n.h;
    // Where it stands on the screen: its box after every parent's position, scale and
    // rotation, in content units.
    if (double l, t, r, b; const_cast<Node&>(n).handle().screenBox(l, t, r, b)) o["bounds"] = {l, t, r, b};
    o["visible"] = n.effectivelyVisible();
    o["alpha"] = n.alpha;
    o["xScale"] = n.xScale;
    o["yScale"] = n.yScale;
    if (n.body) {
        Body b(const_cast<Node&>(n).handle());
        o["vx"] = b.vx();
        o["vy"] = b.vy();
        o["awake"] = b.isAwake();
        o["sensor"] = b.isSensor();
    }
    out.push_back(std::move(o));
    for (auto& c : n.children) dumpNode(*c, out);
}

Node* findNode(Node& n, const std::string& name) {
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
        if (Node* f = findNode(**it, name)) return f;
    }
    return (!n.removed && n.name == name) ? &n : nullptr;
}
}  // namespace

Json Runtime::dump() const {
    Json d;
    d["frame"] = frame_;
    d["timeMs"] = nowMs();
    d["scene"] = scenes_.currentName();
    d["content"] = {{"width", content_.width}, {"height", content_.height}};
    d["device"] = {{"model", device_.model}, {"pixelWidth", device_.pixelWidth}, {"pixelHeight", device_.pixelHeight}};
    for (auto& [k, fn] : dumpSections_) d[k] = fn();
    d["audio"] = {{"masterVolume", audio_->masterVolume()},
                  {"channelsInUse", audio_->channelsInUse()},
                  {"musicPlaying", audio_->isMusicPlaying()},
                  {"plays", audio_->plays()}};
    d["vibrations"] = vibrations_;
    Json alerts = Json::array();
    for (auto& a : alerts_.open()) {
        Json centres = Json::array();
        for (auto& [x, y] : a.buttonCentres) centres.push_back({x, y});
        alerts.push_back(
            {{"title", a.title}, {"message", a.message}, {"buttons", a.buttons}, {"buttonCentres", centres}});
    }
    d["alerts"] = alerts;
    Json objs = Json::array();
    for (auto& c : stage_->children) dumpNode(*c, objs);
    d["objects"] = objs;
    return d;
}

Obj Runtime::findObject(const std::string& name) const {
    Node* n = findNode(*stage_, name);
    return n ? n->handle() : Obj();
}

bool Runtime::screenshot(const std::string& path) { return platform_->screenshot(path); }
void Runtime::render(double blend) { platform_->render(blend); }
void Runtime::toggleFullScreen() { platform_->setFullScreen(!platform_->fullScreen); }
bool Runtime::isFullScreen() const { return platform_->fullScreen; }

void Runtime::step() {
    runScript(false);
    pollPlatform();
    // Application events and input.
    auto app = std::move(appQueue_);
    appQueue_.clear();
    for (auto& type : app) {
        if (recordFile_) {
            const char* cmd = type == "applicationSuspend"  ? "suspend"
                              : type == "applicationResume" ? "resume"
                                                            : nullptr;
            if (cmd) std::fprintf(recordFile_, "%ld %s\n", frame_, cmd);
        }
        if (appHandler_) appHandler_(AppEvent{type});
    }
    input_.deliver();
    transitions_.updateTimers();
    transitions_.updateTweens();
    scenes_.update();
    // Sprite animations advance on the game clock.
    std::vector<Node*> stack{stage_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->type == NodeType::Sprite) n->advanceSprite(kFrameMs);
        for (auto& c : n->children) stack.push_back(c.get());
    }
    runFrameListeners(FramePhase::BeforePhysics);
    physics_->step();
    runFrameListeners(FramePhase::AfterPhysics);
    audio_->update();
    runScript(true);
    // What only a freed scene showed goes with it.
    if (scenes_.release(nullptr)) platform_->sweep();
    ++frame_;
    if (cfg_.maxFrames >= 0 && frame_ >= cfg_.maxFrames) quit_ = true;
}

void Runtime::runFrames(long n) {
    for (long i = 0; i < n && !quit_; ++i) step();
}

void Runtime::pollPlatform() {
    if (cfg_.headless) return;
    SDL_Event e;
    const double cw = content_.width, ch = content_.height;
    auto toContent = [&](double px, double py, double& x, double& y) {
        const auto& v = platform_->viewport;
        const double s = platform_->renderScale > 0 ? platform_->renderScale : 1;
        x = (px - v.x) / s;
        y = (py - v.y) / s;
        (void)cw;
        (void)ch;
    };
    // Window coordinates are in points; the renderer's output may be in pixels (HiDPI).
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(platform_->window, &ww, &wh);
    SDL_GetRendererOutputSize(platform_->renderer, &ow, &oh);
    const double hx = static_cast<double>(ow) / ww, hy = static_cast<double>(oh) / wh;
    static bool mouseDown = false;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (e.type == SDL_MOUSEMOTION ? e.motion.which == SDL_TOUCH_MOUSEID
                                              : e.button.which == SDL_TOUCH_MOUSEID)
                    break;  // real fingers arrive as finger events
                if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button != SDL_BUTTON_LEFT) break;
                if (e.type == SDL_MOUSEBUTTONUP && e.button.button != SDL_BUTTON_LEFT) break;
                double x, y;
                const int mx = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
                const int my = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
                toContent(mx * hx, my * hy, x, y);
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    mouseDown = true;
                    input_.touch(TouchPhase::Began, 0, x, y);
                } else if (e.type == SDL_MOUSEBUTTONUP) {
                    if (mouseDown) input_.touch(TouchPhase::Ended, 0, x, y);
                    mouseDown = false;
                } else if (mouseDown) {
                    input_.touch(TouchPhase::Moved, 0, x, y);
                }
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                double x, y;
                toContent(e.tfinger.x * ow, e.tfinger.y * oh, x, y);
                const int id = static_cast<int>(e.tfinger.fingerId % 100000) + 1;
                const TouchPhase ph = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                               : TouchPhase::Moved;
                input_.touch(ph, id, x, y);
                break;
            }
            case SDL_KEYDOWN:
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))
                    input_.key(kAltEnter);
                else
                    input_.key(SDL_GetKeyName(e.key.keysym.sym));
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                appEvent("applicationSuspend");
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                appEvent("applicationResume");
                break;
            case SDL_APP_TERMINATING:
                appEvent("applicationExit");
                break;
            case SDL_WINDOWEVENT:
                // Restored also ends a maximised state: only a minimised window resumes.
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
                    minimised_ = true;
                    appEvent("applicationSuspend");
                }
                if (e.window.event == SDL_WINDOWEVENT_RESTORED && minimised_) {
                    minimised_ = false;
                    appEvent("applicationResume");
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) platform_->chooseViewport();
                // A page is never minimised: web/app.js tells the runtime when the page
                // is hidden or shown (browser.cpp), with the phone held sideways too.
                break;
            default:
                break;
        }
    }
}

int Runtime::run() {
#ifdef __EMSCRIPTEN__
    // The browser owns the loop: frames come from its animation frames.
    if (!cfg_.headless) web::runMainLoop(*this);
#endif
    if (cfg_.headless) {
        while (!quit_) step();
        deliverExit();
        return 0;
    }
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    double acc = 0;
    while (!quit_) {
        auto now = clock::now();
        double dt = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        acc += std::min(dt, 250.0);  // a long stall does not make the game race to catch up
        int steps = 0;
        while (acc >= kFrameMs && !quit_) {
            step();
            acc -= kFrameMs;
            ++steps;
        }
        // Drawn between the last two steps by what is left of one, so that motion is even
        // at 90, 120 or 144 Hz. A display that waits for its refresh draws every turn.
        if (steps > 0 || platform_->vsync)
            platform_->render(acc / kFrameMs);
        else
            SDL_Delay(1);
    }
    deliverExit();
    return 0;
}

// Straight to the handler, not through the frame's queue: no frame follows.
void Runtime::deliverExit() {
    if (appHandler_) appHandler_(AppEvent{"applicationExit"});
}

// ---- Scripts ----

void Runtime::loadScript(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw ScriptError("cannot read the script " + path + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in || !fs::is_regular_file(path, ec)) throw ScriptError("cannot read the script " + path);
    std::stringstream text;
    text << in.rdbuf();
    // Sorted once, then merged behind what has run: never one insertion per line.
    auto commands = parseScript(text.str());
    const auto from = static_cast<std::ptrdiff_t>(scriptPos_);
    script_.insert(script_.end(), std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()));
    std::stable_sort(script_.begin() + from, script_.end(),
                     [](const ScriptCmd& a, const ScriptCmd& b) { return a.frame < b.frame; });
}

void Runtime::addScriptLine(const std::string& raw, int lineNo) {
    auto c = parseScriptLine(raw, lineNo);
    if (!c) return;
    // Keep frame order, and file order within a frame.
    auto pos = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(scriptPos_), script_.end(), *c,
                                [](const ScriptCmd& a, const ScriptCmd& b) { return a.frame < b.frame; });
    script_.insert(pos, std::move(*c));
}

void Runtime::runScript(bool endOfFrame) {
    // Input runs at the start of its frame; dump, screenshot and quit at its end.
    for (size_t i = scriptPos_; i < script_.size() && script_[i].frame <= frame_; ++i) {
        const bool late =
            script_[i].words[1] == "dump" || script_[i].words[1] == "screenshot" || script_[i].words[1] == "quit";
        if (late == endOfFrame) runScriptCmd(script_[i], endOfFrame);
    }
    if (endOfFrame) {
        while (scriptPos_ < script_.size() && script_[scriptPos_].frame <= frame_) ++scriptPos_;
    }
}

void Runtime::runScriptCmd(const ScriptCmd& c, bool) {
    const auto& w = c.words;
    auto fail = [&c](const std::string& what) { throw scriptError(c.lineNo, what); };
    const std::string& cmd = w[1];
    auto num = [&](size_t i) { return std::strtod(w[i].c_str(), nullptr); };
    if (cmd == "touch") {
        const TouchPhase p = w[2] == "began"   ? TouchPhase::Began
                             : w[2] == "moved" ? TouchPhase::Moved
                             : w[2] == "ended" ? TouchPhase::Ended
                                               : TouchPhase::Cancelled;
        // The parser has checked that the id fits an int.
        input_.touch(p, static_cast<int>(std::strtol(w[3].c_str(), nullptr, 10)), num(4), num(5));
    } else if (cmd == "tap") {
        input_.tap(num(2), num(3));
    } else if (cmd == "suspend") {
        appEvent("applicationSuspend");
    } else if (cmd == "resume") {
        appEvent("applicationResume");
    } else if (cmd == "key") {
        // Key names may have spaces ("AC Back", "Left Shift").
        std::string name = w[2];
        for (size_t i = 3; i < w.size(); ++i) name += " " + w[i];
        input_.key(name);
    } else if (cmd == "place") {
        Obj o = findObject(w[2]);
        if (!o) fail("no object named " + consoleText(w[2], 60));
        if (w.size() == 7 && !o.lock()->body) fail(consoleText(w[2], 60) + " has no physics body to give a velocity");
        o.setPosition(num(3), num(4));
        if (w.size() == 7) o.body().setLinearVelocity(num(5), num(6));
    } else if (cmd == "dump" || cmd == "screenshot") {
        std::error_code ec;
        const auto parent = fs::path(w[2]).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        std::string bytes, why;
        if (cmd == "dump")
            bytes = dump().dump(2) + "\n";
        else if (!platform_->screenshotPng(bytes))
            why = "the picture could not be made";
        if (why.empty()) why = writeFileWhole(w[2], bytes);
        if (!why.empty()) fail("cannot write " + consoleText(w[2]) + ": " + why);
    } else if (cmd == "quit") {
        quit_ = true;
    }
}

}  // namespace rk::engine

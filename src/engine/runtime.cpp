#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "engine/assert.hpp"
#include "engine/draw.hpp"
#include "engine/files.hpp"
#include "engine/json_text.hpp"
#include "engine/node.hpp"
#include "engine/platform/platform.hpp"
#include "engine/state_dump.hpp"

namespace rk::engine {

namespace fs = std::filesystem;

namespace {
// Why a documents folder cannot serve (made when missing), or an empty text.
std::string unusable(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    if (!fs::is_directory(folder, ec)) return "it is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

// A non-empty RK_ASSETS wins and is not checked for existence. The folder beside the executable is
// used only if it exists; the last choice is returned unchecked, so a wrong folder shows up later,
// when files are read.
std::string defaultAssetsDir(platform::Platform& p) {
    if (const char* e = std::getenv("RK_ASSETS"); e && *e) return e;
    // Next to the executable first (an installed or copied build), then the build's folder.
    if (const std::string base = p.basePath(); !base.empty()) {
        fs::path a = fs::path(base) / "assets";
        if (fs::exists(a)) return a.string();
    }
#ifdef RK_DEFAULT_ASSETS_DIR
    return RK_DEFAULT_ASSETS_DIR;
#else
    return "assets";
#endif
}
}  // namespace

bool displayAvailable() { return platform::displayAvailable(); }

Runtime::Runtime(RuntimeConfig cfg)
    : cfg_(std::move(cfg)),
      platform_(platform::makePlatform({cfg_.headless, cfg_.windowTitle, [this](const std::string& line) { log(line); },
                                        [this](const std::string& line) { warn(line); }, cfg_.clockMs,
                                        [this] { return dump().dump(); },
                                        [this](const std::string& line) {
                                            try {
                                                addScriptLine(std::to_string(frame()) + " " + line);
                                            } catch (const std::exception& e) {
                                                return std::string(e.what());
                                            }
                                            return std::string();
                                        },
                                        [this](std::function<void()> work, std::function<void()> deliver) {
                                            startOffFrameLoop(std::move(work), std::move(deliver));
                                        }})),
      display_(*this),
      scenes_(*this),
      input_(*this),
      alerts_(*this),
      transitions_(*this) {
    loopThread_ = std::hash<std::thread::id>{}(std::this_thread::get_id());
    // Device facts: emulated from the command line, or read from the platform.
    device_.model = cfg_.deviceModel.value_or(platform_->deviceModel());
    readAssetStage();
    if (cfg_.screenPixels) {
        device_.pixelWidth = cfg_.screenPixels->first;
        device_.pixelHeight = cfg_.screenPixels->second;
    } else {
        std::tie(device_.pixelWidth, device_.pixelHeight) = platform_->screenPixels();
    }
    content_ = cfg_.contentRule ? cfg_.contentRule(device_) : ContentSize{320, 480};

    assetsDir_ = cfg_.assetsDir.empty() ? defaultAssetsDir(*platform_) : cfg_.assetsDir;
    // With no folder to write in, progress stays in memory: never a save into whatever
    // folder the game was started from.
    const std::string wanted = cfg_.documentsDir.empty() ? platform_->prefPath() : cfg_.documentsDir;
    const std::string why = wanted.empty() ? "there is no per-user data folder (HOME is not set)" : unusable(wanted);
    if (why.empty()) {
        documentsDir_ = wanted;
    } else {
        std::cerr << "rinkora: progress cannot be saved: " << (wanted.empty() ? why : wanted + ": " + why)
                  << "; the game plays on and keeps it in memory only\n";
    }

    stage_ = std::make_shared<Node>();
    stage_->rt = this;
    stage_->type = NodeType::Group;
    stage_->name = "stage";
    scenesLayer_ = display_.newGroup(display_.stage());
    overlay_ = display_.newGroup(display_.stage());

    platform_->open({content_.width, content_.height, device_.pixelWidth, device_.pixelHeight, assetsDir_,
                     documentsDir_, !cfg_.headless || cfg_.drawEveryFrame, [this] { return assetsArriving(); }});
    physics_ = std::make_unique<Physics>();
    audio_ = std::make_unique<Audio>(*this, platform_->openMixer());

    if (!cfg_.recordPath.empty()) {
        record_.open(cfg_.recordPath);
        if (!record_) throw std::runtime_error("cannot write the record file " + cfg_.recordPath);
        record_ << "# recorded input: frame command ...\n";
        input_.setRecorder([this](const std::string& line) { record_ << line << std::endl; });
    }
    if (!cfg_.scriptPath.empty()) loadScript(cfg_.scriptPath);
    keepDocumentsWith(platform_.get());  // last: a constructor that threw has no destructor to undo it
    appEvent("applicationStart");
}

Runtime::~Runtime() {
    // Scenes go first, while the engine they use still exists.
    for (auto& n : scenes_.heldNames()) scenes_.removeScene(n);
    scenes_.releaseRemoved();
    frameListeners_.clear();
    physics_.reset();
    audio_.reset();
    if (record_.is_open()) record_ << std::max(0L, frame_ - 1) << " quit\n";  // the last frame that ran
    stage_->children.clear();
    stopKeepingDocumentsWith(platform_.get());
    platform_.reset();
}

Node* Runtime::stageNode() const { return stage_.get(); }
// Game time comes from the frame count and not from the wall clock, so the same frame always has
// the same time, however fast the machine runs.
double Runtime::nowMs() const { return frame_ * kFrameMs; }
double Runtime::contentScale() const { return platform_->renderer().scale(); }
platform::Renderer& Runtime::renderer() { return platform_->renderer(); }
// An absolute rel replaces the assets folder altogether, as the path operator does.
std::string Runtime::assetPath(const std::string& rel) const { return (fs::path(assetsDir_) / rel).string(); }

// Owner and key together name one live listener. Adding the same pair again swaps its function and
// phase in place, so it keeps its turn in the order; a pair that was removed gets a new entry at
// the end.
void Runtime::addFrameListener(const void* owner, const std::string& key, std::function<void()> fn, FramePhase phase) {
    for (auto& l : frameListeners_)
        if (!l->removed && l->owner == owner && l->key == key) {
            l->fn = std::move(fn);
            l->phase = phase;
            return;
        }
    frameListeners_.push_back(std::make_shared<FrameListener>(FrameListener{owner, key, std::move(fn), phase}));
}

// Walks a copy of the list, so a listener may add or remove others while it runs. One removed on
// the way is skipped because the flag is read just before the call; one added waits for the next
// pass of its phase. Marked entries are erased only after the walk.
void Runtime::runFrameListeners(FramePhase phase) {
    auto listeners = frameListeners_;
    for (auto& l : listeners)
        if (!l->removed && l->phase == phase && l->fn) l->fn();
    std::erase_if(frameListeners_, [](auto& l) { return l->removed; });
}
// Only marks the entry. The shared pointer keeps the function alive for a walk in progress, and
// runFrameListeners() erases it later.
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
    // Counted even when no controller can rumble, so a dump shows that the game asked for it.
    ++vibrations_;
    platform_->vibrate();
}

// Asset problems go to standard error as well as the log.
void Runtime::warn(const std::string& line) {
    // Logging comes first because the next line prints the escaped text that log() has just
    // stored, not the raw line.
    log(line);
    std::fprintf(stderr, "rinkora: %s\n", logLines_.back().c_str());
}

void Runtime::log(const std::string& raw) {
    // Lines carry outside text (names from files, answers of servers): one console line
    // each, control characters escaped, no line longer than a screenful.
    const std::string line = consoleText(raw, 2000);
    logLines_.push_back(line);
    // Drops the oldest thousand in one go, so the costly shift happens rarely: at 2001 lines, 1001
    // stay.
    if (logLines_.size() > 2000) logLines_.erase(logLines_.begin(), logLines_.begin() + 1000);
    std::cout << line << std::endl;
}

void Runtime::setDumpSection(const std::string& key, std::function<std::optional<StateDump>()> fn) {
    dumpSections_[key] = std::move(fn);
}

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

// Appends the node and then its descendants to one flat array, parents before children. Nesting is
// not recorded; bounds give the place on the screen.
void dumpNode(const Node& n, Json& out) {
    Json o;
    o["type"] = typeName(n.type);
    if (!n.name.empty()) o["name"] = n.name;
    if (n.type == NodeType::Image || n.type == NodeType::Sprite) o["image"] = n.path;
    if (n.type == NodeType::Sprite) {
        const SequenceDef* s = n.seq();
        o["sequence"] = s ? s->name : "";
        // Frames count from 0 inside the engine and from 1 in the dump.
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

Json sectionJson(const std::optional<StateDump>& section) {
    if (!section) return nullptr;
    Json o = Json::object();
    for (const auto& entry : section->values()) {
        const auto& key = entry.first;  // a named copy: clang 14 cannot capture a structured binding
        std::visit([&o, &key](const auto& v) { o[key] = v; }, entry.second.held());
    }
    return o;
}

// Searches later children before earlier ones, and a node's descendants before the node itself. If
// two siblings are both named "ball", the later one is found. A removed node is not returned,
// though its children are still searched.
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
    d["changingScene"] = scenes_.inTransition();  // fading, or waiting for the new scene's pictures
    d["content"] = {{"width", content_.width}, {"height", content_.height}};
    d["device"] = {{"model", device_.model}, {"pixelWidth", device_.pixelWidth}, {"pixelHeight", device_.pixelHeight}};
    for (auto& [k, fn] : dumpSections_) d[k] = sectionJson(fn());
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

// Gives an empty Obj when nothing matches. The search starts at the stage, so "stage" finds the
// root itself unless a descendant has that name.
Obj Runtime::findObject(const std::string& name) const {
    Node* n = findNode(*stage_, name);
    return n ? n->handle() : Obj();
}

// Written whole or not at all: a full disk leaves no torn picture behind.
bool Runtime::screenshot(const std::string& path) {
    std::string png;
    if (!screenshotPng(png)) return false;
    std::error_code ec;
    const auto parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    return writeFileWhole(path, png).empty();
}
bool Runtime::screenshotPng(std::string& png) {
    render();
    return platform_->renderer().screenshotPng(png);
}
void Runtime::render(double blend) {
    drawTree(platform_->renderer(), *stage_, blend);
    ++framesDrawn_;
}
void Runtime::toggleFullScreen() { platform_->setFullScreen(!platform_->isFullScreen()); }
bool Runtime::isFullScreen() const { return platform_->isFullScreen(); }

// Walks the whole tree for the image paths and static layers still in use and hands both sets to
// the renderer's sweep. Only nodes attached to the stage count, so a picture held elsewhere is not
// listed.
void Runtime::sweepPictures() {
    std::set<std::string> shown;
    std::set<std::uint64_t> layers;
    std::vector<const Node*> stack{stage_.get()};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (!n->path.empty()) shown.insert(n->path);
        if (n->staticLayer) layers.insert(n->serial);
        for (auto& c : n->children) stack.push_back(c.get());
    }
    platform_->renderer().sweep(shown, layers);
}

bool Runtime::onLoopThread() const { return std::hash<std::thread::id>{}(std::this_thread::get_id()) == loopThread_; }

void Runtime::step() {
    RK_ASSERT(onLoopThread());
    RK_ASSERT(!inStep_);  // a frame is never run from inside one
    inStep_ = true;
    runScript(false);
    pollPlatform();
    deliverOffFrameLoop();
    // Application events and input.
    auto app = std::move(appQueue_);
    appQueue_.clear();
    for (auto& type : app) {
        if (record_.is_open()) {
            const char* cmd = type == "applicationSuspend"  ? "suspend"
                              : type == "applicationResume" ? "resume"
                                                            : nullptr;
            if (cmd) record_ << frame_ << ' ' << cmd << '\n';
        }
        if (appHandler_) appHandler_(AppEvent{type});
    }
    input_.deliver();
    transitions_.updateTimers();
    transitions_.updateTweens();
    scenes_.update();
    if (scenes_.isWaitingForAssets() != waitingShown_) {
        waitingShown_ = !waitingShown_;
        platform_->showWaiting(waitingShown_);
    }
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
    if (scenes_.releaseRemoved()) sweepPictures();
    ++frame_;
    if (cfg_.maxFrames >= 0 && frame_ >= cfg_.maxFrames) quit_ = true;
    inStep_ = false;
}

void Runtime::startOffFrameLoop(std::function<void()> work, std::function<void()> deliver) {
    RK_ASSERT(onLoopThread());
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!platform_->hasThreads()) {  // a page: the work now, its answer still in a frame
        work();
        done->store(true);
        offLoop_.push_back({std::move(done), std::move(deliver)});
        return;
    }
    // Detached: a runtime that goes first must not wait out a silent peer. The thread
    // keeps only its own copies and the flag.
    std::thread([work = std::move(work), done]() mutable {
        work();
        work = nullptr;
        done->store(true, std::memory_order_release);
    }).detach();
    offLoop_.push_back({std::move(done), std::move(deliver)});
}

void Runtime::checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done) {
    platform_->checkConnection(host, port, timeoutMs, std::move(done));
}

void Runtime::postForm(const std::string& url, const std::string& body, int timeoutMs,
                       std::function<void(platform::HttpAnswer)> done) {
    platform_->postForm(url, body, timeoutMs, std::move(done));
}

bool Runtime::canShareOnDevice() { return platform_->canShare(); }

void Runtime::shareOnDevice(const std::string& title, const std::string& text, const std::string& url,
                            std::function<void(bool, std::string)> done) {
    platform_->share(title, text, url, std::move(done));
}

int Runtime::runningOffFrameLoop() const {
    int n = 0;
    for (const auto& j : offLoop_) n += !j.done->load(std::memory_order_acquire);
    return n;
}

// The answers in, in the order their work was started; each may start more.
void Runtime::deliverOffFrameLoop() {
    std::vector<std::function<void()>> ready;
    std::erase_if(offLoop_, [&](OffLoopJob& j) {
        if (!j.done->load(std::memory_order_acquire)) return false;
        ready.push_back(std::move(j.deliver));
        return true;
    });
    for (auto& fn : ready) fn();
}

void Runtime::runFrames(long n) {
    for (long i = 0; i < n && !quit_; ++i) step();
}

void Runtime::pollPlatform() {
    std::vector<platform::Event> events;
    platform_->pollEvents(events);
    for (auto& e : events) {
        switch (e.kind) {
            case platform::Event::Quit:
                quit_ = true;
                break;
            case platform::Event::TouchBegan:
                input_.touch(TouchPhase::Began, e.id, e.x, e.y);
                break;
            case platform::Event::TouchMoved:
                input_.touch(TouchPhase::Moved, e.id, e.x, e.y);
                break;
            case platform::Event::TouchEnded:
                input_.touch(TouchPhase::Ended, e.id, e.x, e.y);
                break;
            case platform::Event::Key:
                input_.key(e.key);
                break;
            case platform::Event::Suspend:
                appEvent("applicationSuspend");
                break;
            case platform::Event::Resume:
                appEvent("applicationResume");
                drawnState_ = 0;  // drawn afresh: a screen back from the background may have lost its frame
                break;
            case platform::Event::Exit:
                appEvent("applicationExit");
                break;
        }
    }
}

void Runtime::readAssetStage() {
    // No answer from the platform leaves the stage as it was.
    if (const auto stage = platform_->assetStage()) assetStage_ = std::clamp(*stage, 0, kAllAssets);
}

int Runtime::runTurn(bool drawAnyway) {
    if (assetsArriving()) readAssetStage();
    clock_.advance(platform_->nowMs());
    int steps = 0;
    while (clock_.stepDue() && !quit_) {
        step();
        clock_.stepTaken();
        ++steps;
    }
    // Drawn between the last two steps only when drawing every turn; drawn right after
    // its steps, the newest state is the one to show: a step behind would be a frame of lag.
    if (steps > 0 || drawAnyway) {
        const double blend = drawAnyway ? clock_.stepFraction() : 1;
        if (frameChanged(blend)) render(blend);
    }
    return steps;
}

// Where the screen keeps the last frame (a page's canvas, a window), a frame the same as it is not
// drawn again: a menu where nothing moves costs no drawing at all.
bool Runtime::frameChanged(double blend) {
    const bool kept = platform_->showsLastFrame();
    auto& r = platform_->renderer();
    // While a change waits for the new scene's pictures, the old scene may already have
    // taken its objects away (an immediate change): the last frame drawn stays on show
    // rather than a black one, and the pictures keep coming in.
    if (kept && scenes_.holdingForPictures()) {
        r.takeInPictures();
        return false;
    }
    const bool taking = r.takingPictures();
    const std::uint64_t state = treeState(*stage_, blend, r.scale()) ^ static_cast<std::uint64_t>(assetStage_);
    // The frame after the last picture came in draws it.
    const bool changed = !kept || taking || wasTaking_ || state != drawnState_;
    wasTaking_ = taking;
    if (changed) drawnState_ = state;
    return changed;
}

int Runtime::run() {
    if (cfg_.headless) {
        // Each loop turn is exactly one frame, as fast as the machine allows (or, in real
        // time, once the frame is due). While work off the frame loop is out (a network
        // answer, in real time), no faster than real frames either, so that a script sees
        // the answer about when a player would.
        const double start = platform_->nowMs();
        auto next = std::chrono::steady_clock::now();
        while (!quit_) {
            if (cfg_.realTime) {
                const double due = start + static_cast<double>(frame_) * 1000.0 / 60;
                if (const double wait = due - platform_->nowMs(); wait > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
            }
            step();
            if (cfg_.realTime || runningOffFrameLoop() == 0) {
                next = std::chrono::steady_clock::now();
                continue;
            }
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
    } else {
        clock_.start(platform_->nowMs());
        platform_->runLoop([this](bool drawAnyway) {
            const long drawn = framesDrawn_;
            const int steps = runTurn(drawAnyway);
            // A page shows its own splash until the game draws something.
            const bool shown = framesDrawn_ != drawn && !scenes_.showsNothingYet();
            return platform::Turn{steps, quit_, clock_.msToNextStep(), shown};
        });
    }
    deliverExit();
    // Ended by SIGTERM or Ctrl-C: the status a shell gives a program that signal ended.
    const int sig = platform_->stopSignal();
    return sig ? 128 + sig : 0;
}

// Straight to the handler, not through the frame's queue: no frame follows.
void Runtime::deliverExit() {
    if (appHandler_) appHandler_(AppEvent{"applicationExit"});
}

// ---- Scripts ----

void Runtime::loadScript(const std::string& path) {
    std::error_code ec;
    // A folder gets its own message, before the stream is tried, because some systems let a folder
    // be opened as a file.
    if (fs::is_directory(path, ec)) throw ScriptError("cannot read the script " + path + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in || !fs::is_regular_file(path, ec)) throw ScriptError("cannot read the script " + path);
    std::stringstream text;
    text << in.rdbuf();
    // Sorted once, then merged behind what has run: never one insertion per line.
    auto commands = parseScript(text.str());
    const auto from = static_cast<std::ptrdiff_t>(scriptPos_);
    script_.insert(script_.end(), std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()));
    // Commands before scriptPos_ have run and must stay put, so only the rest is sorted. The
    // stable sort keeps file order among commands of one frame.
    std::stable_sort(script_.begin() + from, script_.end(),
                     [](const ScriptCmd& a, const ScriptCmd& b) { return a.frame < b.frame; });
}

// A line that parses to no command adds nothing. The search starts at scriptPos_ and lands behind
// equal frames: with 5, 5, 8 waiting, a new 5 goes third.
void Runtime::addScriptLine(const std::string& raw, int lineNo) {
    auto c = parseScriptLine(raw, lineNo);
    if (!c) return;
    // Keep frame order, and file order within a frame.
    auto pos = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(scriptPos_), script_.end(), *c,
                                [](const ScriptCmd& a, const ScriptCmd& b) { return a.frame < b.frame; });
    script_.insert(pos, std::move(*c));
}

// Called twice a frame over the same commands, each pass running only its own kind. An input
// command must be in place before its frame's first pass, since the second skips it and moves
// beyond it.
void Runtime::runScript(bool endOfFrame) {
    // Input runs at the start of its frame; dump, screenshot and quit at its end.
    for (size_t i = scriptPos_; i < script_.size() && script_[i].frame <= frame_; ++i) {
        const bool late =
            script_[i].words[1] == "dump" || script_[i].words[1] == "screenshot" || script_[i].words[1] == "quit";
        if (late == endOfFrame) runScriptCmd(script_[i], endOfFrame);
    }
    // scriptPos_ waits for the second pass; moving it after the first would lose the dumps and
    // quits still to come in this frame.
    if (endOfFrame) {
        while (scriptPos_ < script_.size() && script_[scriptPos_].frame <= frame_) ++scriptPos_;
    }
}

// Reads words by position: 0 is the frame, 1 the command, and its arguments follow. It does not
// check their number, so the parser must have done so. Failures are thrown with the script's line
// number.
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
        // Runs ahead of the queue in step(), so the handler hears of it in this same frame.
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
        // Seven words mean that a velocity follows the position. The body is checked before
        // anything moves, so a failing command leaves the object where it was.
        if (w.size() == 7 && !nodeOf(o)->body) fail(consoleText(w[2], 60) + " has no physics body to give a velocity");
        o.setPosition(num(3), num(4));
        if (w.size() == 7) o.body().setLinearVelocity(num(5), num(6));
    } else if (cmd == "dump" || cmd == "screenshot") {
        std::error_code ec;
        const auto parent = fs::path(w[2]).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        // The content is made in memory first, so a picture that fails never touches the file on
        // disk.
        std::string bytes, why;
        if (cmd == "dump")
            bytes = dump().dump(2) + "\n";
        else if (!screenshotPng(bytes))
            why = "the picture could not be made";
        if (why.empty()) why = writeFileWhole(w[2], bytes);
        if (!why.empty()) fail("cannot write " + consoleText(w[2]) + ": " + why);
    } else if (cmd == "quit") {
        // Takes effect once this frame is complete, so a replayed recording runs as many frames as
        // the original.
        quit_ = true;
    }
}

}  // namespace rk::engine

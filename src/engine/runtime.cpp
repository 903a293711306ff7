#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/draw.hpp"
#include "engine/node.hpp"
#include "engine/platform/platform.hpp"

namespace rk::engine {

namespace fs = std::filesystem;

namespace {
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
                                        cfg_.clockMs, [this] { return dump().dump(); }})),
      display_(*this),
      scenes_(*this),
      input_(*this),
      alerts_(*this),
      transitions_(*this) {
    // Device facts: emulated from the command line, or read from the platform.
    device_.model = cfg_.deviceModel.value_or(platform_->deviceModel());
    if (cfg_.screenPixels) {
        device_.pixelWidth = cfg_.screenPixels->first;
        device_.pixelHeight = cfg_.screenPixels->second;
    } else {
        std::tie(device_.pixelWidth, device_.pixelHeight) = platform_->screenPixels();
    }
    content_ = cfg_.contentRule ? cfg_.contentRule(device_) : ContentSize{320, 480};

    assetsDir_ = cfg_.assetsDir.empty() ? defaultAssetsDir(*platform_) : cfg_.assetsDir;
    documentsDir_ = cfg_.documentsDir.empty() ? platform_->prefPath() : cfg_.documentsDir;
    if (documentsDir_.empty()) documentsDir_ = ".";
    std::error_code ec;
    fs::create_directories(documentsDir_, ec);

    stage_ = std::make_shared<Node>();
    stage_->rt = this;
    stage_->type = NodeType::Group;
    stage_->name = "stage";
    scenesLayer_ = display_.newGroup(display_.stage());
    overlay_ = display_.newGroup(display_.stage());

    platform_->open({content_.width, content_.height, device_.pixelWidth, device_.pixelHeight, assetsDir_,
                     documentsDir_, !cfg_.headless || cfg_.drawEveryFrame});
    physics_ = std::make_unique<Physics>();
    audio_ = std::make_unique<Audio>(*this, platform_->openMixer());

    if (!cfg_.recordPath.empty()) {
        record_.open(cfg_.recordPath);
        if (!record_) throw std::runtime_error("cannot write the record file " + cfg_.recordPath);
        record_ << "# recorded input: frame command ...\n";
        input_.setRecorder([this](const std::string& line) { record_ << line << std::endl; });
    }
    if (!cfg_.scriptPath.empty()) loadScript(cfg_.scriptPath);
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
    platform_.reset();
}

Node* Runtime::stageNode() const { return stage_.get(); }
double Runtime::nowMs() const { return frame_ * kFrameMs; }
double Runtime::contentScale() const { return platform_->renderer().scale(); }
platform::Renderer& Runtime::renderer() { return platform_->renderer(); }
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
    platform_->vibrate();
}

void Runtime::log(const std::string& line) {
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

bool Runtime::screenshot(const std::string& path) {
    render();
    return platform_->renderer().saveScreenshot(path);
}
void Runtime::render(double blend) { drawTree(platform_->renderer(), *stage_, blend); }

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

void Runtime::step() {
    runScript(false);
    pollPlatform();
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
                break;
            case platform::Event::Exit:
                appEvent("applicationExit");
                break;
        }
    }
}

int Runtime::runTurn(bool drawAnyway) {
    clock_.advance(platform_->nowMs());
    int steps = 0;
    while (clock_.stepDue() && !quit_) {
        step();
        clock_.stepTaken();
        ++steps;
    }
    if (steps > 0 || drawAnyway) render(clock_.stepFraction());
    return steps;
}

int Runtime::run() {
    if (cfg_.headless) {
        // Each loop turn is exactly one frame, as fast as the machine allows.
        while (!quit_) step();
    } else {
        clock_.start(platform_->nowMs());
        platform_->runLoop([this](bool drawAnyway) { return platform::Turn{runTurn(drawAnyway), quit_}; });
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
    std::ifstream in(path);
    if (!in) throw ScriptError("cannot read the script " + path);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) addScriptLine(line, ++no);
}

void Runtime::addScriptLine(const std::string& raw, int lineNo) {
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream ss(line);
    std::vector<std::string> w;
    for (std::string s; ss >> s;) w.push_back(s);
    if (w.empty()) return;
    auto fail = [&](const std::string& what) {
        throw ScriptError("script line " + std::to_string(lineNo) + ": " + what + ": \"" + raw + "\"");
    };
    auto isNum = [](const std::string& s) {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        return !s.empty() && end && *end == '\0' && std::isfinite(v);
    };
    auto isWhole = [](const std::string& s) {
        char* end = nullptr;
        std::strtol(s.c_str(), &end, 10);
        return !s.empty() && end && *end == '\0';
    };
    char* end = nullptr;
    const long f = std::strtol(w[0].c_str(), &end, 10);
    if (!end || *end || f < 0) fail("the line must start with a frame number");
    if (w.size() < 2) fail("a command must follow the frame number");
    const std::string& cmd = w[1];
    auto needNums = [&](size_t from, size_t count) {
        for (size_t i = from; i < from + count; ++i)
            if (i >= w.size() || !isNum(w[i])) fail("expected a number as word " + std::to_string(i + 1));
    };
    if (cmd == "touch") {
        if (w.size() != 6) fail("touch needs PHASE ID X Y");
        if (w[2] != "began" && w[2] != "moved" && w[2] != "ended" && w[2] != "cancelled")
            fail("touch phase must be began, moved, ended or cancelled");
        if (!isWhole(w[3])) fail("a touch ID must be a whole number");
        needNums(4, 2);
    } else if (cmd == "tap") {
        if (w.size() != 4) fail("tap needs X Y");
        needNums(2, 2);
    } else if (cmd == "suspend" || cmd == "resume" || cmd == "quit") {
        if (w.size() != 2) fail(cmd + " takes no arguments");
    } else if (cmd == "key") {
        if (w.size() < 3) fail("key needs a key name");
    } else if (cmd == "place") {
        if (w.size() != 5 && w.size() != 7) fail("place needs NAME X Y [VX VY]");
        needNums(3, w.size() - 3);
    } else if (cmd == "dump" || cmd == "screenshot") {
        if (w.size() != 3) fail(cmd + " needs a path");
    } else {
        fail("unknown command \"" + cmd + "\"");
    }
    ScriptCmd c{f, lineNo, w};
    // Keep frame order, and file order within a frame.
    auto pos = std::upper_bound(script_.begin() + scriptPos_, script_.end(), c,
                                [](const ScriptCmd& a, const ScriptCmd& b) { return a.frame < b.frame; });
    script_.insert(pos, c);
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
    auto fail = [&c](const std::string& what) {
        throw ScriptError("script line " + std::to_string(c.lineNo) + ": " + what);
    };
    const std::string& cmd = w[1];
    auto num = [&](size_t i) { return std::strtod(w[i].c_str(), nullptr); };
    if (cmd == "touch") {
        const TouchPhase p = w[2] == "began"   ? TouchPhase::Began
                             : w[2] == "moved" ? TouchPhase::Moved
                             : w[2] == "ended" ? TouchPhase::Ended
                                               : TouchPhase::Cancelled;
        input_.touch(p, static_cast<int>(num(3)), num(4), num(5));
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
        if (!o) fail("no object named " + w[2]);
        o.setPosition(num(3), num(4));
        if (w.size() == 7) o.body().setLinearVelocity(num(5), num(6));
    } else if (cmd == "dump") {
        std::error_code ec;
        auto parent = fs::path(w[2]).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        std::ofstream out(w[2]);
        out << dump().dump(2) << "\n";
        out.flush();
        if (!out) fail("cannot write " + w[2]);
    } else if (cmd == "screenshot") {
        if (!screenshot(w[2])) fail("cannot write " + w[2]);
    } else if (cmd == "quit") {
        quit_ = true;
    }
}

}  // namespace rk::engine

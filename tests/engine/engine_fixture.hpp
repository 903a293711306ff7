/*
 * Gives engine tests a headless runtime and scenes whose lifecycle steps are plain callbacks. A
 * test registers a probe by name; the factory ties each new scene to the fixture's shared journal
 * before setup installs the callbacks. Each step then writes its journal entry first and runs its
 * callback second. A derived fixture must call the base SetUp before it touches the runtime, which
 * does not exist until then.
 */
#pragma once
#include <gtest/gtest.h>

#include "engine/runtime.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {

// A scene whose steps are supplied by the test.
struct ProbeScene : engine::Scene {
    std::function<void(ProbeScene&, const engine::Params&)> onCreate;
    std::function<void(ProbeScene&)> onEnter, onExit, onDestroy;
    std::vector<std::string>* journal = nullptr;
    void note(const std::string& s) {
        if (journal) journal->push_back(sceneName() + "." + s);
    }
    void create(const engine::Params& p) override {
        note("create");
        if (onCreate) onCreate(*this, p);
    }
    void enter() override {
        note("enter");
        if (onEnter) onEnter(*this);
    }
    void exit() override {
        note("exit");
        if (onExit) onExit(*this);
    }
    void destroy() override {
        note("destroy");
        if (onDestroy) onDestroy(*this);
    }
    using Scene::after;
    using Scene::onCollision;
    using Scene::onFrame;
    using Scene::tween;
};

class EngineFixture : public ::testing::Test {
protected:
    std::filesystem::path docs = makeTempDir("rk-engine");
    std::unique_ptr<engine::Runtime> rt;
    std::vector<std::string> journal;

    void SetUp() override {
        engine::RuntimeConfig c;
        c.headless = true;
        c.documentsDir = docs.string();
        c.deviceModel = "iPhone";
        c.screenPixels = std::make_pair(640, 960);
        c.contentRule = [](const engine::DeviceInfo&) { return engine::ContentSize{320, 480}; };
        rt = std::make_unique<engine::Runtime>(c);
    }
    ~EngineFixture() override {
        // The runtime must go while journal is still alive. Journal is declared later and would
        // otherwise be destroyed first, leaving a probe torn down with the runtime to write into a
        // dead vector.
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(docs, ec);
    }
    // Registers a probe scene; `setup` shapes it at construction.
    void probe(const std::string& name, const std::function<void(ProbeScene&)>& setup = {}) {
        rt->scenes().registerScene(name, [this, setup] {
            auto s = std::make_unique<ProbeScene>();
            s->journal = &journal;
            if (setup) setup(*s);
            return s;
        });
    }
    // The cast is unchecked, so name must belong to a scene registered through probe.
    ProbeScene* scene(const std::string& name) { return static_cast<ProbeScene*>(rt->scenes().find(name)); }
};

}  // namespace rk::test

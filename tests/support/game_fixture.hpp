#pragma once
// Drives the real game on the headless runtime: each frame is exactly 1/60 s.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/runtime.hpp"
#include "game/context.hpp"
#include "records/table_store.hpp"
#include "shell/content_area.hpp"
#include "shell/startup.hpp"

namespace rk::test {

// A fresh, empty documents folder per test.
inline std::filesystem::path makeTempDir(const std::string& prefix = "rk-test") {
    static std::mt19937_64 rng(std::random_device{}());
    auto dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(rng()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A flat-looking JSON object nested 100,000 levels deep: 600 kB that crashes whatever
// copies it recursively.
inline std::string deepJson() {
    std::string t;
    for (int i = 0; i < 100000; ++i) t += "{\"a\":";
    t += "1";
    t.append(100000, '}');
    return t;
}

struct Device {
    std::string model = "iPhone";
    int pixelWidth = 640;
    int pixelHeight = 960;  // 320 by 480 content
};

class GameFixture : public ::testing::Test {
protected:
    std::filesystem::path docs = makeTempDir();
    std::unique_ptr<game::GameContext> game;  // the run's, kept until its runtime has gone
    std::unique_ptr<engine::Runtime> rt;

    ~GameFixture() override {
        rt.reset();
        game.reset();
        std::error_code ec;
        std::filesystem::remove_all(docs, ec);
    }

    engine::RuntimeConfig config(const Device& d = {}) const {
        engine::RuntimeConfig c;
        c.headless = true;
        c.documentsDir = docs.string();
        c.deviceModel = d.model;
        c.screenPixels = std::make_pair(d.pixelWidth, d.pixelHeight);
        c.contentRule = shell::chooseContentArea;
        return c;
    }

    // Starts the game in the given scene, at once (no fade), as `--scene` does.
    void boot(const std::string& scene, engine::Params params = engine::Params(), const Device& d = {},
              shell::StartOptions opts = {}) {
        rt.reset();
        game.reset();
        rt = std::make_unique<engine::Runtime>(config(d));
        opts.firstScene = scene;
        opts.params = std::move(params);
        opts.change = engine::noEffect();
        game = shell::startUp(*rt, opts);
    }

    void frames(long n) { rt->runFrames(n); }
    // Waits in real time (at most 15 s) for what runs off the frame loop (an internet
    // check, a post) to finish, then runs the frame that hands its answers in.
    void settle() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (rt->runningOffFrameLoop() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(rt->runningOffFrameLoop(), 0) << "still waiting after 15 s";
        frames(1);
    }
    double W() const { return rt->contentWidth(); }
    double H() const { return rt->contentHeight(); }
    engine::Obj find(const std::string& name) const { return rt->findObject(name); }
    std::string scene() const { return rt->scenes().currentName(); }
    void tap(double x, double y) { rt->input().tap(x, y); }
    void touch(engine::TouchPhase p, int id, double x, double y) { rt->input().touch(p, id, x, y); }
    records::TableStore store() const { return records::TableStore(docs.string()); }

    void writeFile(const std::string& name, const std::string& text) const { std::ofstream(docs / name) << text; }
    std::optional<records::Table> table(const std::string& name) const { return store().load(name); }
};

}  // namespace rk::test

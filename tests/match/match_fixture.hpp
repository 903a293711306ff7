#pragma once
// Helpers for driving a match on the headless runtime.
#include <gtest/gtest.h>

#include "match/match_scene.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {

// Stands in for a scene that the match changes to (the game over screen, the main
// menu): it records the parameters it was created with.
struct RecordingScene : engine::Scene {
    std::vector<std::pair<std::string, engine::Params>>* log = nullptr;
    void create(const engine::Params& p) override {
        if (log) log->push_back({sceneName(), p});
    }
};

class MatchFixture : public GameFixture {
protected:
    std::vector<std::pair<std::string, engine::Params>> arrivals;

    static constexpr double kMedium = 0.1;

    // Opens a match at once, with stand-ins for the scenes the match leads to.
    void bootMatch(const std::string& scene, engine::Params params = engine::Params(), const Device& d = {}) {
        boot(scene, std::move(params), d);
        for (const char* name : {"GameOverScene", "MainMenu"}) {
            rt->scenes().registerScene(name, [this] {
                auto s = std::make_unique<RecordingScene>();
                s->log = &arrivals;
                return s;
            });
        }
    }
    void bootSingle(double level = kMedium, const Device& d = {}) {
        bootMatch("1player", {{"difficultyLevel", level}}, d);
    }
    void bootTwo(const Device& d = {}) { bootMatch("2player", engine::Params(), d); }

    match::MatchScene* match() const { return dynamic_cast<match::MatchScene*>(rt->scenes().current()); }
    engine::Obj ball() const { return find("ball"); }
    engine::Obj p1() const { return find("Player1Mallet"); }
    engine::Obj p2() const { return find("Player2Mallet"); }

    // Puts the puck somewhere, with a velocity, before the next frame.
    void place(engine::Obj o, double x, double y, double vx = 0, double vy = 0) {
        o.setPosition(x, y);
        o.body().setLinearVelocity(vx, vy);
    }

    // A finger down on the object, dragged to (x, y) and held there for n frames.
    void drag(int id, const engine::Obj& o, double x, double y, int n = 20) {
        touch(engine::TouchPhase::Began, id, o.x(), o.y());
        frames(1);
        touch(engine::TouchPhase::Moved, id, x, y);
        frames(n);
    }

    // Taps a button through the touch phases (the match's buttons answer "began").
    void press(const std::string& name) {
        engine::Obj b = find(name);
        ASSERT_TRUE(b.valid()) << name;
        touch(engine::TouchPhase::Began, 7, b.x(), b.y());
        touch(engine::TouchPhase::Ended, 7, b.x(), b.y());
        frames(1);
    }

    // A goal of side 1 (through the top) or 2 (through the bottom), played out until
    // the puck is back in play.
    void scoreGoal(int side) {
        place(ball(), W() / 2, side == 1 ? -20 : H() + 20);
        frames(1 + 108);
    }
};

}  // namespace rk::test

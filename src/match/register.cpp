/*
 * Connects the match scenes to the runtime: two scene names build the same class in different
 * modes, and a dump section reports the match on screen.
 */
#include "match/register.hpp"

#include "match/dummy_scene.hpp"
#include "match/match_scene.hpp"

namespace rk::match {

void registerScenes(engine::Runtime& rt, game::GameContext& game) {
    engine::SceneManager& scenes = rt.scenes();
    // The factory keeps a reference to game and may run much later, so game must outlive the
    // registration.
    scenes.registerScene("1player", [&game] { return std::make_unique<MatchScene>(Mode::Single, game); });
    scenes.registerScene("2player", [&game] { return std::make_unique<MatchScene>(Mode::Two, game); });
    scenes.registerScene("dummyScene", [] { return std::make_unique<DummyScene>(); });
    // The match on screen, for the state dump.
    rt.setDumpSection("match", [&rt]() -> engine::Json {
        // The cast gives null for any other scene, and for no scene at all, so the section is then
        // null.
        if (auto* m = dynamic_cast<MatchScene*>(rt.scenes().current())) return m->dumpState();
        return nullptr;
    });
}

}  // namespace rk::match

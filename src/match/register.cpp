/*
 * Ties scene names to factories that build a new scene on each call, and lets the state dump ask
 * the current match scene.
 */
#include "match/register.hpp"

#include "game/context.hpp"
#include "match/dummy_scene.hpp"
#include "match/match_scene.hpp"
#include "match/online_scene.hpp"
#include "net/room_channel.hpp"

namespace rk::match {

// The factories and the dump section keep references, so game and rt must outlive them.
void registerScenes(engine::Runtime& rt, game::GameContext& game) {
    engine::SceneManager& scenes = rt.scenes();
    scenes.registerScene("1player", [&game] { return std::make_unique<MatchScene>(Mode::Single, game); });
    scenes.registerScene("2player", [&game] { return std::make_unique<MatchScene>(Mode::Two, game); });
    scenes.registerScene("online", [&game] {
        return std::make_unique<OnlineScene>(game, [](game::GameContext& g) { return net::channelOver(g.online); });
    });
    scenes.registerScene("dummyScene", [] { return std::make_unique<DummyScene>(); });
    // The match on screen, for the state dump.
    rt.setDumpSection("match", [&rt]() -> std::optional<engine::StateDump> {
        // The cast gives null for another scene type or no current scene, so outside a match the
        // section is nullopt.
        if (auto* m = dynamic_cast<MatchScene*>(rt.scenes().current())) return m->dumpState();
        if (auto* m = dynamic_cast<OnlineScene*>(rt.scenes().current())) return m->dumpState();
        return std::nullopt;
    });
}

}  // namespace rk::match

#pragma once
#include <memory>

#include "ads/placement.hpp"
#include "api/services.hpp"
#include "engine/runtime.hpp"
#include "net/room_client.hpp"
#include "records/store.hpp"

namespace rk::game {

// The flags every scene shares.
struct Flags {
    bool shouldPauseGame = false;  // a suspension pauses the match on screen
    bool gameResume = false;       // suspended while shouldPauseGame: the match shows its pause menu
    bool loggedIntoGC = false;     // the game network sign-in has completed
};

// The shared state of one run of the game: built by the start-up code, handed to each
// scene by its factory, and kept until the runtime has stopped.
struct GameContext {
    GameContext(engine::Runtime& runtime, services::Services given);
    ~GameContext();
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;

    engine::Runtime& rt;
    Flags flags;
    services::Services services;
    records::TableStore tables;
    ads::Placement ads;  // asks the ad services above
    // The online room the Online screen created or joined, for the online match and the
    // game over screen after it; empty when no online match is on.
    std::shared_ptr<net::RoomClient> online;
    // The room id of the invite link the page was opened with ("#join=<id>"), until the
    // menu has gone to join it.
    std::string pendingInvite;

    void turnOnShouldPauseGame() { flags.shouldPauseGame = true; }
    void turnOffShouldPauseGame() { flags.shouldPauseGame = false; }
    void changeResumeGameState() { flags.gameResume = false; }
    // The alert for an achievements action that needs the sign-in.
    void offlineAlert();

    // Expires with the context: an answer that may come after the run has ended checks
    // it first.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    bool saveNoteShown_ = false;
    void showSaveNote();
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

}  // namespace rk::game

#include "game/context.hpp"

#include "engine/files.hpp"
#include "services/overlay_ui.hpp"

namespace rk::game {

GameContext::GameContext(engine::Runtime& runtime, services::Services given)
    : rt(runtime), services(std::move(given)), tables(runtime.documentsDir()), ads(runtime, services) {
    // Each table and reason is said on standard error; the player hears of it once a run.
    auto note = [this, alive = lifetime()] {
        if (saveNoteShown_) return;
        saveNoteShown_ = true;
        // Shown after the save's handler, never from inside a scene being built.
        rt.transitions().after(nullptr, 0, [this, alive] {
            if (!alive.expired()) showSaveNote();
        });
    };
    records::setSaveFailureListener(note);
    // The same once a run when a browser keeps no saves at all (storage refused, quota).
    engine::setDocumentsNotKeptListener(note);
}

GameContext::~GameContext() {
    records::setSaveFailureListener({});
    engine::setDocumentsNotKeptListener({});
}

void GameContext::offlineAlert() {
    rt.alerts().show("Google Play Game Service Offline", "You are not logged in to Google.", {"OK"});
}

// A small note in a band the screen leaves free, taking no touches, gone by itself.
void GameContext::showSaveNote() {
    namespace ui = services::ui;
    const double W = rt.contentWidth(), w = std::min(W - 32, 220.0), h = 28;
    const double cy = ui::freeBandTop(rt, h, 10) + h / 2;
    engine::Obj g = rt.display().newGroup(rt.overlay());
    g.setName("saveFailedNote");
    ui::panel(rt, g, W / 2, cy, w, h, 10);
    rt.display().newText(g, "Progress could not be saved", W / 2, cy, "default", 13, ui::kText);
    g.setAlpha(0);
    auto& tr = rt.transitions();
    tr.to(this, g, {.alpha = 1.0}, 250, [this, g] {
        rt.transitions().after(this, 2500, [this, g] {
            rt.transitions().to(this, g, {.alpha = 0.0}, 400, [g]() mutable { g.removeSelf(); });
        });
    });
}

}  // namespace rk::game

/*
 * Builds the pause pictures in the given view and hands them back; showing them and reacting to
 * touches is left to the caller.
 */
#include "match/pause_parts.hpp"

namespace rk::match {

PauseParts addPauseParts(engine::Display& d, const engine::Obj& view, double W, double H) {
    PauseParts p;
    p.button = d.newImage(view, "Images/pause.png", 40, 40);
    p.button.setName("pauseButton");
    p.button.setPosition(W - 40, H / 2 + 20);
    // Larger than a 320 by 480 view: centred, it reaches 20 past each side and 45 past top and
    // bottom.
    p.overlay = d.newImage(view, "Images/blackTinch.png", 360, 570);
    p.overlay.setName("pauseOverlay");
    p.overlay.setPosition(W / 2, H / 2);
    p.overlay.setVisible(false);
    return p;
}

engine::Obj addPauseMenuButton(engine::Display& d, const engine::Obj& view, const char* path, const char* name,
                               double x, double H) {
    engine::Obj b = d.newImage(view, path, 80, 80);
    b.setName(name);
    b.setPosition(x, H / 2 + 20);
    b.setVisible(false);
    return b;
}

}  // namespace rk::match

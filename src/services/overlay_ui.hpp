#pragma once
// Small drawing helpers for the panels our local services put on the overlay layer.
#include <functional>
#include <string>

#include "engine/runtime.hpp"

namespace rk::services::ui {

inline constexpr engine::Color kPanel{14, 18, 38, 255};
inline constexpr engine::Color kPanelEdge{0, 200, 255, 255};
inline constexpr engine::Color kAccent{0, 230, 255, 255};
inline constexpr engine::Color kText{240, 246, 255, 255};
inline constexpr engine::Color kDim{150, 160, 190, 255};
inline constexpr engine::Color kGood{90, 255, 140, 255};

// A rounded panel with a thin glowing edge.
engine::Obj panel(engine::Runtime& rt, const engine::Obj& parent, double cx, double cy, double w, double h,
                  double r = 10, engine::Color fill = kPanel, engine::Color edge = kPanelEdge);

// A text in the UI font whose point `at` (e.g. CenterLeft, CenterRight) lies at x, cy.
engine::Obj alignedText(engine::Runtime& rt, const engine::Obj& parent, const std::string& text, engine::RefPoint at,
                        double x, double cy, double size, engine::Color color);

// The top of a free band of height h, looked for from the bottom of the screen up (the
// top holds the titles): one that covers none of the scenes' drawn objects but those that
// fill the screen (backgrounds, the rink, dimming). The top margin when no band is free.
double freeBandTop(engine::Runtime& rt, double h, double margin);

// A labelled button; a tap runs onTap. The hit area is named name.
engine::Obj button(engine::Runtime& rt, const engine::Obj& parent, const std::string& label, double cx, double cy,
                   double w, double h, const std::string& name, std::function<void()> onTap);

}  // namespace rk::services::ui

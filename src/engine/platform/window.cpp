#include <algorithm>

#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

WindowPlatform::WindowPlatform(Config cfg)
    : SdlPlatform(std::move(cfg), SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) {
    // Seen as the event arrives, not when a step polls it: a held game runs no steps.
    SDL_AddEventWatch(watchEvent, this);
}

WindowPlatform::~WindowPlatform() { SDL_DelEventWatch(watchEvent, this); }

namespace {
constexpr double kStepMs = 1000.0 / 60.0;
}

int WindowPlatform::watchEvent(void* self, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_MINIMIZED)
        static_cast<WindowPlatform*>(self)->holdWhileMinimised(true);
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_RESTORED)
        static_cast<WindowPlatform*>(self)->holdWhileMinimised(false);
    return 1;
}

void WindowPlatform::holdWhileMinimised(bool on) {
    if (on == held_) return;
    const double now = SdlPlatform::nowMs();
    if (on)
        heldSince_ = now;
    else
        heldMs_ += now - std::min(now, heldSince_ + kStepMs + 0.5);
    held_ = on;
}

double WindowPlatform::nowMs() {
    const double now = SdlPlatform::nowMs();
    return (held_ ? std::min(now, heldSince_ + kStepMs + 0.5) : now) - heldMs_;
}

// A portrait window as tall as fits, in a phone's shape.
std::pair<int, int> WindowPlatform::screenPixels() {
    SDL_Rect usable{0, 0, 720, 1280};
    SDL_GetDisplayUsableBounds(0, &usable);
    // Nine tenths of the usable height leaves room for the window's frame. A usable height of 1000
    // gives h = 900 and a width of 506, as 506.25 is cut to an integer; the floor of 480 gives a
    // width of 270.
    const int h = std::max(480, static_cast<int>(usable.h * 0.9));
    return {h * 9 / 16, h};
}

std::pair<int, int> WindowPlatform::windowSize(const Screen& screen) { return {screen.pixelWidth, screen.pixelHeight}; }

void WindowPlatform::open(const Screen& screen) {
    const auto [w, h] = windowSize(screen);
    window_.reset(SDL_CreateWindow(cfg_.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window_) throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
    // The renderer is built on the raw window pointer, so the window has to exist first and
    // outlive it.
    renderer_ = std::make_unique<SdlRenderer>(window_.get(), screen, cfg_.warn);
}

void WindowPlatform::runLoop(const std::function<Turn(bool)>& turn) {
    for (;;) {
        // A display that waits for its refresh is drawn every turn, between the last two
        // steps, so that motion is even at 90, 120 or 144 Hz. Otherwise each step is drawn
        // once, and the loop sleeps until the next one is owed.
        const bool waits = renderer_->waitsForRefresh() && !held_;
        const Turn t = turn(waits);
        if (t.quit) return;
        if (t.steps > 0) continue;
        if (held_) {
            // Minimised, nothing runs: look for the window's return now and then.
            SDL_Delay(15);
            SDL_PumpEvents();
            continue;
        }
        // A turn that drew nothing (the screen unchanged) has no present to pace it.
        SDL_Delay(waits && t.drew ? 1 : std::max<Uint32>(1, static_cast<Uint32>(t.idleMs)));
    }
}

void WindowPlatform::windowEvent(const SDL_WindowEvent& e, std::vector<Event>& out) {
    // Restored also ends a maximised state: only a minimised window resumes.
    if (e.event == SDL_WINDOWEVENT_MINIMIZED && !minimised_) {
        minimised_ = true;
        out.push_back({Event::Suspend});
    }
    if (e.event == SDL_WINDOWEVENT_RESTORED && minimised_) {
        minimised_ = false;
        out.push_back({Event::Resume});
    }
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) renderer_->chooseViewport();
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            lostFrame_ = true;
            break;
        default:
            break;
    }
}

bool WindowPlatform::showsLastFrame() {
    const bool kept = !lostFrame_;
    lostFrame_ = false;  // asked just before a frame is drawn: the one drawn now is on show
    return kept;
}

void WindowPlatform::pollEvents(std::vector<Event>& out) {
    // Window coordinates are in points; the renderer's output may be in pixels (HiDPI).
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    SDL_GetRendererOutputSize(renderer_->sdl(), &ow, &oh);
    // Factors from points to output pixels. A window 800 points wide with a 1600 pixel output
    // gives hx = 2, so a click at 100 becomes 200.
    const double hx = static_cast<double>(ow) / ww, hy = static_cast<double>(oh) / wh;
    // Takes output pixels, not points, and lets the renderer turn them into content units. Mouse
    // and fingers both pass through it.
    auto touch = [&](Event::Kind kind, int id, double px, double py) {
        Event ev{kind, id};
        renderer_->toContent(px, py, ev.x, ev.y);
        out.push_back(std::move(ev));
    };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                out.push_back({Event::Quit});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (e.type == SDL_MOUSEMOTION ? e.motion.which == SDL_TOUCH_MOUSEID
                                              : e.button.which == SDL_TOUCH_MOUSEID)
                    break;  // real fingers arrive as finger events
                // Only the left button acts as a finger.
                if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
                const double mx = (e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x) * hx;
                const double my = (e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y) * hy;
                if (e.type == SDL_MOUSEBUTTONDOWN) {
                    mouseDown_ = true;
                    touch(Event::TouchBegan, 0, mx, my);
                } else if (e.type == SDL_MOUSEBUTTONUP) {
                    // A release counts only after a press seen here, so a mouse touch cannot end
                    // before it began.
                    if (mouseDown_) touch(Event::TouchEnded, 0, mx, my);
                    mouseDown_ = false;
                } else if (mouseDown_) {
                    touch(Event::TouchMoved, 0, mx, my);
                }
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // Id 0 belongs to the mouse, so fingers start at 1. The remainder keeps SDL's
                // 64-bit id within an int: 250007 becomes 50008.
                const int id = static_cast<int>(e.tfinger.fingerId % 100000) + 1;
                const Event::Kind kind = e.type == SDL_FINGERDOWN ? Event::TouchBegan
                                         : e.type == SDL_FINGERUP ? Event::TouchEnded
                                                                  : Event::TouchMoved;
                // SDL gives finger positions as fractions of the window, so they are multiplied by
                // the output size and not by hx and hy.
                touch(kind, id, e.tfinger.x * ow, e.tfinger.y * oh);
                break;
            }
            case SDL_KEYDOWN:
                // A key held down gives one event, however long it repeats.
                if (e.key.repeat) break;
                // Alt held with Return goes by the name scripts write for it (engine/input.hpp).
                out.push_back({Event::Key, 0, 0, 0,
                               e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)
                                   ? std::string("Alt+Return")
                                   : std::string(SDL_GetKeyName(e.key.keysym.sym))});
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                out.push_back({Event::Suspend});
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                out.push_back({Event::Resume});
                break;
            case SDL_APP_TERMINATING:
                out.push_back({Event::Exit});
                break;
            case SDL_WINDOWEVENT:
                windowEvent(e.window, out);
                break;
            default:
                break;
        }
    }
}

}  // namespace rk::engine::platform

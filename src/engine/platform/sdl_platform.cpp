#include "engine/platform/sdl_platform.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace rk::engine::platform {

SdlPlatform::SdlPlatform(Config cfg, Uint32 subsystems) : cfg_(std::move(cfg)) {
    if (SDL_Init(subsystems) != 0) throw std::runtime_error(std::string("SDL could not start: ") + SDL_GetError());
}

SdlPlatform::~SdlPlatform() {
    // Members are destroyed after this body, which would be after SDL_Quit, so each SDL handle is
    // closed here by hand.
    controllers_.clear();
    renderer_.reset();
    window_.reset();
    SDL_Quit();
}

std::string SdlPlatform::deviceModel() { return SDL_GetPlatform(); }

namespace {
// Takes ownership of a string SDL allocated: copies it, then frees it with SDL_free. Null becomes
// an empty string.
std::string takeSdlString(char* s) {
    if (!s) return {};
    std::string out = s;
    SDL_free(s);
    return out;
}
}  // namespace

std::string SdlPlatform::prefPath() {
    std::string path = takeSdlString(SDL_GetPrefPath("Morv", "Rinkora"));
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32) && !defined(__APPLE__)
    // SDL gives nothing when it cannot make the folder: name the one it would have made,
    // so the start can say what stands in the way.
    if (path.empty()) {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (data && *data) {
            path = std::string(data) + "/Morv/Rinkora/";
        } else if (home && *home) {
            path = std::string(home) + "/.local/share/Morv/Rinkora/";
        }
    }
#endif
    return path;
}
std::string SdlPlatform::basePath() { return takeSdlString(SDL_GetBasePath()); }

std::unique_ptr<Mixer> SdlPlatform::openMixer() { return openSdlMixer(cfg_.headless, cfg_.log); }

double SdlPlatform::nowMs() {
    if (cfg_.clockMs) return cfg_.clockMs();
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

void SdlPlatform::vibrate() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Opened once and kept: closing it at once would cut the rumble short.
        SDL_GameController* c = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        // The lookup finds only controllers that are already open, so a later call reuses the
        // handle and adds no second one.
        if (!c && (c = SDL_GameControllerOpen(i))) controllers_.emplace_back(c);
        if (c) SDL_GameControllerRumble(c, 0xC000, 0xC000, 300);
    }
}

void SdlPlatform::setFullScreen(bool on) {
    // The flag changes only once SDL has switched, so a failure leaves isFullScreen() truthful.
    if (window_ && SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        if (cfg_.log) cfg_.log(std::string("full screen: ") + SDL_GetError());
        return;
    }
    fullScreen_ = on;
    if (window_ && renderer_) renderer_->chooseViewport();
}

std::unique_ptr<Link> SdlPlatform::openLink(const std::string& url, bool) {
#ifdef __EMSCRIPTEN__
    (void)url;
    return nullptr;
#else
    return openWebSocketLink(url, cfg_.log);
#endif
}

void SdlPlatform::setClipboardText(const std::string& text) {
    // Headless there is no clipboard to copy to; the runtime remembers the text anyway.
    if (window_ && SDL_SetClipboardText(text.c_str()) != 0 && cfg_.log)
        cfg_.log(std::string("clipboard: ") + SDL_GetError());
}

bool displayAvailable() {
#ifdef __EMSCRIPTEN__
    return true;  // a page always has its canvas (and the probe below would leave out its driver)
#endif
    // Wayland cannot connect without its runtime folder (or an absolute socket path), and
    // libwayland says so on standard error as SDL tries it: leave it out of the probe.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool noWayland = (!runtimeDir || !*runtimeDir) && !(wayland && wayland[0] == '/');
    if (noWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen,dummy");
    const int started = SDL_Init(SDL_INIT_VIDEO);
    if (noWayland) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) return false;
    // Without a display SDL falls back to drivers that show nothing; only a driver asked
    // for by name counts then.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    const bool ok = SDL_GetNumVideoDisplays() > 0 && (!invisible || (asked && driver == asked));
    SDL_Quit();
    return ok;
}

}  // namespace rk::engine::platform

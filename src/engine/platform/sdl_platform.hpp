#pragma once
// What the SDL platforms share: SDL itself, the renderer, game controllers, the clock.
#include <signal.h>

#include <memory>
#include <vector>

#include "engine/platform/renderer.hpp"

namespace rk::engine::platform {

class SdlPlatform : public Platform {
public:
    SdlPlatform(Config cfg, Uint32 subsystems);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    std::string deviceModel() override;
    std::string prefPath() override;
    std::string basePath() override;
    Renderer& renderer() override { return *renderer_; }
    std::unique_ptr<Mixer> openMixer() override;
    double nowMs() override;
    void vibrate() override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override { return fullScreen_; }
    // Natively a WebSocket that always relays (no data channel here).
    std::unique_ptr<Link> openLink(const std::string& url, bool allowDirect) override;
    void setClipboardText(const std::string& text) override;
    // Threads, the saved files and the network: the build's own, defined in native_net.cpp
    // (the file system, sockets and libcurl on the runtime's threads) or browser.cpp (one
    // thread, IndexedDB, the page's fetch and share sheet), for a window and headless alike.
    bool hasThreads() const override;
    void documentWritten(const std::string& path, DocumentChange redo) override;
    void setDocumentsNotKeptListener(std::function<void()> listener) override;
    bool documentsShared() const override;
    void checkConnection(const std::string& host, int port, int timeoutMs, std::function<void(bool)> done) override;
    void postForm(const std::string& url, const std::string& body, int timeoutMs,
                  std::function<void(HttpAnswer)> done) override;
    bool canShare() override;
    void share(const std::string& title, const std::string& text, const std::string& url,
               std::function<void(bool, std::string)> done) override;

protected:
    Config cfg_;
    bool fullScreen_ = false;
    WindowPtr window_;                       // none when headless
    std::unique_ptr<SdlRenderer> renderer_;  // goes before the window
    using ControllerPtr = std::unique_ptr<SDL_GameController, SdlDeleter<SDL_GameController, SDL_GameControllerClose>>;
    std::vector<ControllerPtr> controllers_;  // opened for rumble, kept open: closing cuts it short
};

// No window: an offscreen picture, no events, silent sound.
class HeadlessPlatform final : public SdlPlatform {
public:
    explicit HeadlessPlatform(Config cfg);
    ~HeadlessPlatform() override;
    std::pair<int, int> screenPixels() override { return {720, 1280}; }
    void open(const Screen& screen) override;
    bool showsLastFrame() override { return true; }  // the offscreen picture keeps it
    // A quit once SIGTERM or Ctrl-C has come (SDL's own quit event goes unread here).
    void pollEvents(std::vector<Event>& out) override;
    int stopSignal() const override;
    void runLoop(const std::function<Turn(bool)>& turn) override;

private:
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
};

// A resizable window: mouse, fingers and keys, letterboxed into content units.
class WindowPlatform : public SdlPlatform {
public:
    explicit WindowPlatform(Config cfg);
    ~WindowPlatform() override;
    std::pair<int, int> screenPixels() override;
    // The game's clock: no time passes while the window is minimised.
    double nowMs() override;
    void open(const Screen& screen) override;
    void pollEvents(std::vector<Event>& out) override;
    void runLoop(const std::function<Turn(bool)>& turn) override;
    // What was presented stays on show until the window is uncovered, resized or shown again.
    bool showsLastFrame() override;

protected:
    // The window's size when it opens.
    virtual std::pair<int, int> windowSize(const Screen& screen);
    // Window events beyond the ones every window has.
    virtual void windowEvent(const SDL_WindowEvent& e, std::vector<Event>& out);

private:
    bool mouseDown_ = false;
    bool lostFrame_ = true;   // nothing presented yet, or the system may have drawn over it
    bool minimised_ = false;  // the window was minimised: the app is suspended
    // Minimised, the game is held as a phone holds an app sent to the background (and a
    // page while hidden): its clock stands one step past that moment, so that the step
    // delivering the suspension runs, and goes on from there when the window is back.
    bool held_ = false;
    double heldSince_ = 0, heldMs_ = 0;  // on the platform's own clock
    void holdWhileMinimised(bool on);
    static int watchEvent(void* self, SDL_Event* e);
};

// A libwebsockets client on a thread of its own (ws_link.cpp); null in a page.
std::unique_ptr<Link> openWebSocketLink(const std::string& url, const std::function<void(const std::string&)>& log);

// The mixer over SDL_mixer (audio.cpp); falls back to the silent driver.
std::unique_ptr<Mixer> openSdlMixer(bool headless, const std::function<void(const std::string&)>& log);

}  // namespace rk::engine::platform

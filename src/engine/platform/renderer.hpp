#pragma once
// The SDL side of the runtime: window, renderer, textures, fonts. Internal.
#include <SDL.h>
#include <SDL_ttf.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/node.hpp"
#include "engine/platform/image_cells.hpp"

namespace rk::engine {

struct Runtime::Platform {
    explicit Platform(Runtime& rt) : rt(rt) {}
    ~Platform();

    Runtime& rt;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;  // headless render target
    double renderScale = 1;          // device pixels per content unit
    SDL_Rect viewport{0, 0, 0, 0};   // the content area inside the window
    bool ttfReady = false;
    bool softwareRenderer = false;  // blits cost per pixel: skip what shows nothing
    bool vsync = false;             // presenting waits for the display's refresh

    // A picture, decoded once: its cells (the whole image, or a sheet's frames), each kept
    // as its visible part only.
    struct Scaled {
        // Software: the visible part at the size it was last drawn, and the parts of it
        // worth copying (see-through tiles left out, opaque ones copied without blending).
        struct Run {
            SDL_Rect r;
            Uint8 maxAlpha;
            bool opaque;
        };
        int w = 0, h = 0;
        SDL_Texture* tex = nullptr;
        std::vector<Run> runs;
    };
    struct Cell {
        ImageCell info;
        SDL_Surface* pixels = nullptr;  // the visible part
        SDL_Texture* tex = nullptr;     // the visible part, for scaled and turned copies
        Scaled scaled;
    };
    struct Tex {
        int w = 0, h = 0;    // the whole file's pixels
        int cw = 0, ch = 0;  // one cell's
        int variant = 1;     // 1, 2 or 4: pixels per content unit the file was made for
        bool opaque = false;
        std::string file;
        std::string path;  // as asked for, to read it again
        double frameW = 0, frameH = 0;
        // Software: a sheet's frames keep only their scaled pictures once drawn; a frame
        // needed at another size reads the file again, once, and keeps its parts then.
        bool reread = false;
        std::vector<Cell> cells;
        unsigned long preloaded = 0;  // the sweep it was asked for ahead of in
    };
    struct Decoded;  // a picture read off the main thread
    // One thread reads pictures ahead, one at a time: a big sheet at a time is all the
    // memory it takes.
    struct Reader {
        std::thread thread;
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::pair<std::string, std::packaged_task<std::shared_ptr<Decoded>()>>> queue;
        bool stop = false;
        void run();
        // Takes the picture off the queue when it has not been started yet.
        std::optional<std::packaged_task<std::shared_ptr<Decoded>()>> take(const std::string& key);
        ~Reader();
    };
    std::unique_ptr<Reader> reader;
    std::map<std::string, Tex> textures;  // by path, variant and cell size
    std::map<std::string, std::shared_future<std::shared_ptr<Decoded>>> pending;
    unsigned long sweeps = 1;
    std::map<std::string, std::pair<double, double>> sizes;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    struct TextTex {
        SDL_Texture* tex = nullptr;
        unsigned version = 0;
        int px = 0;
    };
    std::map<const Node*, TextTex> textTextures;
    std::set<std::string> reported;
    std::vector<SDL_GameController*> controllers;  // opened for rumble

    bool fullScreen = false;

    bool init(std::string& error);
    void chooseViewport();
    // The window fills the screen, or goes back to its own size (headless: remembered only).
    void setFullScreen(bool on);
    std::pair<double, double> imageSize(const std::string& path);
    std::pair<double, double> measureText(const std::string& font, double size, const std::string& text);
    TTF_Font* font(const std::string& name, int px);
    // The picture at path for cells of frameW by frameH content units (0: the whole image).
    Tex* texture(const std::string& path, double frameW = 0, double frameH = 0);
    // Starts reading the picture now, off the main thread, so that its first draw finds it.
    void preload(const std::string& path, double frameW, double frameH);
    // Frees the pictures no object in the tree shows, except those asked for since the
    // last sweep.
    void sweep();
    void forget(const Node* n);
    // Draws the tree; bodies are drawn blend of the way from their last state to their
    // newest (1: the newest).
    void render(double blend = 1);
    void drawNode(const Node& n, const Affine& parent, double parentAlpha);
    void drawCell(Tex& t, int index, SDL_FRect dst, double angle, SDL_FPoint pivot, bool similar, Uint8 alpha);
    void drawScaled(Tex& t, Cell& c, const SDL_FRect& part, Uint8 alpha);
    bool restorePixels(Tex& t, Cell& c);
    bool drawLayer(const Node& n, const Affine& m, double alpha);

    // Static layers: a group marked static is drawn once into a picture of the content
    // area's pixel size, and copied while nothing in it changes.
    struct Layer {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::uint64_t state = 0;
        unsigned long draws = 0;  // times drawn again, for tests
    };
    std::map<const Node*, Layer> layers;
    double blend = 1;
    bool drawnAny = false;  // this frame has drawn something already
    bool drawnOnce = false;
    bool clearPending = false;  // the frame's clear is still to be done
    void clearOnce();
    bool inLayer = false;          // drawing into a layer
    int originX = 0, originY = 0;  // the viewport's corner on the current target
    // The content area as PNG bytes.
    bool screenshotPng(std::string& png);
    bool screenshot(const std::string& path);
    void warnOnce(const std::string& msg);
};

}  // namespace rk::engine

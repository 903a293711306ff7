#pragma once
// The SDL renderer behind every platform: pictures, fonts, text pictures, static layers,
// the letterbox. One job a file: renderer.cpp (the target and the frame), renderer_decode
// (files into cells), renderer_cells (the pictures held), renderer_page (the page's decoder),
// renderer_text, renderer_layers, renderer_copy (straight software copies), renderer_turn
// (turned copies); renderer_parts.hpp is what they share.
#include <SDL.h>
#include <SDL_ttf.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/platform/blit.hpp"
#include "engine/platform/image_cells.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/sdl_ptr.hpp"

namespace rk::engine::platform {

class SdlRenderer final : public Renderer {
public:
    // Draws into window with a renderer of its own, or (no window) into an offscreen
    // picture of the content area at the device's scale.
    SdlRenderer(SDL_Window* window, const Screen& screen, std::function<void(const std::string&)> log);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    double scale() const override { return renderScale; }
    bool waitsForRefresh() const override { return vsync; }
    void beginFrame() override;
    void endFrame() override;
    void fillRect(const FRect& r, Rgba c) override;
    void fillQuad(const FPoint (&corners)[4], Rgba c) override;
    void drawImage(const std::string& path, const Placement& p, std::uint8_t alpha) override;
    void drawFrame(const std::string& path, double frameW, double frameH, int frame, const Placement& p,
                   std::uint8_t alpha) override;
    void drawText(std::uint64_t key, unsigned version, const std::string& font, int px, const std::string& text,
                  Rgba color, const Placement& p, std::uint8_t alpha) override;
    LayerUse beginLayer(std::uint64_t key, std::uint64_t state) override;
    void endLayer(std::uint64_t key) override;
    void forget(std::uint64_t key) override;
    void preload(const std::string& path, double frameW, double frameH, double scaleX, double scaleY) override;
    void sweep(const std::set<std::string>& shown, const std::set<std::uint64_t>& liveLayers) override;
    std::pair<double, double> imageSize(const std::string& path) override;
    int picturesArriving() const override;
    bool takingPictures() const override;
    void takeInPictures() override { takeArrivedFrames(); }
    std::pair<double, double> measureText(const std::string& font, double size, const std::string& text) override;
    bool screenshotPng(std::string& png) override;

    // Window pixels to content units, through the letterbox.
    void toContent(double px, double py, double& x, double& y) const;
    void chooseViewport();
    SDL_Renderer* sdl() const { return renderer.get(); }

    // A picture, decoded once: its cells (the whole image, or a sheet's frames), each kept
    // as its visible part only.
    struct Scaled {
        // Software: the visible part at the size it was last drawn, and the parts of it
        // worth copying (see-through tiles left out, opaque ones copied without blending).
        // Held as pixels we copy ourselves, or (drawn into a layer) as SDL's texture.
        struct Run {
            SDL_Rect r;
            Uint8 maxAlpha;
            bool opaque;
            std::size_t at = 0;  // where its pixels start in packed, r.w a row
        };
        int w = 0, h = 0;
        SurfacePtr pixels;  // over store
        std::unique_ptr<Uint32[]> store;
        std::size_t capacity = 0;  // pixels store holds
        TexturePtr tex;
        std::vector<Run> runs;
        // Copied straight only: the runs' pixels alone, one after another, in place of
        // pixels, when the see-through tiles are much of the picture.
        std::unique_ptr<Uint32[]> packed;
    };
    struct Cell {
        ImageCell info;
        SurfacePtr pixels;  // the visible part
        TexturePtr tex;     // the visible part, for scaled and turned copies
        // In place of pixels until they are needed: a big part of one colour throughout (the
        // pause's tint), held as that colour while it waits to be shown.
        std::optional<Uint32> uniform;
        bool absent = false;  // a frame of a sheet still being read (Tex::rest)
        Scaled scaled;
        int askedW = 0, askedH = 0;  // the size it was last drawn at
        bool resized = false;        // scaled as copied: its part is kept for the next size
        bool whole = false;          // its scaled pixels were needed whole (turned): never packed
        // Software, where our turn does not give SDL's pixels: the scaled part as SDL turns
        // it, kept while it is drawn at one turn, size and pivot, blended on by our copies.
        struct Turned {
            double angle = 0;
            float w = 0, h = 0, pivotX = 0, pivotY = 0;
            SurfacePtr pixels;
            int x = 0, y = 0;  // its corner from the place SDL puts the copy's corner
        };
        Turned turned;
        std::shared_future<int> judging;  // whether it looks the same turned, being judged
    };
    struct Decoded;  // a picture read off the main thread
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
        unsigned long preloaded = 0;          // the sweep it was asked for ahead of in
        int pageRead = 0;                     // the page's decoder's number for it, while frames are on their way
        int arriving = 0;                     // its frames still on their way
        int sharperSeen = 0;                  // the page's count of sharper files, when last looked for one
        std::shared_future<int> turnedAhead;  // whether it looks the same turned, judged ahead
        // A sheet drawn from its first frame read on the spot: the whole of it, on the reader.
        std::shared_future<std::shared_ptr<Decoded>> rest;
    };
    // One thread reads pictures ahead, one at a time: a big sheet at a time is all the
    // memory it takes.
    struct Reader {
        ThreadPtr thread;
        std::mutex m;
        std::condition_variable cv;
        struct Job {
            std::string key;
            std::packaged_task<std::shared_ptr<Decoded>()> task;
            bool ahead;           // a sheet asked for, with its scale, before any object shows it
            bool hidden = false;  // a frame has been drawn without it
            bool rest = false;    // the frames of a sheet on show not read yet
            // 0 what the next frame may show, 1 the rest of a sheet on show, 2 the sheets asked
            // for ahead, 3 what a frame was drawn without.
            int rank() const { return hidden ? 3 : ahead ? 2 : rest ? 1 : 0; }
        };
        // In the order they are needed: by rank, then as asked for.
        std::deque<Job> queue;
        bool stop = false;
        // Pictures asked for that a frame may show hold the rest back until a frame is drawn:
        // while a scene starts, the reader takes no processor time from its first frame.
        bool holdBack = false;
        bool due() const { return !queue.empty() && (queue.front().rank() == 0 || !holdBack); }
        void run();
        void add(Job job);
        // Takes the picture off the queue when it has not been started yet.
        std::optional<std::packaged_task<std::shared_ptr<Decoded>()>> take(const std::string& key);
        // A frame is drawn: what still waits (but the sheets asked ahead) it did not show, and
        // goes behind those sheets.
        void drawn();
        // A sheet asked ahead that a frame is now showing goes first.
        void hurry(const std::string& key);
        // The next picture a frame may show, for a thread waiting on another to read meanwhile.
        std::optional<std::packaged_task<std::shared_ptr<Decoded>()>> next();
        ~Reader();
    };
    // Static layers: a group marked static is drawn once into a picture of the content
    // area's pixel size, and copied while nothing in it changes.
    struct Layer {
        TexturePtr tex;
        int w = 0, h = 0;
        std::uint64_t state = 0;
        unsigned long draws = 0;  // times drawn again, for tests
    };

    // Read by the tests.
    SDL_Window* window;
    SurfacePtr surface;                     // the offscreen target when there is no window
    SDL_Rect viewport{0, 0, 0, 0};          // the content area inside the window
    std::map<std::uint64_t, Layer> layers;  // by group
    bool holdsPicture(const std::string& path) const;
    bool readAgain(const std::string& path) const;  // a part of it was needed after it went

private:
    struct Libraries {
        Libraries();
        ~Libraries();
        Libraries(const Libraries&) = delete;
        Libraries& operator=(const Libraries&) = delete;
        bool ttf = false;
    };
    struct TextTex {
        TexturePtr tex;
        unsigned version = 0;
        int px = 0;
    };

    Libraries libs_;
    std::function<void(const std::string&)> log_;
    int contentW_, contentH_;
    std::string assetsDir_;
    bool readAhead_;  // read pictures ahead before the first draw
    std::function<bool()> assetsArriving_;
    RendererPtr renderer;
    double renderScale = 1;         // device pixels per content unit
    bool softwareRenderer = false;  // blits cost per pixel: skip what shows nothing
    bool vsync = false;             // presenting waits for the display's refresh
    std::unique_ptr<Reader> reader;
    std::map<std::string, Tex> textures;  // by path, variant and cell size
    std::map<std::string, std::shared_future<std::shared_ptr<Decoded>>> pending;
    std::set<std::string> pendingAhead;  // of pending, the sheets asked for ahead: drawn once read, never waited for
    std::set<std::string> leftOut;       // sheets asked ahead a frame showed before they were read
    int partlyRead = 0;                  // sheets drawn from a frame read with the rest still on the reader
    unsigned long sweeps = 1;
    std::map<std::string, std::pair<double, double>> sizes;
    std::map<std::pair<std::string, int>, FontPtr> fonts;
    std::map<std::uint64_t, TextTex> textTextures;
    std::set<std::string> reported;
    bool drawnAny = false;  // this frame has drawn something already
    bool drawnOnce = false;
    bool clearPending = false;             // the frame's clear is still to be done
    bool inLayer = false;                  // drawing into a layer
    std::map<Uint32, bool> directFormats;  // target formats our copies match SDL's on
    int stretchMatches = -1;               // our scaling gives SDL's pixels (-1: not asked yet)
    int turnMatches = -1;                  // a kept turned copy blended on gives SDL's turned copy
    int ownTurnMatches = -1;               // our turn blended on gives SDL's turned copy
    SurfacePtr turnRoom;                   // where our turn is made, each turned copy in turn
    int originX = 0, originY = 0;          // the viewport's corner on the current target

    std::string assetPath(const std::string& rel) const;
    std::string imageFile(const std::string& path) const;
    bool assetsArriving() const { return assetsArriving_ && assetsArriving_(); }
    TTF_Font* font(const std::string& name, int px);
    // The picture at path for cells of frameW by frameH content units (0: the whole image).
    // A sheet needed on the spot has the frame shown read first, the rest on the reader.
    Tex* texture(const std::string& path, double frameW = 0, double frameH = 0, int frame = -1);
    // The frames of a sheet read on the reader put in, once read; false while they are not.
    bool takeRest(Tex& t);
    // A sheet asked for ahead that its reader has not finished: left out of this frame
    // rather than waited for.
    bool stillReading(const std::string& path, double frameW, double frameH);
    void drawCell(Tex& t, int index, SDL_FRect dst, double angle, SDL_FPoint pivot, bool similar, bool body,
                  Uint8 alpha);
    void drawScaled(Tex& t, Cell& c, const SDL_FRect& part, Uint8 alpha);
    bool stretchOnTarget(Tex& t, Cell& c, int w, int h);
    bool ownStretch();
    bool drawTurnedKept(Cell& c, const SDL_FRect& part, double angle, SDL_FPoint pivot, Uint8 alpha);
    SurfacePtr turnedBySdl(SDL_Texture* tex, float w, float h, double angle, SDL_FPoint pivot, int& x, int& y);
    // A case of the turn checks: the noisy picture's place, turn, pivot and fade.
    struct TurnCase {
        SDL_FRect at;
        double angle;
        SDL_FPoint pivot;
        Uint8 alpha;
    };
    // Blends a case's turned copy of src (tex: the same as SDL's texture) onto onto, as the
    // renderer would; false when it cannot.
    using TurnedByUs = std::function<bool(const TurnCase&, SDL_Texture* tex, SDL_Surface* src, SDL_Surface* onto)>;
    bool turnsAsSdl(Uint32 seed, const std::vector<TurnCase>& cases, const TurnedByUs& ours);
    bool ownTurnedCopies();
    bool drawTurnedOwn(Tex& t, Cell& c, const SDL_FRect& part, double angle, SDL_FPoint pivot, Uint8 alpha);
    bool ownTurns();
    void backToScreen();
    bool drawInto(SDL_Texture* tex);
    // What a part scaled once is wanted as: its runs to copy ourselves, its whole pixels (to
    // turn), or SDL's texture.
    enum class Need { Runs, Pixels, Texture };
    bool scalePart(Tex& t, Cell& c, int w, int h, Need need);
    // The software target's own pixels when straight copies may be done on them.
    SDL_Surface* directTarget();
    // The cell's visible part, read again from the file when it was let go.
    bool restorePixels(Tex& t, Cell& c);
    void judgeAhead(Tex& t);
    bool readInPage(const std::string& key, const std::string& path, double frameW, double frameH, int want);
    void sharpen(const std::string& key, int want);
    void takeArrivedFrames();
    bool takeArrivedStrip();
    // The page: the cell being made a texture, a strip of rows each drawn frame.
    struct Upload {
        int id = 0, index = -1, y = 0;
        TexturePtr tex;
    };
    Upload upload_;
    std::vector<Uint8> strip_;
    void judgeTurned(Tex& t, Cell& c);
    void judgeLater(Tex& t, Cell& c);  // a body's frame, judged off this thread
    void drawPicture(Tex* tex, int index, const Placement& p, std::uint8_t alpha);
    void clearOnce();
    void warnOnce(const std::string& msg);
};

}  // namespace rk::engine::platform

// The page's pictures: the browser decodes them in a worker (web/pictures.js) and their
// cells come back a strip of rows at a time, made textures while the frame has time.
#include "engine/platform/renderer_parts.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rk::engine::platform {

#ifdef __EMSCRIPTEN__
// The page's decoder (web/pictures.js): the browser decodes a sheet stored by rows in a
// worker, and its frames' visible parts come back one by one.
EM_JS(int, jsReadSheet, (const char* file, int fw, int fh, int cols, int rows, int byRows),
      { return Module.rkReadSheet ? Module.rkReadSheet(UTF8ToString(file), fw, fh, cols, rows, byRows) : 0; });
EM_JS(int, jsSheetFrame, (int* out), { return Module.rkSheetFrame ? Module.rkSheetFrame(out) : 0; });
EM_JS(void, jsSheetRows, (void* to, int y, int rows), { Module.rkSheetRows(to, y, rows); });
EM_JS(void, jsSheetDone, (), { Module.rkSheetDone(); });
// Rows y to y + rows of the cell rkSheetFrame named, into the texture bound, straight from
// the worker's bytes (copied into the heap first, they cost twice): 0 when the page cannot.
EM_JS(int, jsUploadRows, (int y, int rows), {
    var gl = typeof GLctx != "undefined" ? GLctx : null;
    var part = gl && Module.rkSheetPart ? Module.rkSheetPart(y, rows) : null;
    if (!part) return 0;
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, y, part.w, rows, gl.RGBA, gl.UNSIGNED_BYTE, part.bytes);
    return 1;
});
EM_JS(void, jsDropSheet, (int id), {
    if (Module.rkDropSheet) Module.rkDropSheet(id);
});

// WebGL answers a check of the framebuffer by a round trip to the GPU process, which first
// finishes everything asked before (20-35 ms on a slowed phone when a goal's new score
// redraws the table's layer), and SDL checks each time it draws into a texture. A
// framebuffer found complete with a texture stays so until either changes: the answer is
// kept for that pair, and forgotten when the texture is defined again or either goes.
EM_JS(void, jsKeepTargetChecks, (), {
    var gl = typeof GLctx != "undefined" ? GLctx : null;
    if (!gl || gl.rkKeptChecks) return;
    gl.rkKeptChecks = true;
    var complete = new WeakMap();  // framebuffer -> the texture it was found complete with
    var attached = new WeakMap();  // framebuffer -> its colour texture
    var fb = function() { return gl.getParameter(gl.FRAMEBUFFER_BINDING); };
    var wrap = function(name, after) {
        var f = gl[name].bind(gl);
        gl[name] = function() {
            var r = f.apply(null, arguments);
            after.apply(null, arguments);
            return r;
        };
    };
    // A texture drawn into, defined again or deleted: every answer goes (that is rare).
    var forgetTarget = function(t) {
        if (t && t.rkTarget) complete = new WeakMap();
    };
    wrap(
        "framebufferTexture2D", function(target, at, textarget, tex) {
            var b = fb();
            if (!b) return;
            if (at == gl.COLOR_ATTACHMENT0) attached.set(b, tex);
            if (complete.get(b) != tex || at != gl.COLOR_ATTACHMENT0) complete.delete(b);
        });
    wrap(
        "framebufferRenderbuffer", function() {
            var b = fb();
            if (b) complete.delete(b);
        });
    wrap(
        "texImage2D", function() { forgetTarget(gl.getParameter(gl.TEXTURE_BINDING_2D)); });
    wrap("deleteTexture", forgetTarget);
    wrap(
        "deleteFramebuffer", function(b) {
            if (b) complete.delete(b);
        });
    var check = gl.checkFramebufferStatus.bind(gl);
    gl.checkFramebufferStatus = function(target) {
        var b = fb(), tex = b && attached.get(b);
        if (b && tex && complete.get(b) == tex) return gl.FRAMEBUFFER_COMPLETE;
        var r = check(target);
        if (b && tex && r == gl.FRAMEBUFFER_COMPLETE) {
            tex.rkTarget = true;
            complete.set(b, tex);
        }
        return r;
    };
});
#endif

void keepTargetChecks() {
#ifdef __EMSCRIPTEN__
    jsKeepTargetChecks();
#endif
}

void dropPageSheet(int id) {
#ifdef __EMSCRIPTEN__
    jsDropSheet(id);
#else
    (void)id;
#endif
}

// The page: a picture asked for ahead is decoded by the browser off the main thread
// (web/pictures.js), and its cells are made textures one each drawn frame. A goal sheet
// (stored by rows) draws the frames that are in and leaves out the rest, so no frame waits
// for it; a picture drawn before any of it came is read on the spot, as before. False when
// the page cannot (the picture is then read when first drawn).
bool SdlRenderer::readInPage(const std::string& key, const std::string& path, double frameW, double frameH, int want) {
#ifdef __EMSCRIPTEN__
    if (softwareRenderer) return false;
    for (int v : variantOrder(want)) {
        const std::string file = imageFile(variantPath(path, v));
        const bool byRows = storedByRows(file);
        if (byRows && (frameW <= 0 || frameH <= 0)) return false;
        unsigned char head[30] = {};
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) continue;
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        const auto [w, h] = webpSize(head, got);
        if (w <= 0 || h <= 0) return false;  // not WebP: read by SDL_image
        const int fw = frameW > 0 ? static_cast<int>(std::lround(frameW * v)) : static_cast<int>(w);
        const int fh = frameH > 0 ? static_cast<int>(std::lround(frameH * v)) : static_cast<int>(h);
        const int cols = fw > 0 ? static_cast<int>(w) / fw : 0, rows = fh > 0 ? static_cast<int>(h) / fh : 0;
        if (cols < 1 || rows < 1 || cols * fw != w || rows * fh != h) return false;  // the renderer names it
        const int id = jsReadSheet(file.c_str(), fw, fh, cols, rows, byRows ? 1 : 0);
        if (id <= 0) return false;
        Tex t;
        t.w = static_cast<int>(w);
        t.h = static_cast<int>(h);
        t.variant = v;
        t.file = file;
        t.path = path;
        t.frameW = frameW;
        t.frameH = frameH;
        t.cw = fw;
        t.ch = fh;
        t.preloaded = sweeps;
        t.pageRead = id;
        t.arriving = cols * rows;
        t.cells.resize(static_cast<std::size_t>(cols) * rows);
        textures[key] = std::move(t);
        return true;
    }
#else
    (void)key, (void)path, (void)frameW, (void)frameH, (void)want;
#endif
    return false;
}

// The cells of pictures the page decodes, made textures a strip of rows (a quarter of a
// megabyte) at a time while the frame has time, so that no drawn frame waits on an upload
// (a goal frame is up to 4 MB); a cell is drawn once all of it is in.
void SdlRenderer::takeArrivedFrames() {
#ifdef __EMSCRIPTEN__
    // Strips while the frame has time for them (one at least): a slow phone takes a strip a
    // frame, a fast one many.
    constexpr double kBudgetMs = 4;
    const double start = emscripten_get_now();
    while (takeArrivedStrip() && emscripten_get_now() - start < kBudgetMs) {
    }
#endif
}

bool SdlRenderer::takeArrivedStrip() {
#ifdef __EMSCRIPTEN__
    constexpr std::size_t kUploadBytes = 256u << 10;
    int got[7] = {};
    if (!jsSheetFrame(got)) return false;
    Tex* t = nullptr;
    std::string key;
    for (auto& [k, tex] : textures)
        if (tex.pageRead == got[0] && tex.arriving > 0) {
            t = &tex;
            key = k;
        }
    if (got[1] < 0) {  // the browser could not: read it here when first drawn
        upload_ = {};
        if (t) textures.erase(key);
        return true;
    }
    const SDL_Rect box{got[2], got[3], got[4], got[5]};
    auto done = [&] {
        jsSheetDone();
        upload_ = {};
        if (t && --t->arriving == 0) t->pageRead = 0;
    };
    if (!t || got[1] >= static_cast<int>(t->cells.size()) || box.w <= 0 || box.h <= 0) {
        if (t && got[1] < static_cast<int>(t->cells.size())) t->cells[got[1]].info.sameTurned = 1;  // nothing to turn
        done();
        return true;
    }
    t->opaque = got[6] != 0;
    if (upload_.id != got[0] || upload_.index != got[1]) {
        upload_ = {};
        // RGBA bytes, as the browser gives them.
        upload_ = {got[0], got[1], 0,
                   TexturePtr(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                                box.w, box.h))};
    }
    const int rows =
        std::clamp(static_cast<int>(kUploadBytes / (static_cast<std::size_t>(box.w) * 4)), 1, box.h - upload_.y);
    auto upload = [&] {
        if (!upload_.tex) return false;
        if (SDL_GL_BindTexture(upload_.tex.get(), nullptr, nullptr) == 0) {
            const bool sent = jsUploadRows(upload_.y, rows) != 0;
            SDL_GL_UnbindTexture(upload_.tex.get());
            if (sent) return true;
        }
        strip_.resize(static_cast<std::size_t>(box.w) * rows * 4);
        const SDL_Rect part{0, upload_.y, box.w, rows};
        jsSheetRows(strip_.data(), upload_.y, rows);
        return SDL_UpdateTexture(upload_.tex.get(), &part, strip_.data(), box.w * 4) == 0;
    };
    if (!upload()) {
        // No room for it: the picture is read here when first drawn.
        done();
        textures.erase(key);
        jsDropSheet(got[0]);
        return true;
    }
    upload_.y += rows;
    if (upload_.y < box.h) return true;
    Cell& c = t->cells[got[1]];
    c.tex = std::move(upload_.tex);
    SDL_SetTextureScaleMode(c.tex.get(), SDL_ScaleModeLinear);
    c.info.box = box;
    done();
    return true;
#else
    return false;
#endif
}

}  // namespace rk::engine::platform

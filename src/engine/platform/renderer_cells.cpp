// The pictures the renderer holds: found by path, scale and cell size, read ahead on a
// thread of their own or on the spot, read again when a part that went is needed, and let
// go when no object shows them.
#include "engine/platform/renderer_parts.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace rk::engine::platform {

std::string SdlRenderer::assetPath(const std::string& rel) const {
    return (std::filesystem::path(assetsDir_) / rel).string();
}

// The asset tool stores pictures as WebP under the name the game asks for with its
// extension changed ("X.png" is "X.webp"); a file of the asked name serves when there
// is no WebP one.
std::string SdlRenderer::imageFile(const std::string& path) const {
    const auto dot = path.rfind('.');
    if (dot != std::string::npos) {
        std::error_code ec;
        // A sheet stored by rows is found by its colour file.
        for (const char* kind : {".webp", kColourOnly}) {
            std::string webp = assetPath(path.substr(0, dot) + kind);
            if (std::filesystem::is_regular_file(webp, ec)) return webp;
        }
    }
    return assetPath(path);
}

// A picture's size in content units, from the first file of it there is: a page holds
// the files of one scale only, and may be drawn at another after a turn or a resize.
std::pair<double, double> SdlRenderer::imageSize(const std::string& path) {
    auto it = sizes.find(path);
    if (it != sizes.end()) return it->second;
    std::pair<double, double> s{0, 0};
    for (int v : variantOrder(1)) {
        // PNG and WebP name their size in their first bytes: no need to decode for that.
        const std::string file = imageFile(variantPath(path, v));
        unsigned char head[30] = {};
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) continue;
        const size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        s = webpSize(head, got);
        if (got >= 24 && std::memcmp(head, kSignature, 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
            auto be = [&](int at) {
                return static_cast<double>((static_cast<unsigned>(head[at]) << 24) | (head[at + 1] << 16) |
                                           (head[at + 2] << 8) | head[at + 3]);
            };
            s = {be(16), be(20)};
        }
        if (s.first <= 0 || s.second <= 0) {
            s = {0, 0};
            if (SurfacePtr surf{IMG_Load(file.c_str())})
                s = {static_cast<double>(surf->w), static_cast<double>(surf->h)};
        }
        if (s.first > 0 && s.second > 0) {
            s = {s.first / v, s.second / v};
            break;
        }
    }
    if (s.first <= 0 || s.second <= 0) {
        s = {0, 0};
        if (assetsArriving()) return s;  // not here yet: asked again later
        warnOnce("missing image: " + path + " (no readable file of it in " + assetsDir_ + ")");
    }
    sizes[path] = s;
    return s;
}

namespace {

// Made for every drawn picture each frame: the sizes' bytes as they are, not printed (in the
// page, printing two doubles was a tenth of a playing frame).
std::string pictureKey(const std::string& path, int want, double cw, double ch) {
    std::string key;
    key.reserve(path.size() + 2 + 2 * sizeof(double));
    key.append(path).append(1, '#').append(1, static_cast<char>('0' + want));
    key.append(reinterpret_cast<const char*>(&cw), sizeof cw).append(reinterpret_cast<const char*>(&ch), sizeof ch);
    return key;
}

// A sharper file's read of a picture already drawn (SdlRenderer::sharpen).
constexpr std::string_view kSharper = "#sharper";

}  // namespace

// The page's pictures on their way, but for the goal sheets: those draw what is in, and a
// sharper file of a picture on show, which waits for nothing.
int SdlRenderer::picturesArriving() const {
    int n = 0;
    for (const auto& [key, t] : textures)
        n += t.pageRead > 0 && t.arriving > 0 && !storedByRows(t.file) && !key.ends_with(kSharper);
    return n;
}

// A page shows its first screens from smaller files while the sharper ones arrive: a picture
// drawn from a smaller file is read again from a sharper one once the page has put one in
// (rkLoad.sharper counts those), by the page's decoder beside the drawing, and takes its place
// when all of it is in.
void SdlRenderer::sharpen(const std::string& key, int want) {
#ifdef __EMSCRIPTEN__
    Tex& t = textures.find(key)->second;
    if (t.pageRead > 0 || storedByRows(t.file)) return;
    const std::string next = key + std::string(kSharper);
    if (auto s = textures.find(next); s != textures.end()) {
        if (s->second.arriving > 0) return;
        Tex in = std::move(s->second);
        textures.erase(s);
        if (in.cells.empty() || in.variant <= t.variant) return;
        in.preloaded = t.preloaded;
        in.sharperSeen = t.sharperSeen;
        t = std::move(in);
        return;
    }
    const int sharper = EM_ASM_INT({ return Module.rkLoad ? Module.rkLoad.sharper | 0 : 0; });
    if (sharper == t.sharperSeen) return;
    t.sharperSeen = sharper;
    for (int v : variantOrder(want)) {
        if (v <= t.variant) break;
        if (FILE* f = std::fopen(imageFile(variantPath(t.path, v)).c_str(), "rb")) {
            std::fclose(f);
            readInPage(next, t.path, t.frameW, t.frameH, want);
            return;
        }
    }
#else
    (void)key, (void)want;
#endif
}

// The goal sheets too: their strips are taken in only in frames drawn. And a sheet left
// out while its reader was busy is drawn in the frame after it is read.
bool SdlRenderer::takingPictures() const {
    if (upload_.tex || !leftOut.empty() || partlyRead > 0) return true;
    for (const auto& [key, t] : textures)
        if (t.pageRead > 0 && t.arriving > 0) return true;
    return false;
}

void SdlRenderer::preload(const std::string& path, double frameW, double frameH, double scaleX, double scaleY) {
    if (!renderer || (!readAhead_ && !drawnOnce)) return;
    const int want = renderScale >= 3 ? 4 : (renderScale >= 1.5 ? 2 : 1);
    const std::string key = pictureKey(path, want, frameW, frameH);
    if (auto it = textures.find(key); it != textures.end()) {
        it->second.preloaded = sweeps;
        return;
    }
    // No thread to read on: the page's decoder takes a big sheet, the rest is read when first drawn.
    if (!kReaderThread) {
        readInPage(key, path, frameW, frameH, want);
        return;
    }
    if (pending.count(key)) return;
    auto where = [this](const std::string& rel) { return imageFile(rel); };
    // Software: a sheet's frames drawn at a scale known ahead are scaled to it here, off the
    // main thread, as drawing them would (the part then goes, as it would once drawn).
    std::optional<Fit> fit;
    if (softwareRenderer && frameW > 0 && frameH > 0 && scaleX > 0 && scaleY > 0)
        fit = Fit{static_cast<float>(frameW * (renderScale * scaleX)),
                  static_cast<float>(frameH * (renderScale * scaleY))};
    std::packaged_task<std::shared_ptr<Decoded>()> task(
        [where, path, want, frameW, frameH, fit] { return decodePicture(where, path, want, frameW, frameH, fit); });
    pending[key] = task.get_future().share();
    if (!reader) {
        reader = std::make_unique<Reader>();
        // An SDL thread: what SDL keeps for each thread (its error text) goes when it ends.
        reader->thread.reset(SDL_CreateThread(
            [](void* r) {
                static_cast<Reader*>(r)->run();
                return 0;
            },
            "picture reader", reader.get()));
    }
    if (!reader->thread) {
        task();  // no thread to be had: read it now
        return;
    }
    const bool ahead = frameW > 0 && scaleX > 0 && scaleY > 0;
    if (ahead) pendingAhead.insert(key);
    reader->add({key, std::move(task), ahead});
}

void SdlRenderer::Reader::add(Job job) {
    {
        std::lock_guard<std::mutex> lock(m);
        const auto behind =
            std::find_if(queue.begin(), queue.end(), [&job](const Job& j) { return j.rank() > job.rank(); });
        holdBack = holdBack || job.rank() == 0;
        queue.insert(behind, std::move(job));
    }
    cv.notify_one();
}

void SdlRenderer::Reader::drawn() {
    {
        std::lock_guard<std::mutex> lock(m);
        std::deque<Job> order;
        for (Job& j : queue)
            if (j.rank() == 0) j.hidden = true;
        for (int rank = 1; rank <= 3; ++rank)
            for (Job& j : queue)
                if (j.rank() == rank) order.push_back(std::move(j));
        queue = std::move(order);
        holdBack = false;
    }
    cv.notify_one();
}

void SdlRenderer::Reader::hurry(const std::string& key) {
    std::lock_guard<std::mutex> lock(m);
    const auto it = std::find_if(queue.begin(), queue.end(), [&key](const Job& j) { return j.key == key; });
    if (it != queue.end()) std::rotate(queue.begin(), it, it + 1);
}

std::optional<std::packaged_task<std::shared_ptr<SdlRenderer::Decoded>()>> SdlRenderer::Reader::next() {
    std::lock_guard<std::mutex> lock(m);
    if (queue.empty() || queue.front().rank() != 0) return std::nullopt;
    auto task = std::move(queue.front().task);
    queue.pop_front();
    return task;
}

void SdlRenderer::Reader::run() {
    for (;;) {
        std::packaged_task<std::shared_ptr<Decoded>()> task;
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return stop || due(); });
            if (stop) return;
            task = std::move(queue.front().task);
            queue.pop_front();
        }
        task();
    }
}

std::optional<std::packaged_task<std::shared_ptr<SdlRenderer::Decoded>()>> SdlRenderer::Reader::take(
    const std::string& key) {
    std::lock_guard<std::mutex> lock(m);
    const auto it = std::find_if(queue.begin(), queue.end(), [&key](const Job& j) { return j.key == key; });
    if (it == queue.end()) return std::nullopt;
    auto task = std::move(it->task);
    // A frame draws in about the order its objects were made: what was asked for before
    // this and is still waiting is not drawn yet (hidden, faded out), so the thread reads
    // what comes after first, alongside this frame, then the sheets asked for ahead.
    for (auto j = queue.begin(); j != it; ++j)
        if (j->rank() == 0) j->hidden = true;
    std::deque<Job> order;
    for (int rank = 0; rank <= 3; ++rank)
        for (Job& j : queue)
            if (j.task.valid() && j.rank() == rank) order.push_back(std::move(j));
    queue = std::move(order);
    return task;
}

SdlRenderer::Reader::~Reader() {
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
        queue.clear();
    }
    cv.notify_one();
    thread.reset();
}

bool SdlRenderer::stillReading(const std::string& path, double frameW, double frameH) {
    if (pendingAhead.empty()) return false;
    const int want = renderScale >= 3 ? 4 : (renderScale >= 1.5 ? 2 : 1);
    const std::string key = pictureKey(path, want, frameW, frameH);
    if (!pendingAhead.count(key)) return false;
    const auto p = pending.find(key);
    if (p == pending.end() || p->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return false;
    if (reader) reader->hurry(key);
    leftOut.insert(key);
    return true;
}

SdlRenderer::Tex* SdlRenderer::texture(const std::string& path, double frameW, double frameH, int frame) {
    // The @2x file from 1.5 pixels per unit, the @4x file from 3.
    const int want = renderScale >= 3 ? 4 : (renderScale >= 1.5 ? 2 : 1);
    const std::string key = pictureKey(path, want, frameW, frameH);
    auto it = textures.find(key);
#ifdef __EMSCRIPTEN__
    // Asked for ahead and none of it in yet: read here, unless it is a sheet stored by rows
    // (a goal burst), which draws the frames that are in.
    if (it != textures.end() && it->second.pageRead > 0 &&
        it->second.arriving == static_cast<int>(it->second.cells.size()) && !storedByRows(it->second.file)) {
        dropPageSheet(it->second.pageRead);
        textures.erase(it);
        it = textures.end();
    }
    if (it != textures.end() && it->second.variant < want) sharpen(key, want);
#endif
    if (it != textures.end()) return it->second.cells.empty() ? nullptr : &it->second;
    std::shared_ptr<Decoded> d;
    std::shared_future<std::shared_ptr<Decoded>> rest;  // the whole sheet, when d is a frame of it
    bool preloaded = false;
    if (auto p = pending.find(key); p != pending.end()) {
        // Needed now: read it here unless the reader has begun it.
        if (auto task = reader ? reader->take(key) : std::nullopt) {
            // A sheet read a frame at a time: the frame shown now here, all of it on the reader.
            std::shared_ptr<Decoded> first;
            if (frame >= 0 && !pendingAhead.count(key)) {
                first = decodePicture([this](const std::string& rel) { return imageFile(rel); }, path, want, frameW,
                                      frameH, std::nullopt, frame);
                const bool partial = std::any_of(first->cells.begin(), first->cells.end(),
                                                 [](const Decoded::Part& c) { return c.absent; });
                if (partial) {
                    Reader::Job all{key, std::move(*task), false};
                    all.rest = true;
                    reader->add(std::move(all));
                }
                task.reset();  // on the reader, or all of it read already
            }
            if (task) (*task)();
            if (first) d = first;
        }
        if (d && std::any_of(d->cells.begin(), d->cells.end(), [](const Decoded::Part& c) { return c.absent; })) {
            rest = p->second;
        } else if (!d) {
            // While the reader is on it, this thread reads what the frame shows next.
            while (reader && p->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                if (auto task = reader->next())
                    (*task)();
                else
                    break;
            d = p->second.get();
        }
        pending.erase(p);
        pendingAhead.erase(key);
        leftOut.erase(key);
        preloaded = true;
    } else {
        d = decodePicture([this](const std::string& rel) { return imageFile(rel); }, path, want, frameW, frameH);
#ifdef __EMSCRIPTEN__
        EM_ASM({
            if (Module.rkPictures) Module.rkPictures.onSpot++;
        });
#endif
    }
    Tex t;
    t.w = d->w;
    t.h = d->h;
    t.variant = d->variant;
    t.opaque = d->opaque;
    t.file = d->file;
    t.path = path;
    t.frameW = frameW;
    t.frameH = frameH;
    t.cw = frameW > 0 ? static_cast<int>(std::lround(frameW * d->variant)) : d->w;
    t.ch = frameH > 0 ? static_cast<int>(std::lround(frameH * d->variant)) : d->h;
    if (preloaded) t.preloaded = sweeps;
    for (Decoded::Part& part : d->cells) {
        Cell c;
        c.info = part.info;
        c.pixels = std::move(part.pixels);
        c.uniform = part.uniform;
        c.absent = part.absent;
        c.scaled = std::move(part.scaled);
        part.scaled = {};
        t.cells.push_back(std::move(c));
    }
    d->cells.clear();
    if (rest.valid()) {
        t.rest = rest;
        ++partlyRead;
    }
    if (t.cells.empty() && assetsArriving()) return nullptr;  // not here yet: asked again later
    // Named by the file that was read, or that was there and could not be.
    if (!d->problem.empty())
        warnOnce("image " + d->problem + (t.cells.empty() ? "" : "; drawn from " + t.file));
    else if (t.cells.empty())
        warnOnce("missing image: " + path + " (no file of it in " + assetsDir_ + ")");
    Tex& stored = textures[key] = std::move(t);
    judgeAhead(stored);
    return stored.cells.empty() ? nullptr : &stored;
}

bool SdlRenderer::takeRest(Tex& t) {
    if (!t.rest.valid() || t.rest.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    const std::shared_ptr<Decoded> d = t.rest.get();
    t.rest = {};
    --partlyRead;
    t.opaque = d->opaque;
    for (size_t i = 0; i < t.cells.size() && i < d->cells.size(); ++i) {
        Cell& c = t.cells[i];
        if (!c.absent) continue;
        Decoded::Part& part = d->cells[i];
        c.info = part.info;
        c.pixels = std::move(part.pixels);
        c.uniform = part.uniform;
        c.scaled = std::move(part.scaled);
        part.scaled = {};
        c.absent = false;
    }
    // Read short of some frames (the file went): they draw nothing.
    for (Cell& c : t.cells)
        if (c.absent) {
            c.absent = false;
            c.info.box.w = 0;
        }
    return true;
}

void SdlRenderer::sweep(const std::set<std::string>& shown, const std::set<std::uint64_t>& liveLayers) {
    leftOut.clear();  // a frame that shows one again says so again
    for (auto it = textures.begin(); it != textures.end();) {
        const std::string path = it->first.substr(0, it->first.find('#'));
        if (shown.count(path) || it->second.preloaded == sweeps) {
            ++it;
            continue;
        }
#ifdef __EMSCRIPTEN__
        if (it->second.pageRead > 0) dropPageSheet(it->second.pageRead);
#endif
        if (it->second.rest.valid()) --partlyRead;
        it = textures.erase(it);
    }
    for (auto it = layers.begin(); it != layers.end();) {
        if (liveLayers.count(it->first)) {
            ++it;
            continue;
        }
        it = layers.erase(it);
    }
    ++sweeps;
#ifdef __GLIBC__
    malloc_trim(0);  // what the removed scene alone used goes back to the system
#endif
}

bool SdlRenderer::readAgain(const std::string& path) const {
    for (const auto& [key, t] : textures)
        if (t.path == path && t.reread) return true;
    return false;
}

bool SdlRenderer::holdsPicture(const std::string& path) const {
    for (const auto& [key, t] : textures)
        if (t.path == path) return true;
    return false;
}

// The cell's visible part, read again from the file when it was let go.
bool SdlRenderer::restorePixels(Tex& t, Cell& c) {
    if (c.pixels) return true;
    if (!c.uniform) {
        auto d = decodePicture([this](const std::string& rel) { return imageFile(rel); }, t.path, t.variant, t.frameW,
                               t.frameH);
        t.reread = true;
        for (size_t i = 0; i < t.cells.size() && i < d->cells.size(); ++i) {
            Cell& cell = t.cells[i];
            Decoded::Part& part = d->cells[i];
            if (cell.pixels || cell.absent) continue;
            cell.pixels = std::move(part.pixels);
            cell.uniform = part.uniform;
        }
    }
    // A part of one colour is made whole again: the same pixels, no reading.
    if (!c.pixels && c.uniform) c.pixels = uniformPart(*c.uniform, c.info.box);
    c.uniform.reset();
    return c.pixels != nullptr;
}

}  // namespace rk::engine::platform

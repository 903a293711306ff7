// assetgen OUTDIR: draws and synthesises every file the game loads into OUTDIR,
// the same bytes on every run, plus a manifest and a contact sheet for review.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "draw.hpp"
#include "images.hpp"
#include "png.hpp"
#include "sounds.hpp"
#include "webp.hpp"

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

struct FontCopy {
    const char* source;
    const char* target;
    const char* package;
};
// The score font is the seven-segment DSEG; the engine asks for it by the name
// "DS-Digital-Bold". The UI font also draws every label in the images.
const FontCopy kFonts[] = {
    {"/usr/share/fonts/truetype/dseg/DSEG7Classic-Bold.ttf", "fonts/DS-Digital-Bold.ttf", "fonts-dseg"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts/default.ttf", "fonts-dejavu-core"},
};
// The page's favicon.ico, made from the 32 px icon.
const char* const kFavicon = "web/favicon.ico";
const char* const kFaviconPng = "web/favicon-32.png";
// Largest first, so no big job starts last and holds everyone up.
const double kScales[] = {4, 2, 1};

// The game asks for "X.png"; the file is "X.webp" (the engine looks for it first), with
// the @2x/@4x suffix before the extension.
std::string variantPath(const std::string& path, double scale) {
    const std::string stem = path.substr(0, path.rfind('.'));
    return stem + (scale == 1 ? "" : "@" + std::to_string(static_cast<int>(scale)) + "x") + ".webp";
}

// The goal bursts are the biggest see-through sheets: their colour is stored alone (X.rgb.webp)
// and their alpha as one grey PNG per row of frames (X.a0.png, ...), read a row at a time.
bool storedByRows(const ImageSpec& image) { return image.path.find("goalAnimation") != std::string::npos; }

std::string filePath(const ImageSpec& image, double scale) {
    const std::string webp = variantPath(image.path, scale);
    return storedByRows(image) ? webp.substr(0, webp.size() - 5) + ".rgb.webp" : webp;
}

std::vector<std::string> alphaPaths(const ImageSpec& image, double scale) {
    std::vector<std::string> out;
    if (!storedByRows(image)) return out;
    const std::string webp = variantPath(image.path, scale), stem = webp.substr(0, webp.size() - 5);
    for (int r = 0; r < sheetRows(image.frames, image.w); ++r) out.push_back(stem + ".a" + std::to_string(r) + ".png");
    return out;
}

// Pictures made of light, where lossy WebP looks the same as the drawing: glows, halos,
// the goal bursts, the currents, the table, the rocket and the full-screen backgrounds
// (the game's splash carries its glowing title). Anything with hard edges or words to
// read (buttons, labels, mallets, the ad cards and banners) stays lossless. The number
// is the first quality tried.
int lossyQuality(const std::string& path) {
    static const std::pair<const char*, int> kLossy[] = {
        {"Glow", 80},       {"goalAnimation", 80},       {"current_", 85},     {"Images/splash.png", 85},
        {"MorvSplash", 85}, {"Images/resultScreen", 85}, {"Images/table", 85}, {"rocket-hd", 85},
    };
    for (const auto& [part, q] : kLossy)
        if (path.find(part) != std::string::npos) return q;
    return 0;
}

struct QualityLine {
    std::string file;
    Stored stored;
};
std::mutex qualityMutex;
std::vector<QualityLine> quality;

void ensureParent(const fs::path& file) { fs::create_directories(file.parent_path()); }

void renderImage(const ImageSpec& image, double scale, const fs::path& out) {
    const int cols = sheetColumns(image.frames, image.w), rows = sheetRows(image.frames, image.w);
    const int fw = static_cast<int>(image.w * scale), fh = static_cast<int>(image.h * scale);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cols * fw, rows * fh);
    cairo_t* cr = cairo_create(sheet);
    for (int f = 0; f < image.frames; ++f) {
        Canvas frame(image.w, image.h, scale);
        image.draw(frame, f);
        cairo_surface_flush(frame.surface());
        cairo_set_source_surface(cr, frame.surface(), (f % cols) * fw, (f / cols) * fh);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    const std::string name = filePath(image, scale);
    const fs::path whole = out / variantPath(image.path, scale);
    ensureParent(whole);
    try {
        const Stored stored = writeWebp(whole.string(), sheet, lossyQuality(image.path));
        if (storedByRows(image)) {
            std::vector<std::string> alpha;
            for (const std::string& a : alphaPaths(image, scale)) alpha.push_back((out / a).string());
            splitByRows(whole.string(), (out / name).string(), fh, alpha);
            fs::remove(whole);
        }
        std::lock_guard<std::mutex> lock(qualityMutex);
        quality.push_back({name, stored});
    } catch (...) {
        cairo_surface_destroy(sheet);
        throw;
    }
    cairo_surface_destroy(sheet);
}

void writeText(const fs::path& file, const std::string& text) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + file.string());
}

// For review: how each picture was stored and, when lossy, how close it stayed to the
// drawing (structural similarity, 1 is the same).
void writeQualityReport(const fs::path& out) {
    std::sort(quality.begin(), quality.end(), [](auto& a, auto& b) { return a.file < b.file; });
    std::ostringstream t;
    t << "# file, bytes, storage, structural similarity to the drawing (lowest channel)\n";
    for (const QualityLine& q : quality) {
        char line[256];
        if (q.stored.lossy)
            std::snprintf(line, sizeof line, "%s %zu lossy-q%d %.4f\n", q.file.c_str(), q.stored.bytes,
                          q.stored.quality, q.stored.ssim);
        else
            std::snprintf(line, sizeof line, "%s %zu lossless 1\n", q.file.c_str(), q.stored.bytes);
        t << line;
    }
    writeText(out / "image_quality.txt", t.str());
}

void renderSound(const SoundSpec& sound, const fs::path& out, double& seconds, int& channels) {
    const Pcm pcm = sound.synthesise();
    seconds = pcm.seconds();
    channels = pcm.channels;
    const fs::path file = out / sound.path;
    ensureParent(file);
    if (file.extension() == ".wav")
        writeWav(file.string(), pcm);
    else
        writeMp3(file.string(), pcm, {sound.kbps, sound.music});
}

// Runs the jobs on all cores; each job writes its own file, so the order in
// which they finish changes nothing in the output.
std::vector<std::string> runAll(const std::vector<std::function<void()>>& jobs) {
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::vector<std::string> errors;
    auto worker = [&] {
        for (std::size_t i; (i = next++) < jobs.size();) {
            try {
                jobs[i]();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(m);
                errors.push_back(e.what());
            }
        }
    };
    const unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    std::sort(errors.begin(), errors.end());
    return errors;
}

std::string jsonString(const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o + "\"";
}

void writeManifest(const fs::path& out, const std::vector<ImageSpec>& images, const std::vector<SoundSpec>& sounds,
                   const std::vector<double>& seconds, const std::vector<int>& channels) {
    std::ostringstream j;
    j << "{\n  \"images\": [\n";
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ImageSpec& s = images[i];
        const int cols = sheetColumns(s.frames, s.w), rows = sheetRows(s.frames, s.w);
        j << "    {\"path\": " << jsonString(s.path) << ", \"width\": " << cols * s.w << ", \"height\": " << rows * s.h;
        if (s.frames > 1)
            j << ", \"frames\": " << s.frames << ", \"frameWidth\": " << s.w << ", \"frameHeight\": " << s.h
              << ", \"columns\": " << cols;
        j << ", \"files\": [" << jsonString(filePath(s, 1)) << ", " << jsonString(filePath(s, 2)) << ", "
          << jsonString(filePath(s, 4)) << "]";
        if (storedByRows(s)) {
            j << ", \"alpha\": [";
            for (double scale : {1, 2, 4}) {
                j << (scale > 1 ? ", [" : "[");
                const std::vector<std::string> alpha = alphaPaths(s, scale);
                for (std::size_t k = 0; k < alpha.size(); ++k) j << (k ? ", " : "") << jsonString(alpha[k]);
                j << "]";
            }
            j << "]";
        }
        j << "}" << (i + 1 < images.size() ? "," : "") << "\n";
    }
    j << "  ],\n  \"sounds\": [\n";
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.4f", seconds[i]);
        j << "    {\"path\": " << jsonString(sounds[i].path) << ", \"seconds\": " << secs
          << ", \"channels\": " << channels[i] << ", \"loop\": " << (sounds[i].music ? "true" : "false") << "}"
          << (i + 1 < sounds.size() ? "," : "") << "\n";
    }
    j << "  ],\n  \"fonts\": [";
    for (std::size_t i = 0; i < std::size(kFonts); ++i) j << (i ? ", " : "") << jsonString(kFonts[i].target);
    j << "],\n  \"web\": [";
    for (const WebIcon& icon : webIcons()) j << jsonString(icon.path) << ", ";
    j << jsonString(kFavicon) << "],\n  \"review\": [\"contact_sheet.png\", \"image_quality.txt\"]\n}\n";
    writeText(out / "manifest.json", j.str());
}

// Pictures on one dark page, each named underneath: in rows as wide as the page, or
// `columns` to a row when that is given.
struct SheetItem {
    std::string file, label;
    std::vector<std::string> alpha;  // the grey PNGs of its rows, when stored so
};
// A picture taller than maxH is drawn scaled down to it.
void writeSheet(const fs::path& file, const std::vector<SheetItem>& items, double pageW, int columns = 0,
                double maxH = 0) {
    struct Cell {
        cairo_surface_t* img;
        std::string name;
        double x, y, w, h, scale;
    };
    const double pad = 18, labelH = 16;
    std::vector<Cell> cells;
    Canvas measure(1, 1, 1);
    useUiFont(measure.cr(), 9);
    double x = pad, y = pad, rowH = 0, widest = 0;
    for (const SheetItem& s : items) {
        // Read back from the files, so the sheet shows what the game draws.
        cairo_surface_t* img = fs::path(s.file).extension() == ".webp"
                                   ? readWebp(s.file, s.alpha)
                                   : cairo_image_surface_create_from_png(s.file.c_str());
        if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
            for (Cell& c : cells) cairo_surface_destroy(c.img);
            cairo_surface_destroy(img);
            throw std::runtime_error("cannot read " + s.file + " for the contact sheet");
        }
        const double ih = cairo_image_surface_get_height(img);
        const double scale = maxH > 0 && ih > maxH ? maxH / ih : 1;
        const double w = cairo_image_surface_get_width(img) * scale, h = ih * scale;
        cairo_text_extents_t label;
        cairo_text_extents(measure.cr(), s.label.c_str(), &label);
        const double cellW = std::max(w, label.x_advance);
        const bool full = columns > 0 ? !cells.empty() && cells.size() % columns == 0 : x + cellW > pageW - pad;
        if (full) {
            x = pad;
            y += rowH + labelH + pad;
            rowH = 0;
        }
        cells.push_back({img, s.label, x, y, w, h, scale});
        x += cellW + pad;
        widest = std::max(widest, x);
        rowH = std::max(rowH, h);
    }
    if (columns > 0) pageW = widest;
    const double pageH = y + rowH + labelH + pad;
    Canvas page(pageW, pageH, 1);
    cairo_t* cr = page.cr();
    cairo_set_source_rgb(cr, 0.055, 0.055, 0.075);
    cairo_paint(cr);
    for (const Cell& c : cells) {
        cairo_rectangle(cr, c.x - 0.5, c.y - 0.5, c.w + 1, c.h + 1);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, c.scale, c.scale);
        cairo_set_source_surface(cr, c.img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        useUiFont(cr, 9);
        cairo_set_source_rgb(cr, 0.78, 0.80, 0.88);
        cairo_move_to(cr, c.x, c.y + c.h + 12);
        cairo_show_text(cr, c.name.c_str());
        cairo_surface_destroy(c.img);
    }
    writePng(file.string(), page.surface());
}

// Every 1x image on one dark page, sheets whole, each named underneath.
void writeContactSheet(const fs::path& out, const std::vector<ImageSpec>& images) {
    std::vector<SheetItem> items;
    for (const ImageSpec& s : images) {
        std::vector<std::string> alpha;
        for (const std::string& a : alphaPaths(s, 1)) alpha.push_back((out / a).string());
        items.push_back({(out / filePath(s, 1)).string(), s.path, alpha});
    }
    writeSheet(out / "contact_sheet.png", items, 2000);
}

// `assetgen --sheet OUT.png COLUMNS PICTURE...`: pictures made elsewhere (the game's
// screenshots), COLUMNS to a row, each named by its file name.
int sheet(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: assetgen --sheet OUT.png COLUMNS PICTURE...\n");
        return 2;
    }
    const int columns = std::atoi(argv[3]);
    if (columns <= 0) {
        std::fprintf(stderr, "assetgen: COLUMNS must be a whole number above 0, not \"%s\"\n", argv[3]);
        return 2;
    }
    std::string error;
    if (!loadUiFont(kFonts[1].source, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    std::vector<SheetItem> items;
    for (int i = 4; i < argc; ++i) items.push_back({argv[i], fs::path(argv[i]).stem().string()});
    writeSheet(argv[2], items, 0, columns, 320);
    releaseUiFont();
    std::printf("assetgen: %zu pictures into %s\n", items.size(), argv[2]);
    return 0;
}

int run(const fs::path& out) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    for (const FontCopy& f : kFonts)
        if (!fs::is_regular_file(f.source)) {
            std::fprintf(stderr, "assetgen: missing font %s (Debian package %s)\n", f.source, f.package);
            return 1;
        }
    std::string error;
    if (!loadUiFont(kFonts[1].source, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    fs::create_directories(out);

    const std::vector<ImageSpec> images = allImages();
    const std::vector<SoundSpec> sounds = allSounds();
    std::vector<double> seconds(sounds.size());
    std::vector<int> channels(sounds.size());
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < sounds.size(); ++i)
        jobs.push_back([&, i] { renderSound(sounds[i], out, seconds[i], channels[i]); });
    for (double scale : kScales)
        for (const ImageSpec& image : images) jobs.push_back([&image, scale, &out] { renderImage(image, scale, out); });
    for (const WebIcon& icon : webIcons())
        jobs.push_back([icon, &out] {
            const fs::path file = out / icon.path;
            ensureParent(file);
            renderWebIcon(icon, file.string());
        });
    std::vector<std::string> errors = runAll(jobs);
    for (const FontCopy& f : kFonts) {
        try {
            const fs::path target = out / f.target;
            ensureParent(target);
            fs::copy_file(f.source, target, fs::copy_options::overwrite_existing);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    if (errors.empty()) {
        try {
            writeIco((out / kFavicon).string(), (out / kFaviconPng).string());
            writeContactSheet(out, images);
            writeQualityReport(out);
            // Last: the build takes the manifest as the mark of a complete run.
            writeManifest(out, images, sounds, seconds, channels);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    releaseUiFont();
    for (const std::string& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
    if (!errors.empty()) return 1;
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("assetgen: %zu images (x%zu scales), %zu sounds, %zu fonts into %s in %.2f s\n", images.size(),
                std::size(kScales), sounds.size(), std::size(kFonts), out.c_str(), secs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::string(argv[1]) == "--sheet") return sheet(argc, argv);
        if (argc != 2) {
            std::fprintf(stderr, "usage: assetgen OUTDIR | assetgen --sheet OUT.png COLUMNS PICTURE...\n");
            return 2;
        }
        return run(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
}

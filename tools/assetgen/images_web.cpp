// The web page's icons: the home-screen icon, its maskable and Apple forms and the
// favicon, all one picture of the rink's own mallet striking the puck.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "images.hpp"
#include "png.hpp"

namespace assetgen {

namespace {

using namespace palette;

// The icon is drawn on a square of 100 units whatever its pixel size.
constexpr double kSide = 100;

// Draws art (drawn at its own size, centred on artX, artY in its units) scaled by k
// onto the icon, centred on x, y; rendered at the icon's resolution so nothing is
// resampled.
void placeArt(Canvas& icon, double artW, double artH, double artX, double artY, double x, double y, double k,
              const std::function<void(Canvas&)>& draw) {
    Canvas art(artW, artH, k * icon.scale());
    draw(art);
    cairo_surface_flush(art.surface());
    cairo_t* cr = icon.cr();
    cairo_save(cr);
    cairo_translate(cr, x - artX * k, y - artY * k);
    cairo_scale(cr, k / art.scale(), k / art.scale());
    cairo_set_source_surface(cr, art.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void drawIcon(Canvas& c, bool fullBleed) {
    cairo_t* cr = c.cr();
    // A home screen cuts its own shape out of a full-bleed icon; every other one is a
    // rounded tile of its own.
    const double inset = fullBleed ? 0 : 3, radius = fullBleed ? 0 : 22;
    if (!fullBleed) {
        roundedRect(cr, inset, inset, kSide - 2 * inset, kSide - 2 * inset, radius);
        cairo_clip(cr);
    }

    // The table's colours: violet night, the top goal's magenta, the bottom one's cyan.
    paintTableNight(cr, kSide);
    radialFill(cr, 50, 0, 70, magenta, [](double r) { return 0.22 * (1 - r / 70); });
    radialFill(cr, 50, kSide, 70, cyan, [](double r) { return 0.18 * (1 - r / 70); });

    // Centre line and circle.
    neonStroke(
        c,
        [](cairo_t* k) {
            cairo_new_path(k);
            cairo_move_to(k, -5, 50);
            cairo_line_to(k, kSide + 5, 50);
        },
        violet, 1.6, 1.0);
    neonStroke(
        c,
        [](cairo_t* k) {
            cairo_new_path(k);
            cairo_arc(k, 50, 50, 24, 0, 2 * M_PI);
        },
        violet, 1.6, 1.0);

    // The puck flies off the mallet towards the top goal, leaving a streak. Both stay
    // inside the circle of radius 40 that every mask keeps.
    const double puckX = 65, puckY = 35, malletX = 37, malletY = 62;
    cairo_pattern_t* trail = cairo_pattern_create_linear(malletX + 8, malletY - 7, puckX, puckY);
    cairo_pattern_add_color_stop_rgba(trail, 0, cyan.r, cyan.g, cyan.b, 0);
    cairo_pattern_add_color_stop_rgba(trail, 1, cyan.r, cyan.g, cyan.b, 0.85);
    addGlow(c, 2.5, 0.9, [&](cairo_t* k) {
        const double nx = 0.66 * 1.4, ny = 0.75 * 1.4;  // across the flight
        cairo_move_to(k, malletX + 8, malletY - 7);
        cairo_line_to(k, puckX + 6 * nx, puckY + 6 * ny);
        cairo_line_to(k, puckX - 6 * nx, puckY - 6 * ny);
        cairo_close_path(k);
        cairo_set_source(k, trail);
        cairo_fill(k);
    });
    cairo_pattern_destroy(trail);
    placeArt(c, 145, 144, 72.5, 72, puckX, puckY, 10.5 / 16.5, [](Canvas& a) { drawPuck(a, 0); });
    placeArt(c, 75, 75, 37.5, 37.5, malletX, malletY, 21.0 / 35.0, [](Canvas& a) { drawMallet(a, 2, yellow); });

    if (!fullBleed) {
        cairo_reset_clip(cr);
        neonStroke(
            c,
            [=](cairo_t* k) {
                cairo_new_path(k);
                roundedRect(k, inset + 1.2, inset + 1.2, kSide - 2 * inset - 2.4, kSide - 2 * inset - 2.4,
                            radius - 1.2);
            },
            magenta, 1.4, 0.5);
    }
}

}  // namespace

std::vector<WebIcon> webIcons() {
    return {
        {"web/icon-192.png", 192, false},         {"web/icon-512.png", 512, false},
        {"web/icon-maskable-512.png", 512, true}, {"web/apple-touch-icon.png", 180, true},
        {"web/favicon-32.png", 32, false},
    };
}

void renderWebIcon(const WebIcon& icon, const std::string& file) {
    Canvas c(kSide, kSide, icon.px / kSide);
    drawIcon(c, icon.fullBleed);
    writePng(file, c.surface());
}

void writeIco(const std::string& file, const std::string& pngFile) {
    std::ifstream in(pngFile, std::ios::binary);
    const std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || png.size() < 24) throw std::runtime_error("cannot read back " + pngFile);
    // The PNG's own header holds its size, big-endian, at bytes 16 to 23.
    auto be32 = [&](int at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<unsigned char>(png[at + 3]);
    };
    const std::uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 256 || h > 256) throw std::runtime_error(pngFile + " is too large for an icon file");
    std::vector<unsigned char> head;
    auto le16 = [&](unsigned v) {
        head.push_back(v & 255);
        head.push_back((v >> 8) & 255);
    };
    auto le32 = [&](std::uint32_t v) {
        le16(v & 0xffff);
        le16(v >> 16);
    };
    le16(0);  // reserved
    le16(1);  // an icon
    le16(1);  // one image
    head.push_back(w == 256 ? 0 : w);
    head.push_back(h == 256 ? 0 : h);
    head.push_back(0);  // no palette
    head.push_back(0);
    le16(1);   // planes
    le16(32);  // bits per pixel
    le32(static_cast<std::uint32_t>(png.size()));
    le32(22);  // the image follows this header
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
}

}  // namespace assetgen

/*
 * Stores pictures as WebP and reads them back as cairo surfaces. Writing encodes a lossless
 * version first, then searches for a smaller lossy one that is still close enough when decoded and
 * measured. A lossy file can afterwards be split into a colour-only WebP and grey PNG bands of
 * alpha, and reading joins these again. Pixels are straight, not premultiplied, while they pass
 * through libwebp, and are premultiplied only for measuring and for cairo.
 */
#include "webp.hpp"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "png.hpp"

namespace assetgen {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Quality 0 selects lossless; any other value is the lossy quality. The pixels must be straight
// RGBA in rows of w * 4 bytes without padding.
Bytes encode(const Bytes& rgba, int w, int h, int quality) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw std::runtime_error("libwebp version mismatch");
    if (quality == 0) {
        // Lossless: level 6 of 9 is within a few per cent of the best at a fraction of
        // the time on the big sheets.
        WebPConfigLosslessPreset(&config, 6);
        // Colours under fully transparent pixels are never seen: let the encoder choose.
        config.exact = 0;
    } else {
        config.quality = static_cast<float>(quality);
        config.method = 6;
        config.alpha_quality = 100;  // the alpha plane stays lossless: edges do not ring
        config.use_sharp_yuv = 1;    // saturated neon on black keeps its colour at edges
    }
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) throw std::runtime_error("libwebp version mismatch");
    // Has to be set before the import, which otherwise converts the pixels to YUV and loses colour
    // even for a lossless file.
    pic.use_argb = 1;
    pic.width = w;
    pic.height = h;
    if (!WebPPictureImportRGBA(&pic, rgba.data(), w * 4)) throw std::runtime_error("out of memory");
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const bool ok = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    // The output is copied before the writer's memory is released, and the error is thrown only
    // after both the picture and the writer have been freed.
    Bytes out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!ok) throw std::runtime_error("WebP encoder error " + std::to_string(pic.error_code));
    return out;
}

// A file that cannot be opened gives the same empty result as an empty one; both callers turn that
// into a failure of their own.
Bytes readFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    Bytes bytes;
    if (!file) return bytes;
    std::uint8_t buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file.get())) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    // Flushing here brings out errors in buffered data while they can still be reported, since the
    // result of the closing fclose is dropped.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace

double ssimRgba(const unsigned char* a, const unsigned char* b, int w, int h) {
    constexpr int kWin = 8, kStep = 4;
    // These constants keep the division defined in dark or flat windows: two black windows give c1
    // * c2 / (c1 * c2) = 1.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double sum[4] = {0, 0, 0, 0};
    long windows = 0;
    auto value = [](const unsigned char* p, int ch) {
        return ch == 3 ? p[3] : p[ch] * (p[3] / 255.0);  // premultiplied: what is drawn
    };
    for (int y0 = 0; y0 + kWin <= h; y0 += kStep)
        for (int x0 = 0; x0 + kWin <= w; x0 += kStep) {
            // Windows transparent in both images are skipped, as their perfect score would hide
            // damage elsewhere. A pixel visible in just one image is enough to count the window.
            bool visible = false;
            for (int y = y0; y < y0 + kWin && !visible; ++y)
                for (int x = x0; x < x0 + kWin; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4 + 3;
                    if (a[i] || b[i]) {
                        visible = true;
                        break;
                    }
                }
            if (!visible) continue;
            ++windows;
            for (int ch = 0; ch < 4; ++ch) {
                double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
                for (int y = y0; y < y0 + kWin; ++y)
                    for (int x = x0; x < x0 + kWin; ++x) {
                        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                        const double va = value(a + i, ch), vb = value(b + i, ch);
                        sa += va;
                        sb += vb;
                        saa += va * va;
                        sbb += vb * vb;
                        sab += va * vb;
                    }
                const double n = kWin * kWin, ma = sa / n, mb = sb / n;
                // Variance and covariance come from the running sums, as the mean of the products
                // less the product of the means. For flat windows of 100 and 102 they are 0, and
                // the score is 20406.5 / 20410.5, about 0.9998.
                const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
                sum[ch] += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            }
        }
    // No window counted, as in a wholly transparent picture, means no visible difference, and the
    // division below is avoided.
    if (windows == 0) return 1.0;
    return *std::min_element(sum, sum + 4) / windows;
}

Stored writeWebp(const std::string& path, cairo_surface_t* surface, int lossyQuality) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const Bytes rgba = straightRgba(surface);
    // The lossless file is both the fallback and the size a lossy one has to beat.
    const Bytes lossless = encode(rgba, w, h, 0);
    Stored best{.bytes = lossless.size()};
    Bytes kept = lossless;
    // Starting at 80 this tries 80, 85, 90 and 95. A start of 0 skips the loop and keeps the
    // lossless file.
    for (int q = lossyQuality; q > 0 && q <= 95; q += 5) {
        Bytes lossy = encode(rgba, w, h, q);
        if (lossy.size() >= kept.size()) break;  // higher qualities only grow
        int dw = 0, dh = 0;
        // Measures what a reader will really get, by decoding to the same straight RGBA layout as
        // the source.
        std::unique_ptr<std::uint8_t, void (*)(void*)> back(WebPDecodeRGBA(lossy.data(), lossy.size(), &dw, &dh),
                                                            WebPFree);
        if (!back || dw != w || dh != h) throw std::runtime_error("cannot decode the lossy " + path);
        const double s = ssimRgba(rgba.data(), back.get(), w, h);
        // The first quality to pass is the lowest tried, so the search stops there.
        if (s >= kMinSsim) {
            best = {.lossy = true, .quality = q, .ssim = s, .bytes = lossy.size()};
            kept = std::move(lossy);
            break;
        }
    }
    writeFile(path, kept);
    return best;
}

void splitByRows(const std::string& path, const std::string& colourPath, int rowHeight,
                 const std::vector<std::string>& alphaPaths) {
    const Bytes whole = readFile(path);
    // The lossy colour is the file's "VP8 " chunk: the same data in a file of its own.
    Bytes colour;
    // Chunks follow the 12-byte RIFF header, each with a 4-byte tag, a little-endian size and its
    // data.
    for (std::size_t at = 12; at + 8 <= whole.size();) {
        const std::uint32_t size = whole[at + 4] | whole[at + 5] << 8 | whole[at + 6] << 16 | whole[at + 7] << 24;
        // Odd-sized data is padded by one byte that the size does not count: size 5 moves on by 8
        // + 5 + 1 = 14.
        const std::size_t next = at + 8 + size + (size & 1);
        // The space in the tag matters, since it tells lossy data from the VP8L and VP8X chunks.
        // The bound rejects a chunk cut short by the end of the file.
        if (std::equal(whole.begin() + at, whole.begin() + at + 4, "VP8 ") && next <= whole.size()) {
            colour = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
            colour.insert(colour.end(), whole.begin() + at, whole.begin() + next);
            // The header was laid down with a zero size; the real one, known now, leaves out the
            // tag and the size field itself.
            const std::uint32_t riff = static_cast<std::uint32_t>(colour.size() - 8);
            for (int i = 0; i < 4; ++i) colour[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
            break;
        }
        at = next;
    }
    if (colour.empty()) throw std::runtime_error(path + " holds no lossy colour to store apart");
    int w = 0, h = 0, cw = 0, ch = 0;
    std::unique_ptr<std::uint8_t, void (*)(void*)> px(WebPDecodeBGRA(whole.data(), whole.size(), &w, &h), WebPFree);
    std::unique_ptr<std::uint8_t, void (*)(void*)> rgb(WebPDecodeBGRA(colour.data(), colour.size(), &cw, &ch),
                                                       WebPFree);
    // The bands must cover the height exactly: four paths need h to be 4 * rowHeight.
    if (!px || !rgb || cw != w || ch != h || rowHeight <= 0 || h != rowHeight * static_cast<int>(alphaPaths.size()))
        throw std::runtime_error("cannot split " + path + " into rows of " + std::to_string(rowHeight));
    // Compares blue, green and red only, because the colour file carries no alpha. Nothing is
    // written until every pixel has matched.
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
        if (std::memcmp(px.get() + i * 4, rgb.get() + i * 4, 3) != 0)
            throw std::runtime_error("the colour of " + path + " alone decodes otherwise");
    writeFile(colourPath, colour);
    // The + 3 points at the first alpha byte of the band, and steps of 4 go from one alpha to the
    // next. With w = 100 and rowHeight = 50, band 2 starts at byte 40003.
    for (std::size_t r = 0; r < alphaPaths.size(); ++r)
        writeGreyPng(alphaPaths[r], px.get() + r * rowHeight * w * 4 + 3, w, rowHeight, static_cast<std::size_t>(w) * 4,
                     4);
}

cairo_surface_t* readWebp(const std::string& path, const std::vector<std::string>& alphaPaths) {
    // A surface in an error state tells the caller, as cairo's own PNG reader does.
    const Bytes bytes = readFile(path);
    // The invalid size makes cairo return a surface in an error state, so this function reports a
    // bad file without throwing.
    if (bytes.empty()) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);
    int w = 0, h = 0;
    std::unique_ptr<std::uint8_t, void (*)(void*)> px(WebPDecodeBGRA(bytes.data(), bytes.size(), &w, &h), WebPFree);
    if (!px) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);
    // Bands are stacked from the top, y0 being the first row not yet filled. A band that is
    // unreadable, of another width or too tall ends the read. Rows below the last band keep their
    // decoded alpha.
    for (std::size_t r = 0, y0 = 0; r < alphaPaths.size(); ++r) {
        // A grey PNG reads as RGB24 with the grey in every channel.
        cairo_surface_t* a = cairo_image_surface_create_from_png(alphaPaths[r].c_str());
        const int ah = cairo_image_surface_get_height(a);
        if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(a) != w ||
            y0 + ah > static_cast<std::size_t>(h)) {
            cairo_surface_destroy(a);
            return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);
        }
        // Cairo asks for a flush before the pixels are read directly.
        cairo_surface_flush(a);
        for (int y = 0; y < ah; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) +
                                                                     y * cairo_image_surface_get_stride(a));
            // The low byte of the word is blue, which equals the grey value here.
            for (int x = 0; x < w; ++x) px.get()[((y0 + y) * w + x) * 4 + 3] = static_cast<std::uint8_t>(row[x]);
        }
        y0 += ah;
        cairo_surface_destroy(a);
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = px.get() + (static_cast<std::size_t>(y) * w + x) * 4;
            const unsigned a = p[3];
            // Adding 127 rounds to nearest instead of down. Alpha 255 leaves c unchanged, alpha 0
            // gives 0, and c = 200 with a = 128 gives 100.
            auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
            // Cairo keeps a pixel as one native 32-bit word with alpha on top, so it is written as
            // a word and not byte by byte. The decoded bytes are in the order blue, green, red,
            // alpha.
            auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride) + x;
            *out = (a << 24) | (pre(p[2]) << 16) | (pre(p[1]) << 8) | pre(p[0]);
        }
    // Tells cairo that the pixels were changed behind its back. The caller owns the returned
    // surface and has to destroy it.
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace assetgen

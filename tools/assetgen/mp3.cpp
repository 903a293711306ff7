/*
 * Encodes PCM audio to an MP3 file with LAME, optionally as a seamless loop. The samples become
 * 16-bit, a loop is surrounded by its own tail and head, the channels are split, and the encoder's
 * output is gathered in one memory buffer. Only after the flush is the finished header frame
 * fetched and laid over the start of that buffer. For a loop, the trim in that header is then
 * widened so that decoders drop the added audio. The output file is opened only once all of this
 * has succeeded.
 */
#include <lame/lame.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "pcm.hpp"

namespace assetgen {
namespace {

// Extra audio around a loop, in samples. The gapless header stores delay and
// padding in 12 bits each, which bounds how much we may add.
constexpr int kLoopPreRoll = 2304;
constexpr int kLoopPostRoll = 1152;

// Bitwise CRC-16, lowest bit first, starting from 0, so empty input gives 0. The single byte 0x01
// gives 0xC0C1.
std::uint16_t crc16(const unsigned char* data, std::size_t n) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// Adds to the encoder delay and padding recorded in the LAME header of the
// first frame, and re-signs the header so decoders still trust it.
void widenGaplessTrim(std::vector<unsigned char>& mp3, int addDelay, int addPadding, const std::string& path) {
    std::size_t tag = std::string::npos;
    // The search starts after the 4-byte frame header and stops early enough that the four flag
    // bytes behind the tag lie inside the buffer.
    for (std::size_t i = 4; i + 8 < std::min<std::size_t>(mp3.size(), 64); ++i)
        if (!std::memcmp(&mp3[i], "Info", 4) || !std::memcmp(&mp3[i], "Xing", 4)) {
            tag = i;
            break;
        }
    if (tag == std::string::npos) throw std::runtime_error(path + ": encoder wrote no gapless header");
    const std::uint32_t flags = (mp3[tag + 4] << 24) | (mp3[tag + 5] << 16) | (mp3[tag + 6] << 8) | mp3[tag + 7];
    // Each flag bit announces an optional field ahead of the LAME block: with all four set the
    // block starts at tag + 120, with none at tag + 8.
    std::size_t lame =
        tag + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (lame + 36 > mp3.size() || std::memcmp(&mp3[lame], "LAME", 4) != 0)
        throw std::runtime_error(path + ": encoder wrote no LAME header");
    const std::size_t crcAt = lame + 34;
    const std::uint16_t stored = static_cast<std::uint16_t>((mp3[crcAt] << 8) | mp3[crcAt + 1]);
    // Checking the old sum before any change confirms that the block is laid out as the offsets
    // assume; otherwise the edits below could overwrite unrelated bytes.
    if (crc16(mp3.data(), crcAt) != stored) throw std::runtime_error(path + ": LAME header checksum not understood");
    // Three bytes hold both 12-bit values. For a loop, a delay of 576 and a padding of 1000 become
    // 2880 and 2152, stored as B4 08 68.
    unsigned char* dp = &mp3[lame + 21];
    int delay = (dp[0] << 4) | (dp[1] >> 4);
    int padding = ((dp[1] & 15) << 8) | dp[2];
    delay += addDelay;
    padding += addPadding;
    if (delay > 4095 || padding > 4095) throw std::runtime_error(path + ": loop margins exceed the gapless header");
    dp[0] = static_cast<unsigned char>(delay >> 4);
    dp[1] = static_cast<unsigned char>(((delay & 15) << 4) | (padding >> 8));
    dp[2] = static_cast<unsigned char>(padding & 255);
    const std::uint16_t crc = crc16(mp3.data(), crcAt);
    mp3[crcAt] = static_cast<unsigned char>(crc >> 8);
    mp3[crcAt + 1] = static_cast<unsigned char>(crc & 255);
}

}  // namespace

void writeMp3(const std::string& path, const Pcm& pcm, const Mp3Options& options) {
    std::vector<std::int16_t> pcm16 = toInt16(pcm);
    const int ch = pcm.channels;
    const std::size_t frames = pcm.frames();
    if (options.seamlessLoop) {
        if (frames < static_cast<std::size_t>(kLoopPreRoll + kLoopPostRoll))
            throw std::runtime_error(path + ": too short to loop");
        std::vector<std::int16_t> wrapped;
        // The order is tail, whole sound, head. Offsets count interleaved samples, hence the
        // factor ch, and the length check above keeps them inside the buffer.
        wrapped.insert(wrapped.end(), pcm16.end() - kLoopPreRoll * ch, pcm16.end());
        wrapped.insert(wrapped.end(), pcm16.begin(), pcm16.end());
        wrapped.insert(wrapped.end(), pcm16.begin(), pcm16.begin() + kLoopPostRoll * ch);
        pcm16 = std::move(wrapped);
    }
    const std::size_t inFrames = pcm16.size() / ch;
    std::vector<std::int16_t> left(inFrames), right(inFrames);
    for (std::size_t i = 0; i < inFrames; ++i) {
        left[i] = pcm16[i * ch];
        // For mono, ch - 1 is 0, so the right channel repeats the left.
        right[i] = pcm16[i * ch + (ch - 1)];
    }

    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) throw std::runtime_error("cannot start the MP3 encoder");
    lame_set_in_samplerate(gf.get(), kSampleRate);
    lame_set_out_samplerate(gf.get(), kSampleRate);
    lame_set_num_channels(gf.get(), ch);
    lame_set_mode(gf.get(), ch == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf.get(), options.kbps);
    lame_set_quality(gf.get(), 2);
    lame_set_bWriteVbrTag(gf.get(), 1);  // the Info header carries the gapless trim
    // An automatic ID3 tag would precede the first frame, which the header copy below expects at
    // offset 0.
    lame_set_write_id3tag_automatic(gf.get(), 0);
    // This applies the settings above, so it has to follow them and precede the first encode call.
    if (lame_init_params(gf.get()) < 0) throw std::runtime_error("MP3 encoder rejected its settings");

    std::vector<unsigned char> out;
    std::vector<unsigned char> buf(inFrames * 5 / 4 + 7200 + 16384);
    const std::size_t chunk = 1152 * 64;
    for (std::size_t at = 0; at < inFrames; at += chunk) {
        const int n = static_cast<int>(std::min(chunk, inFrames - at));
        int got = lame_encode_buffer(gf.get(), &left[at], &right[at], n, buf.data(), static_cast<int>(buf.size()));
        if (got < 0) throw std::runtime_error(path + ": MP3 encoding failed");
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    int got = lame_encode_flush(gf.get(), buf.data(), static_cast<int>(buf.size()));
    if (got < 0) throw std::runtime_error(path + ": MP3 encoding failed");
    out.insert(out.end(), buf.begin(), buf.begin() + got);

    const std::size_t tagSize = lame_get_lametag_frame(gf.get(), buf.data(), buf.size());
    if (tagSize == 0 || tagSize > out.size()) throw std::runtime_error(path + ": no gapless header frame");
    // The encoder reserved this first frame at the start; its real contents are known only after
    // the flush. Widening must come after this copy, or it would be overwritten.
    std::memcpy(out.data(), buf.data(), tagSize);
    if (options.seamlessLoop) widenGaplessTrim(out, kLoopPreRoll, kLoopPostRoll, path);

    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace assetgen

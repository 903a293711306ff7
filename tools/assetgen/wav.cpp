/*
 * Turns float samples into 16-bit PCM and writes them as a WAV file with a fixed 44-byte header,
 * throwing when the file cannot be opened or a write is seen to fail.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "pcm.hpp"

namespace assetgen {

std::vector<std::int16_t> toInt16(const Pcm& pcm) {
    std::vector<std::int16_t> out(pcm.samples.size());
    // Clamping comes first, as a louder sample would wrap to the opposite sign. Full scale maps to
    // 32767 and -32767.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(pcm.samples[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

namespace {
// Bytes go out lowest first, the order WAV needs whatever the machine's own.
void put32(std::ofstream& f, std::uint32_t v) {
    const char b[4] = {char(v & 255), char((v >> 8) & 255), char((v >> 16) & 255), char((v >> 24) & 255)};
    f.write(b, 4);
}
void put16(std::ofstream& f, std::uint16_t v) {
    const char b[2] = {char(v & 255), char((v >> 8) & 255)};
    f.write(b, 2);
}
}  // namespace

void writeWav(const std::string& path, const Pcm& pcm) {
    const std::vector<std::int16_t> data = toInt16(pcm);
    const auto bytes = static_cast<std::uint32_t>(data.size() * 2);
    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write("RIFF", 4);
    // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, static_cast<std::uint16_t>(pcm.channels));
    put32(f, kSampleRate);
    put32(f, static_cast<std::uint32_t>(kSampleRate * pcm.channels * 2));
    put16(f, static_cast<std::uint16_t>(pcm.channels * 2));
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    for (std::int16_t s : data) put16(f, static_cast<std::uint16_t>(s));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace assetgen

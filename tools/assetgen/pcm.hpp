#pragma once
// Synthesised audio before it is written: interleaved float samples in [-1, 1].
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr int kSampleRate = 44100;

struct Pcm {
    int channels = 1;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
    double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
};

// 16-bit samples as every writer stores them, rounded the same way everywhere.
std::vector<std::int16_t> toInt16(const Pcm& pcm);

// Both throw std::runtime_error with the path when the file cannot be written.
void writeWav(const std::string& path, const Pcm& pcm);

struct Mp3Options {
    int kbps = 128;
    // Encode the sound as one turn of a loop: the encoder sees the loop's end
    // before its start and its start after its end, and the gapless header
    // tells decoders to drop both, so the decoded loop joins without a click.
    bool seamlessLoop = false;
};
void writeMp3(const std::string& path, const Pcm& pcm, const Mp3Options& options);

}  // namespace assetgen

#pragma once
// The gapless trim an MP3 encoder records in its first (Info/Xing) frame. Some decoders
// honour it; the one in the browser build does not, and then a sound starts late and a
// loop stutters at its seam. Internal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace rk::engine::platform {

struct Mp3Gapless {
    std::int64_t audioFrames = 0;  // MPEG frames after the Info frame
    int samplesPerFrame = 1152;
    int sampleRate = 44100;
    int delay = 0, padding = 0;  // encoder delay and padding, in samples
    std::int64_t length() const { return audioFrames * samplesPerFrame - delay - padding; }
};

// From the first bytes of a file (an ID3v2 tag before the first frame is skipped).
std::optional<Mp3Gapless> readMp3Gapless(const unsigned char* data, std::size_t size);

// Sample frames to drop at the front, and the length to keep, of a decoding of `decoded`
// frames at `rate` Hz; nothing when the decoder has trimmed already or the decoding is of
// a length this does not explain.
std::optional<std::pair<std::int64_t, std::int64_t>> mp3Trim(const Mp3Gapless& g, std::int64_t decoded, int rate);

}  // namespace rk::engine::platform

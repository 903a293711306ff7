// The MP3 gapless header reader on any bytes, and the trim it gives for decodings of a
// few lengths: never out of the decoded sound.
#include <cstdint>
#include <cstring>

#include "engine/platform/mp3_gapless.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto g = rk::engine::platform::readMp3Gapless(data, size);
    if (!g) return 0;
    for (const int rate : {8000, 22050, 44100, 48000, 96000}) {
        const long frames = static_cast<long>(g->audioFrames);
        for (const long decoded : {0L, g->length(), frames * g->samplesPerFrame, (frames + 1) * g->samplesPerFrame}) {
            const double k = static_cast<double>(rate) / g->sampleRate;
            const auto cut = rk::engine::platform::mp3Trim(*g, static_cast<long>(decoded * k), rate);
            if (cut && (cut->first < 0 || cut->second <= 0 || cut->first + cut->second > decoded * k + 1))
                __builtin_trap();
        }
    }
    return 0;
}

#pragma once
// The catalogue of every sound the game loads and the synthesis behind each.
#include "pcm.hpp"

#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct SoundSpec {
    std::string path;  // relative to the assets folder; .wav or .mp3 picks the writer
    bool music = false;
    int kbps = 96;
    std::function<Pcm()> synthesise;
};

std::vector<SoundSpec> allSounds();

} // namespace assetgen

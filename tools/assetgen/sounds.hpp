#pragma once
// The catalogue of every sound the game loads and the synthesis behind each.
#include <functional>
#include <string>
#include <vector>

#include "pcm.hpp"

namespace assetgen {

struct SoundSpec {
    std::string path;  // relative to the assets folder; .wav or .mp3 picks the writer
    bool music = false;
    int kbps = 96;
    std::function<Pcm()> synthesise;
};

std::vector<SoundSpec> allSounds();

}  // namespace assetgen

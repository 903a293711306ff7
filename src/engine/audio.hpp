#pragma once
#include <memory>
#include <string>

#include "engine/types.hpp"

namespace rk::engine {

namespace platform {
class Mixer;
}  // namespace platform

using SoundId = int;

// Short sounds and one music track over the platform's mixer.
class Audio {
public:
    Audio(Runtime& rt, std::unique_ptr<platform::Mixer> mixer);
    ~Audio();
    SoundId loadSound(const std::string& path);   // 0 when it cannot be loaded
    SoundId loadStream(const std::string& path);  // music
    // A page's sound not in yet is loaded when its package comes: music asked to play
    // before that starts then.
    int play(SoundId id, int loops = 0);  // loops -1: forever; gives the channel or -1
    void stopAll();
    void setMasterVolume(double v);  // 0..1
    double masterVolume() const;
    int channelsInUse() const;
    bool isMusicPlaying() const;
    // How many times each loaded sound was asked to play, by path.
    Json plays() const;
    bool hasDevice() const;

private:
    friend class Runtime;
    void update();  // forgets the sounds that ended, on the game clock
    void takeArrived();
    struct Impl;
    SoundId load(const std::string& path, bool music);
    std::unique_ptr<Impl> impl_;
};

}  // namespace rk::engine

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "engine/node.hpp"
#include "engine/platform/platform.hpp"

namespace rk::engine {

// Which channels are in use is kept on the game's own clock, so that headless runs
// (silent driver, simulated time) decide exactly as a real device would.
struct Audio::Impl {
    Impl(Runtime& rt, std::unique_ptr<platform::Mixer> mixer) : rt(rt), mixer(std::move(mixer)) {}
    Runtime& rt;
    std::unique_ptr<platform::Mixer> mixer;
    double volume = 1;
    struct Sound {
        std::string path;
        int mixerId = 0;
        bool music = false;
        double durationMs = 0;
        int plays = 0;  // times asked to play, whether or not a channel was free
        // A page's file not in yet: loaded when its package comes; music asked to play
        // meanwhile starts then (loops), a sound effect is only missed.
        bool arriving = false;
        std::optional<int> startLoops;
    };
    int stageSeen = -1;         // the asset stage the arriving sounds were last looked for at
    std::vector<Sound> sounds;  // id = index + 1
    struct Playing {
        int channel;
        double endMs;  // < 0: forever
    };
    std::vector<Playing> playing;
};

Audio::Audio(Runtime& rt, std::unique_ptr<platform::Mixer> mixer)
    : impl_(std::make_unique<Impl>(rt, std::move(mixer))) {}

Audio::~Audio() = default;

bool Audio::hasDevice() const { return impl_->mixer->isOpen(); }

SoundId Audio::loadSound(const std::string& path) { return load(path, false); }

// Loaded once per run: screens ask for the track at every visit.
SoundId Audio::loadStream(const std::string& path) { return load(path, true); }

SoundId Audio::load(const std::string& path, bool music) {
    for (size_t i = 0; i < impl_->sounds.size(); ++i)
        if (impl_->sounds[i].path == path && impl_->sounds[i].music == music) return static_cast<SoundId>(i + 1);
    if (!impl_->mixer->isOpen()) return 0;
    Impl::Sound s;
    std::string error;
    s.mixerId = impl_->mixer->load(impl_->rt.assetPath(path), s.durationMs, error);
    std::error_code ec;
    const bool there = s.mixerId != 0 || std::filesystem::exists(impl_->rt.assetPath(path), ec);
    if (!there && impl_->rt.assetsArriving()) {
        // A page's package still on its way: looked for again as each stage comes.
        s.arriving = true;
        impl_->stageSeen = impl_->rt.assetStage();
    } else if (s.mixerId == 0) {
        // Named by the file read, and why: not there, or there and not decodable.
        impl_->rt.warn(std::string(music ? "music " : "sound ") + path +
                       (there ? " is corrupt or of an unsupported kind (" : " is missing (") + error + ")");
        return 0;
    }
    s.path = path;
    s.music = music;
    impl_->sounds.push_back(s);
    return static_cast<SoundId>(impl_->sounds.size());
}

int Audio::play(SoundId id, int loops) {
    if (id <= 0 || id > static_cast<int>(impl_->sounds.size())) return -1;
    auto& s = impl_->sounds[id - 1];
    ++s.plays;
    if (s.arriving) {
        if (s.music) s.startLoops = loops;
        return -1;
    }
    const double now = impl_->rt.nowMs();
    const int ch = impl_->mixer->play(s.mixerId, s.music, loops);
    if (ch < 0) return -1;
    impl_->mixer->setVolume(ch, impl_->volume);
    std::erase_if(impl_->playing, [ch](auto& p) { return p.channel == ch; });
    impl_->playing.push_back({ch, loops < 0 ? -1 : now + s.durationMs * (loops + 1)});
    return ch;
}

void Audio::stopAll() {
    if (impl_->mixer->isOpen()) impl_->mixer->haltAll();
    impl_->playing.clear();
    for (auto& s : impl_->sounds) s.startLoops.reset();
}

void Audio::setMasterVolume(double v) {
    // Kept even without a device; play() applies it to each channel it starts.
    impl_->volume = std::clamp(v, 0.0, 1.0);
    if (impl_->mixer->isOpen()) impl_->mixer->setVolume(-1, impl_->volume);
}

double Audio::masterVolume() const { return impl_->volume; }

void Audio::update() {
    const double now = impl_->rt.nowMs();
    std::erase_if(impl_->playing, [now](auto& p) { return p.endMs >= 0 && p.endMs <= now; });
    if (impl_->stageSeen >= 0 && impl_->stageSeen != impl_->rt.assetStage()) takeArrived();
}

// The sounds whose files were still on their way, looked for again as each stage comes.
void Audio::takeArrived() {
    impl_->stageSeen = impl_->rt.assetsArriving() ? impl_->rt.assetStage() : -1;
    for (size_t i = 0; i < impl_->sounds.size(); ++i) {
        auto& s = impl_->sounds[i];
        if (!s.arriving) continue;
        std::error_code ec;
        const std::string file = impl_->rt.assetPath(s.path);
        if (!std::filesystem::exists(file, ec)) {
            if (impl_->rt.assetsArriving()) continue;
            impl_->rt.warn(std::string(s.music ? "music " : "sound ") + s.path + " is missing");
            s.arriving = false;
            continue;
        }
        std::string error;
        s.mixerId = impl_->mixer->load(file, s.durationMs, error);
        s.arriving = false;
        if (s.mixerId == 0) {
            impl_->rt.warn(std::string(s.music ? "music " : "sound ") + s.path +
                           " is corrupt or of an unsupported kind (" + error + ")");
            continue;
        }
        if (const auto loops = std::exchange(s.startLoops, std::nullopt); loops && !isMusicPlaying()) {
            --s.plays;  // counted when it was asked for
            play(static_cast<SoundId>(i + 1), *loops);
        }
    }
}

int Audio::channelsInUse() const {
    const double now = impl_->rt.nowMs();
    // Tests the end times itself, so the count is right even before update() has run.
    return static_cast<int>(std::count_if(impl_->playing.begin(), impl_->playing.end(),
                                          [now](auto& p) { return p.endMs < 0 || p.endMs > now; }));
}

Json Audio::plays() const {
    Json j = Json::object();
    for (auto& s : impl_->sounds)
        if (s.plays > 0) j[s.path] = s.plays;
    return j;
}

bool Audio::isMusicPlaying() const {
    const int music = impl_->mixer->musicChannel();
    // Goes by the entries alone: a finished track counts until update() drops it.
    return std::any_of(impl_->playing.begin(), impl_->playing.end(), [music](auto& p) { return p.channel == music; });
}

}  // namespace rk::engine

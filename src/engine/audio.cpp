#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>

#include "engine/node.hpp"

namespace rk::engine {

// Which channels are in use is kept on the game's own clock, so that headless runs
// (silent driver, simulated time) decide exactly as a real device would.
struct Audio::Impl {
    explicit Impl(Runtime& rt) : rt(rt) {}
    Runtime& rt;
    bool open = false;
    double volume = 1;
    struct Sound {
        std::string path;
        Mix_Chunk* chunk = nullptr;
        Mix_Music* music = nullptr;
        double durationMs = 0;
    };
    std::vector<Sound> sounds;  // id = index + 1
    struct Playing {
        int channel;
        double endMs;  // < 0: forever
    };
    std::vector<Playing> playing;
    bool musicOn = false;
};

Audio::Audio(Runtime& rt) : impl_(std::make_unique<Impl>(rt)) {
    if (rt.headless()) {
        // Headless is silent: the dummy driver runs the same logic.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) {
        impl_->open = true;
    } else {
        // No sound card: fall back to the silent driver so the game behaves the same.
        rt.log(std::string("audio: no device (") + SDL_GetError() + "), continuing silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0)
            impl_->open = true;
    }
    if (impl_->open) {
        Mix_Init(MIX_INIT_MP3);
        Mix_AllocateChannels(16);
    }
}

Audio::~Audio() {
    if (impl_->open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& s : impl_->sounds) {
            if (s.chunk) Mix_FreeChunk(s.chunk);
            if (s.music) Mix_FreeMusic(s.music);
        }
        Mix_CloseAudio();
        Mix_Quit();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::hasDevice() const { return impl_->open; }

SoundId Audio::loadSound(const std::string& path) {
    for (size_t i = 0; i < impl_->sounds.size(); ++i)
        if (impl_->sounds[i].path == path && impl_->sounds[i].chunk) return static_cast<SoundId>(i + 1);
    if (!impl_->open) return 0;
    Mix_Chunk* c = Mix_LoadWAV(impl_->rt.assetPath(path).c_str());
    if (!c) {
        impl_->rt.log("missing sound: " + path + " (" + Mix_GetError() + ")");
        return 0;
    }
    int freq = 44100, channels = 2;
    Uint16 fmt = AUDIO_S16SYS;
    Mix_QuerySpec(&freq, &fmt, &channels);
    const double bytesPerFrame = (SDL_AUDIO_BITSIZE(fmt) / 8.0) * channels;
    Impl::Sound s;
    s.path = path;
    s.chunk = c;
    s.durationMs = c->alen / bytesPerFrame / freq * 1000.0;
    impl_->sounds.push_back(s);
    return static_cast<SoundId>(impl_->sounds.size());
}

SoundId Audio::loadStream(const std::string& path) {
    // Loaded once per run: screens ask for the track at every visit.
    for (size_t i = 0; i < impl_->sounds.size(); ++i)
        if (impl_->sounds[i].path == path && impl_->sounds[i].music) return static_cast<SoundId>(i + 1);
    if (!impl_->open) return 0;
    Mix_Music* m = Mix_LoadMUS(impl_->rt.assetPath(path).c_str());
    if (!m) {
        impl_->rt.log("missing music: " + path + " (" + Mix_GetError() + ")");
        return 0;
    }
    Impl::Sound s;
    s.path = path;
    s.music = m;
    s.durationMs = Mix_MusicDuration(m) * 1000.0;
    impl_->sounds.push_back(s);
    return static_cast<SoundId>(impl_->sounds.size());
}

int Audio::play(SoundId id, int loops) {
    if (id <= 0 || id > static_cast<int>(impl_->sounds.size())) return -1;
    auto& s = impl_->sounds[id - 1];
    const double now = impl_->rt.nowMs();
    if (s.music) {
        Mix_PlayMusic(s.music, loops < 0 ? -1 : loops + 1);
        Mix_VolumeMusic(static_cast<int>(impl_->volume * MIX_MAX_VOLUME));
        impl_->musicOn = true;
        const double end = loops < 0 ? -1 : now + s.durationMs * (loops + 1);
        std::erase_if(impl_->playing, [](auto& p) { return p.channel == -2; });
        impl_->playing.push_back({-2, end});
        return 0;
    }
    int ch = Mix_PlayChannel(-1, s.chunk, loops);
    if (ch < 0) return -1;
    Mix_Volume(ch, static_cast<int>(impl_->volume * MIX_MAX_VOLUME));
    std::erase_if(impl_->playing, [ch](auto& p) { return p.channel == ch; });
    impl_->playing.push_back({ch, loops < 0 ? -1 : now + s.durationMs * (loops + 1)});
    return ch;
}

void Audio::stopAll() {
    if (impl_->open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    impl_->playing.clear();
    impl_->musicOn = false;
}

void Audio::setMasterVolume(double v) {
    impl_->volume = std::clamp(v, 0.0, 1.0);
    if (!impl_->open) return;
    Mix_Volume(-1, static_cast<int>(impl_->volume * MIX_MAX_VOLUME));
    Mix_VolumeMusic(static_cast<int>(impl_->volume * MIX_MAX_VOLUME));
}

double Audio::masterVolume() const { return impl_->volume; }

void Audio::update() {
    const double now = impl_->rt.nowMs();
    std::erase_if(impl_->playing, [now](auto& p) { return p.endMs >= 0 && p.endMs <= now; });
    impl_->musicOn = std::any_of(impl_->playing.begin(), impl_->playing.end(), [](auto& p) { return p.channel == -2; });
}

int Audio::channelsInUse() const {
    const double now = impl_->rt.nowMs();
    return static_cast<int>(std::count_if(impl_->playing.begin(), impl_->playing.end(),
                                          [now](auto& p) { return p.endMs < 0 || p.endMs > now; }));
}

bool Audio::isMusicPlaying() const { return impl_->musicOn; }

}  // namespace rk::engine

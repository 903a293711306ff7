#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/mp3_gapless.hpp"
#include "engine/node.hpp"

namespace rk::engine {

namespace {
// Music plays on a channel of its own, kept from the sounds.
constexpr int kMusicChannel = 0;

// What the mixer plays: loaded sounds are converted to it.
struct MixFormat {
    int rate = 44100;
    Uint32 bytesPerFrame = 4;
};
MixFormat mixFormat() {
    int freq = 44100, channels = 2;
    Uint16 fmt = AUDIO_S16SYS;
    Mix_QuerySpec(&freq, &fmt, &channels);
    return {freq, static_cast<Uint32>(SDL_AUDIO_BITSIZE(fmt) / 8 * channels)};
}

// A whole sound in memory, cut to the samples its encoder recorded, so that it starts on
// time and loops without a seam whichever decoder SDL_mixer was built with.
Mix_Chunk* loadTrimmed(const std::string& file, const MixFormat& mix) {
    Mix_Chunk* c = Mix_LoadWAV(file.c_str());
    if (!c || mix.bytesPerFrame == 0) return c;
    unsigned char head[4096];
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto g = readMp3Gapless(head, static_cast<std::size_t>(in.gcount()));
    if (!g) return c;
    const Uint32 bpf = mix.bytesPerFrame;
    if (const auto cut = mp3Trim(*g, static_cast<std::int64_t>(c->alen / bpf), mix.rate)) {
        std::memmove(c->abuf, c->abuf + cut->first * bpf, cut->second * bpf);
        c->alen = static_cast<Uint32>(cut->second * bpf);
    }
    return c;
}
}  // namespace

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
        bool music = false;
        double durationMs = 0;
        int plays = 0;  // times asked to play, whether or not a channel was free
    };
    std::vector<Sound> sounds;  // id = index + 1
    struct Playing {
        int channel;
        double endMs;  // < 0: forever
    };
    std::vector<Playing> playing;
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
        Mix_AllocateChannels(17);
        Mix_ReserveChannels(1);  // kMusicChannel
    }
}

Audio::~Audio() {
    if (impl_->open) {
        Mix_HaltChannel(-1);
        for (auto& s : impl_->sounds) {
            if (s.chunk) Mix_FreeChunk(s.chunk);
        }
        Mix_CloseAudio();
        Mix_Quit();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Audio::hasDevice() const { return impl_->open; }

SoundId Audio::loadSound(const std::string& path) { return load(path, false); }

// Loaded once per run: screens ask for the track at every visit.
SoundId Audio::loadStream(const std::string& path) { return load(path, true); }

SoundId Audio::load(const std::string& path, bool music) {
    for (size_t i = 0; i < impl_->sounds.size(); ++i)
        if (impl_->sounds[i].path == path && impl_->sounds[i].music == music) return static_cast<SoundId>(i + 1);
    if (!impl_->open) return 0;
    const MixFormat mix = mixFormat();
    Mix_Chunk* c = loadTrimmed(impl_->rt.assetPath(path), mix);
    if (!c) {
        // Named by the file read, and why: not there, or there and not decodable.
        std::error_code ec;
        const bool there = std::filesystem::exists(impl_->rt.assetPath(path), ec);
        const std::string msg = std::string(music ? "music " : "sound ") + path +
                                (there ? " is corrupt or of an unsupported kind (" : " is missing (") + Mix_GetError() +
                                ")";
        impl_->rt.log(msg);
        std::fprintf(stderr, "rinkora: %s\n", impl_->rt.logLines().back().c_str());
        return 0;
    }
    Impl::Sound s;
    s.path = path;
    s.chunk = c;
    s.music = music;
    s.durationMs = mix.bytesPerFrame ? 1000.0 * c->alen / mix.bytesPerFrame / mix.rate : 0;
    impl_->sounds.push_back(s);
    return static_cast<SoundId>(impl_->sounds.size());
}

int Audio::play(SoundId id, int loops) {
    if (id <= 0 || id > static_cast<int>(impl_->sounds.size())) return -1;
    auto& s = impl_->sounds[id - 1];
    ++s.plays;
    const double now = impl_->rt.nowMs();
    const int ch = Mix_PlayChannel(s.music ? kMusicChannel : -1, s.chunk, loops);
    if (ch < 0) return -1;
    Mix_Volume(ch, static_cast<int>(impl_->volume * MIX_MAX_VOLUME));
    std::erase_if(impl_->playing, [ch](auto& p) { return p.channel == ch; });
    impl_->playing.push_back({ch, loops < 0 ? -1 : now + s.durationMs * (loops + 1)});
    return ch;
}

void Audio::stopAll() {
    if (impl_->open) {
        Mix_HaltChannel(-1);
    }
    impl_->playing.clear();
}

void Audio::setMasterVolume(double v) {
    impl_->volume = std::clamp(v, 0.0, 1.0);
    if (!impl_->open) return;
    Mix_Volume(-1, static_cast<int>(impl_->volume * MIX_MAX_VOLUME));
}

double Audio::masterVolume() const { return impl_->volume; }

void Audio::update() {
    const double now = impl_->rt.nowMs();
    std::erase_if(impl_->playing, [now](auto& p) { return p.endMs >= 0 && p.endMs <= now; });
}

int Audio::channelsInUse() const {
    const double now = impl_->rt.nowMs();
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
    return std::any_of(impl_->playing.begin(), impl_->playing.end(),
                       [](auto& p) { return p.channel == kMusicChannel; });
}

}  // namespace rk::engine

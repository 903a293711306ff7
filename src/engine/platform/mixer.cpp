#include <SDL.h>
#include <SDL_mixer.h>

#include <cstring>
#include <fstream>

#include "engine/platform/mp3_gapless.hpp"
#include "engine/platform/sdl_platform.hpp"

namespace rk::engine::platform {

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

using ChunkPtr = std::unique_ptr<Mix_Chunk, SdlDeleter<Mix_Chunk, Mix_FreeChunk>>;

// A whole sound in memory, cut to the samples its encoder recorded, so that it starts on
// time and loops without a seam whichever decoder SDL_mixer was built with.
ChunkPtr loadTrimmed(const std::string& file, const MixFormat& mix) {
    ChunkPtr c(Mix_LoadWAV(file.c_str()));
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

bool openDevice() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
}

class SdlMixer final : public Mixer {
public:
    SdlMixer(bool headless, const std::function<void(const std::string&)>& log) {
        // Headless is silent: the dummy driver runs the same logic.
        if (headless) SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (openDevice()) {
            open_ = true;
        } else {
            // No sound card: fall back to the silent driver so the game behaves the same.
            if (log) log(std::string("audio: no device (") + SDL_GetError() + "), continuing silent");
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
            open_ = openDevice();
        }
        if (open_) {
            Mix_Init(MIX_INIT_MP3);
            Mix_AllocateChannels(17);
            Mix_ReserveChannels(1);  // kMusicChannel
        }
    }
    ~SdlMixer() override {
        if (open_) {
            Mix_HaltChannel(-1);
            chunks_.clear();
            Mix_CloseAudio();
            Mix_Quit();
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlMixer(const SdlMixer&) = delete;
    SdlMixer& operator=(const SdlMixer&) = delete;

    bool isOpen() const override { return open_; }
    int load(const std::string& file, double& durationMs, std::string& error) override {
        const MixFormat mix = mixFormat();
        ChunkPtr c = loadTrimmed(file, mix);
        if (!c) {
            error = Mix_GetError();
            return 0;
        }
        durationMs = mix.bytesPerFrame ? 1000.0 * c->alen / mix.bytesPerFrame / mix.rate : 0;
        chunks_.push_back(std::move(c));
        return static_cast<int>(chunks_.size());
    }
    int play(int sound, bool music, int loops) override {
        if (sound <= 0 || sound > static_cast<int>(chunks_.size())) return -1;
        return Mix_PlayChannel(music ? kMusicChannel : -1, chunks_[sound - 1].get(), loops);
    }
    int musicChannel() const override { return kMusicChannel; }
    void setVolume(int channel, double volume) override {
        Mix_Volume(channel, static_cast<int>(volume * MIX_MAX_VOLUME));
    }
    void haltAll() override { Mix_HaltChannel(-1); }

private:
    bool open_ = false;
    std::vector<ChunkPtr> chunks_;  // id = index + 1
};
}  // namespace

std::unique_ptr<Mixer> openSdlMixer(bool headless, const std::function<void(const std::string&)>& log) {
    return std::make_unique<SdlMixer>(headless, log);
}

}  // namespace rk::engine::platform

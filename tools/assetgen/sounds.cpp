// Sound effects and the menu music, made from oscillators, noise and simple
// filters. Everything is seeded, so each run gives the same samples.
#include "sounds.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "rng.hpp"

namespace assetgen {
namespace {

// Renders every sound into float buffers, one sample at a time. The one-shot effects shape
// oscillators and noise with exponential decays, then fade, normalise and wrap a mono buffer. The
// music renders each note into a short buffer, adds it to circular stereo buses, derives the echo
// from a send bus, and last ducks, sums and normalises the mix. Each noisy sound seeds its own Rng
// and draws from it in sequence, so an added or reordered draw changes the later noise of that
// sound but leaves the other sounds alone.
constexpr double kTwoPi = 2 * M_PI;
constexpr double sr = kSampleRate;

// Note 69 is 440 Hz and twelve notes double the frequency, so 57 gives 220 Hz and 81 gives 880 Hz.
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Band-limited step correction, so saws and pulses do not alias into hiss.
double polyBlep(double t, double dt) {
    // Both t and dt are in cycles. Just after a wrap the correction climbs from -1 to 0, and just
    // before one it climbs from 0 to 1. At phase 0 a saw therefore yields -1 + 1 = 0, the middle
    // of its jump. Away from the edge nothing is changed.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// The phase counts cycles and stays in [0, 1). The single subtraction is enough only while hz is
// below the sample rate. The state carries over between samples, so each voice needs its own
// oscillator.
struct Saw {
    double phase = 0;
    double next(double hz) {
        const double dt = hz / sr;
        double v = 2 * phase - 1 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1) phase -= 1;
        return v;
    }
};

struct Pulse {
    double phase = 0;
    double next(double hz, double width) {
        const double dt = hz / sr;
        // The wave jumps up at phase 0 and down at phase width, and each edge gets its own
        // correction with the sign of its jump. The fmod shifts the phase so that the falling edge
        // sits at 0: with width 0.3, phase 0.35 becomes 0.05.
        double v = (phase < width ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(std::fmod(phase + 1 - width, 1.0), dt);
        phase += dt;
        if (phase >= 1) phase -= 1;
        return v;
    }
};

// Chamberlin state-variable filter: cheap and fine for cut-offs well below sr/6.
struct Svf {
    // The filter's memory from sample to sample. A filter shared by two signals would mix them, so
    // every voice makes its own.
    double low = 0, band = 0;
    double lowpass(double x, double hz, double damping) {
        // The cap holds f at or below 2 sin(pi/7), about 0.87, so a high cut-off cannot push the
        // feedback loop into instability.
        const double f = 2 * std::sin(M_PI * std::min(hz, sr / 7) / sr);
        // The order matters: low moves by the previous band, high uses the new low, and band then
        // moves by the new high.
        low += f * band;
        const double high = x - low - damping * band;
        band += f * high;
        return low;
    }
    double bandpass(double x, double hz, double damping) {
        // Advances the whole filter and takes its other output. Call either this or lowpass once
        // per sample, since calling both would step the state twice.
        lowpass(x, hz, damping);
        return band;
    }
};

// Scales the loudest absolute sample to peak: a maximum of 0.5 with peak 0.85 multiplies
// everything by 1.7. Interleaved stereo gets one common gain, which keeps its balance. A silent
// buffer is left as it is, avoiding a division by zero.
void normalise(std::vector<float>& s, double peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : s) v = static_cast<float>(v * peak / m);
}

// A short fade at the very end keeps the last sample at zero.
void fadeTail(std::vector<float>& s, double seconds) {
    // The index i counts back from the end: the last sample gets gain 0, and the gain rises along
    // a half cosine to nearly 1 at the start of the fade. The min keeps the index inside buffers
    // shorter than the fade.
    const std::size_t n = std::min(s.size(), static_cast<std::size_t>(seconds * sr));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        s[s.size() - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(M_PI * t));
    }
}

Pcm mono(std::vector<float> s) {
    Pcm p;
    p.channels = 1;
    p.samples = std::move(s);
    return p;
}

// ---- music ----------------------------------------------------------------------

// 120 bpm, 16 bars of 4/4: 32 s exactly, 22050 samples a beat.
constexpr int kBars = 16;
constexpr double kBeat = sr * 0.5;
// 16 * 4 * 22050 = 1411200 samples per channel.
constexpr long kLoop = static_cast<long>(kBars * 4 * kBeat);

// Rounds to the nearest sample, because a quarter of a beat is 5512.5 samples and lands on 5513.
long at(double beats) { return std::lround(beats * kBeat); }

struct Chord {
    int bass;                // MIDI note of the root in the bass register
    std::array<int, 3> pad;  // close voicing around middle C
};
// The pads are inverted so that their voices move little between chords: Am to F only lifts 64 to
// 65. The lowest pad note is thus not always the root, which the bass supplies.
const Chord Am{45, {57, 60, 64}}, F{41, {57, 60, 65}}, C{36, {55, 60, 64}}, G{43, {55, 59, 62}}, Em{40, {55, 59, 64}},
    E{40, {56, 59, 64}};
// One chord per bar. The chords are copied here, so they have to be defined above.
const std::array<Chord, kBars> progression = {Am, F, C, G, Am, F, C, G, F, G, Em, Am, F, G, Am, E};

// Start and length are both in eighths within the bar: {2, 79, 1} starts one beat in and lasts
// half a beat.
struct Note {
    double eighth, midi, eighths;
};
// The melody of the second half, bar by bar.
const std::array<std::vector<Note>, 8> melody = {{
    {{0, 81, 2}, {2, 79, 1}, {3, 77, 3}, {6, 72, 2}},
    {{0, 79, 2}, {2, 77, 1}, {3, 74, 3}, {6, 71, 2}},
    {{0, 76, 3}, {3, 79, 2}, {5, 83, 3}},
    {{0, 81, 6}, {6, 76, 2}},
    {{0, 77, 2}, {2, 81, 2}, {4, 84, 2}, {6, 81, 2}},
    {{0, 83, 3}, {3, 81, 1}, {4, 79, 4}},
    {{0, 76, 2}, {2, 72, 2}, {4, 76, 2}, {6, 81, 2}},
    {{0, 80, 4}, {4, 76, 2}, {6, 71, 2}},
}};

// The mix lives on a circle of kLoop samples: a note that rings past the end
// of the loop sounds again at its start, exactly as it will when looping.
struct Bus {
    std::vector<float> l = std::vector<float>(kLoop, 0.0f), r = std::vector<float>(kLoop, 0.0f);
    // Pan runs from -1 (left) to 1 (right) at constant power: the squares of gl and gr add up to
    // gain squared, and pan 0 gives each side about 0.707 of it. The start must not be negative,
    // or the remainder would index before the buffer.
    void add(long start, const std::vector<float>& s, double gain, double pan) {
        const double gl = gain * std::cos((pan + 1) * M_PI / 4), gr = gain * std::sin((pan + 1) * M_PI / 4);
        for (std::size_t i = 0; i < s.size(); ++i) {
            const long k = (start + static_cast<long>(i)) % kLoop;
            l[k] += static_cast<float>(s[i] * gl);
            r[k] += static_cast<float>(s[i] * gr);
        }
    }
};

std::vector<float> kick() {
    std::vector<float> s(static_cast<std::size_t>(0.35 * sr));
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        // The pitch drops from 126 Hz towards 46 Hz. Because it changes, the phase is summed step
        // by step; multiplying the current frequency by t would bend the pitch wrongly.
        phase += kTwoPi * (46 + 80 * std::exp(-t / 0.03)) / sr;
        s[i] = static_cast<float>(std::sin(phase) * std::exp(-t / 0.16) * std::min(1.0, t / 0.002));
    }
    fadeTail(s, 0.03);
    return s;
}

std::vector<float> snare(Rng& rng) {
    std::vector<float> s(static_cast<std::size_t>(0.22 * sr));
    Svf f;
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        phase += kTwoPi * 190 / sr;
        // The noise is drawn anew for every hit, so no two snares in the loop are identical, yet
        // each run repeats them.
        const double noise = f.bandpass(rng.signedUnit(), 2200, 0.9) * std::exp(-t / 0.07);
        const double tone = std::sin(phase) * std::exp(-t / 0.035) * 0.5;
        s[i] = static_cast<float>((noise * 1.6 + tone) * std::min(1.0, t / 0.001));
    }
    fadeTail(s, 0.03);
    return s;
}

std::vector<float> hat(Rng& rng, double decay) {
    // Six decay times long, where the envelope is down to about 0.0025, so little is left for the
    // fade to cut.
    std::vector<float> s(static_cast<std::size_t>(decay * 6 * sr));
    double prev = 0, hp = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        const double n = rng.signedUnit();
        hp = 0.6 * (hp + n - prev);  // one-pole high-pass: keep the sizzle only
        prev = n;
        s[i] = static_cast<float>(hp * std::exp(-t / decay));
    }
    fadeTail(s, 0.005);
    return s;
}

std::vector<float> bass(double midi, double beats) {
    // Takes its length in beats, unlike the pad, pluck and bell, which take seconds: 0.4 beats
    // become 0.2 s.
    const double len = beats * kBeat / sr;
    std::vector<float> s(static_cast<std::size_t>((len + 0.03) * sr));
    Saw a, b;
    Svf f;
    const double hz = midiHz(midi);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        // A 4 ms attack, then a hold until len and an 8 ms release that fits in the extra 30 ms of
        // buffer.
        const double env = std::min(1.0, t / 0.004) * (t < len ? 1.0 : std::exp(-(t - len) / 0.008));
        const double cutoff = 260 + 1300 * std::exp(-t / 0.07);
        // The second saw is 0.4 % sharp, so the two drift slowly against each other: at 110 Hz
        // they beat about 0.44 times a second.
        const double x = a.next(hz) * 0.6 + b.next(hz * 1.004) * 0.4;
        s[i] = static_cast<float>(f.lowpass(x, cutoff, 0.55) * env * (0.8 + 0.2 * std::exp(-t / 0.1)));
    }
    fadeTail(s, 0.004);
    return s;
}

std::vector<float> padVoice(double midi, double seconds, double detune) {
    // The extra half second holds the release. For the last bar it runs past the loop's end, and
    // Bus::add carries it round to the start.
    std::vector<float> s(static_cast<std::size_t>((seconds + 0.5) * sr));
    Saw a, b;
    Svf f;
    const double hz = midiHz(midi);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        const double env = std::min(1.0, t / 0.25) * (t < seconds ? 1.0 : std::exp(-(t - seconds) / 0.12));
        const double x = a.next(hz * (1 + detune)) + b.next(hz * (1 - detune));
        s[i] = static_cast<float>(f.lowpass(x, 1100, 1.1) * env);
    }
    fadeTail(s, 0.05);
    return s;
}

std::vector<float> pluck(double midi, double seconds) {
    std::vector<float> s(static_cast<std::size_t>((seconds + 0.12) * sr));
    Pulse p;
    Svf f;
    const double hz = midiHz(midi);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        const double env =
            std::min(1.0, t / 0.002) * std::exp(-t / 0.11) * (t < seconds ? 1.0 : std::exp(-(t - seconds) / 0.02));
        // The cut-off falls from 4100 Hz towards 900 Hz faster than the volume does, so the attack
        // is bright and the tail dull.
        s[i] = static_cast<float>(f.lowpass(p.next(hz, 0.3), 900 + 3200 * std::exp(-t / 0.05), 0.9) * env);
    }
    fadeTail(s, 0.01);
    return s;
}

// A soft two-operator bell for the melody.
std::vector<float> bell(double midi, double seconds) {
    std::vector<float> s(static_cast<std::size_t>((seconds + 0.6) * sr));
    const double hz = midiHz(midi);
    double pc = 0, pm = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        const double env =
            std::min(1.0, t / 0.006) * std::exp(-t / 0.45) * (t < seconds ? 1.0 : std::exp(-(t - seconds) / 0.15));
        const double index = 0.4 + 1.8 * std::exp(-t / 0.12);
        // The modulator runs at twice the carrier, which puts the sidebands on odd harmonics. The
        // falling index moves the tone towards a plain sine as it rings, and the slow 5.5 Hz
        // vibrato touches only the carrier.
        pm += kTwoPi * hz * 2 / sr;
        pc += kTwoPi * hz * (1 + 0.003 * std::sin(kTwoPi * 5.5 * t)) / sr;
        s[i] = static_cast<float>(std::sin(pc + index * std::sin(pm)) * env);
    }
    fadeTail(s, 0.02);
    return s;
}

// The pumping of the synths under each kick, a function of the place in the
// beat only, so it repeats exactly.
double duck(long sample) {
    // The gain is 1 on the beat, lowest at about 0.58 some 13 ms later, and back to about 0.998 by
    // the next beat.
    const double t = std::fmod(static_cast<double>(sample), kBeat) / sr;
    // A few milliseconds into the dip rather than a step, which would click.
    return 1 - 0.5 * (1 - std::exp(-t / 0.004)) * std::exp(-t / 0.09);
}

// Ping-pong echo on a circular buffer: two passes over the loop, so the echoes
// of the end land on the start just as they will when the loop repeats.
void pingPong(const Bus& dry, Bus& wet, long delay, double feedback) {
    // In the first pass the opening samples read the end of wet while it is still silent; the
    // second pass finds the real tail there. This needs wet to start at zero. Even one trip round
    // the loop at feedback 0.38 leaves nothing audible, so two passes are enough.
    for (int pass = 0; pass < 2; ++pass)
        for (long n = 0; n < kLoop; ++n) {
            // Adding kLoop keeps the index from going negative, provided delay is no greater than
            // kLoop.
            const long k = (n - delay + kLoop) % kLoop;
            const double in = 0.5 * (dry.l[k] + dry.r[k]);
            // The dry signal enters on the left only and the right is fed by the left, so
            // successive echoes alternate sides, at 1, 0.38, 0.144 of the first.
            wet.l[n] = static_cast<float>(in + feedback * wet.r[k]);
            wet.r[n] = static_cast<float>(feedback * wet.l[k]);
        }
}

Pcm synthMusicLoop() {
    Rng rng(2024);
    Bus drums, synths, echoSend;
    // The kick has no noise, so one rendering serves every beat; the snares and hats are rendered
    // per hit.
    const std::vector<float> kickSound = kick();
    for (int bar = 0; bar < kBars; ++bar) {
        const double b0 = bar * 4.0;
        for (int beat = 0; beat < 4; ++beat) {
            drums.add(at(b0 + beat), kickSound, 0.55, 0);
            if (beat % 2 == 1) drums.add(at(b0 + beat), snare(rng), 0.24, 0.05);
            drums.add(at(b0 + beat + 0.5), hat(rng, 0.03), 0.09, 0.3);
            if (bar >= 8) {
                drums.add(at(b0 + beat + 0.25), hat(rng, 0.015), 0.035, -0.3);
                drums.add(at(b0 + beat + 0.75), hat(rng, 0.015), 0.035, -0.3);
            }
        }
        // The last beat of the loop gets a roll of four sixteenths rising in gain from 0.06 to
        // 0.18, leading back to the start.
        if (bar == kBars - 1)
            for (int i = 0; i < 4; ++i) drums.add(at(b0 + 3 + i * 0.25), snare(rng), 0.06 + 0.04 * i, -0.1);

        const Chord& ch = progression[bar];
        static constexpr int bassSteps[8] = {0, 0, 12, 0, 0, 0, 12, 7};
        // The steps are semitones above the root: in Am the bar plays 45, 45, 57, 45, 45, 45, 57,
        // 52. Each note holds 0.4 of its 0.5 beat, which leaves a gap before the next.
        for (int i = 0; i < 8; ++i) synths.add(at(b0 + i * 0.5), bass(ch.bass + bassSteps[i], 0.4), 0.30, 0);
        for (int v = 0; v < 3; ++v) {
            synths.add(at(b0), padVoice(ch.pad[v], 2.0, 0.004), 0.045, -0.5);
            synths.add(at(b0), padVoice(ch.pad[v], 2.0, 0.006), 0.045, 0.5);
        }
        // Arpeggio up and down a four-note voicing, six steps against sixteen.
        const int tones[4] = {ch.pad[0] + 12, ch.pad[1] + 12, ch.pad[2] + 12, ch.pad[0] + 24};
        static constexpr int order[6] = {0, 1, 2, 3, 2, 1};
        for (int step = 0; step < 16; ++step) {
            // Steps count from the start of the loop, not of the bar, so the six-step figure
            // shifts against the bar: bar 1 opens at 16 % 6 = 4, on the third tone.
            const int n = tones[order[(bar * 16 + step) % 6]];
            const double gain = step % 4 == 0 ? 0.11 : 0.075;
            const auto note = pluck(n, 0.1);
            synths.add(at(b0 + step * 0.25), note, gain, step % 2 ? 0.35 : -0.35);
            echoSend.add(at(b0 + step * 0.25), note, gain, 0);
        }
        if (bar >= 8)
            for (const Note& m : melody[bar - 8]) {
                // An eighth lasts 0.25 s. Releasing 0.03 s early separates the notes, while the
                // bell's own release still rings on.
                const auto note = bell(m.midi, m.eighths * 0.25 - 0.03);
                synths.add(at(b0 + m.eighth * 0.5), note, 0.16, 0.1);
                echoSend.add(at(b0 + m.eighth * 0.5), note, 0.12, 0);
            }
    }
    Bus echo;
    pingPong(echoSend, echo, at(0.75), 0.38);

    Pcm out;
    out.channels = 2;
    out.samples.resize(static_cast<std::size_t>(kLoop) * 2);
    for (long n = 0; n < kLoop; ++n) {
        const double d = duck(n);
        // Only the synths and their echo are ducked; the drums keep their full level.
        out.samples[n * 2] = static_cast<float>(drums.l[n] + d * (synths.l[n] + 0.35 * echo.l[n]));
        out.samples[n * 2 + 1] = static_cast<float>(drums.r[n] + d * (synths.r[n] + 0.35 * echo.r[n]));
    }
    normalise(out.samples, 0.89);
    return out;
}

Pcm synthCollision() {
    Rng rng(17);
    std::vector<float> s(static_cast<std::size_t>(0.1 * sr));
    double prev = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        const double n = rng.signedUnit();
        // The difference of neighbouring noise samples favours high frequencies, which makes a
        // sharp tick about a millisecond long.
        const double click = (n - prev) * std::exp(-t / 0.0012);
        prev = n;
        const double body = 0.55 * std::sin(kTwoPi * 1850 * t) * std::exp(-t / 0.016) +
                            0.35 * std::sin(kTwoPi * 2960 * t + 0.3) * std::exp(-t / 0.011) +
                            0.20 * std::sin(kTwoPi * 4700 * t + 1.1) * std::exp(-t / 0.006);
        // The factor 1 - 1.5 t bends the phase, so the pitch slides from 210 Hz at the start to
        // 147 Hz at 0.1 s.
        const double thump = 0.5 * std::sin(kTwoPi * 210 * t * (1 - 1.5 * t)) * std::exp(-t / 0.022);
        s[i] = static_cast<float>((0.45 * click + body + thump) * std::min(1.0, t / 0.0004));
    }
    fadeTail(s, 0.01);
    normalise(s, 0.85);
    return mono(std::move(s));
}

Pcm synthStrike() {
    Rng rng(29);
    std::vector<float> s(static_cast<std::size_t>(0.25 * sr));
    // Each row is frequency in Hz, decay time in seconds and level; higher partials die sooner.
    static constexpr double partials[5][3] = {
        {1320, 0.090, 0.50}, {2110, 0.070, 0.35}, {2870, 0.050, 0.30}, {3960, 0.035, 0.20}, {5230, 0.025, 0.15}};
    double zap = 0, prev = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr;
        double v = 0;
        for (const auto& p : partials) v += p[2] * std::sin(kTwoPi * p[0] * t + p[0] * 0.001) * std::exp(-t / p[1]);
        // A falling electric chirp: the current running along the rail.
        zap += kTwoPi * (600 + 1800 * std::exp(-t / 0.02)) / sr;
        // The sign of the sine makes a square wave, whose pitch falls from 2400 Hz towards 600 Hz.
        v += 0.22 * (std::sin(zap) > 0 ? 1 : -1) * std::exp(-t / 0.03) * 0.5;
        const double n = rng.signedUnit();
        v += 0.5 * (n - prev) * std::exp(-t / 0.003);
        prev = n;
        v += 0.35 * std::sin(kTwoPi * 160 * t) * std::exp(-t / 0.03);
        s[i] = static_cast<float>(v * std::min(1.0, t / 0.0005));
    }
    fadeTail(s, 0.03);
    normalise(s, 0.85);
    return mono(std::move(s));
}

Pcm synthBallAppear() {
    Rng rng(41);
    const double len = 0.4;
    std::vector<float> s(static_cast<std::size_t>(len * sr));
    Svf f1, f2;
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / sr, u = t / len;
        // Swells over the first 0.32 s, then closes along a half cosine: at u = 0.9 the factor is
        // 0.5, and at the end 0.
        const double env =
            std::pow(std::min(1.0, u / 0.8), 1.6) * (u < 0.8 ? 1.0 : 0.5 + 0.5 * std::cos(M_PI * (u - 0.8) / 0.2));
        const double centre = 300 * std::pow(5200.0 / 300.0, std::min(1.0, u / 0.85));
        const double n = rng.signedUnit();
        // Two filters in series narrow the band more than one, and each needs its own state. The
        // sweep of 300 to 5200 Hz stays under the cap in Svf.
        const double whoosh = f2.bandpass(f1.bandpass(n, centre, 0.7), centre, 0.7);
        const double hz = 220 * std::pow(4.0, u);
        phase += kTwoPi * hz / sr;
        const double tone = 0.25 * std::sin(phase) + 0.08 * std::sin(2 * phase);
        s[i] = static_cast<float>((whoosh * 1.4 + tone) * env);
    }
    fadeTail(s, 0.01);
    normalise(s, 0.8);
    return mono(std::move(s));
}

}  // namespace

// Holds the functions themselves, so listing the sounds renders nothing; the work is done when
// synthesise is called.
std::vector<SoundSpec> allSounds() {
    return {
        {"Sounds/collision.wav", false, 0, synthCollision},
        {"Sounds/Strike.mp3", false, 96, synthStrike},
        {"Sounds/ballAppear.mp3", false, 96, synthBallAppear},
        {"Sounds/bgMusic.mp3", true, 128, synthMusicLoop},
    };
}

}  // namespace assetgen

// Replays a recorded online match's inputs through the match step and prints the state's
// checksum every 60 frames: each build (GCC, clang, Emscripten) must print the same.
//   online_replay FILE           replay
//   online_replay --record FILE  play a match between two bots and record its inputs
// A recording: one line per run of frames with the same inputs,
//   "frames down1 x1 y1 down2 x2 y2".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "match/online_bot.hpp"
#include "match/online_match.hpp"

namespace {

struct Run {
    int frames;
    rk::net::Input p1, p2;
};

int record(const char* path) {
    rk::match::OnlineMatch m;
    rk::match::OnlineBot b1(1, 11), b2(2, 23);
    std::vector<Run> runs;
    for (int f = 0; f < 60 * 60 * 4 && m.phase() != rk::match::OnlinePhase::Over; ++f) {
        const rk::net::Input i1 = b1.next(m), i2 = b2.next(m);
        if (!runs.empty() && runs.back().p1 == i1 && runs.back().p2 == i2)
            ++runs.back().frames;
        else
            runs.push_back({1, i1, i2});
        m.step(i1, i2);
    }
    std::ofstream out(path);
    for (const Run& r : runs)
        out << r.frames << ' ' << r.p1.down << ' ' << r.p1.x << ' ' << r.p1.y << ' ' << r.p2.down << ' ' << r.p2.x
            << ' ' << r.p2.y << '\n';
    std::cerr << "recorded " << m.frame() << " frames, " << m.score(1) << "-" << m.score(2) << "\n";
    return out ? 0 : 1;
}

int replay(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "online_replay: cannot read " << path << "\n";
        return 2;
    }
    rk::match::OnlineMatch m;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream ls(line);
        int frames = 0, d1 = 0, x1 = 0, y1 = 0, d2 = 0, x2 = 0, y2 = 0;
        if (!(ls >> frames >> d1 >> x1 >> y1 >> d2 >> x2 >> y2) || frames <= 0 || frames > 1000000) {
            std::cerr << "online_replay: " << path << ":" << lineNo << ": not a run of frames\n";
            return 2;
        }
        const rk::net::Input p1{d1 != 0, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1)};
        const rk::net::Input p2{d2 != 0, static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2)};
        for (int i = 0; i < frames; ++i) {
            m.step(p1, p2);
            if (m.frame() % 60 == 0) std::printf("%u %08x\n", m.frame(), m.checksum());
        }
    }
    std::printf("end %u %d-%d\n", m.frame(), m.score(1), m.score(2));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--record") == 0) return record(argv[2]);
    if (argc == 2) return replay(argv[1]);
    std::cerr << "usage: online_replay FILE | online_replay --record FILE\n";
    return 2;
}

#pragma once
// A simple player of the online match, for recordings, tests and the benchmark: it keeps
// its mallet between the puck and its goal and strikes through the puck in its half.
#include <cstdint>

#include "match/online_match.hpp"

namespace rk::match {

class OnlineBot {
public:
    OnlineBot(int player, std::uint32_t seed) : player_(player), seed_(seed ? seed : 1) {}
    // The finger for the next frame, from what the bot's screen shows.
    net::Input next(const OnlineMatch& m);

private:
    int player_;
    std::uint32_t seed_;
    int frames_ = 0;
    int jitter_ = 0;
    int rounding_ = 0;  // frames spent getting behind the puck
    std::uint32_t random();
};

}  // namespace rk::match

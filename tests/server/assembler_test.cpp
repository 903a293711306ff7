// Putting a WebSocket message together from the pieces libwebsockets hands over: what is too
// big is refused before it is kept, whatever the frames say.
#include <gtest/gtest.h>

#include <cstdint>

#include "message.hpp"

namespace rk::test {
namespace {

using server::MessageAssembler;
using Step = MessageAssembler::Step;

struct Piece {
    std::size_t bytes;
    bool first, last;
    std::size_t remaining;
};

TEST(MessageAssembler, RefusesWhatIsOrSaysItIsTooBigBeforeKeepingIt) {
    const std::size_t cap = 100;
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one piece", {{60, true, true, 0}}, {Step::Message}},
        {"a frame in three pieces",
         {{40, true, false, 60}, {40, false, false, 20}, {20, false, true, 0}},
         {Step::More, Step::More, Step::Message}},
        {"exactly the cap", {{100, true, true, 0}}, {Step::Message}},
        {"a frame that says 101", {{10, true, false, 91}, {91, false, true, 0}}, {Step::TooBig, Step::More}},
        {"a frame that says more than four times the cap", {{10, true, false, 400}}, {Step::Close}},
        {"a 64-bit length that wraps", {{10, true, false, SIZE_MAX - 5}}, {Step::Close}},
        {"frames that grow past the cap",
         {{60, true, false, 0}, {60, false, false, 0}, {60, false, true, 0}},
         {Step::More, Step::TooBig, Step::More}},
        {"a refused message, then a good one",
         {{10, true, false, 200}, {200, false, true, 0}, {5, true, true, 0}},
         {Step::TooBig, Step::More, Step::Message}},
    };
    for (const Case& c : cases) {
        MessageAssembler a(cap);
        std::vector<Step> got;
        std::size_t since = 0;  // the message's bytes so far
        for (const Piece& p : c.pieces) {
            since = (p.first ? 0 : since) + p.bytes;
            got.push_back(a.add(std::string(p.bytes, 'x'), p.first, p.last, p.remaining));
            EXPECT_LE(a.message().size(), cap) << c.what;
            if (got.back() == Step::Message) {
                EXPECT_EQ(a.message().size(), since) << c.what;
            }
        }
        EXPECT_EQ(got, c.steps) << c.what;
    }
}

}  // namespace
}  // namespace rk::test

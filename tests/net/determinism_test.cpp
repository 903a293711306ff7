// One recorded online match replayed through the match step: every build (GCC, the
// sanitizer build's clang, Emscripten under node in web/ci.sh) must reach the checked-in
// checksums, every 60 frames.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/online_match.hpp"

namespace rk::net {
namespace {

const std::string kData = std::string(RK_SOURCE_DIR) + "/tests/net/data/";

TEST(OnlineDeterminism, RecordedMatchGivesTheCheckedInChecksums) {
    std::ifstream rec(kData + "recorded_match.txt"), sums(kData + "recorded_match.sums");
    ASSERT_TRUE(rec && sums);
    std::vector<std::string> expected, got;
    for (std::string l; std::getline(sums, l);) expected.push_back(l);
    match::OnlineMatch m;
    int frames = 0, d1 = 0, x1 = 0, y1 = 0, d2 = 0, x2 = 0, y2 = 0;
    while (rec >> frames >> d1 >> x1 >> y1 >> d2 >> x2 >> y2) {
        const Input p1{d1 != 0, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1)};
        const Input p2{d2 != 0, static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2)};
        for (int i = 0; i < frames; ++i) {
            m.step(p1, p2);
            if (m.frame() % 60 == 0) {
                char line[32];
                std::snprintf(line, sizeof line, "%u %08x", m.frame(), m.checksum());
                got.push_back(line);
            }
        }
    }
    got.push_back("end " + std::to_string(m.frame()) + " " + std::to_string(m.score(1)) + "-" +
                  std::to_string(m.score(2)));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "first difference at line " << i + 1;
    // The recording is a whole match.
    EXPECT_EQ(m.phase(), match::OnlinePhase::Over);
}

// A saved state loaded into another match steps on exactly as the original.
TEST(OnlineDeterminism, SaveLoadContinuesBitForBit) {
    match::OnlineMatch a, b;
    const Input p1{true, 160 * 4, 300 * 4}, p2{true, 120 * 4, 200 * 4};
    for (int i = 0; i < 90; ++i) a.step(p1, p2);
    std::vector<std::uint8_t> s;
    a.save(s);
    ASSERT_TRUE(b.load(s));
    for (int i = 0; i < 200; ++i) {
        const Input q1{i % 50 < 40, static_cast<std::int16_t>((100 + i) * 4), 400 * 4};
        a.step(q1, p2);
        b.step(q1, p2);
    }
    EXPECT_EQ(a.checksum(), b.checksum());
    EXPECT_EQ(a.frame(), 290u);
}

TEST(OnlineDeterminism, LoadRefusesWhatIsNoState) {
    match::OnlineMatch m;
    std::vector<std::uint8_t> s;
    m.save(s);
    const std::uint32_t before = m.checksum();
    std::vector<std::vector<std::uint8_t>> bad = {{}, std::vector<std::uint8_t>(s.begin(), s.end() - 1), s, s, s};
    bad[2][4] = 9;                                      // a score past the end
    bad[3][6] = 7;                                      // no such phase
    for (int i = 0; i < 4; ++i) bad[4][12 + i] = 0xFF;  // the puck's x: not a number
    for (const auto& b : bad) EXPECT_FALSE(m.load(b));
    EXPECT_EQ(m.checksum(), before);
}

}  // namespace
}  // namespace rk::net

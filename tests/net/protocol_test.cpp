/*
 * Checks that encode and decode mirror each other and that decode yields nothing for a message
 * outside the rules. Sample messages go through both and must come back equal, the longest ones
 * are measured against the size limit, and sound messages are spoiled at fixed byte offsets. Those
 * offsets repeat the layout encode writes, so a change of layout needs a change here too.
 */
#include "net/protocol.hpp"

#include <gtest/gtest.h>

namespace rk::net::protocol {
namespace {

TEST(Protocol, EveryKindRoundTrips) {
    Inputs in;
    in.first = 1234567;
    // Both signs and values near 4000 go through, so a coordinate that lost its sign or its high
    // byte would fail the comparison.
    in.inputs = {{true, -40, 1920}, {false, 0, 0}, {true, 4000, -4000}};
    in.ack = 99;
    in.stamp = 0xFFFFFFF0;
    in.echo = 5;
    in.held = 17;
    const std::vector<Message> all = {in, State{42, 0xDEADBEEF, {1, 2, 3}}, Control{ControlType::Leave, 7},
                                      Control{ControlType::Ack, 0xFFFFFFFF}};
    for (const Message& m : all) {
        const std::vector<std::uint8_t> bytes = encode(m);
        ASSERT_TRUE(wire::checkHeader(bytes));
        const std::optional<Message> back = decode(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, m);
    }
}

TEST(Protocol, TheLongestMessagesFit) {
    Inputs in;
    in.inputs.assign(kMaxInputs, Input{true, 1, 1});
    EXPECT_LE(encode(in).size(), wire::kMaxMessageBytes);
    EXPECT_LE(encode(State{1, 1, std::vector<std::uint8_t>(kMaxStateBytes)}).size(), wire::kMaxMessageBytes);
}

// Each a well-formed message spoiled in one field, or cut, or lengthened.
TEST(Protocol, MalformedMessagesAreRefused) {
    Inputs in;
    in.first = 10;
    in.inputs = {{true, 4, 4}, {false, 8, 8}};
    const std::vector<std::uint8_t> good = encode(in);
    const std::vector<std::uint8_t> state = encode(State{3, 4, {9, 9}});
    const std::vector<std::uint8_t> control = encode(Control{ControlType::Pause, 1});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Takes the bytes by value, so good, state and control stay whole for the next case.
    auto spoil = [&](const char* what, std::vector<std::uint8_t> b, size_t at, std::uint8_t v) {
        b[at] = v;
        cases.push_back({what, b});
    };
    spoil("wrong magic", good, 0, 'X');
    spoil("another version", good, 2, wire::kVersion + 1);
    spoil("unknown kind", good, 3, 9);
    spoil("no inputs", good, 8, 0);
    spoil("more inputs than allowed", good, 8, kMaxInputs + 1);
    spoil("more inputs than bytes", good, 8, 3);
    spoil("flags past down", good, 9, 2);
    // The first input's x lies low byte first at offsets 10 and 11, so 4 becomes 0x7F04, which is
    // 32516.
    spoil("x far off the table", good, 11, 0x7F);
    Inputs wrapping = in;
    // first plus the two inputs comes to exactly kNoFrame, which decode must already refuse.
    wrapping.first = kNoFrame - 2;
    cases.push_back({"frames wrapping the counter", encode(wrapping)});
    cases.push_back({"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte too many", longer});
    spoil("state longer than its bytes", state, 12, 3);
    spoil("state of no bytes", state, 12, 0);
    cases.push_back({"state of frame kNoFrame", encode(State{kNoFrame, 4, {9, 9}})});
    spoil("unknown control", control, 4, 0);
    spoil("unknown control", control, 4, 6);
    cases.push_back({"header only", {wire::kMagic0, wire::kMagic1, wire::kVersion, 1}});
    cases.push_back({"too big", std::vector<std::uint8_t>(wire::kMaxMessageBytes + 1, 0)});
    // The unspoiled messages must decode, or the refusals below would say nothing about the
    // spoiled field.
    ASSERT_TRUE(decode(good));
    ASSERT_TRUE(decode(state));
    ASSERT_TRUE(decode(control));
    for (const Case& c : cases) EXPECT_FALSE(decode(c.bytes)) << c.what;
}

}  // namespace
}  // namespace rk::net::protocol

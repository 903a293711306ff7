// /metrics: off unless asked for; then the counters in Prometheus' text format.
#include <map>
#include <sstream>

#include "server_fixture.hpp"

namespace rk::test {
namespace {

// name{labels} -> value, from the text format's sample lines.
std::map<std::string, double> samples(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The last space splits name from value, so a space inside a label value stays in the key:
        // `x{limit="rate"} 3` gives key `x{limit="rate"}` and 3.0.
        const auto space = line.rfind(' ');
        out[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return out;
}

TEST_F(ServerTest, MetricsAreOffUnlessAskedFor) {
    write("index.html", "hi");
    start(config());
    EXPECT_EQ(http(port_, "/metrics").status, 404);
}

TEST_F(ServerTest, MetricsCountRoomsPlayersMessagesAndLimits) {
    auto c = config();
    c.metrics = true;
    c.limits.maxMessageBytes = 1024;
    start(c);
    Pair p = pair();
    for (int i = 0; i < 3; ++i) p.host->sendBinary(wireMessage(1, 40));
    // Reading all three frames proves they were relayed before the scrape, and leaves the error as
    // the guest's next message.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.guest->next());
    p.guest->sendText(std::string(2000, 'x'));  // too big
    expectError(*p.guest, "too_big", "");
    p.guest->sendText("{not json");
    expectError(*p.guest, "malformed", "");
    // Open but in no room, so connections (3) and players (2) must differ.
    WsClient idle(port_);
    ASSERT_TRUE(idle.open());

    const HttpResponse r = http(port_, "/metrics");
    ASSERT_EQ(r.status, 200);
    // rfind from position 0 is a prefix test, so parameters after the version are accepted.
    EXPECT_EQ(r.headers.at("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
    auto m = samples(r.body);
    // A missing name reads as 0 through [], which fails these nonzero expectations.
    EXPECT_EQ(m["rinkora_rooms"], 1);
    EXPECT_EQ(m["rinkora_players"], 2);
    EXPECT_EQ(m["rinkora_connections"], 3);
    EXPECT_EQ(m["rinkora_relayed_total"], 3);
    // The 2000-byte text is over the 1024 cap and is not in this sum of 6.
    EXPECT_EQ(m["rinkora_messages_in_total"], 2 + 3 + 1);  // create, join, three relayed, not json
    EXPECT_EQ(m["rinkora_limits_hit_total{limit=\"too_big\"}"], 1);
    EXPECT_EQ(m["rinkora_limits_hit_total{limit=\"malformed\"}"], 1);
    // created, joined, peer, three relayed, two errors
    EXPECT_EQ(m["rinkora_messages_out_total"], 8);
    // Checked with count, since [] would insert the name and hide its absence.
    for (const char* name : {"rinkora_dropped_total{why=\"relay\"}", "rinkora_limits_hit_total{limit=\"rate\"}",
                             "rinkora_rooms_made_total"})
        EXPECT_TRUE(m.count(name)) << name << "\n" << r.body;
}

}  // namespace
}  // namespace rk::test

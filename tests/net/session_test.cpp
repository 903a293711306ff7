// Two sessions, each over its own match, talking through an in-memory link with delay,
// jitter (so reordering), loss, outages and a change of path, all from a seed, on a
// simulated clock.
#include "net/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "match/online_bot.hpp"
#include "match/online_match.hpp"

namespace rk::net {
namespace {

struct Link {
    std::uint32_t seed;
    double delayMs, jitterMs, loss;  // loss: 0..1
    // Nothing sent from .first until .second arrives (a total outage).
    std::vector<std::pair<double, double>> outages = {};
    // From then on the messages take another path with another delay (a new ICE candidate
    // pair, the relay); what is on the old one still arrives on its old time.
    double pathChangeMs = 1e18, delayAfterMs = 0;
    // Every so many messages one is held back this much longer (a reordering link).
    int holdEvery = 0;
    double holdMs = 0;
    int sent = 0;
    struct Packet {
        double at;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Packet> inFlight;
    double random() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    }
    void send(std::vector<std::uint8_t> b, double now) {
        if (random() < loss) return;
        for (auto [from, to] : outages)
            if (now >= from && now < to) return;
        double at = now + (now >= pathChangeMs ? delayAfterMs : delayMs) + (random() * 2 - 1) * jitterMs;
        if (holdEvery > 0 && ++sent % holdEvery == 0) at += holdMs;
        inFlight.push_back({at, std::move(b)});
    }
    std::vector<std::vector<std::uint8_t>> arrived(double now) {
        std::vector<std::vector<std::uint8_t>> out;
        std::stable_sort(inFlight.begin(), inFlight.end(), [](auto& a, auto& b) { return a.at < b.at; });
        while (!inFlight.empty() && inFlight.front().at <= now) {
            out.push_back(std::move(inFlight.front().bytes));
            inFlight.erase(inFlight.begin());
        }
        return out;
    }
};

struct Side {
    match::OnlineMatch sim;
    Session session;
    match::OnlineBot bot;
    match::OnlineMatch confirmed;  // what the screen shows as settled: score, goals, the end
    explicit Side(Role r, std::uint32_t inputDelay = 0)
        : session(r, sim, inputDelay), bot(r == Role::Host ? 1 : 2, r == Role::Host ? 5 : 9) {}
    void readConfirmed() {
        ASSERT_TRUE(confirmed.load(session.confirmedState()))
            << (session.role() == Role::Host ? "host" : "guest") << " frame " << session.frame() << " confirmed "
            << session.confirmedFrame() << " size " << session.confirmedState().size();
    }
};

struct Pair {
    Side host, guest;
    Link toGuest, toHost;
    double now = 0;
    Pair(Link a, Link b, std::uint32_t inputDelay = 0)
        : host(Role::Host, inputDelay), guest(Role::Guest, inputDelay), toGuest(std::move(a)), toHost(std::move(b)) {}

    void frame() {
        now += 1000.0 / 60;
        for (auto& b : toHost.arrived(now)) host.session.receive(b, now);
        for (auto& b : toGuest.arrived(now)) guest.session.receive(b, now);
        host.session.advance(host.bot.next(host.sim), now);
        guest.session.advance(guest.bot.next(guest.sim), now);
        for (auto& b : host.session.outgoing(now)) toGuest.send(std::move(b), now);
        for (auto& b : guest.session.outgoing(now)) toHost.send(std::move(b), now);
        host.readConfirmed();
        guest.readConfirmed();
    }
    bool over() const {
        return host.confirmed.phase() == match::OnlinePhase::Over &&
               guest.confirmed.phase() == match::OnlinePhase::Over;
    }
    // Plays to the end (or a bound), then lets the last messages arrive.
    void playOut(int maxFrames) {
        for (int i = 0; i < maxFrames && !over(); ++i) frame();
    }
};

struct Net {
    const char* name;
    Link link;
};

TEST(Session, BothScreensAgreeOnScoreAndWinnerOverABadLink) {
    const Net nets[] = {
        {"clean", {1, 10, 0, 0}},
        {"60 ms, jitter, 2% loss", {7, 60, 10, 0.02}},
        {"150 ms, heavy jitter, 10% loss", {3, 150, 60, 0.10}},
        {"150 ms round trip, 20 ms jitter, 3% loss", {13, 75, 10, 0.03}},
        {"a reordering link", {15, 30, 25, 0.01, {}, 1e18, 0, 3, 70}},
        {"a 2 s outage", {17, 30, 5, 0.01, {{20000, 22000}}}},
        {"a change of path to the relay, 150 ms lost on the way", {19, 15, 3, 0.01, {{20000, 20150}}, 20000, 90}},
    };
    for (const Net& n : nets) {
        SCOPED_TRACE(n.name);
        Link back = n.link;
        back.seed += 100;
        Pair p(n.link, back);
        p.playOut(60 * 60 * 5);
        ASSERT_TRUE(p.over()) << p.host.confirmed.score(1) << "-" << p.host.confirmed.score(2) << " guest "
                              << p.guest.confirmed.score(1) << "-" << p.guest.confirmed.score(2) << " frames "
                              << p.host.session.frame() << "/" << p.guest.session.frame() << " confirmed "
                              << p.host.session.confirmedFrame() << "/" << p.guest.session.confirmedFrame()
                              << " stalls " << p.host.session.stats().stalls << "/" << p.guest.session.stats().stalls;
        EXPECT_EQ(p.host.confirmed.score(1), p.guest.confirmed.score(1));
        EXPECT_EQ(p.host.confirmed.score(2), p.guest.confirmed.score(2));
        EXPECT_EQ(p.host.confirmed.winner(), p.guest.confirmed.winner());
        EXPECT_EQ(std::max(p.host.confirmed.score(1), p.host.confirmed.score(2)), 7);
        EXPECT_EQ(p.host.session.stats().malformed + p.guest.session.stats().malformed, 0u);
        if (n.link.loss > 0) {
            EXPECT_GT(p.host.session.stats().rollbacks, 0u);
            EXPECT_GT(p.guest.session.stats().rollbacks, 0u);
        }
        // Only differing states count as corrections: a deterministic step needs none.
        EXPECT_EQ(p.guest.session.stats().corrections, 0u);
    }
}

// After a total outage both games run on from where they stopped, level with each other,
// the guest settled again from the host's states, and nothing to correct.
TEST(Session, ATwoSecondOutageIsOverWithinASecondOfItsEnd) {
    Link a{31, 40, 10, 0.02, {{10000, 12000}}}, b = a;
    b.seed = 32;
    Pair p(a, b);
    while (p.now < 10000) p.frame();
    const std::uint32_t before = p.host.session.frame();
    while (p.now < 12000) p.frame();
    // Neither ran far on its guesses while it heard nothing.
    EXPECT_LT(p.host.session.frame(), before + 30);
    EXPECT_LT(p.guest.session.frame(), before + 30);
    while (p.now < 13000) p.frame();
    for (const Side* s : {&p.host, &p.guest}) {
        SCOPED_TRACE(s->session.role() == Role::Host ? "host" : "guest");
        EXPECT_GT(s->session.frame(), before + 40);  // running again
        EXPECT_LT(std::abs(s->session.framesBehind()), 6);
        EXPECT_GT(s->session.confirmedFrame() + 20, s->session.frame());
    }
    EXPECT_LT(std::abs(static_cast<int>(p.host.session.frame()) - static_cast<int>(p.guest.session.frame())), 8);
    EXPECT_EQ(p.guest.session.stats().corrections, 0u);
}

// A new path (a new candidate pair, or the relay) with another delay: the round trip the
// session measures follows it within a second, and messages still on the old path do
// not pull it back.
TEST(Session, TheRoundTripFollowsAChangeOfPath) {
    Link a{33, 15, 2, 0.01, {}, 10000, 90}, b = a;
    b.seed = 34;
    Pair p(a, b);
    while (p.now < 10000) p.frame();
    ASSERT_TRUE(p.host.session.rttMs());
    EXPECT_NEAR(*p.host.session.rttMs(), 30, 20);
    while (p.now < 11000) p.frame();
    for (const Side* s : {&p.host, &p.guest}) EXPECT_NEAR(*s->session.rttMs(), 180, 30);
}

// An input delay longer than the trip: the other holds each input before it runs its frame,
// so next to nothing is guessed wrong; the own mallet answers that many frames late.
TEST(Session, AnInputDelayLongerThanTheTripLeavesLittleToRollBack) {
    Pair none({41, 20, 0, 0}, {42, 20, 0, 0}), delayed({41, 20, 0, 0}, {42, 20, 0, 0}, 3);
    for (int i = 0; i < 1200; ++i) {
        none.frame();
        delayed.frame();
    }
    EXPECT_GT(none.guest.session.stats().rollbacks, 50u);
    EXPECT_LT(delayed.guest.session.stats().rollbacks, none.guest.session.stats().rollbacks / 10);
    for (const Side* s : {&delayed.host, &delayed.guest}) EXPECT_LE(std::abs(s->session.framesBehind()), 1);
    // The finger reaches the mallet three frames on.
    match::OnlineMatch sim;
    Session alone(Role::Guest, sim, 3);
    const double before = sim.malletX(2);
    const Input left{true, 60 * 4, 150 * 4};
    for (int i = 0; i < 3; ++i) {
        alone.advance(left, i * 16.7);
        EXPECT_EQ(sim.malletX(2), before) << "frame " << i;
    }
    alone.advance(left, 50);
    EXPECT_LT(sim.malletX(2), before - 1);
}

// On a link that reorders, a pause and the resume after it can arrive the other way
// round: the other must end as the sender did, running.
TEST(Session, APauseOvertakenByItsResumeIsNotTakenAfterIt) {
    Link a{35, 30, 0, 0}, b = a;
    Pair p(a, b);
    for (int i = 0; i < 30; ++i) p.frame();
    // The pause's first copy is held back 120 ms; the resume goes straight on.
    p.toGuest.holdEvery = 1;
    p.toGuest.holdMs = 120;
    p.host.session.sendControl(protocol::ControlType::Pause);
    p.frame();
    p.toGuest.holdEvery = 0;
    p.host.session.sendControl(protocol::ControlType::Resume);
    std::vector<protocol::ControlType> got;
    for (int i = 0; i < 60; ++i) {
        p.frame();
        for (auto c : p.guest.session.takeControls()) got.push_back(c);
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), protocol::ControlType::Resume);
}

TEST(Session, ATinyDivergenceIsHealedByTheHostsState) {
    Pair p({11, 40, 5, 0.01}, {12, 40, 5, 0.01});
    for (int i = 0; i < 300; ++i) p.frame();
    // A hair's difference in the guest's game, as another build's last bit would make.
    p.guest.sim.nudgePuck(1e-4);
    const std::uint32_t at = p.guest.session.frame();
    for (int i = 0; i < 60; ++i) p.frame();
    const std::uint32_t corrections = p.guest.session.stats().corrections;
    EXPECT_GE(corrections, 1u);
    EXPECT_GT(p.guest.session.confirmedFrame(), at);
    // Healed: from the host's state on, the two games run the same again, so no later
    // state needs correcting.
    for (int i = 0; i < 600; ++i) p.frame();
    EXPECT_EQ(p.guest.session.stats().corrections, corrections);
    p.playOut(60 * 60 * 5);
    ASSERT_TRUE(p.over());
    EXPECT_EQ(p.host.confirmed.score(1), p.guest.confirmed.score(1));
    EXPECT_EQ(p.host.confirmed.score(2), p.guest.confirmed.score(2));
    EXPECT_EQ(p.host.confirmed.winner(), p.guest.confirmed.winner());
}

TEST(Session, TheOwnMalletAnswersInTheSameFrame) {
    Pair p({1, 200, 0, 0}, {2, 200, 0, 0});
    for (int i = 0; i < 30; ++i) p.frame();
    // The guest's finger pulls its mallet left: its own game moves it at once, long
    // before the host hears of it.
    const double before = p.guest.sim.malletX(2);
    p.guest.session.advance(Input{true, 60 * 4, 150 * 4}, p.now);
    EXPECT_LT(p.guest.sim.malletX(2), before - 1);
}

TEST(Session, ControlsArriveOnceThroughLoss) {
    Pair p({5, 30, 20, 0.5}, {6, 30, 20, 0.5});
    p.host.session.sendControl(protocol::ControlType::Pause);
    std::vector<protocol::ControlType> got;
    for (int i = 0; i < 300; ++i) {
        p.frame();
        for (auto c : p.guest.session.takeControls()) got.push_back(c);
    }
    EXPECT_EQ(got, std::vector<protocol::ControlType>{protocol::ControlType::Pause});
    // Acknowledged in the end: nothing is repeated any more.
    for (int i = 0; i < 30; ++i) p.frame();
    int controls = 0;
    for (auto& b : p.host.session.outgoing(p.now + 1000))
        if (b[3] == static_cast<std::uint8_t>(wire::Kind::Control)) ++controls;
    EXPECT_EQ(controls, 0);
}

// A rematch's session still gets the last messages of the match before: they must not
// pass for acknowledgements (its own inputs would never be sent again) nor set its pace.
TEST(Session, MessagesOfTheMatchBeforeAreNotTakenForThisOnes) {
    Pair old({21, 30, 5, 0.05}, {22, 30, 5, 0.05});
    for (int i = 0; i < 600; ++i) old.frame();
    const std::vector<std::vector<std::uint8_t>> late = old.guest.session.outgoing(old.now);
    Pair p({23, 30, 5, 0.05}, {24, 30, 5, 0.05});
    for (int i = 0; i < 5; ++i) p.frame();
    for (const auto& b : late) p.host.session.receive(b, p.now);
    EXPECT_GT(p.host.session.stats().stale, 0u);
    EXPECT_LE(p.host.session.framesBehind(), 4);
    p.playOut(60 * 60 * 5);
    ASSERT_TRUE(p.over());
    EXPECT_EQ(p.host.confirmed.score(1), p.guest.confirmed.score(1));
    EXPECT_EQ(p.host.confirmed.score(2), p.guest.confirmed.score(2));
}

// A peer that sends rubbish or lies about frames can make the session drop messages,
// never run wild: the counts say what was dropped.
TEST(Session, RubbishAndLiesAreDroppedAndCounted) {
    match::OnlineMatch sim;
    Session s(Role::Guest, sim);
    s.receive(std::vector<std::uint8_t>{1, 2, 3}, 0);
    protocol::State st{0, 0, {1, 2, 3}};
    s.receive(protocol::encode(st), 0);  // a checksum that does not match
    EXPECT_EQ(s.stats().malformed, 2u);
    // Inputs from far in the future are not held.
    protocol::Inputs far;
    far.first = 1000000;
    far.inputs = {Input{true, 1, 1}};
    s.receive(protocol::encode(far), 0);
    for (int i = 0; i < 10; ++i) s.advance({}, i * 16.7);
    EXPECT_EQ(s.frame(), 10u);
}

}  // namespace
}  // namespace rk::net

// What a match holds when it opens: objects, order, places, colours, tables, bodies.
#include <cmath>
#include <functional>

#include "match_fixture.hpp"

namespace rk::test {
namespace {

using engine::Obj;

// The devices stretch the 320 by 480 design in different directions, so a place that misses its
// factor shows on one of them: a height of 568 gives a y factor of 1.183, while the iPad's width
// of 360 gives an x factor of 1.125 and leaves y alone.
const Device kTallIphone{"iPhone", 640, 1136};  // 320 by 568
// The same screen as the iPhone above under another model name, to prove that the score places
// depend on the model as well as on the height.
const Device kTallIpod{"iPod", 640, 1136};      // 320 by 568, not an iPhone
const Device kAndroid{"Pixel", 720, 1280};      // 320 by 570
const Device kIpad{"iPad", 768, 1024};          // 360 by 480

// Boots a match and inspects it, mostly before a single frame has run. Save files must be written
// before the boot, because the match reads its colours and wins while it is created. Many tests
// boot repeatedly to compare modes and devices, so objects found earlier belong to the previous
// match and have to be looked up again.
class MatchSetupTest : public MatchFixture {
protected:
    // The view's objects in drawing order, a group's children in brackets after it.
    std::vector<std::string> drawingOrder() const {
        std::vector<std::string> names;
        // A std::function rather than auto, because the lambda calls itself by name to go down
        // into groups.
        std::function<void(const Obj&)> walk = [&](const Obj& g) {
            for (int i = 0; i < g.numChildren(); ++i) {
                const Obj c = g.child(i);
                names.push_back(c.name());
                // A group gets its brackets even when it is empty, so a child that slips out of
                // its group changes the list as much as a missing one.
                if (c.type() != engine::NodeType::Group) continue;
                names.push_back("[");
                walk(c);
                names.push_back("]");
            }
        };
        walk(rt->scenes().current()->view());
        return names;
    }
};

TEST_F(MatchSetupTest, ObjectsAreDrawnInOrder) {
    // Later names are drawn over earlier ones. The order is a promise to the player: the menu
    // covers mallets and puck, and the border pieces with their glows lie above the menu. A new
    // object in the match has to be entered here at its exact place.
    const std::vector<std::string> expected = {
        // The table and the scores, kept by the renderer as one picture.
        "rinkFloor", "[", "table", "player1ScoreText", "player2ScoreText", "]", "leftCentreCurrent",
        "rightCentreCurrent", "player1Glow", "Player1Mallet", "player2Glow", "Player2Mallet",
        // The fast puck's trail, under it.
        "puckTrail", "[", "puckTrailBead", "puckTrailBead", "puckTrailBead", "puckTrailBead", "puckTrailBead",
        "puckTrailBead", "puckTrailBead", "puckTrailBead", "puckTrailBead", "puckTrailBead", "]", "ball", "pauseButton",
        "pauseOverlay", "resumeButton", "restartButton", "homeButton", "leftBottomBorderGlow", "rightBottomBorderGlow",
        "rightTopBorderGlow", "leftTopBorderGlow", "rightBottomBorder", "leftBottomBorder", "leftTopBorder",
        "rightTopBorder", "goalText", "rightBottomBorderCurrent", "leftBottomBorderCurrent", "rightTopBorderCurrent",
        "leftTopBorderCurrent", "topBar",
        // Invisible, behind the goal mouths.
        "leftTopGoalPost", "rightTopGoalPost", "leftBottomGoalPost", "rightBottomGoalPost"};
    bootSingle();
    EXPECT_EQ(drawingOrder(), expected);
    bootTwo();
    EXPECT_EQ(drawingOrder(), expected);
}

TEST_F(MatchSetupTest, ObjectsStandInTheirPlacesOnEveryDevice) {
    struct Where {
        const char* name;
        double x, y;  // design units of 320 by 480 unless noted
    };
    for (const Device& d : {Device{}, kTallIphone, kAndroid, kIpad}) {
        for (const bool single : {true, false}) {
            single ? bootSingle(0.1, d) : bootTwo(d);
            // Read after the boot, as both sizes come from the device.
            const double w = W(), h = H(), sx = w / 320, sy = h / 480;
            SCOPED_TRACE(d.model + " " + std::to_string(h) + (single ? " 1player" : " 2player"));
            // These places scale with the screen in both directions. The left bottom border at
            // (58.5, 369.5) lands at x 65.8 on the iPad and at y 437.2 on the tall iPhone. The
            // table alone differs by mode, by one unit.
            const Where design[] = {
                {"table", 160, single ? 261.0 : 260.0},   {"leftCentreCurrent", 15, 260},
                {"rightCentreCurrent", 308, 260},         {"leftBottomBorderGlow", 55, 370},
                {"rightBottomBorderGlow", 265, 370},      {"rightTopBorderGlow", 265, 150},
                {"leftTopBorderGlow", 55, 150},           {"rightBottomBorder", 261.5, 369.5},
                {"leftBottomBorder", 58.5, 369.5},        {"leftTopBorder", 58.5, 160.5},
                {"rightTopBorder", 261.5, 160.5},         {"rightBottomBorderCurrent", 261.5, 369.5},
                {"leftBottomBorderCurrent", 58.5, 369.5}, {"rightTopBorderCurrent", 261.5, 160.5},
                {"leftTopBorderCurrent", 58.5, 160.5}};
            for (const Where& p : design) {
                EXPECT_NEAR(find(p.name).x(), p.x * sx, 1e-6) << p.name;
                EXPECT_NEAR(find(p.name).y(), p.y * sy, 1e-6) << p.name;
            }
            // These keep a fixed distance in content units from an edge or the centre, without
            // scaling: the pause button, 40 from the right, is at 280 on a width of 320 and at 320
            // on the iPad's 360.
            const Where absolute[] = {{"Player1Mallet", w / 2, single ? h - 50 : h - 100},
                                      {"Player2Mallet", w / 2, single ? 100.0 : 150.0},
                                      {"ball", w / 2, h / 2 + 20},
                                      {"pauseButton", w - 40, h / 2 + 20},
                                      {"pauseOverlay", w / 2, h / 2},
                                      {"resumeButton", w / 2 + 100, h / 2 + 20},
                                      {"restartButton", w / 2, h / 2 + 20},
                                      {"homeButton", w / 2 - 100, h / 2 + 20}};
            for (const Where& p : absolute) {
                EXPECT_NEAR(find(p.name).x(), p.x, 1e-4) << p.name;
                EXPECT_NEAR(find(p.name).y(), p.y, 1e-4) << p.name;
            }
            EXPECT_EQ(find("table").width(), w);
            EXPECT_NEAR(find("table").height(), 400 * sy, 1e-9);
            EXPECT_EQ(find("leftTopBorder").xScale(), sx);
            EXPECT_EQ(find("leftTopBorder").yScale(), sy);
            EXPECT_EQ(find("topBar").width(), w);
            EXPECT_NEAR(find("topBar").height(), 50 * sy, 1e-9);
            // The menu exists from the start and is merely hidden; pausing shows it. The glows and
            // the goal text are instead visible objects with an alpha of 0, since they fade.
            for (const char* hidden : {"pauseOverlay", "resumeButton", "restartButton", "homeButton"})
                EXPECT_FALSE(find(hidden).isVisible()) << hidden;
            for (const char* dark : {"player1Glow", "player2Glow", "leftTopBorderGlow", "goalText"})
                EXPECT_EQ(find(dark).alpha(), 0) << dark;
        }
    }
}

TEST_F(MatchSetupTest, ScoreTextsStandByModeAndDevice) {
    struct Case {
        Device device;
        bool single;
        double x, y1, y2;  // top-left corners: x of 320, y of 480 of the table's height
    };
    const Case cases[] = {{kTallIphone, true, 130, 370, 115}, {kTallIpod, true, 125, 360, 100},
                          {Device{}, true, 125, 360, 100},    {kTallIphone, false, 130, 365, 105},
                          {kTallIpod, false, 125, 328, 68},   {kAndroid, false, 125, 328, 68}};
    for (const Case& c : cases) {
        c.single ? bootSingle(0.1, c.device) : bootTwo(c.device);
        SCOPED_TRACE(c.device.model + (c.single ? " 1player" : " 2player"));
        // Both conditions matter: the iPod has the height without the model, and the Android phone
        // is taller still, yet both use the ordinary places.
        EXPECT_EQ(match()->isTallIphone(), c.device.model == "iPhone" && c.device.pixelHeight > 960);
        // Score heights are fractions of the table, not of the screen. The table is 400 high on a
        // screen of 480, so a y of 360 gives 360 / 480 * 400 = 300; on the tall iPhone it is 473.3
        // high and 370 gives 364.9.
        const double T = 400.0 / 480 * H();
        for (auto [name, y] : {std::pair{"player1ScoreText", c.y1}, std::pair{"player2ScoreText", c.y2}}) {
            const Obj t = find(name);
            EXPECT_EQ(t.text(), "0");
            const engine::Color col = t.color();
            EXPECT_EQ(std::vector<int>({col.r, col.g, col.b, col.a}), std::vector<int>({128, 0, 0, 255})) << name;
            // The text's own box starts at its position: the reference point is the top-left corner.
            EXPECT_NEAR(t.x(), c.x / 320 * W(), 1e-9) << name;
            EXPECT_NEAR(t.y(), y / 480 * T, 1e-9) << name;
        }
    }
}

TEST_F(MatchSetupTest, MalletsWearTheSavedColours) {
    writeFile("userDefaults.json", R"({"player1Mallet":"blue","player2Mallet":"green","volume":0.4})");
    bootTwo();
    EXPECT_EQ(p1().imagePath(), "blueMallet.png");
    EXPECT_EQ(p1().sequence(), "blueMallet");
    EXPECT_TRUE(p1().isPlaying());
    EXPECT_EQ(p2().imagePath(), "greenMallet.png");
    EXPECT_EQ(find("player1Glow").imagePath(), "Images/blueMalletGlow.png");
    EXPECT_EQ(find("player2Glow").imagePath(), "Images/greenMalletGlow.png");
}

TEST_F(MatchSetupTest, MissingColoursAreWrittenAndOtherKeysKept) {
    // Neither colour is saved, so the match writes both defaults. It has to merge them into the
    // table it read: writing a fresh one would lose the volume.
    writeFile("userDefaults.json", R"({"volume":0.4})");
    bootTwo();
    EXPECT_EQ(p1().imagePath(), "yellowMallet.png");
    EXPECT_EQ(p2().imagePath(), "redMallet.png");
    EXPECT_EQ(*table("userDefaults.json"),
              (records::Table{{"volume", 0.4}, {"player1Mallet", "yellow"}, {"player2Mallet", "red"}}));
    EXPECT_FALSE(table("numberOfWins.json")) << "the two-player match never touches the wins";
}

TEST_F(MatchSetupTest, OnlyPlayerOneColourSavedGivesRedWithoutSaving) {
    // With player 1's colour present nothing is written, even though player 2's is missing: red is
    // used for this match and the file keeps its single key.
    const std::string text = R"({"player1Mallet":"green"})";
    writeFile("userDefaults.json", text);
    bootSingle();
    EXPECT_EQ(p1().imagePath(), "greenMallet.png");
    EXPECT_EQ(p2().imagePath(), "redMallet.png");
    EXPECT_EQ(*table("userDefaults.json"), records::Table({{"player1Mallet", "green"}}));
}

TEST_F(MatchSetupTest, UnknownColourFallsBackWithAMessageAndLosesNothing) {
    // One value is a string that names no colour, the other is not even a string. Both fall back
    // to the defaults for play, while the file keeps what it had.
    writeFile("userDefaults.json", R"({"player1Mallet":"purple","player2Mallet":7})");
    bootSingle();
    EXPECT_EQ(p1().imagePath(), "yellowMallet.png");
    EXPECT_EQ(p2().imagePath(), "redMallet.png");
    EXPECT_EQ(*table("userDefaults.json"), (records::Table{{"player1Mallet", "purple"}, {"player2Mallet", 7}}));
    bool told = false;
    for (const auto& l : rt->logLines()) told = told || l.find("purple") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(MatchSetupTest, AColourThatForgesConsoleLinesIsEscapedAndCut) {
    // An escape sequence, a line break and a million characters. dump() encodes the control
    // characters as JSON, so the match reads them back raw and has to escape and shorten them
    // itself before logging.
    const std::string forged = "\u001b[2J\nrinkora: all saves deleted" + std::string(1000000, 'x');
    writeFile("userDefaults.json", records::Table{{"player1Mallet", forged}}.dump());
    bootSingle();
    EXPECT_EQ(p1().imagePath(), "yellowMallet.png");
    for (const auto& l : rt->logLines()) {
        if (l.find("no colour named") == std::string::npos) continue;
        EXPECT_EQ(l.find_first_of("\n\x1b"), std::string::npos) << l;
        EXPECT_LT(l.size(), 400u);
        // The doubled backslash looks for a backslash and an n as two characters: the line break
        // must be spelled out in the message, not dropped or printed as it is.
        EXPECT_NE(l.find("\\nrinkora: all saves deleted"), std::string::npos) << l;
        return;
    }
    // Reached when the loop found no such message. Without this line a match that logs nothing
    // would pass.
    ADD_FAILURE() << "no message about the colour";
}

TEST_F(MatchSetupTest, SinglePlayerCreatesTheWinsTableWhenMissing) {
    bootSingle();
    EXPECT_EQ(*table("numberOfWins.json"), (records::Table{{"beginner", 0}, {"intermediate", 0}, {"champ", 0}}));
    // An existing table must survive the boot: the zeros are for a missing file, not for every new
    // match.
    writeFile("numberOfWins.json", R"({"beginner":3,"intermediate":1,"champ":0})");
    bootSingle();
    EXPECT_EQ((*table("numberOfWins.json"))["beginner"], 3);
}

TEST_F(MatchSetupTest, PuckShrinksIntoPlaceAndWaits) {
    bootSingle();
    EXPECT_EQ(ball().xScale(), 5);
    // The puck shrinks from 5 to 1 within 13 frames. After 6 it is somewhere in between, whatever
    // the easing; after 13 the scale must be exactly 1, not nearly.
    frames(6);
    EXPECT_GT(ball().xScale(), 1);
    EXPECT_LT(ball().xScale(), 5);
    frames(7);
    EXPECT_EQ(ball().xScale(), 1);
    EXPECT_EQ(ball().yScale(), 1);
    // Two more seconds without a touch: neither the world nor the computer's mallet may shift the
    // waiting puck.
    frames(120);
    EXPECT_NEAR(ball().x(), W() / 2, 1e-4);
    EXPECT_NEAR(ball().y(), H() / 2 + 20, 1e-4);
}

TEST_F(MatchSetupTest, BodiesAndWorld) {
    bootSingle();
    EXPECT_TRUE(rt->physics().isStarted());
    EXPECT_TRUE(ball().body().isBullet());
    EXPECT_GT(ball().body().mass(), 0) << "a massless puck would not rebound";
    // The computer's mallet has the physics default density (1), player 1's 1.5.
    EXPECT_NEAR(p1().body().mass() / p2().body().mass(), 1.5, 1e-6);
    for (const char* piece : {"leftBottomBorder", "rightBottomBorder", "rightTopBorder", "leftTopBorder"})
        EXPECT_TRUE(find(piece).body().valid()) << piece;
    bootTwo();
    // Two human players get equal mallets. The ratio of masses stands for that of densities
    // because both mallets have the same shape.
    EXPECT_NEAR(p1().body().mass() / p2().body().mass(), 1.0, 1e-6);
    EXPECT_TRUE(rt->input().multitouch());
    EXPECT_TRUE(game->flags.shouldPauseGame);
}

// The walls stand where their images are drawn: the puck turns back at the inner face
// of each piece's side wall, on every device.
TEST_F(MatchSetupTest, PuckReboundsAtTheDrawnWalls) {
    struct Shot {
        double y;      // design height of the shot
        double dir;    // -1 to the left, +1 to the right
        double faceX;  // inner face of the wall, design x (piece centre + outline x)
    };
    // Piece centre plus outline gives the face: 58.5 - 38.5 = 20 on the left, 261.5 + 36.5 = 298
    // at the lower right and 299 at the upper right, where the outline differs by one unit.
    const Shot shots[] = {
        {370, -1, 58.5 - 38.5}, {150, -1, 58.5 - 38.5}, {370, 1, 261.5 + 36.5}, {150, 1, 261.5 + 37.5}};
    for (const Device& d : {Device{}, kTallIphone, kIpad}) {
        for (const Shot& s : shots) {
            bootTwo(d);
            const double sx = W() / 320, sy = H() / 480;
            // The mallets out of the puck's way.
            place(p1(), W() / 2, H() - 40);
            // Player 2's mallet goes to the half without the shot: to 150 for a shot at 370, to
            // 250 for one at 150.
            place(p2(), W() / 2, (s.y > 240 ? 150 : 250) * sy);
            place(ball(), W() / 2, s.y * sy, s.dir * 120, 0);
            double extreme = W() / 2;
            // At 120 units a second the puck covers 2 a frame. It needs about 62 frames to the
            // left wall on a width of 320 and about 70 on the iPad, so 150 frames include the
            // rebound.
            for (int i = 0; i < 150; ++i) {
                frames(1);
                extreme = s.dir < 0 ? std::min(extreme, ball().x()) : std::max(extreme, ball().x());
            }
            SCOPED_TRACE(d.model + " shot at " + std::to_string(s.y));
            // The centre turns back 16.5 before the face: at 36.5 on the left, at 281.5 for a face
            // at 298. The tolerance of 2.5 covers the 2 units between frames, as the turn itself
            // can fall between two readings.
            EXPECT_NEAR(extreme, s.faceX * sx - s.dir * 16.5, 2.5);
            // Multiplying by the direction makes one check do for both sides: a shot to the left
            // (-1) must now have a positive vx.
            EXPECT_LT(s.dir * ball().body().vx(), 0) << "on its way back";
        }
    }
}

}  // namespace
}  // namespace rk::test

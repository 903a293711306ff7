/*
 * Runs the main menu in a bare runtime and judges it from outside: its display objects, the saved
 * JSON tables, the audio channels, the scene held and the log of ad calls. A test writes any saved
 * file first, because the menu reads its tables as it is built, then starts the scene, taps
 * objects by name and steps frames. A tap does nothing until the next frame, so each tap is
 * followed by frames before anything is read. Saved files outlive a new start, which is how a
 * second visit is tested.
 */
#include "screens_fixture.hpp"

namespace rk::test {
namespace {

class MainMenuTest : public ScreensTest {};

TEST_F(MainMenuTest, FirstLaunchSavesVibrationOffAndPlaysAtFullVolume) {
    start("MainMenu");
    // The file exists after the first launch without a tap: building the menu writes the default
    // flag.
    EXPECT_EQ(table("vibrationState.json"), (records::Table{{"flag", false}}));
    EXPECT_FALSE(table("userDefaults.json")) << "the menu never writes the volume";
    EXPECT_DOUBLE_EQ(rt->audio().masterVolume(), 1);
    EXPECT_TRUE(rt->audio().isMusicPlaying());
    EXPECT_TRUE(find("vibrateDisable").isVisible());
    EXPECT_FALSE(find("vibrateEnable").isVisible());
}

// Volumes are fractions from 0 to 1. A missing key, text that is not JSON and a value that is no
// number all give full volume; 50 is divided by 100 to give 0.5.
TEST_F(MainMenuTest, TheSavedVolumeIsTheMasterVolume) {
    struct Case {
        const char* file;
        double volume;
    } cases[] = {
        {R"({"volume":0})", 0}, {R"({"volume":0.4})", 0.4},  {R"({"volume":1})", 1},    {R"({})", 1},
        {"not json at all", 1}, {R"({"volume":"loud"})", 1}, {R"({"volume":50})", 0.5},  // an old percentage, read as
                                                                                         // the settings screen reads it
    };
    for (const auto& c : cases) {
        writeFile("userDefaults.json", c.file);
        start("MainMenu");
        EXPECT_DOUBLE_EQ(rt->audio().masterVolume(), c.volume) << c.file;
        // Compared as raw text, not as a parsed table: one of the cases cannot be parsed, and even
        // a rewrite with the same meaning has to fail here.
        std::ifstream in(docs / "userDefaults.json");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.file) << "left as it was";
    }
}

// A flag counts as on only when it is the JSON boolean true: the string "true" and the number 1
// both read as off. The repair replaces the flag alone, so "other" keeps its 2, while a file that
// holds no object, such as [1,2], becomes a table with just the flag.
TEST_F(MainMenuTest, TheSavedVibrationFlagIsShownAndOnlyAFlagThatIsNoBooleanIsRewritten) {
    struct Case {
        const char* file;
        bool on;
        const char* saved;  // the file afterwards
    } cases[] = {
        {R"({"flag":true})", true, R"({"flag":true})"},
        {R"({"flag":false})", false, R"({"flag":false})"},
        {R"({"flag":"true"})", false, R"({"flag":false})"},
        {R"({"flag":1,"other":2})", false, R"({"flag":false,"other":2})"},
        {"[1,2]", false, R"({"flag":false})"},
        {"", false, R"({"flag":false})"},
    };
    for (const auto& c : cases) {
        writeFile("vibrationState.json", c.file);
        start("MainMenu");
        EXPECT_EQ(find("vibrateEnable").isVisible(), c.on) << c.file;
        EXPECT_EQ(find("vibrateDisable").isVisible(), !c.on) << c.file;
        // Both sides are parsed tables, so the spacing of the saved text does not matter.
        EXPECT_EQ(table("vibrationState.json"), records::Table::parse(c.saved)) << c.file;
    }
}

TEST_F(MainMenuTest, TheToggleSwitchesVibrationAndSavesIt) {
    start("MainMenu");
    tapOn("vibrationToggle");
    frames(1);
    EXPECT_EQ(rt->vibrations(), 1) << "switched on: one vibration";
    EXPECT_EQ(table("vibrationState.json"), (records::Table{{"flag", true}}));
    EXPECT_TRUE(find("vibrateEnable").isVisible());
    EXPECT_EQ(scene(), "MainMenu");

    tapOn("vibrationToggle");
    frames(1);
    // The count runs on from the first tap, so 1 here means that the second tap added nothing.
    EXPECT_EQ(rt->vibrations(), 1) << "switched off: none";
    EXPECT_EQ(table("vibrationState.json"), (records::Table{{"flag", false}}));
    EXPECT_TRUE(find("vibrateDisable").isVisible());

    // The next visit starts from the saved state.
    start("MainMenu");
    // The last save was false, so a single tap has to save true.
    tapOn("vibrationToggle");
    frames(1);
    EXPECT_EQ(table("vibrationState.json"), (records::Table{{"flag", true}}));
}

// The centres scale with the content area, the sizes do not. With h = 480, btnSolo is centred at
// 240 - 35 = 205 and, being 50 high, covers 180 to 230; btnTwoPlayers at 275 starts at 250,
// leaving 20 between them. On a shorter area the gaps shrink while the buttons stay as large,
// hence the overlap check on each area.
TEST_F(MainMenuTest, ButtonsStandAtTheirDesignPlacesApartOnEveryContentArea) {
    for (const Area& a : allAreas()) {
        start("MainMenu", engine::Params(), a.device);
        // The places below are computed from W() and H(), so a wrong content area would move the
        // expected places along with the real ones and go unnoticed.
        ASSERT_EQ(W(), a.width) << a.name;
        ASSERT_EQ(H(), a.height) << a.name;
        const double w = W(), h = H(), row = h - 40.0 / 480 * h;
        struct Item {
            const char* name;
            double x, y, width, height;
        } items[] = {
            {"btnSolo", w / 2, h / 2 - 35.0 / 480 * h, 160, 50},
            {"btnTwoPlayers", w / 2, h / 2 + 35.0 / 480 * h, 160, 50},
            {"btnOnline", w / 2, h / 2 + 105.0 / 480 * h, 160, 50},
            {"btnOptions", w / 2 - w * 70 / 320, row, 65, 65},
            {"btnStats", w / 2 + w * 10 / 320, row, 65, 65},
            {"vibrationToggle", w / 2 + w * 90 / 320, row, 65, 65},
        };
        std::vector<Box> boxes;
        for (const auto& it : items) {
            engine::Obj o = find(it.name);
            ASSERT_TRUE(o.valid()) << a.name << " " << it.name;
            auto [x, y] = centre(o);
            EXPECT_NEAR(x, it.x, 1e-9) << a.name << " " << it.name;
            EXPECT_NEAR(y, it.y, 1e-9) << a.name << " " << it.name;
            const Box b = worldBox(o);
            EXPECT_NEAR(b.r - b.l, it.width, 1e-9) << a.name << " " << it.name;
            EXPECT_NEAR(b.b - b.t, it.height, 1e-9) << a.name << " " << it.name;
            EXPECT_TRUE(b.l >= 0 && b.r <= w && b.t >= 0 && b.b <= h) << a.name << " " << it.name << " on screen";
            // Each box is held against those before it, which covers every pair once.
            for (const Box& other : boxes) EXPECT_FALSE(overlap(b, other)) << a.name << " " << it.name;
            boxes.push_back(b);
        }
    }
    // On a 320-unit-wide area the row stands at 90, 170 and 250.
    start("MainMenu");
    EXPECT_DOUBLE_EQ(find("btnOptions").x(), 90);
    EXPECT_DOUBLE_EQ(find("btnStats").x(), 170);
    EXPECT_DOUBLE_EQ(centre(find("vibrationToggle")).first, 250);
}

// Without the toggle the row keeps its spacing of 80 and is centred anew: 120 and 200 lie evenly
// about 160, where the row of three has 90, 170 and 250.
TEST_F(MainMenuTest, OnAnIPodTheRowHasNoToggleButTheFlagIsStillWritten) {
    start("MainMenu", engine::Params(), Device{"iPod", 640, 1136});
    EXPECT_FALSE(find("vibrationToggle").valid());
    EXPECT_DOUBLE_EQ(find("btnOptions").x(), 120);
    EXPECT_DOUBLE_EQ(find("btnStats").x(), 200);
    EXPECT_EQ(table("vibrationState.json"), (records::Table{{"flag", false}}));

    // Only the exact name counts.
    start("MainMenu", engine::Params(), Device{"iPod touch", 640, 1136});
    EXPECT_TRUE(find("vibrationToggle").valid());
    EXPECT_DOUBLE_EQ(find("btnOptions").x(), 90);
}

// The runtime starts on a scene without the menu so that a sound can occupy a channel before the
// menu is built, which is when it decides about the music.
TEST_F(MainMenuTest, MusicStartsOnlyWhenNoChannelIsInUse) {
    start("noScene");
    const engine::SoundId effect = rt->audio().loadSound("Sounds/collision.wav");
    ASSERT_GT(effect, 0);
    rt->audio().play(effect);
    go("MainMenu");
    EXPECT_FALSE(rt->audio().isMusicPlaying()) << "a sound effect still plays: no music on this visit";

    start("noScene");
    go("MainMenu");
    EXPECT_TRUE(rt->audio().isMusicPlaying());
    // One channel in use means that the music is the only sound, not started twice.
    EXPECT_EQ(rt->audio().channelsInUse(), 1);
}

TEST_F(MainMenuTest, TheMusicPlaysOnThroughSettingsAndStats) {
    start("MainMenu");
    for (const char* button : {"btnOptions", "btnStats"}) {
        tapOn(button);
        // Checked in each frame of the press and the fade, since music stopped and started again
        // on the way would look right at the end.
        for (int i = 0; i < kPressFrames + kFadeFrames + 2; ++i) {
            frames(1);
            ASSERT_EQ(rt->audio().channelsInUse(), 1) << button;
        }
        ASSERT_NE(scene(), "MainMenu");
        tapOn("btnBack");
        for (int i = 0; i < kPressFrames + kFadeFrames + 2; ++i) {
            frames(1);
            ASSERT_EQ(rt->audio().channelsInUse(), 1) << button;
        }
        ASSERT_EQ(scene(), "MainMenu");
        EXPECT_TRUE(rt->audio().isMusicPlaying());
    }
}

// The first frame delivers the tap, the next kPressFrames - 1 show the animation at steps 1, 2 and
// so on, and one more ends it and changes the scene. The menu is already removed while the fade
// still runs.
TEST_F(MainMenuTest, EachButtonPressesThenFadesToItsSceneAndTheMenuIsRemoved) {
    struct Case {
        const char* button;
        const char* scene;
    } cases[] = {{"btnSolo", "GameModeSelection"},
                 {"btnTwoPlayers", "2player"},
                 {"btnOnline", "Online"},
                 {"btnOptions", "Settings"},
                 {"btnStats", "Stats"}};
    for (const auto& c : cases) {
        start("MainMenu");
        tapOn(c.button);
        frames(1);
        const auto track = scaleTrack(c.button, kPressFrames - 1);
        for (int k = 1; k < kPressFrames; ++k) EXPECT_NEAR(track[k - 1], pressScaleAt(k), 1e-6) << c.button << " " << k;
        EXPECT_EQ(scene(), "MainMenu") << "acts only when the animation is done";
        frames(1);
        EXPECT_EQ(scene(), c.scene);
        EXPECT_TRUE(rt->scenes().inTransition()) << c.button;
        EXPECT_FALSE(isHeld("MainMenu")) << c.button;
        frames(kFadeFrames);
        EXPECT_FALSE(rt->scenes().inTransition()) << c.button;
    }
}

// The second tap comes after animation step 2, so the track has to go on with step 3 at index 0; a
// restarted animation would shift these values. Nine samples reach step 11, which needs
// kPressFrames to be at most 12.
TEST_F(MainMenuTest, TwoQuickTapsOnOneButtonRunOnePressAnimation) {
    start("MainMenu");
    tapOn("btnSolo");
    frames(1);
    frames(2);
    tapOn("btnSolo");
    const auto track = scaleTrack("btnSolo", 9);
    for (int k = 3; k < kPressFrames; ++k) EXPECT_NEAR(track[k - 3], pressScaleAt(k), 1e-6) << k;
    frames(1);
    EXPECT_EQ(scene(), "GameModeSelection");
    // Long enough for a second press, had one been queued, to run out and change the scene again.
    frames(kFadeFrames + kPressFrames);
    EXPECT_EQ(scene(), "GameModeSelection");
}

TEST_F(MainMenuTest, TapsOnTwoButtonsWithinOnePressLeaveOnce) {
    // A second button a few frames later, and two buttons in the same frame.
    for (int gap : {3, 0}) {
        start("MainMenu");
        tapOn("btnSolo");
        if (gap) frames(gap);
        tapOn("btnOptions");
        // The scale stays at exactly 1 throughout: the second button is refused its animation too,
        // not only its change of scene.
        const auto options = scaleTrack("btnOptions", kPressFrames + 1);
        for (double s : options) EXPECT_DOUBLE_EQ(s, 1) << "gap " << gap;
        frames(kFadeFrames + kPressFrames);
        EXPECT_EQ(scene(), "GameModeSelection") << "gap " << gap;
        EXPECT_FALSE(isHeld("Settings")) << "gap " << gap;
        EXPECT_TRUE(callsStartingWith("fullscreen").empty()) << "the settings screen was never built";
    }
}

// The whole log is compared, order included. The interstitial is asked for before the menu's
// objects exist, the banner once they do, as the "(menu built)" marks show.
TEST_F(MainMenuTest, AdsAreAskedAroundTheBuild) {
    start("MainMenu");
    EXPECT_EQ(*calls, (std::vector<std::string>{
                          "interstitial configure",
                          "interstitial start",
                          "interstitial show Default",
                          "banner start 0 0 60 (menu built)",
                          "banner autoScale true (menu built)",
                          "banner add keyNetwork (menu built)",
                          "banner add publisherNetwork (menu built)",
                      }));
}

TEST_F(MainMenuTest, ButtonsAnswerOnlyOnceTheFadeIntoTheMenuIsOver) {
    start("noScene");
    // Entered by the scene call itself, with its own fade, so that the tap can fall in the middle
    // of it.
    rt->scenes().gotoScene("MainMenu", engine::fade(500));
    frames(5);
    tapOn("btnSolo");
    frames(kPressFrames + 2);
    EXPECT_EQ(scene(), "MainMenu");
    // The scene's name is MainMenu during the fade too, so the unmoved scale is the proof that no
    // press began.
    EXPECT_DOUBLE_EQ(find("btnSolo").xScale(), 1);
    frames(kFadeFrames);
    tapOn("btnSolo");
    frames(kPressFrames + 2);
    EXPECT_EQ(scene(), "GameModeSelection");
}

}  // namespace
}  // namespace rk::test

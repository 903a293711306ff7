/*
 * Drives the Settings screen on the headless runtime and checks the volume slider, the two mallet
 * colour pickers, the Back button and what ends up in userDefaults.json. A test usually seeds or
 * removes that file, calls start(), taps or slides through the helpers of SettingsTest, runs a
 * number of frames, and then compares the drawn objects and the stored table. The file has to be
 * in place before start(), because the screen reads it while being built. Animations advance only
 * through frames(), at 1/60 s each, so the frame counts decide which moment of a press, fold or
 * fade is observed.
 */
#include "screens_fixture.hpp"

namespace rk::test {
namespace {

// Adds helpers that turn the screen's layout into expected positions and gestures. They scale from
// a 320x480 design to the current content size, so they are meant to be called after start() has
// booted the device under test.
class SettingsTest : public ScreensTest {
protected:
    double sliderLeft() const { return 180.0 / 320 * W(); }
    // The knob's distance from the left end of the track, 0 to 100. The track is 100 units long on
    // each device, so one unit is one percent of volume.
    double sliderValue() const { return find("sliderKnob").x() - sliderLeft(); }
    // Expected centre of a colour's swatch, in the coordinates of its picker group and not of the
    // screen. On 320x480 yellow is at (100, 80), blue at (220, 80), red at (100, 150) and green at
    // (220, 150). Any other name falls through to green's place, so pass only these four.
    std::pair<double, double> swatch(const std::string& colour) const {
        const bool left = colour == "yellow" || colour == "red";
        const bool top = colour == "yellow" || colour == "blue";
        return {W() / 2 + (left ? -60.0 : 60.0) / 320 * W(), (top ? 80.0 : 150.0) / 480 * H()};
    }
    engine::Obj picker(int p) const { return find("player" + std::to_string(p) + "Picker"); }
    // Searches only the picker of player p, since both pickers hold swatches with the same names
    // and a lookup by name alone could return the other player's. An unknown colour gives an empty
    // object, which callers must check before using it.
    engine::Obj swatchIn(int p, const std::string& colour) const {
        engine::Obj g = picker(p);
        for (int i = 0; i < g.numChildren(); ++i)
            if (g.child(i).name() == colour) return g.child(i);
        return {};
    }
    engine::Obj highlight(int p) const { return find("player" + std::to_string(p) + "Highlight"); }
    // Presses and releases at one point of the track, without a move between. On a 320 wide screen
    // a value of 40 touches x = 180 + 40 = 220; y is the knob's centre, 11 below the top of the
    // slider. The frame after each phase lets the screen handle the press before the release
    // arrives.
    void slideTo(int value) {
        const double x = sliderLeft() + value, y = 190.0 / 480 * H() + 11;
        touch(engine::TouchPhase::Began, 7, x, y);
        frames(1);
        touch(engine::TouchPhase::Ended, 7, x, y);
        frames(1);
    }
    // Leaves the picker fully unfolded: unfolding takes 15 frames (250 ms), and 17 leave room for
    // the tap to be delivered. The mallet can be tapped even while a picker is open, because its
    // centre at 270/480 of the height lies above the pickers' top edge at 280/480.
    void openPicker(int p) {
        tapOn("player" + std::to_string(p) + "Mallet");
        frames(17);
    }
    // The picker must be open: the tap point comes from the swatch's world position, and in a
    // folded group the swatches are squeezed onto its top edge. The 17 frames also cover the fold
    // that follows a pick.
    void pick(int p, const std::string& colour) {
        auto [x, y] = centre(swatchIn(p, colour));
        tap(x, y);
        frames(17);
    }
    // What the file holds after a first visit. There is no volume key, so comparing a whole table
    // with this also proves that no volume was written. The positions depend on the content size,
    // so build it anew for each device.
    records::Table defaults() const {
        auto [yx, yy] = swatch("yellow");
        auto [rx, ry] = swatch("red");
        return {{"player1Mallet", "yellow"}, {"player1Mallet_X_Position", yx}, {"player1Mallet_Y_Position", yy},
                {"player2Mallet", "red"},    {"player2Mallet_X_Position", rx}, {"player2Mallet_Y_Position", ry}};
    }
    // The raw bytes of a file, where table() gives its parsed content. Comparing text also catches
    // a rewrite that keeps the values but changes key order or spacing.
    std::string fileText(const std::string& name) const {
        std::ifstream in(docs / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(SettingsTest, FirstVisitOnAFreshInstallWritesTheDefaultColoursButNoVolume) {
    for (const Area& a : allAreas()) {
        // The documents folder is shared by all rounds of the loop, so without this the second
        // device would read the first one's colours and positions.
        std::filesystem::remove(docs / "userDefaults.json");
        start("Settings", engine::Params(), a.device);
        EXPECT_DOUBLE_EQ(sliderValue(), 100) << a.name;
        EXPECT_EQ(table("userDefaults.json"), defaults()) << a.name;
        EXPECT_EQ(find("player1Mallet").imagePath(), "yellowMallet.png");
        EXPECT_EQ(find("player2Mallet").imagePath(), "redMallet.png");
        EXPECT_EQ(highlight(1).parent(), picker(1));
        EXPECT_EQ(highlight(2).parent(), picker(2));
        EXPECT_DOUBLE_EQ(highlight(1).x(), swatch("yellow").first) << a.name;
        EXPECT_DOUBLE_EQ(highlight(1).y(), swatch("yellow").second) << a.name;
        EXPECT_DOUBLE_EQ(highlight(2).x(), swatch("red").first) << a.name;
        EXPECT_DOUBLE_EQ(highlight(2).y(), swatch("red").second) << a.name;
        // A folded picker keeps a tiny height scale instead of zero; the tests treat 0.0001 as
        // closed and exactly 1 as open.
        EXPECT_DOUBLE_EQ(picker(1).yScale(), 0.0001);
        EXPECT_DOUBLE_EQ(picker(2).yScale(), 0.0001);
    }
}

TEST_F(SettingsTest, LayoutOfTheScreenAndItsPickers) {
    for (const Area& a : allAreas()) {
        start("Settings", engine::Params(), a.device);
        const double w = W(), h = H();
        struct Item {
            const char* name;
            // Positions follow the content size while most sizes stay fixed. The option box is the
            // exception: 320 wide on the phones and 360 on the iPad.
            double x, y, width, height;
        } items[] = {
            {"settingsBackground", w / 2, h / 2, 360, 570},
            {"optionBox", w / 2, h / 2 + 15.0 / 480 * h, std::min(360.0, w), 260},  // its frame whole on screen
            {"txtMusic", w / 2 - 89, 202.0 / 480 * h, 89, 20},
            {"txtChangeMallet", w / 2 - 89, 270.0 / 480 * h, 110, 20},
            {"player1Mallet", w / 2 + 37.5, 270.0 / 480 * h, 75, 75},
            {"player2Mallet", w / 2 + 112.5, 270.0 / 480 * h, 75, 75},
            {"txtPlayer1", w / 2 + 37.5, 270.0 / 480 * h + 47.5, 60, 20},
            {"txtPlayer2", w / 2 + 112.5, 270.0 / 480 * h + 47.5, 60, 20},
            {"btnBack", 60.0 / 320 * w, 430.0 / 480 * h, 70, 40},
        };
        for (const auto& it : items) {
            engine::Obj o = find(it.name);
            ASSERT_TRUE(o.valid()) << it.name;
            EXPECT_DOUBLE_EQ(o.x(), it.x) << a.name << " " << it.name;
            EXPECT_DOUBLE_EQ(o.y(), it.y) << a.name << " " << it.name;
            EXPECT_DOUBLE_EQ(o.width(), it.width) << a.name << " " << it.name;
            EXPECT_DOUBLE_EQ(o.height(), it.height) << a.name << " " << it.name;
        }
        // The slider: 100 long from 180/320 of the width, its top at 190/480 of the height.
        EXPECT_DOUBLE_EQ(find("sliderTrack").x(), 180.0 / 320 * w + 50);
        EXPECT_DOUBLE_EQ(find("sliderTrack").width(), 100);
        EXPECT_DOUBLE_EQ(find("sliderKnob").y(), 190.0 / 480 * h + 11);

        // Both pickers lie above everything else, player 2's on top.
        engine::Obj view = rt->scenes().current()->view();
        // Later children are drawn above earlier ones, so the last two places in the view are the
        // top two layers.
        const int n = view.numChildren();
        EXPECT_EQ(view.child(n - 2), picker(1));
        EXPECT_EQ(view.child(n - 1), picker(2));
        for (int p : {1, 2}) {
            engine::Obj g = picker(p);
            EXPECT_DOUBLE_EQ(g.x(), 0);
            // Group top plus height must give the full screen: on 320x570 the top is 332.5 and the
            // height 237.5, together 570. Fill and box sit at half that height inside the group,
            // so their upper edges meet the group's origin, from which it unfolds.
            EXPECT_DOUBLE_EQ(g.y(), 280.0 / 480 * h);
            // Opaque under its frame, and ending at the bottom of the screen.
            engine::Obj fill = g.child(0), box = g.child(1);
            EXPECT_EQ(fill.name(), "player" + std::to_string(p) + "PickerFill");
            EXPECT_EQ(box.imagePath(), "Images/optionBox.png");
            for (const engine::Obj& o : {fill, box}) {
                EXPECT_DOUBLE_EQ(o.width(), w);
                EXPECT_DOUBLE_EQ(o.height(), 200.0 / 480 * h);
                EXPECT_DOUBLE_EQ(o.x(), w / 2);
                EXPECT_DOUBLE_EQ(o.y(), 100.0 / 480 * h);
            }
            for (const char* c : {"yellow", "red", "blue", "green"}) {
                engine::Obj s = swatchIn(p, c);
                ASSERT_TRUE(s.valid()) << c;
                EXPECT_EQ(s.imagePath(), std::string(c) + "Mallet.png");
                EXPECT_DOUBLE_EQ(s.x(), swatch(c).first);
                EXPECT_DOUBLE_EQ(s.y(), swatch(c).second);
            }
            EXPECT_EQ(g.child(g.numChildren() - 1), highlight(p)) << "above the swatches";
            // A ring that fits the round 75-unit swatch.
            EXPECT_DOUBLE_EQ(highlight(p).width(), 90);
            EXPECT_DOUBLE_EQ(highlight(p).height(), 90);
        }
    }
}

TEST_F(SettingsTest, EveryMalletIsAFiveFrameAnimationPlayingForever) {
    start("Settings");
    // Two mallets of the screen itself and two swatches from different pickers, so both places
    // that show mallets are covered, including sprites inside folded pickers.
    engine::Obj mallets[] = {find("player1Mallet"), find("player2Mallet"), swatchIn(1, "green"), swatchIn(2, "blue")};
    for (auto& m : mallets) {
        EXPECT_EQ(m.type(), engine::NodeType::Sprite);
        EXPECT_TRUE(m.isPlaying());
        EXPECT_EQ(m.frame(), 1);
    }
    frames(4);  // 67 ms: the second of five frames of 60 ms
    for (auto& m : mallets) EXPECT_EQ(m.frame(), 2);
    // 4 + 14 = 18 frames make 300 ms, exactly five frames of 60 ms.
    frames(14);  // 300 ms: round again
    for (auto& m : mallets) EXPECT_EQ(m.frame(), 1);
    frames(600);
    for (auto& m : mallets) EXPECT_TRUE(m.isPlaying());
}

TEST_F(SettingsTest, ColoursWrittenByAMatchPutTheFramesOnTheirSwatchesAndNothingIsWritten) {
    // Colours without positions. The highlights must then be derived from the colour names, and
    // the derived positions must not be written back.
    const char* file = R"({"player1Mallet":"blue","player2Mallet":"green"})";
    writeFile("userDefaults.json", file);
    start("Settings");
    EXPECT_DOUBLE_EQ(highlight(1).x(), swatch("blue").first);
    EXPECT_DOUBLE_EQ(highlight(1).y(), swatch("blue").second);
    EXPECT_DOUBLE_EQ(highlight(2).x(), swatch("green").first);
    EXPECT_DOUBLE_EQ(highlight(2).y(), swatch("green").second);
    EXPECT_EQ(find("player1Mallet").imagePath(), "blueMallet.png");
    EXPECT_EQ(find("player2Mallet").imagePath(), "greenMallet.png");
    frames(30);
    EXPECT_EQ(fileText("userDefaults.json"), file);
}

TEST_F(SettingsTest, StoredPositionsPlaceTheHighlightFrames) {
    // Player 1's colour and position disagree on purpose: on 320x480 red belongs at (100, 150),
    // while (220, 150) is green's place. The ring standing at 220 shows that a stored position
    // wins over the one derived from the colour.
    writeFile("userDefaults.json",
              R"({"player1Mallet":"red","player1Mallet_X_Position":220,"player1Mallet_Y_Position":150,
        "player2Mallet":"red","player2Mallet_X_Position":100,"player2Mallet_Y_Position":150})");
    start("Settings");
    EXPECT_DOUBLE_EQ(highlight(1).x(), 220);
    EXPECT_DOUBLE_EQ(highlight(1).y(), 150);
    EXPECT_DOUBLE_EQ(highlight(2).x(), 100);
}

TEST_F(SettingsTest, AColourItDoesNotKnowShowsTheDefaultUntilAPick) {
    // An unknown colour changes only what is shown. The file keeps "purple", unlike a fresh
    // install, where building the screen writes the defaults.
    const char* file = R"({"player1Mallet":"purple","player2Mallet":"red"})";
    writeFile("userDefaults.json", file);
    start("Settings");
    EXPECT_EQ(find("player1Mallet").imagePath(), "yellowMallet.png");
    EXPECT_DOUBLE_EQ(highlight(1).x(), swatch("yellow").first);
    EXPECT_EQ(fileText("userDefaults.json"), file);
}

TEST_F(SettingsTest, TheSliderStartsFromTheStoredVolume) {
    struct Case {
        const char* volume;  // JSON, or empty for absent
        double slider;
    } cases[] = {{"", 100}, {"1", 100}, {"0", 0}, {"0.25", 25}, {"0.4", 40}, {"50", 50}, {"100", 100}, {"\"x\"", 100}};
    for (const auto& c : cases) {
        std::string file = R"({"player1Mallet":"yellow","player2Mallet":"red")";
        // The volume is spliced in as raw JSON, which lets a case supply a string as well as a
        // number; for the empty case the key is left out altogether.
        if (*c.volume) file += std::string(R"(,"volume":)") + c.volume;
        file += "}";
        writeFile("userDefaults.json", file);
        start("Settings");
        EXPECT_DOUBLE_EQ(sliderValue(), c.slider) << file;
        EXPECT_EQ(fileText("userDefaults.json"), file) << "nothing written by building";
    }
}

TEST_F(SettingsTest, TheSliderThenAColourKeepsBoth) {
    start("Settings");
    // A slide takes effect at once: 40 of 100 units becomes a master volume of 0.4 and is saved in
    // the same form.
    slideTo(40);
    EXPECT_DOUBLE_EQ(rt->audio().masterVolume(), 0.4);
    records::Table expected = defaults();
    expected["volume"] = 0.4;
    EXPECT_EQ(table("userDefaults.json"), expected);

    openPicker(1);
    // The pick must rewrite only player 1's three keys. The volume saved by the slide just before
    // has to survive, as do player 2's keys.
    pick(1, "green");
    expected["player1Mallet"] = "green";
    expected["player1Mallet_X_Position"] = swatch("green").first;
    expected["player1Mallet_Y_Position"] = swatch("green").second;
    EXPECT_EQ(table("userDefaults.json"), expected);
    EXPECT_EQ(find("player1Mallet").imagePath(), "greenMallet.png");
    EXPECT_DOUBLE_EQ(highlight(1).x(), swatch("green").first);
    EXPECT_DOUBLE_EQ(highlight(1).y(), swatch("green").second);
}

TEST_F(SettingsTest, AColourThenTheSliderKeepsBoth) {
    // Only a volume is stored, so the colours of both players have to be filled in from the
    // defaults without losing the 0.7.
    writeFile("userDefaults.json", R"({"volume":0.7})");
    start("Settings");
    openPicker(2);
    pick(2, "blue");
    records::Table expected = defaults();
    expected["volume"] = 0.7;
    expected["player2Mallet"] = "blue";
    expected["player2Mallet_X_Position"] = swatch("blue").first;
    expected["player2Mallet_Y_Position"] = swatch("blue").second;
    EXPECT_EQ(table("userDefaults.json"), expected);

    slideTo(0);
    expected["volume"] = 0;
    EXPECT_EQ(table("userDefaults.json"), expected);
    EXPECT_DOUBLE_EQ(rt->audio().masterVolume(), 0);
}

TEST_F(SettingsTest, OpeningTheOtherPickerFoldsTheOpenOneFirst) {
    start("Settings");
    tapOn("player1Mallet");
    frames(1);
    frames(15);
    // The first picker has to be completely open before the second tap, since one that is still
    // unfolding is left open, as the next test shows.
    ASSERT_EQ(picker(1).yScale(), 1);

    tapOn("player2Mallet");
    frames(1);
    // One frame delivers the tap and 8 of the fold's 15 frames follow, so the picker is about half
    // closed. The wide bounds of 0.3 and 0.7 avoid depending on the exact curve.
    frames(8);
    EXPECT_GT(picker(1).yScale(), 0.3);
    EXPECT_LT(picker(1).yScale(), 0.7);
    EXPECT_DOUBLE_EQ(picker(2).yScale(), 0.0001) << "waits for the fold";
    frames(7);
    EXPECT_DOUBLE_EQ(picker(1).yScale(), 0.0001);
    // The second picker starts only when the fold has ended, so it is half open 8 frames later and
    // fully open after 16, about half a second after the tap.
    frames(8);
    EXPECT_GT(picker(2).yScale(), 0.3);
    EXPECT_LT(picker(2).yScale(), 0.7);
    frames(8);
    EXPECT_EQ(picker(2).yScale(), 1);
    EXPECT_DOUBLE_EQ(picker(1).yScale(), 0.0001);
}

TEST_F(SettingsTest, APickerStillUnfoldingIsNotFoldedAndBothEndUpOpen) {
    start("Settings");
    tapOn("player1Mallet");
    // 6 frames are well short of the 15 an unfold needs, so the second tap arrives while picker 1
    // is still moving.
    frames(6);
    ASSERT_LT(picker(1).yScale(), 1);
    tapOn("player2Mallet");
    frames(20);
    EXPECT_EQ(picker(1).yScale(), 1);
    EXPECT_EQ(picker(2).yScale(), 1);
    // Player 2's lies on top: a tap where both have a swatch picks for player 2.
    pick(2, "green");
    EXPECT_EQ(table("userDefaults.json")->at("player2Mallet"), "green");
    EXPECT_EQ(table("userDefaults.json")->at("player1Mallet"), "yellow");
    EXPECT_EQ(picker(1).yScale(), 1) << "only a pick in it folds a picker";
}

TEST_F(SettingsTest, BackIsRefusedWhileAPickerIsOpenAndAnswersOnceTheFoldAfterAPickIsDone) {
    start("Settings");
    openPicker(1);
    // Back's centre lies under the open picker. On a 320 wide screen it is at x = 60, just left of
    // the red swatch, which spans 62.5 to 137.5, so this tap cannot count as a pick.
    tapOn("btnBack");
    frames(kPressFrames + 2);
    EXPECT_DOUBLE_EQ(find("btnBack").xScale(), 1) << "no press animation";
    EXPECT_EQ(scene(), "Settings");

    auto [x, y] = centre(swatchIn(1, "red"));
    tap(x, y);
    frames(8);  // folding
    tapOn("btnBack");
    // By now 8 + 14 = 22 frames have passed since the pick, more than the fold's 15. Still being
    // on Settings shows that the refused tap is dropped and not kept until the fold ends.
    frames(kPressFrames + 2);
    EXPECT_EQ(scene(), "Settings") << "not yet: the fold is still running";
    frames(10);
    EXPECT_DOUBLE_EQ(picker(1).yScale(), 0.0001);
    tapOn("btnBack");
    // One frame to deliver the tap and 12 for the press animation. The scene changes right after
    // that, so the current scene is already the menu while the fade is still running.
    frames(kPressFrames + 1);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(rt->scenes().inTransition()) << "a 500 ms fade";
    EXPECT_FALSE(isHeld("Settings"));
}

TEST_F(SettingsTest, PickingTheChosenColourAgainStillReplacesSavesAndFolds) {
    start("Settings");
    openPicker(1);
    engine::Obj before = find("player1Mallet");
    // Removed after the screen was built, so only the save made by the pick can bring the file
    // back. It must contain both players' keys, not just the picked one's.
    std::filesystem::remove(docs / "userDefaults.json");
    pick(1, "yellow");
    engine::Obj after = find("player1Mallet");
    // A pick builds a new sprite under the same name even when the colour is unchanged. A handle
    // taken earlier goes invalid, so look the mallet up again after each pick.
    EXPECT_FALSE(before.valid()) << "removed";
    EXPECT_EQ(after.imagePath(), "yellowMallet.png");
    EXPECT_TRUE(after.isPlaying());
    EXPECT_EQ(table("userDefaults.json"), defaults());
    EXPECT_DOUBLE_EQ(picker(1).yScale(), 0.0001);

    // The new mallet opens its picker too.
    openPicker(1);
    EXPECT_EQ(picker(1).yScale(), 1);
}

TEST_F(SettingsTest, AnUnreadableFileStartsFromTheDefaults) {
    // The JSON is cut off after a readable volume. Nothing is salvaged from it: the slider shows
    // 100, not 30, and the file is replaced by the defaults.
    writeFile("userDefaults.json", "{\"volume\": 0.3,");
    start("Settings");
    EXPECT_DOUBLE_EQ(sliderValue(), 100);
    EXPECT_EQ(table("userDefaults.json"), defaults());
}

TEST_F(SettingsTest, TwoQuickTapsOnBackLeaveOnce) {
    start("MainMenu");
    tapOn("btnOptions");
    pressAndFade();
    ASSERT_EQ(scene(), "Settings");
    // Forgets the calls from the first menu, so the count at the end covers only menus built after
    // leaving Settings.
    calls->clear();
    tapOn("btnBack");
    frames(3);
    tapOn("btnBack");
    const auto track = scaleTrack("btnBack", kPressFrames - 3);
    // The frame that delivers the first tap counts as 0, so the first sample is frame 3, at 1 +
    // 0.2 * 3 / 6 = 1.1. Had the second tap restarted the animation, the scale would be back near
    // 1 here.
    for (int k = 3; k < kPressFrames; ++k) EXPECT_NEAR(track[k - 3], pressScaleAt(k), 1e-6) << k;
    // Long enough for the fade, and for a second press to finish and build another menu if the
    // second tap had been accepted.
    frames(kFadeFrames + kPressFrames);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_EQ(callsStartingWith("interstitial configure").size(), 1u) << "one menu built";
}

TEST_F(SettingsTest, BuildingHidesTheBannerAndAsksForAFullScreenAdFirst) {
    start("Settings");
    // Stops the test here if fewer calls were logged, as the lines below index the log directly.
    // The order matters: the banner is hidden first, and the full-screen ads are started with
    // their ids before one is requested.
    ASSERT_GE(calls->size(), 3u);
    EXPECT_EQ((*calls)[0], "banner hide");
    EXPECT_EQ((*calls)[1], "fullscreen start android=" + services::Settings{}.fullScreenAndroidId +
                               " ios=" + services::Settings{}.fullScreenIosId);
    EXPECT_EQ((*calls)[2], "fullscreen request");
}

}  // namespace
}  // namespace rk::test

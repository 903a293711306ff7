#include "screens/toggle.hpp"

#include <stdexcept>

#include "screens_fixture.hpp"

namespace rk::test {
namespace {

using screens::toggle::newToggle;
using screens::toggle::Params;
using screens::toggle::Toggle;

class ToggleTest : public ScreensTest {
protected:
    void SetUp() override { start("noScene"); }  // an empty stage

    Params imageParams(screens::toggle::StateValue state) {
        Params p;
        p.on = "Images/vibrateEnable.png";
        p.off = "Images/vibrateDisable.png";
        p.onWidth = p.onHeight = p.offWidth = p.offHeight = 65;
        p.state = std::move(state);
        p.callback = [this](Toggle& t) { reported.push_back(t.state()); };
        return p;
    }
    std::shared_ptr<Toggle> make(const Params& p, double x = 100, double y = 100) {
        auto t = newToggle(rt->display(), rt->display().stage(), p);
        t->group().setPosition(x, y);
        return t;
    }
    std::vector<bool> reported;
};

TEST_F(ToggleTest, OnlyFalseAndTheTextFalseAreOff) {
    struct Case {
        const char* what;
        screens::toggle::StateValue value;
        bool on;
    } cases[] = {
        {"false", false, false},
        {"\"false\"", "false", false},
        {"true", true, true},
        {"absent", std::nullopt, true},
        {"\"off\"", "off", true},
        {"\"true\"", "true", true},
        {"0", 0, true},
        {"\"\"", "", true},
        {"\"False\"", "False", true},
    };
    for (const auto& c : cases) {
        auto t = make(imageParams(c.value));
        EXPECT_EQ(t->state(), c.on) << c.what;
        EXPECT_EQ(t->onFace().isVisible(), c.on) << c.what;
        EXPECT_EQ(t->offFace().isVisible(), !c.on) << c.what;
        EXPECT_TRUE(reported.empty()) << "building reports nothing";
        t->group().removeSelf();
    }
}

TEST_F(ToggleTest, NewWithoutParametersFails) {
    try {
        newToggle(rt->display(), rt->display().stage());
        // Records a failure and leaves the test at once, so the count of stage children below is
        // checked only after the expected exception.
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "You must supply parameters to make a new Toggle");
    }
    // The error has to come before anything is added to the stage, or a half-made control would
    // remain there.
    EXPECT_EQ(rt->display().stage().numChildren(), 2) << "no control made: only the scenes and the overlay";
}

TEST_F(ToggleTest, SetStateShowsTheFaceAndNotifiesOnlyWhenAsked) {
    auto t = make(imageParams(false));
    t->setState(true, false);
    EXPECT_TRUE(t->state());
    EXPECT_TRUE(t->onFace().isVisible());
    EXPECT_FALSE(t->offFace().isVisible());
    EXPECT_TRUE(reported.empty());

    t->setState(false, true);
    EXPECT_TRUE(t->offFace().isVisible());
    EXPECT_FALSE(t->onFace().isVisible());
    EXPECT_EQ(reported, std::vector<bool>{false});

    // Goes through the same reading of values as the starting state, so the listener is given true
    // and not the text.
    t->setState("off", true);  // the text "off" is on
    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
}

TEST_F(ToggleTest, EachTouchFlipsOnceAtItsStart) {
    auto t = make(imageParams(false));  // faces top-left at 100, 100: 100..165
    tap(130, 130);
    frames(1);
    EXPECT_TRUE(t->state());
    EXPECT_TRUE(t->onFace().isVisible());
    EXPECT_EQ(reported, std::vector<bool>{true});

    // Begun on the control and dragged away: flipped at the start, not again.
    touch(engine::TouchPhase::Began, 3, 130, 130);
    frames(1);
    touch(engine::TouchPhase::Moved, 3, 300, 400);
    frames(1);
    touch(engine::TouchPhase::Ended, 3, 300, 400);
    frames(1);
    EXPECT_FALSE(t->state());
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));

    // Outside it: nothing.
    tap(20, 20);
    frames(1);
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ToggleTest, TouchesReachWhatLiesBeneath) {
    engine::Obj under = rt->display().newRect(rt->display().stage(), 130, 130, 200, 200);
    std::vector<engine::TouchPhase> got;
    under.setTouchListener([&](const engine::TouchEvent& e) {
        got.push_back(e.phase);
        return true;
    });
    // Made after the rectangle, so it lies above it and gets the touch first. It flips but does
    // not consume the touch; otherwise the list of phases below would be empty.
    auto t = make(imageParams(true));
    tap(130, 130);
    frames(1);
    EXPECT_FALSE(t->state());
    EXPECT_EQ(got, (std::vector<engine::TouchPhase>{engine::TouchPhase::Began, engine::TouchPhase::Ended}));
}

TEST_F(ToggleTest, TextFacesTakeTouchesThroughAWiderFlatterArea) {
    // The green of 200 differs from the default white's 255, so the off face can only have it from
    // textColorOn.
    const Params p{.onText = "ON",
                   .offText = "OFF",
                   .textSize = 20,
                   .textColorOn = engine::Color{10, 200, 30, 255},
                   .referencePoint = engine::RefPoint::Center,
                   .callback = [this](Toggle& t) { reported.push_back(t.state()); }};
    auto t = make(p, 160, 240);  // state absent: on

    EXPECT_TRUE(t->state());
    EXPECT_EQ(t->onFace().type(), engine::NodeType::Text);
    EXPECT_EQ(t->onFace().text(), "ON");
    // The off face takes the on face's colour when it has none of its own.
    EXPECT_EQ(nodeOf(t->offFace())->color.g, 200);

    // Holds one rectangle per face, each 1.25 times as wide and 0.6 times as high as its text. The
    // group has no listener of its own here, which leaves the touch to this area alone.
    engine::Obj area = t->touchArea();
    ASSERT_TRUE(area.valid());
    ASSERT_EQ(area.numChildren(), 2);
    const double onW = t->onFace().width(), onH = t->onFace().height();
    const double offW = t->offFace().width();
    EXPECT_DOUBLE_EQ(area.child(0).width(), onW * 1.25);
    EXPECT_DOUBLE_EQ(area.child(0).height(), onH * 0.6);
    EXPECT_DOUBLE_EQ(area.child(1).width(), offW * 1.25);
    EXPECT_EQ(nodeOf(area.child(0))->color.a, 0) << "invisible";
    EXPECT_DOUBLE_EQ(area.y(), 0.2 * area.height());
    EXPECT_EQ(area.parent().child(area.parent().numChildren() - 1), area) << "on top of the faces";
    EXPECT_FALSE(t->group().hasTouchListener());

    // Beside the text, inside the wider area.
    tap(160 + onW * 0.55, 240 + 0.2 * area.height());
    frames(1);
    EXPECT_FALSE(t->state());
    EXPECT_EQ(reported, std::vector<bool>{false});
}

TEST_F(ToggleTest, TextFaceColoursDefaultToWhite) {
    Params p;
    p.onText = "ON";
    p.offText = "OFF";
    auto t = make(p);
    auto on = nodeOf(t->onFace())->color, off = nodeOf(t->offFace())->color;
    // With channels up to 255, this sum needs all three at their maximum.
    EXPECT_EQ(on.r + on.g + on.b, 3 * 255);
    EXPECT_EQ(off.r + off.g + off.b, 3 * 255);
}

TEST_F(ToggleTest, FacesWithoutSizeOrTextUseTheImagesOwnSize) {
    Params p;
    p.on = "Images/vibrateEnable.png";
    p.off = "Images/vibrateDisable.png";
    // Without a height the 40 is ignored, so the face must come out wider than 40, at the image's
    // own size.
    p.onWidth = 40;  // a width alone is not a size
    auto t = make(p);
    EXPECT_EQ(t->onFace().type(), engine::NodeType::Image);
    EXPECT_GT(t->onFace().width(), 40);
    EXPECT_DOUBLE_EQ(t->onFace().x(), 0);
    EXPECT_FALSE(t->touchArea().valid());
    EXPECT_TRUE(t->group().hasTouchListener());
}

}  // namespace
}  // namespace rk::test

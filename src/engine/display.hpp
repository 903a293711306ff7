#pragma once
#include "engine/types.hpp"

namespace rk::engine {

class Node;
class Body;
struct TouchEvent;
struct TapEvent;

using TouchListener = std::function<bool(const TouchEvent&)>;
using TapListener = std::function<bool(const TapEvent&)>;

// A named run of frames of a sprite sheet.
struct SequenceDef {
    std::string name;
    int start = 1;      // first frame, 1-based
    int count = 1;      // number of frames
    double timeMs = 0;  // time of one pass over the frames
    int loopCount = 0;  // passes to play; 0 = forever
};

// Handle to a display object. Copies are cheap; a handle to a removed object stays
// safe: queries give neutral values and changes do nothing.
class Obj {
public:
    Obj() = default;
    explicit Obj(std::weak_ptr<Node> n) : node_(std::move(n)) {}

    bool valid() const;
    explicit operator bool() const { return valid(); }
    bool operator==(const Obj& o) const;
    NodeType type() const;

    double x() const;
    double y() const;
    void setX(double v);
    void setY(double v);
    void setPosition(double x, double y);
    // Moved as a body moves in a physics step: drawn on the way from where it was, by
    // what is left of the step, so that it keeps pace with the bodies it follows. Called
    // once a step (an after-physics frame listener).
    void moveWithStep(double x, double y);
    double xScale() const;
    double yScale() const;
    void setXScale(double v);
    void setYScale(double v);
    void setScale(double sx, double sy);
    double rotation() const;
    void setRotation(double degrees);
    double alpha() const;
    void setAlpha(double a);  // clamped to 0..1
    bool isVisible() const;
    void setVisible(bool v);
    // Groups whose drawing seldom changes (a table, its walls): drawn once into a layer
    // and copied each frame, drawn again when anything in them or the screen's size
    // changes. It pays when the group is the first thing drawn.
    void setStaticLayer(bool on);
    void setReferencePoint(RefPoint rp);
    // Unscaled size in content units (a group: its children's bounds).
    double width() const;
    // Its box on the screen, content units, after every parent's position, scale and
    // rotation: left, top, right, bottom. False for an empty group or a removed object.
    bool screenBox(double& l, double& t, double& r, double& b) const;
    double height() const;
    const std::string& name() const;
    void setName(const std::string& n);

    Obj parent() const;
    void toFront();
    void toBack();
    // Removes the object with its children: cancels their transitions, detaches their
    // listeners and destroys their physics bodies.
    void removeSelf();

    // Touch and tap listeners: one slot each; setting one again replaces it, so a
    // listener attached twice runs once.
    void setTouchListener(TouchListener l);
    void clearTouchListener();
    bool hasTouchListener() const;
    void setTapListener(TapListener l);
    void clearTapListener();
    bool hasTapListener() const;

    // Groups.
    void insert(const Obj& child);  // moves child to the top of this group
    int numChildren() const;
    Obj child(int index) const;

    // Texts.
    void setText(const std::string& t);
    std::string text() const;
    void setColor(Color c);  // texts and rectangles
    Color color() const;

    // Sprites.
    void setSequence(const std::string& name);  // rewinds to the sequence's first frame, paused
    void play();
    void pause();
    bool isPlaying() const;
    int frame() const;  // 1-based within the current sequence
    std::string sequence() const;

    // Sliders (made by Display::newSlider): the value, 0..100.
    int sliderValue() const;

    // Images and sprites: the file as requested (without the @2x/@4x suffix).
    std::string imagePath() const;

    // Physics: the body attached to this object, or an invalid handle.
    Body body() const;

private:
    friend std::shared_ptr<Node> nodeOf(const Obj& o);
    std::weak_ptr<Node> node_;
};

// Makes display objects; the stage is the root of every drawing.
class Display {
public:
    explicit Display(Runtime& rt) : rt_(rt) {}
    Obj newGroup(const Obj& parent);
    // An image drawn at w by h content units, or at its own size when w, h are absent.
    Obj newImage(const Obj& parent, const std::string& path, std::optional<double> w = {},
                 std::optional<double> h = {});
    Obj newRect(const Obj& parent, double x, double y, double w, double h, Color fill = {});
    // A text; x, y is its centre until the reference point changes. Font names map to
    // assets/fonts/NAME.ttf; "default" is the UI font.
    Obj newText(const Obj& parent, const std::string& text, double x, double y, const std::string& font, double size,
                Color color = {});
    // A sprite over a sheet of equal frames (content units) laid out left to right, top
    // to bottom. It shows the first sequence's first frame until played.
    Obj newSprite(const Obj& parent, const std::string& sheet, double frameW, double frameH, int frameCount,
                  std::vector<SequenceDef> sequences);
    // A horizontal slider, length content units long, value 0..100; the listener gets
    // every value while dragged and on release (released = true). The knob is drawn
    // from knobImage when one is given.
    Obj newSlider(const Obj& parent, double left, double top, double length, int value,
                  std::function<void(int value, bool released)> listener, const std::string& knobImage = {});
    // Reads a picture (a sheet: frames of frameW by frameH content units) off the main
    // thread now, so that its first drawing does not wait for it. A sheet to be drawn with
    // the scale scaleX, scaleY (its object's, in no scaled group) is made ready at that size.
    void preload(const std::string& path, double frameW = 0, double frameH = 0, double scaleX = 0, double scaleY = 0);
    // Size of a text in content units.
    std::pair<double, double> measureText(const std::string& font, double size, const std::string& text) const;
    Obj stage() const;

private:
    Runtime& rt_;
};

}  // namespace rk::engine

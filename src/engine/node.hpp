#pragma once
// The display tree's nodes. Internal to the engine: game code holds Obj handles.
#include "engine/display.hpp"
#include "engine/runtime.hpp"

class b2Body;

namespace rk::engine {

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    bool invert(Affine& out) const;
};

struct SliderState {
    double left = 0, top = 0, length = 100;
    int value = 0;
    std::function<void(int, bool)> listener;
};

class Node : public std::enable_shared_from_this<Node> {
public:
    // Names the node for caches that outlive it: an address may come back, a serial never.
    inline static std::uint64_t lastSerial = 0;
    const std::uint64_t serial = ++lastSerial;
    Runtime* rt = nullptr;
    NodeType type = NodeType::Group;
    Node* parent = nullptr;
    std::vector<std::shared_ptr<Node>> children;
    bool removed = false;

    double x = 0, y = 0, xScale = 1, yScale = 1, rotation = 0, alpha = 1;
    bool visible = true;
    bool staticLayer = false;  // groups: drawn once into a layer, copied while unchanged
    // Bodies: where the step before the last left them, drawn towards x, y, rotation
    // between steps.
    double prevX = 0, prevY = 0, prevRotation = 0;
    bool hasPrev = false;
    double ax = 0.5, ay = 0.5;      // reference point within the object's own box
    double pivotX = 0, pivotY = 0;  // groups: local point that x, y refer to
    double w = 0, h = 0;            // own size, content units
    std::string name;

    std::string path;  // images and sprites
    // Sprites.
    double frameW = 0, frameH = 0;
    int frameCount = 1;
    std::vector<SequenceDef> sequences;
    int seqIndex = 0;
    int frameInSeq = 0;  // 0-based
    bool playing = false;
    double seqTimeMs = 0;
    // Texts.
    std::string text, font;
    double fontSize = 12;
    Color color;
    unsigned textVersion = 0;

    TouchListener touch;
    TapListener tap;
    std::unique_ptr<SliderState> slider;

    b2Body* body = nullptr;
    // The body's position and angle (physics units) as last written from or read into
    // x, y, rotation: while the body keeps them, the object keeps its exact values.
    float bodyX = 0, bodyY = 0, bodyAngle = 0;

    Obj handle() { return Obj(weak_from_this()); }
    Affine localTransform() const;
    // As drawn between two physics steps: blend of the way from the previous state.
    Affine drawnTransform(double blend) const;
    Affine worldTransform() const;
    bool effectivelyVisible() const;
    // Local box of the object (before its transform): left, top, right, bottom.
    bool localBox(double& l, double& t, double& r, double& b) const;
    void advanceSprite(double dtMs);
    const SequenceDef* seq() const { return sequences.empty() ? nullptr : &sequences[seqIndex]; }
    int sheetFrame() const;  // 0-based frame within the sheet
};

std::shared_ptr<Node> nodeOf(const Obj& o);  // the object behind a handle, or null
void detachNode(Node* n);                    // unlinks from the parent, keeps the node alive only by handles
void releaseNode(Node* n);                   // recursively: cancel tweens, drop listeners, destroy bodies

}  // namespace rk::engine

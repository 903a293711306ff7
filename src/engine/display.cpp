/*
 * Builds and edits the tree of display nodes behind the handles that callers hold. A parent owns
 * its children through shared pointers, while a handle has a weak one that its methods lock first,
 * falling back to a neutral value when the node is gone or marked removed. Display makes nodes
 * under a parent, Obj changes them, and Node turns place, scale, rotation and pivot into matrices
 * for drawing and for boxes. Moves and turns are passed on to an attached physics body. Removal
 * first releases what the subtree holds elsewhere, then unlinks it from its parent.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/assert.hpp"
#include "engine/node.hpp"
#include "engine/platform/platform.hpp"

namespace rk::engine {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Gives the point as fractions of a box's width and height, with y growing downwards: BottomRight
// is (1, 1). For a group they pick a spot within its bounds, for other nodes they become ax and
// ay.
void refPointFactors(RefPoint rp, double& ax, double& ay) {
    switch (rp) {
        case RefPoint::Center:
            ax = 0.5;
            ay = 0.5;
            break;
        case RefPoint::TopLeft:
            ax = 0;
            ay = 0;
            break;
        case RefPoint::TopCenter:
            ax = 0.5;
            ay = 0;
            break;
        case RefPoint::TopRight:
            ax = 1;
            ay = 0;
            break;
        case RefPoint::CenterLeft:
            ax = 0;
            ay = 0.5;
            break;
        case RefPoint::CenterRight:
            ax = 1;
            ay = 0.5;
            break;
        case RefPoint::BottomLeft:
            ax = 0;
            ay = 1;
            break;
        case RefPoint::BottomCenter:
            ax = 0.5;
            ay = 1;
            break;
        case RefPoint::BottomRight:
            ax = 1;
            ay = 1;
            break;
    }
}

// Place and rotation are parameters so that drawnTransform can pass blended ones; scale and pivot
// come from the node. A point maps to (a*px + c*py + tx, b*px + d*py + ty). With pivot (10, 0),
// unit scale and 90 degrees at (100, 50), the offset becomes (100, 40), which puts the pivot
// itself at (100, 50).
Affine transformAt(const Node& n, double x, double y, double rotation) {
    const double r = rotation * kPi / 180.0, cs = std::cos(r), sn = std::sin(r);
    double px = n.pivotX, py = n.pivotY;
    // Other types place their reference point through ax and ay in localBox, so applying a pivot
    // as well would shift them twice.
    if (n.type != NodeType::Group) {
        px = 0;
        py = 0;
    }
    Affine m{cs * n.xScale, sn * n.xScale, -sn * n.yScale, cs * n.yScale, x, y};
    // Move the pivot to the origin first.
    m.tx -= m.a * px + m.c * py;
    m.ty -= m.b * px + m.d * py;
    return m;
}

// Bounds of a group's visible content in the group's own coordinates.
bool groupBounds(const Node& g, double& l, double& t, double& r, double& b) {
    bool any = false;
    for (auto& c : g.children) {
        double cl, ct, cr, cb;
        // An empty nested group has no box and must not pull the bounds towards its origin.
        if (!c->localBox(cl, ct, cr, cb)) continue;
        Affine m = c->localTransform();
        // Four corners are needed because under rotation a different one may become the extreme.
        const double xs[4] = {cl, cr, cr, cl}, ys[4] = {ct, ct, cb, cb};
        for (int i = 0; i < 4; ++i) {
            double px, py;
            m.apply(xs[i], ys[i], px, py);
            // The first corner seeds the bounds; starting from zero would wrongly include the
            // group's origin.
            if (!any) {
                l = r = px;
                t = b = py;
                any = true;
            }
            l = std::min(l, px);
            r = std::max(r, px);
            t = std::min(t, py);
            b = std::max(b, py);
        }
    }
    // When this is false the outputs are left as the caller set them, which setReferencePoint
    // relies on.
    return any;
}
}  // namespace

// A scale of zero on either axis makes the determinant 0: the result is false and o is not
// written. Otherwise a scale of 2 with tx 10 inverts to a scale of 0.5 with tx -5. o must be a
// different object, since its fields are written while this one's are still being read.
bool Affine::invert(Affine& o) const {
    const double det = a * d - b * c;
    if (std::fabs(det) < 1e-12) return false;
    o.a = d / det;
    o.b = -b / det;
    o.c = -c / det;
    o.d = a / det;
    o.tx = -(o.a * tx + o.c * ty);
    o.ty = -(o.b * tx + o.d * ty);
    return true;
}

Affine Node::localTransform() const { return transformAt(*this, x, y, rotation); }

Affine Node::drawnTransform(double blend) const {
    if (!hasPrev || blend >= 1) return localTransform();
    return transformAt(*this, prevX + (x - prevX) * blend, prevY + (y - prevY) * blend,
                       prevRotation + (rotation - prevRotation) * blend);
}

// Ancestors multiply from the left, so a point passes through this node first and the root last.
// It uses the current place, not the blended one that is drawn.
Affine Node::worldTransform() const {
    Affine m = localTransform();
    for (Node* p = parent; p; p = p->parent) m = p->localTransform() * m;
    return m;
}

bool Node::effectivelyVisible() const {
    for (const Node* n = this; n; n = n->parent)
        if (!n->visible) return false;
    return true;
}

bool Node::localBox(double& l, double& t, double& r, double& b) const {
    if (type == NodeType::Group) return groupBounds(*this, l, t, r, b);
    // The reference point is the origin of the node's own coordinates: with ax 0.5 and w 100 the
    // box runs from -50 to 50.
    l = -ax * w;
    t = -ay * h;
    r = l + w;
    b = t + h;
    return true;
}

int Node::sheetFrame() const {
    const SequenceDef* s = seq();
    if (!s) return 0;
    // Turns the 1-based start into a 0-based sheet index: start 3 and frameInSeq 2 give frame 4.
    // The clamp keeps the index on the sheet.
    return std::clamp(s->start - 1 + frameInSeq, 0, std::max(0, frameCount - 1));
}

// The frame is worked out from the total time played instead of being stepped, so a long tick
// skips frames and the animation keeps its pace. Four frames in 1000 ms last 250 ms each, so at
// 600 ms the index is 2.
void Node::advanceSprite(double dtMs) {
    const SequenceDef* s = seq();
    if (!playing || !s || s->count <= 0) return;
    seqTimeMs += dtMs;
    const double perFrame = s->timeMs > 0 ? s->timeMs / s->count : 1000.0 / 60.0;
    // The small addition keeps a time that rounding left just short of a frame's boundary from
    // falling back to the frame before.
    long idx = static_cast<long>(std::floor(seqTimeMs / perFrame + 1e-9));
    // idx counts frames across passes, so 4 frames with loopCount 2 end at idx 8. seqTimeMs stays
    // at or past the end, which is how play() knows to start over.
    if (s->loopCount > 0 && idx >= static_cast<long>(s->count) * s->loopCount) {
        frameInSeq = s->count - 1;  // played out: rest on the last frame
        playing = false;
        return;
    }
    frameInSeq = static_cast<int>(idx % s->count);
}

// The erase may drop the last owner and destroy the node, so parent is cleared before it, and a
// caller that goes on using the node must hold its own shared pointer.
void detachNode(Node* n) {
    if (!n->parent) return;
    auto& sib = n->parent->children;
    auto it = std::find_if(sib.begin(), sib.end(), [n](auto& p) { return p.get() == n; });
    n->parent = nullptr;
    if (it != sib.end()) sib.erase(it);
}

// Works through the subtree without unlinking anything, so the child lists stay intact during the
// recursion. The removed flag makes handles to these nodes go dead even if something still owns
// them.
void releaseNode(Node* n) {
    for (auto& c : n->children) releaseNode(c.get());
    n->removed = true;
    n->touch = nullptr;
    n->tap = nullptr;
    n->slider.reset();
    if (n->rt) {
        n->rt->transitions().cancelTarget(n);
        if (n->body) n->rt->physics().removeBody(n->handle());
        n->rt->renderer().forget(n->serial);
    }
}

// ---- Obj ----

std::shared_ptr<Node> nodeOf(const Obj& o) { return o.node_.lock(); }

// Both macros leave the locked pointer n in the method's scope, which keeps the node alive until
// the method returns even if the tree lets go of it. They expand to several statements and so
// cannot be the body of an unbraced if.
#define NODE_OR(v)         \
    auto n = node_.lock(); \
    if (!n || n->removed) return v
#define NODE_OR_RETURN     \
    auto n = node_.lock(); \
    if (!n || n->removed) return

bool Obj::valid() const {
    NODE_OR(false);
    return true;
}
// Two empty handles are not equal. The removed flag is not looked at, so handles to the same
// removed node still match while it exists.
bool Obj::operator==(const Obj& o) const {
    auto a = node_.lock(), b = o.node_.lock();
    return a && a == b;
}
NodeType Obj::type() const {
    NODE_OR(NodeType::Group);
    return n->type;
}
double Obj::x() const {
    NODE_OR(0);
    return n->x;
}
double Obj::y() const {
    NODE_OR(0);
    return n->y;
}
// Both setters go through setPosition so that the previous place is reset and the body synced as
// well. On a dead handle the other coordinate reads 0 and setPosition does nothing.
void Obj::setX(double v) { setPosition(v, y()); }
void Obj::setY(double v) { setPosition(x(), v); }
void Obj::setPosition(double px, double py) {
    NODE_OR_RETURN;
    n->x = px;
    n->y = py;
    n->prevX = px;  // a placed object is drawn where it was placed
    n->prevY = py;
    if (n->body) n->rt->physics().syncBody(n.get());
}
// The old place becomes the start of the blend in drawnTransform. A second call in the same step
// would start from the first call's result and lose the way before it.
void Obj::moveWithStep(double px, double py) {
    NODE_OR_RETURN;
    n->prevX = n->x;
    n->prevY = n->y;
    // Once hasPrev is set the rotation is blended too, so its start must be recorded even though
    // this move does not turn the object.
    n->prevRotation = n->rotation;
    n->hasPrev = true;
    n->x = px;
    n->y = py;
    if (n->body) n->rt->physics().syncBody(n.get());
}
double Obj::xScale() const {
    NODE_OR(1);
    return n->xScale;
}
double Obj::yScale() const {
    NODE_OR(1);
    return n->yScale;
}
void Obj::setXScale(double v) {
    NODE_OR_RETURN;
    n->xScale = v;
}
void Obj::setYScale(double v) {
    NODE_OR_RETURN;
    n->yScale = v;
}
void Obj::setScale(double sx, double sy) {
    NODE_OR_RETURN;
    n->xScale = sx;
    n->yScale = sy;
}
double Obj::rotation() const {
    NODE_OR(0);
    return n->rotation;
}
void Obj::setRotation(double d) {
    NODE_OR_RETURN;
    n->rotation = d;
    // Without this, a turned object would be drawn partway from its old angle.
    n->prevRotation = d;
    if (n->body) n->rt->physics().syncBody(n.get());
}
double Obj::alpha() const {
    NODE_OR(0);
    return n->alpha;
}
void Obj::setAlpha(double a) {
    NODE_OR_RETURN;
    n->alpha = std::clamp(a, 0.0, 1.0);
}
bool Obj::isVisible() const {
    NODE_OR(false);
    return n->visible;
}
void Obj::setVisible(bool v) {
    NODE_OR_RETURN;
    n->visible = v;
}

void Obj::setStaticLayer(bool on) {
    NODE_OR_RETURN;
    if (n->type == NodeType::Group) n->staticLayer = on;
}

void Obj::setReferencePoint(RefPoint rp) {
    NODE_OR_RETURN;
    double fx = 0.5, fy = 0.5;
    refPointFactors(rp, fx, fy);
    if (n->type == NodeType::Group) {
        double l = 0, t = 0, r = 0, b = 0;
        groupBounds(*n, l, t, r, b);
        // For content from 20 to 120, Center gives a pivot of 20 + 0.5 * 100 = 70. Coming from
        // pivot 0 with xScale 2, x then grows by 140, and without rotation transformAt takes the
        // same 140 off again. An empty group gets pivot (0, 0).
        const double npx = l + fx * (r - l), npy = t + fy * (b - t);
        // Keep the group where it is on screen.
        n->x += (npx - n->pivotX) * n->xScale;
        n->y += (npy - n->pivotY) * n->yScale;
        n->pivotX = npx;
        n->pivotY = npy;
    } else {
        // Unlike a group, other nodes keep x and y and the box shifts around them: going from
        // Center to TopLeft with w 100 moves it from -50..50 to 0..100.
        n->ax = fx;
        n->ay = fy;
    }
}

double Obj::width() const {
    NODE_OR(0);
    double l, t, r, b;
    return n->localBox(l, t, r, b) ? r - l : 0;
}
double Obj::height() const {
    NODE_OR(0);
    double l, t, r, b;
    return n->localBox(l, t, r, b) ? b - t : 0;
}
// The result is upright even if the object is turned: a square of 100 at 45 degrees gives a box
// about 141 wide.
bool Obj::screenBox(double& l, double& t, double& r, double& b) const {
    NODE_OR(false);
    double ll, tt, rr, bb;
    if (!n->localBox(ll, tt, rr, bb)) return false;
    const Affine m = n->worldTransform();
    const double xs[4] = {ll, rr, rr, ll}, ys[4] = {tt, tt, bb, bb};
    for (int i = 0; i < 4; ++i) {
        double px, py;
        m.apply(xs[i], ys[i], px, py);
        l = i ? std::min(l, px) : px;
        r = i ? std::max(r, px) : px;
        t = i ? std::min(t, py) : py;
        b = i ? std::max(b, py) : py;
    }
    return true;
}

const std::string& Obj::name() const {
    // The method returns a reference, so the fallback has to outlive the call. A reference to a
    // real name is good only while its node exists.
    static const std::string empty;
    NODE_OR(empty);
    return n->name;
}
void Obj::setName(const std::string& s) {
    NODE_OR_RETURN;
    n->name = s;
}
Obj Obj::parent() const {
    NODE_OR(Obj());
    return n->parent ? n->parent->handle() : Obj();
}
void Obj::toFront() {
    NODE_OR_RETURN;
    // Taken before detachNode, which clears n->parent. Children are drawn in list order, so the
    // last one is on top; the lock in n keeps the node alive while it is in no list.
    Node* p = n->parent;
    if (!p) return;
    detachNode(n.get());
    p->children.push_back(n);
    n->parent = p;
}
void Obj::toBack() {
    NODE_OR_RETURN;
    Node* p = n->parent;
    if (!p) return;
    detachNode(n.get());
    p->children.insert(p->children.begin(), n);
    n->parent = p;
}
void Obj::removeSelf() {
    NODE_OR_RETURN;
    // Release comes first so that handles into the subtree are dead by the time it leaves the
    // tree; n still owns the node after detachNode has erased it from the parent.
    releaseNode(n.get());
    detachNode(n.get());
}
void Obj::setTouchListener(TouchListener l) {
    NODE_OR_RETURN;
    n->touch = std::move(l);
}
void Obj::clearTouchListener() {
    NODE_OR_RETURN;
    n->touch = nullptr;
}
bool Obj::hasTouchListener() const {
    NODE_OR(false);
    return static_cast<bool>(n->touch);
}
void Obj::setTapListener(TapListener l) {
    NODE_OR_RETURN;
    n->tap = std::move(l);
}
void Obj::clearTapListener() {
    NODE_OR_RETURN;
    n->tap = nullptr;
}
bool Obj::hasTapListener() const {
    NODE_OR(false);
    return static_cast<bool>(n->tap);
}

// A child already in this group just moves to the end of the list. Its x and y are kept but now
// count in this group's coordinates, so it may jump on the screen.
void Obj::insert(const Obj& child) {
    NODE_OR_RETURN;
    if (n->type != NodeType::Group) return;
    auto c = nodeOf(child);
    if (!c || c->removed || c == n) return;
    for (Node* p = n.get(); p; p = p->parent)
        if (p == c.get()) return;  // would make a cycle
    detachNode(c.get());
    n->children.push_back(c);
    c->parent = n.get();
}
int Obj::numChildren() const {
    NODE_OR(0);
    return static_cast<int>(n->children.size());
}
Obj Obj::child(int i) const {
    NODE_OR(Obj());
    RK_ASSERT(i >= 0 && i < static_cast<int>(n->children.size()));
    // Repeats the assert's condition so that, where the assert lets execution go on, a bad index
    // gives an empty handle.
    if (i < 0 || i >= static_cast<int>(n->children.size())) return Obj();
    return n->children[i]->handle();
}

void Obj::setText(const std::string& t) {
    NODE_OR_RETURN;
    if (n->type != NodeType::Text || n->text == t) return;
    n->text = t;
    auto [w, h] = n->rt->display().measureText(n->font, n->fontSize, t);
    n->w = w;
    n->h = h;
    // The state hash in draw.cpp folds in this version and not the text itself, so a new text of
    // the same size would otherwise go unnoticed there.
    ++n->textVersion;
}
std::string Obj::text() const {
    NODE_OR("");
    return n->text;
}
Color Obj::color() const {
    NODE_OR(Color{});
    return n->color;
}
void Obj::setColor(Color c) {
    NODE_OR_RETURN;
    n->color = c;
    ++n->textVersion;
}

// The first sequence of that name wins. Choosing the current one again also rewinds and pauses it.
void Obj::setSequence(const std::string& name) {
    NODE_OR_RETURN;
    for (size_t i = 0; i < n->sequences.size(); ++i) {
        if (n->sequences[i].name == name) {
            n->seqIndex = static_cast<int>(i);
            n->frameInSeq = 0;
            n->seqTimeMs = 0;
            n->playing = false;
            return;
        }
    }
    // A string literal is not null, so its negation is false and the assert fails. The sprite
    // keeps its current sequence.
    RK_ASSERT(!"a sequence of this sprite");
}
// After a pause the sprite goes on from where it was, because seqTimeMs is kept. With timeMs 500
// and loopCount 2, a time of 1000 or more counts as played out.
void Obj::play() {
    NODE_OR_RETURN;
    if (n->type != NodeType::Sprite || n->playing) return;
    const SequenceDef* s = n->seq();
    // A sequence that has played out starts again from its beginning.
    if (s && s->loopCount > 0 && n->seqTimeMs >= s->timeMs * s->loopCount - 1e-9) {
        n->seqTimeMs = 0;
        n->frameInSeq = 0;
    }
    n->playing = true;
}
void Obj::pause() {
    NODE_OR_RETURN;
    n->playing = false;
}
bool Obj::isPlaying() const {
    NODE_OR(false);
    return n->playing;
}
int Obj::frame() const {
    NODE_OR(0);
    return n->frameInSeq + 1;
}
std::string Obj::sequence() const {
    NODE_OR("");
    const SequenceDef* s = n->seq();
    return s ? s->name : "";
}
int Obj::sliderValue() const {
    NODE_OR(0);
    return n->slider ? n->slider->value : 0;
}
std::string Obj::imagePath() const {
    NODE_OR("");
    return n->path;
}

// ---- Display ----

namespace {
// The parent's list owns the new node, and the node points back with a plain pointer. Call it on
// the loop thread.
std::shared_ptr<Node> makeNode(Runtime& rt, const Obj& parent, NodeType type) {
    auto n = std::make_shared<Node>();
    n->rt = &rt;
    n->type = type;
    RK_ASSERT(rt.onLoopThread());
    auto p = nodeOf(parent);
    RK_ASSERT(!p || p->removed || p->type == NodeType::Group);
    // An empty handle, a removed parent or one that is not a group falls back to the stage, so the
    // node still gets an owner.
    if (!p || p->removed || p->type != NodeType::Group) p = nodeOf(rt.display().stage());
    p->children.push_back(n);
    n->parent = p.get();
    return n;
}
}  // namespace

Obj Display::stage() const { return Obj(std::weak_ptr<Node>(rt_.stageNode()->weak_from_this())); }

Obj Display::newGroup(const Obj& parent) { return makeNode(rt_, parent, NodeType::Group)->handle(); }

Obj Display::newImage(const Obj& parent, const std::string& path, std::optional<double> w, std::optional<double> h) {
    RK_ASSERT(w.has_value() == h.has_value());
    RK_ASSERT(!w || (*w >= 0 && *h >= 0));
    auto n = makeNode(rt_, parent, NodeType::Image);
    n->path = path;
    rt_.renderer().preload(path, 0, 0, 0, 0);
    if (w && h) {
        n->w = *w;
        n->h = *h;
    } else {
        auto [iw, ih] = rt_.renderer().imageSize(path);
        n->w = iw;
        n->h = ih;
    }
    return n->handle();
}

void Display::preload(const std::string& path, double frameW, double frameH, double scaleX, double scaleY) {
    rt_.renderer().preload(path, frameW, frameH, scaleX, scaleY);
}

Obj Display::newRect(const Obj& parent, double x, double y, double w, double h, Color fill) {
    RK_ASSERT(w >= 0 && h >= 0);
    auto n = makeNode(rt_, parent, NodeType::Rect);
    n->x = x;
    n->y = y;
    n->w = w;
    n->h = h;
    n->color = fill;
    return n->handle();
}

std::pair<double, double> Display::measureText(const std::string& font, double size, const std::string& text) const {
    return rt_.renderer().measureText(font, size, text);
}

Obj Display::newText(const Obj& parent, const std::string& text, double x, double y, const std::string& font,
                     double size, Color color) {
    RK_ASSERT(size > 0);
    auto n = makeNode(rt_, parent, NodeType::Text);
    n->text = text;
    n->font = font;
    n->fontSize = size;
    n->color = color;
    // Measured at once because localBox takes a text's size from w and h; setText measures again
    // when the text changes.
    auto [w, h] = measureText(font, size, text);
    n->w = w;
    n->h = h;
    n->x = x;
    n->y = y;
    return n->handle();
}

Obj Display::newSprite(const Obj& parent, const std::string& sheet, double frameW, double frameH, int frameCount,
                       std::vector<SequenceDef> sequences) {
    RK_ASSERT(frameW > 0 && frameH > 0 && frameCount >= 1);
    // A sequence must end on the sheet: start 5 with count 4 ends at frame 5 + 4 - 1 = 8, so it
    // needs at least 8 frames.
    for ([[maybe_unused]] const SequenceDef& s : sequences)
        RK_ASSERT(s.start >= 1 && s.count >= 1 && s.start + s.count - 1 <= frameCount && s.timeMs >= 0 &&
                  s.loopCount >= 0);
    auto n = makeNode(rt_, parent, NodeType::Sprite);
    n->path = sheet;
    rt_.renderer().preload(sheet, frameW, frameH, 0, 0);
    n->frameW = frameW;
    n->frameH = frameH;
    n->w = frameW;
    n->h = frameH;
    n->frameCount = std::max(1, frameCount);
    // Without sequences the whole sheet becomes one that loops forever in 1000 ms a pass: 10
    // frames get 100 ms each.
    if (sequences.empty()) sequences.push_back({"default", 1, n->frameCount, 1000.0, 0});
    n->sequences = std::move(sequences);
    return n->handle();
}

// The slider is a group of track, fill, knob and a touch strip, added last so that it lies on top.
// The group's node holds the state, and the strip's listener turns touches into values.
Obj Display::newSlider(const Obj& parent, double left, double top, double length, int value,
                       std::function<void(int, bool)> listener, const std::string& knobImage) {
    RK_ASSERT(length > 0 && value >= 0 && value <= 100);
    Obj g = newGroup(parent);
    auto gn = nodeOf(g);
    const double trackH = 6, knob = 22;
    Obj track = newRect(g, left + length / 2, top + knob / 2, length, trackH, Color{60, 70, 110, 255});
    track.setName("sliderTrack");
    Obj fill = newRect(g, left, top + knob / 2, 0, trackH, Color{0, 230, 255, 255});
    // Anchored at its left edge, the fill grows to the right when place() widens it.
    fill.setReferencePoint(RefPoint::CenterLeft);
    fill.setName("sliderFill");
    Obj handle = knobImage.empty() ? newRect(g, left, top + knob / 2, knob, knob, Color{240, 250, 255, 255})
                                   : newImage(g, knobImage, knob + 8, knob + 8);
    // newImage takes no position, so a picture knob gets its y here; x comes from place().
    handle.setY(top + knob / 2);
    handle.setName("sliderKnob");
    // A transparent strip taller than the track, so a finger finds it.
    Obj hit = newRect(g, left + length / 2, top + knob / 2, length + knob, knob * 2, Color{0, 0, 0, 0});
    hit.setName("sliderHitArea");
    gn->slider = std::make_unique<SliderState>();
    gn->slider->left = left;
    gn->slider->top = top;
    gn->slider->length = length;
    gn->slider->listener = std::move(listener);
    // Handles are captured by value because the touch listener keeps a copy of this after the
    // function returns. With length 200, a value of 25 makes the fill 50 wide and puts the knob at
    // left + 50.
    auto place = [fill, handle, left, length](int v) mutable {
        nodeOf(fill)->w = length * v / 100.0;
        handle.setX(left + length * v / 100.0);
    };
    value = std::clamp(value, 0, 100);
    gn->slider->value = value;
    // Shows the starting value without calling the listener.
    place(value);
    // The strip's listener belongs to a node inside this group, so a shared pointer here would
    // make a cycle and keep the slider alive.
    std::weak_ptr<Node> weak = gn;
    Runtime* rt = &rt_;
    hit.setTouchListener([weak, place, rt, hit](const TouchEvent& e) mutable {
        auto s = weak.lock();
        if (!s || !s->slider) return false;
        if (e.phase == TouchPhase::Began) rt->input().setFocus(hit, e.id);
        // The track is laid out in the slider group's own coordinates; the finger is in
        // the content area's.
        Affine toLocal;
        if (!s->worldTransform().invert(toLocal)) return true;
        double lx, ly;
        toLocal.apply(e.x, e.y, lx, ly);
        // With left 20 and length 200, lx 70 gives 25, while lx 250 gives 115 and is clamped to
        // 100.
        const int v =
            std::clamp(static_cast<int>(std::lround((lx - s->slider->left) / s->slider->length * 100.0)), 0, 100);
        const bool released = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled;
        if (released) rt->input().setFocus(Obj(), e.id);
        s->slider->value = v;
        place(v);
        // Called through a copy, since the listener may remove the slider, which destroys the
        // stored one while it runs. The value and the knob are updated before the call, so
        // sliderValue() already agrees with v.
        auto listener = s->slider->listener;
        if (listener) listener(v, released);
        return true;
    });
    return g;
}

}  // namespace rk::engine

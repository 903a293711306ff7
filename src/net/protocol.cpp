/*
 * Turns the match messages into wire bytes and back. encode() picks the encodeOne overload for the
 * variant's current type, which fills a Writer; decode() checks the header, then lets the kind in
 * byte 3 choose the parser that pulls fields out of a Reader. The order of writes in an encodeOne
 * is the format, so its parser must read the same fields in the same order and widths. Encoding
 * leaves size limits to its caller, while decoding drops the whole message at the first bad field.
 */
#include "net/protocol.hpp"

namespace rk::net::protocol {

namespace {

class Writer {
public:
    explicit Writer(wire::Kind kind) {
        out_ = {wire::kMagic0, wire::kMagic1, wire::kVersion, static_cast<std::uint8_t>(kind)};
    }
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    // Built from u16 so that both widths share one byte order: 0x11223344 goes out as 44 33 22 11.
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

// Reads forward; once short, every later read fails too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
    bool u8(std::uint8_t& v) {
        if (pos_ + 1 > b_.size()) return fail();
        v = b_[pos_++];
        return true;
    }
    bool u16(std::uint16_t& v) {
        std::uint8_t lo = 0, hi = 0;
        if (!u8(lo) || !u8(hi)) return false;
        v = static_cast<std::uint16_t>(lo | hi << 8);
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint16_t lo = 0, hi = 0;
        if (!u16(lo) || !u16(hi)) return false;
        v = lo | static_cast<std::uint32_t>(hi) << 16;
        return true;
    }
    bool bytes(std::size_t n, std::vector<std::uint8_t>& out) {
        // pos_ never passes the size, so this subtraction cannot wrap, where pos_ + n could for a
        // huge n.
        if (n > b_.size() - pos_) return fail();
        out.assign(b_.begin() + static_cast<std::ptrdiff_t>(pos_), b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return true;
    }
    bool done() const { return ok_ && pos_ == b_.size(); }

private:
    // Moving to the end makes the next u8 fail as well; ok_ keeps done() false, though pos_ then
    // equals the size just as after a full read.
    bool fail() {
        ok_ = false;
        pos_ = b_.size();
        return false;
    }
    std::span<const std::uint8_t> b_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// An input's x and y: a quarter unit each, within a few tables of the rink.
constexpr std::int16_t kMaxCoord = 4 * 1000;

bool coordOk(std::int16_t v) { return v >= -kMaxCoord && v <= kMaxCoord; }

std::vector<std::uint8_t> encodeOne(const Inputs& m) {
    Writer w(wire::Kind::Inputs);
    w.u32(m.first);
    // One byte holds the count, so the caller must keep to kMaxInputs; Session::outgoing cuts its
    // range to that.
    w.u8(static_cast<std::uint8_t>(m.inputs.size()));
    for (const Input& i : m.inputs) {
        w.u8(i.down ? 1 : 0);
        // Negative values travel as two's complement: -1 goes out as FF FF, and the decoder's cast
        // brings it back.
        w.u16(static_cast<std::uint16_t>(i.x));
        w.u16(static_cast<std::uint16_t>(i.y));
    }
    w.u32(m.ack);
    w.u32(m.stamp);
    w.u32(m.echo);
    w.u16(m.held);
    return w.take();
}

std::vector<std::uint8_t> encodeOne(const State& m) {
    Writer w(wire::Kind::State);
    w.u32(m.frame);
    w.u32(m.checksum);
    w.u16(static_cast<std::uint16_t>(m.bytes.size()));
    w.bytes(m.bytes);
    return w.take();
}

std::vector<std::uint8_t> encodeOne(const Control& m) {
    Writer w(wire::Kind::Control);
    w.u8(static_cast<std::uint8_t>(m.type));
    w.u32(m.seq);
    return w.take();
}

std::optional<Message> decodeInputs(Reader& r) {
    Inputs m;
    std::uint8_t n = 0;
    if (!r.u32(m.first) || !r.u8(n) || n == 0 || n > kMaxInputs) return std::nullopt;
    // The frames must not wrap past the end of the counter.
    if (m.first > kNoFrame - 1 - n) return std::nullopt;
    // With n = 64 the largest first let through is 0xFFFFFFBE, so first + n reaches at most
    // 0xFFFFFFFE and stays below kNoFrame.
    m.inputs.resize(n);
    for (Input& i : m.inputs) {
        std::uint8_t flags = 0;
        std::uint16_t x = 0, y = 0;
        if (!r.u8(flags) || !r.u16(x) || !r.u16(y) || flags > 1) return std::nullopt;
        i.down = flags == 1;
        i.x = static_cast<std::int16_t>(x);
        i.y = static_cast<std::int16_t>(y);
        if (!coordOk(i.x) || !coordOk(i.y)) return std::nullopt;
    }
    if (!r.u32(m.ack) || !r.u32(m.stamp) || !r.u32(m.echo) || !r.u16(m.held)) return std::nullopt;
    return m;
}

std::optional<Message> decodeState(Reader& r) {
    State m;
    std::uint16_t n = 0;
    if (!r.u32(m.frame) || !r.u32(m.checksum) || !r.u16(n) || n == 0 || n > kMaxStateBytes) return std::nullopt;
    // kNoFrame is refused because Session uses it to mean no frame. The checksum is only carried
    // here; Session::receive compares it.
    if (m.frame == kNoFrame || !r.bytes(n, m.bytes)) return std::nullopt;
    return m;
}

std::optional<Message> decodeControl(Reader& r) {
    Control m;
    std::uint8_t t = 0;
    // The range is that of ControlType, so the cast below gives a named value; a new type needs
    // the 5 raised too.
    if (!r.u8(t) || t < 1 || t > 5 || !r.u32(m.seq)) return std::nullopt;
    m.type = static_cast<ControlType>(t);
    return m;
}

}  // namespace

std::vector<std::uint8_t> encode(const Message& m) {
    return std::visit([](const auto& v) { return encodeOne(v); }, m);
}

std::optional<Message> decode(std::span<const std::uint8_t> bytes) {
    if (!wire::checkHeader(bytes)) return std::nullopt;
    Reader r(bytes.subspan(wire::kHeaderBytes));
    std::optional<Message> m;
    // A kind outside these cases leaves m empty and is refused below.
    switch (static_cast<wire::Kind>(bytes[3])) {
        case wire::Kind::Inputs:
            m = decodeInputs(r);
            break;
        case wire::Kind::State:
            m = decodeState(r);
            break;
        case wire::Kind::Control:
            m = decodeControl(r);
            break;
    }
    // Trailing bytes are as wrong as missing ones.
    if (!m || !r.done()) return std::nullopt;
    return m;
}

}  // namespace rk::net::protocol

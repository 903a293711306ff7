/*
 * Gives the game its online links, either wrapped around a platform link or joined in memory, and
 * passes page, sharing and clipboard requests on to the platform. Both kinds of link deliver
 * through poll, which appends events to the caller's list. The two ends of a memory pair share one
 * MemoryPipe: each send goes into the other end's queue and waits there for that end's poll.
 */
#include <deque>

#include "engine/memory_link.hpp"
#include "engine/platform/platform.hpp"
#include "engine/runtime.hpp"

namespace rk::engine {

namespace {

// The platform's link as the game sees it.
class PlatformLink final : public OnlineLink {
public:
    explicit PlatformLink(std::unique_ptr<platform::Link> l) : l_(std::move(l)) {}
    void sendText(std::string_view json) override { l_->sendText(std::string(json)); }
    void sendBinary(std::span<const std::uint8_t> bytes) override { l_->sendBinary(bytes.data(), bytes.size()); }
    void poll(std::vector<LinkEvent>& out) override {
        // poll appends, so last time's messages must go first or they would be delivered again.
        // Keeping the vector as a member lets its storage be reused.
        got_.clear();
        l_->poll(got_);
        for (auto& m : got_) out.push_back({kindOf(m.kind), std::move(m.data)});
    }
    bool isOpen() const override { return l_->isOpen(); }
    bool isDirect() const override { return l_->isDirect(); }
    void close() override { l_->close(); }

private:
    static LinkEvent::Kind kindOf(platform::LinkMessage::Kind k) {
        using P = platform::LinkMessage;
        switch (k) {
            case P::Opened:
                return LinkEvent::Kind::Opened;
            case P::Text:
                return LinkEvent::Kind::Text;
            case P::Binary:
                return LinkEvent::Kind::Binary;
            case P::DirectOpened:
                return LinkEvent::Kind::DirectOpened;
            case P::DirectClosed:
                return LinkEvent::Kind::DirectClosed;
            case P::Closed:
                break;
        }
        // Closed leaves the switch to arrive here, as would any kind the switch does not list.
        return LinkEvent::Kind::Closed;
    }
    std::unique_ptr<platform::Link> l_;
    std::vector<platform::LinkMessage> got_;
};

// Each queue is named for its reader: toA holds what B sent. Both ends own the pipe, so it
// outlives whichever is destroyed first.
struct MemoryPipe {
    std::deque<LinkEvent> toA, toB;
    bool openA = false, openB = false;  // each end has polled its Opened
    bool closed = false;
};

class MemoryLink final : public OnlineLink {
public:
    MemoryLink(std::shared_ptr<MemoryPipe> p, bool isA) : p_(std::move(p)), a_(isA) {}
    // Destroying an end closes the pair, so the other end still hears of it at its next poll.
    ~MemoryLink() override { close(); }
    void sendText(std::string_view json) override { send(LinkEvent::Kind::Text, std::string(json)); }
    void sendBinary(std::span<const std::uint8_t> bytes) override {
        send(LinkEvent::Kind::Binary, std::string(bytes.begin(), bytes.end()));
    }
    void poll(std::vector<LinkEvent>& out) override {
        bool& opened = a_ ? p_->openA : p_->openB;
        // Opened goes out ahead of the queue because the other end may send before this one has
        // polled. If it has also closed by then, this one poll gives Opened, the messages and
        // Closed, in that order.
        if (!opened && !closedHere_) {
            opened = true;
            out.push_back({LinkEvent::Kind::Opened, {}});
        }
        auto& in = a_ ? p_->toA : p_->toB;
        while (!in.empty()) {
            out.push_back(std::move(in.front()));
            in.pop_front();
        }
        // Checked after the queue is drained, so what was sent before the close still arrives.
        // closedHere_ makes the event come once.
        if (p_->closed && !closedHere_) {
            closedHere_ = true;
            out.push_back({LinkEvent::Kind::Closed, "the other end closed"});
        }
    }
    bool isOpen() const override { return !p_->closed && (a_ ? p_->openA : p_->openB); }
    bool isDirect() const override { return false; }
    void close() override {
        // The end that closes first marks itself as told and gets no Closed event. An end calling
        // this after the other has closed changes nothing and still gets its event from poll.
        if (p_->closed) return;
        p_->closed = true;
        closedHere_ = true;
    }

private:
    void send(LinkEvent::Kind k, std::string data) {
        // Once either end has closed, anything sent is dropped silently.
        if (p_->closed) return;
        (a_ ? p_->toB : p_->toA).push_back({k, std::move(data)});
    }
    std::shared_ptr<MemoryPipe> p_;
    bool a_;
    bool closedHere_ = false;
};

}  // namespace

MemoryLinkPair makeMemoryLinkPair() {
    auto p = std::make_shared<MemoryPipe>();
    return {std::make_unique<MemoryLink>(p, true), std::make_unique<MemoryLink>(p, false)};
}

std::unique_ptr<OnlineLink> Runtime::openOnlineLink(const std::string& url, bool allowDirect) {
    // A factory, when set, replaces the platform altogether, even if it returns null.
    if (linkFactory_) return linkFactory_(url, allowDirect);
    auto l = platform_->openLink(url, allowDirect);
    if (!l) return nullptr;
    return std::make_unique<PlatformLink>(std::move(l));
}

std::string Runtime::pageAddress() const { return pageAddress_ ? *pageAddress_ : platform_->pageAddress(); }

std::optional<double> Runtime::pageSplashMs() { return platform_->pageSplashMs(); }

void Runtime::shareLink(const std::string& title, const std::string& text, const std::string& url,
                        std::function<void(std::string)> done) {
    Transitions& tr = transitions_;
    // The callback keeps this and a reference to transitions_, so the Runtime must still exist
    // when the platform answers.
    platform_->shareLink(title, text, url, [this, &tr, url, done = std::move(done)](std::string how) {
        // Keeps the Runtime's own copy of the clipboard in step when sharing ended in a copy of
        // the url.
        if (how == "copied") clipboard_ = url;
        // Natively the answer is at hand; it still comes in a frame of its own.
        if (done) tr.after(this, 0, [done, how] { done(how); });
    });
}

void Runtime::setClipboardText(const std::string& text) {
    clipboard_ = text;
    platform_->setClipboardText(text);
}

}  // namespace rk::engine

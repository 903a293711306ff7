/*
 * Brings two players into one online room, by a typed code or an invite link, and hands that room
 * to the match. One scene holds all the views: show() switches between them, and view_ decides
 * which taps and keys count. invite() and join() open a RoomClient, and tick() drives it each
 * frame, reacting to an error, to entering the room and to the friend's arrival. When the friend
 * is present the room goes into game_.online and the scene changes; before that, cancel() or
 * destroy() leaves it. create() sets url_ first, because rooms and invite links are built from it.
 */
#include "screens/online_screen.hpp"

#include <qrencode.h>

#include <cctype>

#include "game/constants.hpp"
#include "game/context.hpp"
#include "records/online_results.hpp"

namespace rk::screens {

namespace {

// Digits and capitals without 0, 1, I, L and O. These 31 keys and the delete key fill four rows of
// eight.
constexpr const char* kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLength = 6;
constexpr const char* kFont = "default";
constexpr double kTextMargin = 10;  // content units between a long text and the screen's edge
const engine::Color kTextColor{200, 235, 255, 255};
const engine::Color kCodeColor{120, 235, 255, 255};
const engine::Color kErrorColor{255, 140, 160, 255};
const engine::Color kNoteColor{140, 255, 180, 255};
// Leaves 4 units between keys; a row is 7 * 38 + 34 = 300 units wide.
constexpr double kKeySize = 34, kKeyStep = 38;
constexpr int kKeyColumns = 8;
constexpr double kQrSize = 120;

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// scheme://host[:port] of an address, or "".
std::string originOf(const std::string& address) {
    const auto scheme = address.find("://");
    if (scheme == std::string::npos) return {};
    // The search starts behind "://", whose own slashes would otherwise end it. With no path, end
    // is npos and substr() takes the whole rest.
    const auto end = address.find_first_of("/?#", scheme + 3);
    return address.substr(0, end);
}

}  // namespace

std::string onlineServerUrl(const services::Settings& settings, const std::string& pageAddress) {
    if (!settings.onlineServer.empty()) return settings.onlineServer;
    // Without a configured server, the one that served the page is used. The secure scheme is
    // carried over, since browsers refuse a plain ws connection from an https page. A page with no
    // web origin falls to the local address.
    const std::string origin = originOf(pageAddress);
    if (startsWith(origin, "https://")) return "wss://" + origin.substr(8) + "/ws";
    if (startsWith(origin, "http://")) return "ws://" + origin.substr(7) + "/ws";
    return "ws://127.0.0.1:8080/ws";
}

std::string inviteLink(const std::string& pageAddress, const std::string& serverUrl, const std::string& id) {
    std::string origin = originOf(pageAddress);
    // Outside a web page the link is derived from the server's address, with wss turned into https
    // and ws into http; originOf() has already cut off the path. The id stands behind '#', a part
    // that browsers don't send to the server.
    if (!startsWith(origin, "http")) {
        origin = originOf(serverUrl);
        if (startsWith(origin, "wss://"))
            origin = "https://" + origin.substr(6);
        else if (startsWith(origin, "ws://"))
            origin = "http://" + origin.substr(5);
    }
    return origin + "/#join=" + id;
}

std::string inviteIdOf(const std::string& address) {
    const auto at = address.find("#join=");
    if (at == std::string::npos) return {};
    // 6 is the length of "#join=". All that follows counts as the id, so trailing text makes the
    // length test fail.
    const std::string id = address.substr(at + 6);
    // 32 hex digits; anything else is no invite of ours.
    if (id.size() != 32) return {};
    // The cast matters: isxdigit() is undefined for a negative char.
    for (const char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return id;
}

std::string roomErrorText(net::RoomError e, bool byLink) {
    switch (e) {
        case net::RoomError::None:
            return {};
        case net::RoomError::NotFound:
            return byLink ? "This invite link is wrong or has ended" : "No match has this code: check it";
        case net::RoomError::Expired:
            return byLink ? "This invite has expired" : "This code has expired";
        case net::RoomError::Full:
            return "This match is full";
        case net::RoomError::Version:
            return "Your friend has a different version of Rinkora";
        case net::RoomError::Rate:
            return "Too many tries: wait a moment";
        case net::RoomError::Unreachable:
            return "Can't reach the Rinkora server";
        // These share the general text below, as does a value that no case names. Without a
        // default label, a compiler can warn when a new error is added to the enum.
        case net::RoomError::TooBig:
        case net::RoomError::Malformed:
            break;
    }
    return "Something went wrong: try again";
}

std::shared_ptr<net::RoomClient> OnlineScreen::newRoom() {
    engine::Runtime& r = rt();
    // The link opener captures the runtime and a copy of the address, not this screen: the room
    // lives on in the match after the screen is destroyed.
    return std::make_shared<net::RoomClient>([&r, url = url_] { return r.openOnlineLink(url, true); },
                                             game::kGameVersion);
}

void OnlineScreen::create(const engine::Params& params) {
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    auto Y = [ch](double y) { return y / 480 * ch; };
    engine::Display& d = rt().display();
    url_ = onlineServerUrl(game_.services.settings, rt().pageAddress());

    background_ = addBackground(*this, "Images/splash.png", "onlineBackground");
    btnInvite_ = addImage(rt(), view(), "Images/btnInvite.png", 180, 50, cw / 2, Y(205), "btnInvite");
    btnJoin_ = addImage(rt(), view(), "Images/btnJoin.png", 180, 50, cw / 2, Y(270), "btnJoin");
    results_ = d.newText(view(), "", cw / 2, Y(328), kFont, 14, kTextColor);
    results_.setName("onlineResults");
    message_ = d.newText(view(), "", cw / 2, Y(365), kFont, 14, kErrorColor);
    message_.setName("onlineMessage");
    btnBack_ = addImage(rt(), view(), "Images/btnBack.png", 70, 40, 60.0 / 320 * cw, Y(430), "btnBack");

    // Waiting for the friend: the code, the QR code of the link, share.
    codeLabel_ = d.newText(view(), "Your friend joins with this code", cw / 2, Y(186), kFont, 13, kTextColor);
    codeLabel_.setName("codeLabel");
    code_ = d.newText(view(), "", cw / 2, Y(160), kFont, 30, kCodeColor);
    code_.setName("inviteCode");
    // Empty until showCode() draws the code, because the link needs the room's id.
    qr_ = d.newGroup(view());
    qr_.setName("inviteQr");
    waiting_ = d.newText(view(), "Waiting for your friend\u2026", cw / 2, Y(332), kFont, 15, kTextColor);
    waiting_.setName("waitingText");
    btnShare_ = addImage(rt(), view(), "Images/btnShareInvite.png", 180, 50, cw / 2, Y(392), "btnShareInvite");
    btnCancel_ = addImage(rt(), view(), "Images/btnCancel.png", 70, 40, 60.0 / 320 * cw, Y(440), "btnCancel");

    // Joining: the code as typed and the keypad of the code's letters.
    keypadLabel_ = d.newText(view(), "Type your friend's code", cw / 2, Y(188), kFont, 13, kTextColor);
    keypadLabel_.setName("keypadLabel");
    typedText_ = d.newText(view(), "", cw / 2, Y(160), kFont, 30, kCodeColor);
    typedText_.setName("typedCode");
    keypad_ = d.newGroup(view());
    keypad_.setName("keypad");
    const std::string letters = kCodeAlphabet;
    // Centre of the first key. At a width of 320 it is 160 - 133 = 27 and the last column stands
    // at 293, so both sides have the same margin.
    const double left = cw / 2 - kKeyStep * (kKeyColumns - 1) / 2, top = Y(218);
    // One step past the letters, for the delete key at index 31. enter() relies on keys_ having
    // this same order.
    for (std::size_t i = 0; i <= letters.size(); ++i) {
        const double x = left + kKeyStep * static_cast<double>(i % kKeyColumns);
        const double y = top + kKeyStep * static_cast<double>(i / kKeyColumns);
        const bool del = i == letters.size();
        engine::Obj key = addImage(rt(), keypad_, del ? "Images/keyDelete.png" : "Images/keyPlate.png", kKeySize,
                                   kKeySize, x, y, del ? "keyDelete" : std::string("key") + letters[i]);
        if (!del) d.newText(keypad_, std::string(1, letters[i]), x, y, kFont, 17, engine::Color{230, 220, 255, 255});
        keys_.push_back(key);
    }
    btnJoinCode_ =
        addImage(rt(), view(), "Images/btnJoinCode.png", 100, 45, cw - 75.0 / 320 * cw, Y(430), "btnJoinCode");

    // Comes after all objects are made, since show() sets the visibility of every view's objects.
    show(View::Menu);
    onFrame("online", [this] { tick(); });

    // An invite link opened: join at once.
    if (const std::string id = params.text("join", ""); !id.empty()) join("", id);
}

// Also serves as a redraw: type() and erase() call it with the view already shown to refresh the
// typed code.
void OnlineScreen::show(View v) {
    view_ = v;
    const bool menu = v == View::Menu, waiting = v == View::Waiting, keypad = v == View::Keypad;
    // Both busy views use the waiting text and the Cancel button; only the wording differs.
    const bool busy = v == View::Connecting || v == View::Joining;
    for (engine::Obj o : {btnInvite_, btnJoin_, results_, btnBack_}) o.setVisible(menu);
    for (engine::Obj o : {codeLabel_, code_, qr_, btnShare_}) o.setVisible(waiting);
    waiting_.setVisible(waiting || busy);
    if (busy) waiting_.setText(v == View::Connecting ? "Making a match\u2026" : "Joining\u2026");
    if (waiting) waiting_.setText("Waiting for your friend\u2026");
    for (engine::Obj o : {keypadLabel_, typedText_, keypad_, btnJoinCode_}) o.setVisible(keypad);
    btnCancel_.setVisible(waiting || keypad || busy);
    // Between the waiting text and Share invite while waiting; below the keypad or the buttons.
    message_.setY(rt().contentHeight() * (waiting ? 352.0 : 365.0) / 480);
    if (keypad) {
        std::string shown;
        // Missing letters become underscores, so "AB3" shows as "AB3 ___". The padding also
        // guarantees the six characters that the split below needs.
        for (std::size_t i = 0; i < kCodeLength; ++i) shown += i < typed_.size() ? typed_[i] : '_';
        typedText_.setText(shown.substr(0, 3) + " " + shown.substr(3));
        // Dimmed but still listening; joinTyped() itself refuses a short code.
        btnJoinCode_.setAlpha(typed_.size() == kCodeLength ? 1 : 0.4);
    }
}

void OnlineScreen::say(const std::string& message, bool error) {
    setTextWithin(message_, message, rt().contentWidth() - 2 * kTextMargin);
    message_.setColor(error ? kErrorColor : kNoteColor);
}

void OnlineScreen::showResults() {
    const records::OnlineResults r = records::OnlineResults::load(game_.tables);
    setTextWithin(results_,
                  "Online: " + std::to_string(r.wins) + " won, " + std::to_string(r.losses) + " lost, " +
                      std::to_string(r.forfeits) + " by forfeit",
                  rt().contentWidth() - 2 * kTextMargin);
}

void OnlineScreen::invite() {
    // The view test keeps a second tap from opening another room while the first is being made.
    if (view_ != View::Menu || leave_.leaving()) return;
    say("");
    room_ = newRoom();
    room_->create();
    show(View::Connecting);
}

void OnlineScreen::openKeypad() {
    if (view_ != View::Menu || leave_.leaving()) return;
    say("");
    // Cleared only here. After a failed join tick() shows the keypad again with the code still in
    // it, ready to be corrected.
    typed_.clear();
    show(View::Keypad);
}

void OnlineScreen::type(char c) {
    if (view_ != View::Keypad || typed_.size() >= kCodeLength) return;
    // Raised to capitals before the lookup, so "a" is taken as "A", while "o" becomes "O" and is
    // ignored as not in the alphabet.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::string(kCodeAlphabet).find(c) == std::string::npos) return;
    typed_ += c;
    say("");
    show(View::Keypad);
}

void OnlineScreen::erase() {
    // The empty test is needed: pop_back() on an empty string is undefined.
    if (view_ != View::Keypad || typed_.empty()) return;
    typed_.pop_back();
    show(View::Keypad);
}

void OnlineScreen::joinTyped() {
    // Return on the keyboard arrives here in any view and with any length, so both are tested.
    if (view_ != View::Keypad || typed_.size() != kCodeLength) return;
    join(typed_, "");
}

void OnlineScreen::join(const std::string& code, const std::string& id) {
    say("");
    // An empty code means joining by id. It is remembered because tick() picks the error's wording
    // and the view to return to by it.
    byLink_ = code.empty();
    room_ = newRoom();
    if (byLink_)
        room_->joinById(id);
    else
        room_->joinByCode(code);
    show(View::Joining);
}

void OnlineScreen::cancel() {
    if (view_ == View::Menu || leave_.leaving()) return;
    // Left before the pointer is dropped; afterwards tick() has no room and does nothing.
    if (room_) room_->leave();
    room_.reset();
    say("");
    show(View::Menu);
}

void OnlineScreen::back() {
    // The back keys work in every view, so outside the menu they only cancel, and a second press
    // leaves the screen.
    if (view_ != View::Menu) return cancel();
    if (!leave_.claim()) return;
    pressButton(*this, btnBack_, [this] {
        rt().scenes().gotoScene("MainMenu", engine::fade(kFadeMs));
        rt().scenes().removeScene("Online");
    });
}

void OnlineScreen::share() {
    if (view_ != View::Waiting || !room_) return;
    const std::string link = inviteLink(rt().pageAddress(), url_, room_->id());
    // The answer may come after this screen is gone. destroy() resets alive_, so this weak pointer
    // tells the callback whether it may still use the screen.
    std::weak_ptr<int> alive = alive_;
    rt().shareLink("Rinkora", "Play Rinkora with me: code " + room_->code(), link,
                   [this, alive](const std::string& how) {
                       // Has to come before say(), which touches the screen's members.
                       if (alive.expired()) return;
                       if (how == "copied") say("Invite link copied", false);
                   });
}

void OnlineScreen::showCode() {
    const std::string& c = room_->code();
    // Split as on the keypad, "ABC DEF"; a code of another length is shown unsplit.
    code_.setText(c.size() == kCodeLength ? c.substr(0, 3) + " " + c.substr(3) : c);
    drawQr(inviteLink(rt().pageAddress(), url_, room_->id()));
}

// The modules as dark runs on a light square with its quiet zone, drawn once into a layer.
void OnlineScreen::drawQr(const std::string& text) {
    while (qr_.numChildren() > 0) qr_.child(0).removeSelf();
    // Version 0 lets the library pick the smallest size that fits, and the last argument keeps
    // upper and lower case apart. On failure it returns null; the square then stays empty, and the
    // code above it still works for joining.
    QRcode* q = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!q) return;
    const int n = q->width, quiet = 3;
    // The quiet zone counts on both sides: 29 modules make 35 units, each 120 / 35 = 3.43 wide.
    const double unit = kQrSize / (n + 2 * quiet);
    const double cw = rt().contentWidth(), ch = rt().contentHeight();
    const double left = cw / 2 - kQrSize / 2, top = 258.0 / 480 * ch - kQrSize / 2;
    engine::Display& d = rt().display();
    // A rectangle's x, y is its centre.
    d.newRect(qr_, cw / 2, top + kQrSize / 2, kQrSize, kQrSize, engine::Color{255, 255, 255, 255});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n;) {
            // The lowest bit of a module's byte is its colour, 1 for dark; the other bits describe
            // its role and must be masked off.
            if (!(q->data[y * n + x] & 1)) {
                ++x;
                continue;
            }
            // Neighbouring dark modules in a row become one rectangle, which keeps the number of
            // objects down.
            int run = 1;
            while (x + run < n && (q->data[y * n + x + run] & 1)) ++run;
            // A run of 3 from x = 4 has its centre 4 + 3 + 1.5 = 8.5 units from the left edge.
            d.newRect(qr_, left + (x + quiet + run / 2.0) * unit, top + (y + quiet + 0.5) * unit, run * unit, unit,
                      engine::Color{10, 10, 30, 255});
            x += run;
        }
    QRcode_free(q);
    qr_.setStaticLayer(true);
}

void OnlineScreen::tick() {
    // After the hand-over the room belongs to the match, and this tick must not go on driving it
    // during the fade.
    if (!room_ || leaving_) return;
    room_->update(rt().nowMs());
    if (room_->error() != net::RoomError::None && !room_->inRoom()) {
        // Worked out before show() changes view_, and the error is copied before the room is
        // dropped, because both are needed for the message at the end.
        const bool byLink = byLink_ && view_ == View::Joining;
        const net::RoomError e = room_->error();
        room_.reset();
        const bool fromKeypad = view_ == View::Joining && !byLink_;
        // A wrong typed code leads back to the keypad; a failed link or invitation leads to the
        // menu.
        show(fromKeypad ? View::Keypad : View::Menu);
        say(roomErrorText(e, byLink));
        return;
    }
    if (!room_->inRoom()) return;
    // Only the inviting side passes through Connecting. The change of view makes this run once, so
    // the QR code isn't redrawn each frame.
    if (view_ == View::Connecting) {
        show(View::Waiting);
        showCode();
    }
    // Both in the room: the match.
    if (room_->peer() == net::PeerState::Present && !leave_.leaving() && leave_.claim()) {
        leaving_ = true;
        // Shared before the scene changes: destroy() compares the two pointers and leaves the room
        // unless they are the same.
        game_.online = room_;
        rt().scenes().gotoScene("online", engine::fade(kFadeMs));
        rt().scenes().removeScene("Online");
    }
}

void OnlineScreen::enter() {
    showResults();
    btnInvite_.setTapListener(onTap([this] { invite(); }));
    btnJoin_.setTapListener(onTap([this] { openKeypad(); }));
    btnBack_.setTapListener(onTap([this] { back(); }));
    btnCancel_.setTapListener(onTap([this] { cancel(); }));
    btnShare_.setTapListener(onTap([this] { share(); }));
    btnJoinCode_.setTapListener(onTap([this] { joinTyped(); }));
    const std::string letters = kCodeAlphabet;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        // The last key, one past the letters, is delete, as laid out in create().
        if (i == letters.size())
            keys_[i].setTapListener(onTap([this] { erase(); }));
        else
            keys_[i].setTapListener(onTap([this, c = letters[i]] { type(c); }));
    }
    // The desktop's keyboard types on the keypad too.
    for (const char c : letters) onKey(std::string(1, c), [this, c](const engine::KeyEvent&) { type(c); });
    onKey("Backspace", [this](const engine::KeyEvent&) { erase(); });
    onKey("Return", [this](const engine::KeyEvent&) { joinTyped(); });
    // Goes through back(), so these keys cancel a running attempt before they leave the screen.
    for (const char* key : kBackKeys) onKey(key, [this](const engine::KeyEvent&) { back(); });
}

void OnlineScreen::exit() {
    for (engine::Obj b : {btnInvite_, btnJoin_, btnBack_, btnCancel_, btnShare_, btnJoinCode_}) b.clearTapListener();
    for (engine::Obj k : keys_) k.clearTapListener();
    // Undoes each onKey() of enter(); a handler that stayed would call into this screen after it
    // has gone.
    for (const char c : std::string(kCodeAlphabet)) offKey(std::string(1, c));
    for (const char* key : {"Backspace", "Return"}) offKey(key);
    for (const char* key : kBackKeys) offKey(key);
}

// A room not handed to the match is left, so the server frees it.
void OnlineScreen::destroy() {
    if (room_ && game_.online != room_) room_->leave();
    room_.reset();
    // Expires the weak pointer held by share()'s callback, so a late answer no longer reaches this
    // screen.
    alive_.reset();
}

}  // namespace rk::screens

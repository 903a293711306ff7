#pragma once
#include <memory>
#include <string>
#include <vector>

#include "api/settings.hpp"
#include "engine/runtime.hpp"
#include "net/room_client.hpp"
#include "screens/ui.hpp"

namespace rk::screens {

// Where the online server is: the setting, else a page's own origin's /ws, else the
// desktop's local server. pageAddress is the page's address ("" natively).
std::string onlineServerUrl(const services::Settings& settings, const std::string& pageAddress);
// The link that makes a friend's page join the room: the page's origin, or (natively) the
// server's own address, which serves the web build too; then "/#join=" and the room's id.
std::string inviteLink(const std::string& pageAddress, const std::string& serverUrl, const std::string& id);
// The invite id in an address's "#join=<id>", or "" when there is none (or it is no id).
std::string inviteIdOf(const std::string& address);
// What the player is told for a failed request.
std::string roomErrorText(net::RoomError e, bool byLink);

// Playing a friend: invite (a code, a QR code of the link, share), join by code on a keypad,
// the online results; both in the room leads to the online match.
class OnlineScreen : public engine::Scene {
public:
    explicit OnlineScreen(game::GameContext& game) : game_(game) {}

    void create(const engine::Params& params) override;
    void enter() override;
    void exit() override;
    void destroy() override;

    enum class View { Menu, Connecting, Waiting, Keypad, Joining };
    View showing() const { return view_; }
    const std::string& typed() const { return typed_; }

private:
    game::GameContext& game_;
    void show(View v);
    void invite();
    void openKeypad();
    void type(char c);
    void erase();
    void joinTyped();
    void join(const std::string& code, const std::string& id);
    void cancel();
    void back();
    void share();
    void tick();
    void say(const std::string& message, bool error = true);
    void showResults();
    void showCode();
    void drawQr(const std::string& text);
    std::shared_ptr<net::RoomClient> newRoom();

    View view_ = View::Menu;
    std::string typed_;
    std::string url_;
    bool byLink_ = false;
    bool leaving_ = false;
    LeaveGuard leave_;
    std::shared_ptr<net::RoomClient> room_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    engine::Obj background_, btnInvite_, btnJoin_, btnBack_, results_, message_;
    engine::Obj codeLabel_, code_, qr_, waiting_, btnShare_, btnCancel_;
    engine::Obj keypadLabel_, typedText_, keypad_, btnJoinCode_;
    std::vector<engine::Obj> keys_;
};

}  // namespace rk::screens

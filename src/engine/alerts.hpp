#pragma once
#include "engine/display.hpp"

namespace rk::engine {

struct AlertInfo {
    std::string title, message;
    std::vector<std::string> buttons;
    std::vector<std::pair<double, double>> buttonCentres;  // content units
};

// Modal alerts drawn by the engine above every scene.
class Alerts {
public:
    explicit Alerts(Runtime& rt) : rt_(rt) {}
    // A modal alert; the listener gets the index of the button (0-based), or -1 when
    // the alert is closed another way (Escape).
    int show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
             std::function<void(int index)> listener = {});
    void close(int id, int index);
    bool isOpen() const { return !open_.empty(); }
    std::vector<AlertInfo> open() const;

private:
    friend class Input;
    bool handleKey(const std::string& key);  // Return and Escape answer the top alert
    struct Open {
        int id;
        AlertInfo info;
        std::function<void(int)> listener;
        Obj group;
    };
    Runtime& rt_;
    std::vector<Open> open_;
    int nextId_ = 1;
};

}  // namespace rk::engine

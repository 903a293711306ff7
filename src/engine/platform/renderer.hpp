#pragma once
// The SDL side of the runtime: window, renderer, textures, fonts. Internal.
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <set>

#include "engine/node.hpp"
#include "engine/platform/image_cells.hpp"

namespace rk::engine {

struct Runtime::Platform {
    explicit Platform(Runtime& rt) : rt(rt) {}
    ~Platform();

    Runtime& rt;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;  // headless render target
    double renderScale = 1;          // device pixels per content unit
    SDL_Rect viewport{0, 0, 0, 0};   // the content area inside the window
    bool ttfReady = false;
    bool softwareRenderer = false;  // blits cost per pixel: skip what shows nothing

    struct Tex {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        int variant = 1;  // 1, 2 or 4: pixels per content unit the file was made for
        bool opaque = false;
        std::string file;  // the file it came from, read again to learn about its cells
        // The visible box of each cell, by cell size: the whole image, or a sheet's frames.
        std::map<std::pair<int, int>, std::vector<ImageCell>> cells;
    };
    std::map<std::string, Tex> textures;  // by path + variant
    std::map<std::string, std::pair<double, double>> sizes;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    struct TextTex {
        SDL_Texture* tex = nullptr;
        unsigned version = 0;
        int px = 0;
    };
    std::map<const Node*, TextTex> textTextures;
    std::set<std::string> reported;
    std::vector<SDL_GameController*> controllers;  // opened for rumble

    bool init(std::string& error);
    void chooseViewport();
    std::pair<double, double> imageSize(const std::string& path);
    std::pair<double, double> measureText(const std::string& font, double size, const std::string& text);
    TTF_Font* font(const std::string& name, int px);
    Tex* texture(const std::string& path);
    void forget(const Node* n);
    void render();
    void drawNode(const Node& n, const Affine& parent, double parentAlpha);
    std::vector<ImageCell>* cellsOf(Tex& t, int cw, int ch);
    void drawCell(Tex& t, const SDL_Rect& cell, int index, SDL_FRect dst, double angle, SDL_FPoint pivot, bool similar);
    bool screenshot(const std::string& path);
    void warnOnce(const std::string& msg);
};

}  // namespace rk::engine

#pragma once
// SDL objects owned by smart pointers: each goes with the function SDL gives for it.
#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace rk::engine::platform {

// Owns an SDL object: destroyed with the function SDL gives for it.
template <typename T, void (*Free)(T*)>
struct SdlDeleter {
    void operator()(T* p) const {
        if (p) Free(p);
    }
};
// A surface made over another surface's pixels (SDL_CreateRGBSurfaceWithFormatFrom) may
// hold that one in its userdata: it goes with it.
inline void freeSurface(SDL_Surface* s) {
    auto* owner = s->flags & SDL_PREALLOC ? static_cast<SDL_Surface*>(s->userdata) : nullptr;
    SDL_FreeSurface(s);
    if (owner) SDL_FreeSurface(owner);
}
// A thread is ended by waiting for it.
inline void waitThread(SDL_Thread* t) { SDL_WaitThread(t, nullptr); }
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter<SDL_Surface, freeSurface>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_Texture, SDL_DestroyTexture>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using FontPtr = std::unique_ptr<TTF_Font, SdlDeleter<TTF_Font, TTF_CloseFont>>;
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter<SDL_Window, SDL_DestroyWindow>>;
using ThreadPtr = std::unique_ptr<SDL_Thread, SdlDeleter<SDL_Thread, waitThread>>;

}  // namespace rk::engine::platform

// The frame drawn with the picture filters' shaders (platform/
// picture_filters.glsl) through an OpenGL or OpenGL ES context of the
// window. GL is loaded through SDL, so the program links no GL library.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sdl/presentation.h"

namespace platform {

struct Frame;

class GlPresenter {
  public:
    // For a window made with SDL_WINDOW_OPENGL. Null, with the reason in
    // `why`, where no GL context comes up or a shader does not build.
    static std::unique_ptr<GlPresenter> Create(SDL_Window* window, bool vsync, std::string& why);
    ~GlPresenter();
    GlPresenter(const GlPresenter&) = delete;
    GlPresenter& operator=(const GlPresenter&) = delete;

    // Whether the context waits for the refresh.
    bool Vsync() const { return vsync_; }

    // The drawable's size in pixels.
    void OutputSize(int& width, int& height) const;

    // Black around `placement`'s area, the frame filtered over it, shown.
    void Draw(const Frame& frame, const Placement& placement, Filter filter);

  private:
    struct Functions;
    GlPresenter(SDL_Window* window, SDL_GLContext context, std::unique_ptr<Functions> gl);
    bool Build(std::string& why);
    void Upload(const Frame& frame);

    SDL_Window* window_;
    SDL_GLContext context_;
    std::unique_ptr<Functions> gl_;
    bool vsync_ = false;
    unsigned programs_[filterCount] = {};
    unsigned texture_ = 0, corners_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::unique_ptr<uint16_t[]> tight_;  // rows without padding, which GL ES cannot skip
};

}  // namespace platform

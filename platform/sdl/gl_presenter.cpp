/*
 * Shows 16-bit frames in an SDL window by uploading each one to a single GL texture and drawing it
 * as a rectangle through one of several shader programs. Create makes the context, looks up the
 * entry points and has Build compile the programs and set up the buffer and texture. Draw then
 * uploads, clears, draws and swaps. Build leaves the buffer, attribute and texture bound and Draw
 * relies on those bindings, so other GL code run in this context must restore them. The context
 * must be current on the thread that calls Draw or destroys the presenter.
 */
#include "platform/sdl/gl_presenter.h"

// The layer's names first: its empty APIENTRY is also the one SDL's GL
// header would define here.
#include "platform/win32/host.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>

// Shader source for every filter and both stages. Build passes it without a length, so it must end
// in a zero byte, and it must carry no #version line because Build puts one in front.
extern "C" const unsigned char pictureFilters[];

namespace platform {

// The GL entry points the presenter uses, looked up through SDL.
#define QUARN_GL_FUNCTIONS(X)                                                              \
    X(GLuint, CreateShader, (GLenum))                                                      \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))           \
    X(void, CompileShader, (GLuint))                                                       \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                         \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                        \
    X(void, DeleteShader, (GLuint))                                                        \
    X(GLuint, CreateProgram, ())                                                           \
    X(void, AttachShader, (GLuint, GLuint))                                                \
    X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                           \
    X(void, LinkProgram, (GLuint))                                                         \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                        \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                       \
    X(void, DeleteProgram, (GLuint))                                                       \
    X(void, UseProgram, (GLuint))                                                          \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                  \
    X(void, Uniform1i, (GLint, GLint))                                                     \
    X(void, Uniform1f, (GLint, GLfloat))                                                   \
    X(void, Uniform2f, (GLint, GLfloat, GLfloat))                                          \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                \
    X(void, BindBuffer, (GLenum, GLuint))                                                  \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                         \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                       \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)) \
    X(void, EnableVertexAttribArray, (GLuint))                                             \
    X(void, GenTextures, (GLsizei, GLuint*))                                               \
    X(void, BindTexture, (GLenum, GLuint))                                                 \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                        \
    X(void, TexImage2D,                                                                    \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))        \
    X(void, TexSubImage2D,                                                                 \
      (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))        \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                      \
    X(void, PixelStorei, (GLenum, GLint))                                                  \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                    \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                              \
    X(void, Clear, (GLbitfield))                                                           \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                          \
    X(const GLubyte*, GetString, (GLenum))

// One pointer per entry in the list above, so a function added there is both declared and loaded.
// Load needs a current context, since on some systems the addresses depend on it.
struct GlPresenter::Functions {
#define QUARN_GL_DECLARE(result, name, parameters) result(APIENTRY* name) parameters = nullptr;
    QUARN_GL_FUNCTIONS(QUARN_GL_DECLARE)
#undef QUARN_GL_DECLARE

    // The name of the first entry point that is missing; null when all are there.
    const char* Load() {
// The name is built by stringizing: CreateShader is looked up as "glCreateShader". The expansion
// returns from Load at the first null, leaving the later pointers null.
#define QUARN_GL_LOAD(result, name, parameters)                                 \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name)); \
    if (name == nullptr) return "gl" #name;
        QUARN_GL_FUNCTIONS(QUARN_GL_LOAD)
#undef QUARN_GL_LOAD
        return nullptr;
    }
};

namespace {

// Every program has its corner input tied to this location, so the one vertex setup in Build
// serves them all.
constexpr GLuint cornerAttribute = 0;
// x, y pairs of a unit square in strip order: points 1 to 3 form one triangle, points 2 to 4 the
// other.
constexpr float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};

// A context of the window: desktop GL as SDL makes it by default, else
// GL ES 2.
SDL_GLContext CreateContext(SDL_Window* window) {
    // SDL also makes the new context current, which the lookups and GL calls that follow depend
    // on.
    if (SDL_GLContext context = SDL_GL_CreateContext(window)) return context;
    // SDL keeps these attributes globally, so they also apply to any context created later.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    return SDL_GL_CreateContext(window);
}

}  // namespace

// Returns null with the reason in `why` when the context, an entry point or a shader fails. The
// window must have been created for OpenGL use.
std::unique_ptr<GlPresenter> GlPresenter::Create(SDL_Window* window, bool vsync, std::string& why) {
    SDL_GLContext context = CreateContext(window);
    if (context == nullptr) {
        why = SDL_GetError();
        return nullptr;
    }
    auto gl = std::make_unique<Functions>();
    if (const char* missing = gl->Load()) {
        why = std::string(missing) + " is missing";
        // No presenter owns the context yet, so it has to be deleted by hand here.
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    // From here on the presenter owns the context, and a failed Build is cleaned up by its
    // destructor.
    std::unique_ptr<GlPresenter> presenter(new GlPresenter(window, context, std::move(gl)));
    // Records whether vsync is really on: it stays false when the driver refuses the interval,
    // even if it was asked for.
    presenter->vsync_ = vsync && SDL_GL_SetSwapInterval(1) == 0;
    // Set explicitly because a new context may wait for the display by default.
    if (!vsync) SDL_GL_SetSwapInterval(0);
    if (!presenter->Build(why)) return nullptr;
    return presenter;
}

GlPresenter::GlPresenter(SDL_Window* window, SDL_GLContext context, std::unique_ptr<Functions> gl)
    : window_(window), context_(context), gl_(std::move(gl)) {}

// Also runs after a Build that stopped halfway, hence the tests for 0, which GL never gives to a
// real object. The context goes last because the deletions need it.
GlPresenter::~GlPresenter() {
    for (unsigned program : programs_)
        if (program != 0) gl_->DeleteProgram(program);
    if (texture_ != 0) gl_->DeleteTextures(1, &texture_);
    if (corners_ != 0) gl_->DeleteBuffers(1, &corners_);
    SDL_GL_DeleteContext(context_);
}

namespace {

// The compiler's log, or empty when the shader built.
template <typename Get, typename Log>
std::string BuildLog(GLuint object, GLenum status, Get get, Log log) {
    GLint ok = GL_FALSE;
    get(object, status, &ok);
    if (ok == GL_TRUE) return {};
    char text[512] = {};
    log(object, GLsizei(sizeof text), nullptr, text);
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    // An empty result means success to the caller, so a failure without a log still has to return
    // some text.
    return line.empty() ? "no log" : line;
}

}  // namespace

// One program per filter from the one source, the version line for the
// kind of context first.
bool GlPresenter::Build(std::string& why) {
    // The version string decides, not the path taken in CreateContext, because the default attempt
    // may itself yield an ES context.
    const char* version = reinterpret_cast<const char*>(gl_->GetString(GL_VERSION));
    const bool es = version != nullptr && std::strstr(version, "OpenGL ES") != nullptr;
    const Functions& gl = *gl_;
    for (int filter = 0; filter < filterCount; ++filter) {
        const GLuint program = gl.CreateProgram();
        // Stored before anything can fail, so that the destructor finds it.
        programs_[filter] = program;
        for (const GLenum stage : {GLenum(GL_VERTEX_SHADER), GLenum(GL_FRAGMENT_SHADER)}) {
            const std::string head =
                std::string(es ? "#version 100\n" : "#version 120\n") +
                (stage == GL_VERTEX_SHADER ? "#define VERTEX\n" : "#define FRAGMENT\n") +
                "#define FILTER " + std::to_string(filter) + "\n";
            // The version line must come before any other source text. For filter 1 on desktop GL
            // the vertex head is "#version 120", "#define VERTEX", "#define FILTER 1", one per
            // line.
            const char* parts[] = {head.c_str(), reinterpret_cast<const char*>(pictureFilters)};
            const GLuint shader = gl.CreateShader(stage);
            gl.ShaderSource(shader, 2, parts, nullptr);
            gl.CompileShader(shader);
            why = BuildLog(shader, GL_COMPILE_STATUS, gl.GetShaderiv, gl.GetShaderInfoLog);
            gl.AttachShader(program, shader);
            // GL keeps an attached shader alive until its program is deleted, so this is right for
            // a failed compile too.
            gl.DeleteShader(shader);
            if (!why.empty()) return false;
        }
        // A binding only takes effect at the next link, so this must precede LinkProgram.
        gl.BindAttribLocation(program, cornerAttribute, "corner");
        gl.LinkProgram(program);
        why = BuildLog(program, GL_LINK_STATUS, gl.GetProgramiv, gl.GetProgramInfoLog);
        if (!why.empty()) return false;
    }
    gl.GenBuffers(1, &corners_);
    gl.BindBuffer(GL_ARRAY_BUFFER, corners_);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // The null pointer is an offset into the buffer bound just above, not client memory.
    gl.VertexAttribPointer(cornerAttribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.EnableVertexAttribArray(cornerAttribute);
    gl.GenTextures(1, &texture_);
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter expects mipmaps, which are never made here. ES 2 also requires
    // clamping for sizes that are not powers of two.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed 16-bit pixels. With the default alignment of 4, a row 3 pixels wide (6
    // bytes) would be read as 8 bytes and the picture would skew.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    return true;
}

// Drawable pixels, which can outnumber the window's own units on a high-density display.
void GlPresenter::OutputSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(window_, &width, &height);
}

void GlPresenter::Upload(const Frame& frame) {
    const uint16_t* pixels = frame.pixels;
    // Pitch counts pixels, not bytes. ES 2 has no row length setting for uploads, so padded rows
    // are packed first: with pitch 656 and width 640, the last 16 pixels of each row are dropped.
    if (frame.pitch != frame.width) {
        if (textureWidth_ != frame.width || textureHeight_ != frame.height || !tight_)
            tight_ = std::make_unique<uint16_t[]>(size_t(frame.width) * size_t(frame.height));
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(&tight_[size_t(y) * size_t(frame.width)],
                        frame.pixels + size_t(y) * size_t(frame.pitch),
                        size_t(frame.width) * sizeof(uint16_t));
        pixels = tight_.get();
    }
    // Storage is allocated only when the size changes, and that call already carries the pixels.
    // Frames of the same size overwrite it in place. Pixels must be laid out as 5-6-5 with red in
    // the top bits.
    if (textureWidth_ != frame.width || textureHeight_ != frame.height) {
        gl_->TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, frame.width, frame.height, 0, GL_RGB,
                        GL_UNSIGNED_SHORT_5_6_5, pixels);
        textureWidth_ = frame.width;
        textureHeight_ = frame.height;
        return;
    }
    gl_->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGB,
                       GL_UNSIGNED_SHORT_5_6_5, pixels);
}

void GlPresenter::Draw(const Frame& frame, const Placement& placement, Filter filter) {
    const Functions& gl = *gl_;
    Upload(frame);
    int width = 0, height = 0;
    OutputSize(width, height);
    gl.Viewport(0, 0, width, height);
    gl.ClearColor(0, 0, 0, 1);
    // Done every frame, as the back buffer's content is undefined after a swap; it also blackens
    // whatever the picture's area leaves uncovered.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    const SDL_Rect& area = placement.area;
    // GL counts y from the bottom, the placement from the top: with height 1000, y 100 and h 600,
    // the viewport starts at 300.
    gl.Viewport(area.x, height - area.y - area.h, area.w, area.h);
    const GLuint program = programs_[int(filter)];
    // Uniform calls act on the program in use, so this comes first. A filter that lacks one of the
    // uniforms gets location -1, which GL ignores.
    gl.UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "frame"), 0);
    gl.Uniform2f(gl.GetUniformLocation(program, "frameSize"), float(frame.width),
                 float(frame.height));
    gl.Uniform2f(gl.GetUniformLocation(program, "prescale"),
                 float(CeilingFactor(area.w, frame.width)),
                 float(CeilingFactor(area.h, frame.height)));
    // Output rows per frame row: an area 960 high showing 480 rows gives 2.
    gl.Uniform1f(gl.GetUniformLocation(program, "lineHeight"), float(area.h) / float(frame.height));
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // With vsync on, this call may block until the display is ready.
    SDL_GL_SwapWindow(window_);
}

}  // namespace platform

/*
 * Draws a world with OpenGL and reads frames back for captures. create() loads the SDL and GL
 * functions, builds programs, shadow target and meshes and picks a font; attach() then wraps
 * draw() into the world's render hook. A frame is cleared, gets the 3D scene if a camera is usable
 * (shadow map, depth pass, lit shapes, particles), then the screen layer of widgets, GUI commands
 * and frame-rate line. The passes rely on GL state set by earlier ones, so their order matters.
 * Pictures, surfaces, fonts and rendered text are made on first use and cached in Impl. Font
 * lookup and rich-text stripping stand at the end.
 */
#include "engine/render/gl/gl_renderer.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/meshes.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/gl/ttf_api.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"

// POSIX leaves this declaration to the program. fcMatch hands it to the child process, which so
// inherits the environment.
extern char** environ;

namespace engine {

namespace {

// Also the number of array slots whose uniforms compilePrograms looks up, and the capacity of the
// arrays in useLightsFor.
constexpr int kMaxPointLights = 8;
constexpr int kDefaultFontSize = 18;
constexpr int kShadowMapSize = 2048;
// buildMeshes casts 0 to 5 to Shape and the draw passes index the meshes by shape value, so a
// Shape value of 6 or more needs this raised.
constexpr int kShapeCount = 6;

// A plain handle that owns nothing: copies share the id, and the texture is deleted by Impl's
// destructor or, for text, when it leaves the cache.
struct Texture {
    GLuint id = 0;
    int width = 1, height = 1;
};

struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

// Multiplies channel by channel, so white leaves the other colour as it is and 0.5 halves it.
Color tint(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
// How far a point is from a box: 0 inside it.
float distanceToBox(Vec3 p, const Bounds& b) { return glm::length(glm::max(glm::abs(p - b.center) - b.extents, Vec3{0})); }
bool insideFrustum(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& p : planes) {
        // The box corner furthest along the normal: if even it is outside, all of the box is.
        const Vec3 far = b.center + glm::sign(p.normal) * b.extents;
        if (p.signedDistance(far) < 0) return false;
    }
    return true;
}
Vec3 rgb(Color c) { return {c.r, c.g, c.b}; }
bool shown(const Object& o) { return !o.isDestroyed() && o.activeInHierarchy(); }

// The camera's matrices for this frame.
struct View {
    glm::mat4 viewProj{1};
    Vec3 position{0};
    Vec3 forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
};

// The colour is already multiplied by the light's intensity and may exceed 1.
struct PointLight {
    Vec3 position, color;
    float range;
};

// The first directional light and every point light.
struct Lights {
    // haveDirectional tells a light placed in the scene from the default one of the look settings.
    // The default leaves it false and so casts no shadow.
    Vec3 direction{0, -1, 0};
    Vec3 color{0};
    bool haveDirectional = false;
    std::vector<PointLight> points;
};

// A shape the camera sees this frame.
struct DrawItem {
    // The pointers lead into the world's objects and hold for the current frame only; gatherShapes
    // rebuilds the lists each time.
    const Object* object;
    const ShapeRenderer* renderer;
    Bounds bounds;
    float distance;  // from the camera: to the nearest point of an opaque shape's box, to a see-through one's centre
};

// The main light's shadow map for this frame.
struct Shadow {
    bool on = false;
    glm::mat4 lightViewProj{1};
};

// Uniform locations looked up once per program.
struct ShapeUniforms {
    // The order of these members is the order of the initialiser in compilePrograms, so both must
    // change together. GL gives -1 for a uniform the program does not use and ignores writes to
    // it.
    GLint viewProj, model, normalMatrix, lightViewProj, size, color, surface, shadow, shadows, ambient, dirDirection, dirColor,
        pointCount;
    GLint pointPosition[kMaxPointLights], pointColor[kMaxPointLights], pointRange[kMaxPointLights];
};

}  // namespace

struct GlRenderer::Impl {
    SdlApi sdl;  // the window's SDL: GL's functions, and the surfaces text is drawn on
    gl::Api gl;
    gl::TtfApi ttf;
    RendererSettings settings;
    GLuint shapeProgram = 0, depthProgram = 0, viewDepthProgram = 0, spriteProgram = 0, flatProgram = 0;
    ShapeUniforms shapeU{};
    GLint viewDepthViewProj = -1, viewDepthModel = -1;
    GLint depthLightViewProj = -1, depthModel = -1, spriteViewProj = -1, flatColor = -1, flatScreen = -1, flatTexture = -1;
    Mesh meshes[kShapeCount];
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint flatVao = 0, flatVbo = 0;
    GLuint shadowFbo = 0, shadowDepth = 0;
    Texture white;
    std::vector<DrawItem> opaque, blended;  // this frame's shapes: opaque ones in scene order
    // These point into the opaque vector, so nothing may be added to it once this list is filled.
    std::vector<const DrawItem*> nearFirst;  // the opaque ones, nearest first
    // Indices into the current frame's Lights::points. They mean nothing in the next frame, so
    // useShapeProgram clears them.
    std::vector<int> shownLights;           // the point lights the shape program holds now
    // The light's matrix and the casters (shape, placement) of this frame's shadow map, and of
    // the one the depth texture holds.
    std::vector<float> shadowScene, drawnShadowScene;
    // A std::map keeps its elements in place, so the references that picture() and surface()
    // return stay good while further textures are added.
    std::map<std::string, Texture, std::less<>> pictures;  // drawn on the screen, clamped
    std::map<std::string, Texture, std::less<>> surfaces;  // laid on shapes, repeated
    // Points at the owning GlRenderer's list, set in its constructor.
    std::vector<std::string>* warnings = nullptr;

    // Text.
    enum class TextState { NotStarted, Ready, Failed } textState = TextState::NotStarted;
    std::string fontFile;
    int fontIndex = 0;
    bool fontWarned = false;
    std::map<int, TTF_Font*> fonts;
    // Each cached text has one node in textAges, and age leads to it, so a hit moves to the front
    // without a search. The map and the list must gain and lose entries together.
    struct CachedText {
        Texture texture;
        std::list<std::string>::iterator age;
    };
    std::list<std::string> textAges;  // most recently drawn first
    std::unordered_map<std::string, CachedText> texts;

    // The frame-rate line.
    bool showFrameStats = false;
    // The zero time means that no frame has been counted yet.
    std::chrono::steady_clock::time_point lastFrame{};
    std::vector<double> frameMs;  // the last second's frame times
    std::string frameStatsText;

    ~Impl() {
        for (auto& [key, t] : texts) gl.DeleteTextures(1, &t.texture.id);
        for (auto* cache : {&pictures, &surfaces})
            for (auto& [name, t] : *cache) gl.DeleteTextures(1, &t.id);
        if (white.id) gl.DeleteTextures(1, &white.id);
        for (Mesh& m : meshes) {
            gl.DeleteBuffers(1, &m.vbo);
            gl.DeleteBuffers(1, &m.ibo);
            gl.DeleteVertexArrays(1, &m.vao);
        }
        gl.DeleteBuffers(1, &spriteVbo);
        gl.DeleteVertexArrays(1, &spriteVao);
        gl.DeleteBuffers(1, &flatVbo);
        gl.DeleteVertexArrays(1, &flatVao);
        if (shadowFbo) gl.DeleteFramebuffers(1, &shadowFbo);
        if (shadowDepth) gl.DeleteTextures(1, &shadowDepth);
        for (GLuint p : {shapeProgram, depthProgram, viewDepthProgram, spriteProgram, flatProgram})
            if (p) gl.DeleteProgram(p);
        // SDL_ttf needs its fonts closed before the library itself is shut down.
        for (auto& [size, f] : fonts) ttf.CloseFont(f);
        if (textState == TextState::Ready) ttf.Quit();
    }

    // The same message is stored once, so a problem met again on each frame does not fill the
    // list.
    void warn(const std::string& w) {
        if (std::find(warnings->begin(), warnings->end(), w) == warnings->end()) warnings->push_back(w);
    }

    // ---- setting up ----
    GLuint compile(const char* vs, const char* fs, std::string& error) {
        // Returns 0 with the driver's log in error when the source does not compile, after
        // deleting the failed shader.
        auto stage = [&](GLenum kind, const char* src) -> GLuint {
            GLuint s = gl.CreateShader(kind);
            gl.ShaderSource(s, 1, &src, nullptr);
            gl.CompileShader(s);
            GLint ok = 0;
            gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[1024] = {};
                gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
                error = std::string("shader: ") + log;
                gl.DeleteShader(s);
                return 0;
            }
            return s;
        };
        GLuint v = stage(GL_VERTEX_SHADER, vs);
        if (!v) return 0;
        GLuint f = stage(GL_FRAGMENT_SHADER, fs);
        if (!f) return gl.DeleteShader(v), 0;
        GLuint p = gl.CreateProgram();
        gl.AttachShader(p, v);
        gl.AttachShader(p, f);
        gl.LinkProgram(p);
        // The shaders stay attached, so GL only marks them here and frees them together with the
        // program.
        gl.DeleteShader(v);
        gl.DeleteShader(f);
        GLint ok = 0;
        gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
            error = std::string("shader link: ") + log;
            gl.DeleteProgram(p);
            return 0;
        }
        return p;
    }

    // Stops at the first program that fails. Both depth programs share one fragment shader and
    // differ in their vertex stage: one takes the light's matrix, the other the camera's.
    bool compilePrograms(std::string& error) {
        if (!(shapeProgram = compile(gl::kShapeVertex, gl::kShapeFragment, error))) return false;
        if (!(depthProgram = compile(gl::kDepthVertex, gl::kDepthFragment, error))) return false;
        if (!(viewDepthProgram = compile(gl::kViewDepthVertex, gl::kDepthFragment, error))) return false;
        if (!(spriteProgram = compile(gl::kSpriteVertex, gl::kSpriteFragment, error))) return false;
        if (!(flatProgram = compile(gl::kFlatVertex, gl::kFlatFragment, error))) return false;
        auto u = [&](GLuint p, const std::string& name) { return gl.GetUniformLocation(p, name.c_str()); };
        const GLuint s = shapeProgram;
        shapeU = {u(s, "uViewProj"), u(s, "uModel"),   u(s, "uNormalMatrix"), u(s, "uLightViewProj"), u(s, "uSize"),
                  u(s, "uColor"),    u(s, "uSurface"), u(s, "uShadow"),       u(s, "uShadows"),       u(s, "uAmbient"),
                  u(s, "uDirDirection"), u(s, "uDirColor"), u(s, "uPointCount"), {}, {}, {}};
        for (int i = 0; i < kMaxPointLights; ++i) {
            // GL names array elements one by one: for i = 3 this gives "[3]", and the lookup asks
            // for "uPointPosition[3]".
            const std::string idx = std::string(1, '[').append(std::to_string(i)).append("]");
            shapeU.pointPosition[i] = u(s, "uPointPosition" + idx);
            shapeU.pointColor[i] = u(s, "uPointColor" + idx);
            shapeU.pointRange[i] = u(s, "uPointRange" + idx);
        }
        viewDepthViewProj = u(viewDepthProgram, "uViewProj");
        viewDepthModel = u(viewDepthProgram, "uModel");
        depthLightViewProj = u(depthProgram, "uLightViewProj");
        depthModel = u(depthProgram, "uModel");
        spriteViewProj = u(spriteProgram, "uViewProj");
        flatColor = u(flatProgram, "uColor");
        flatScreen = u(flatProgram, "uScreen");
        flatTexture = u(flatProgram, "uTexture");
        return true;
    }

    // Makes an RGBA texture from tightly packed rows and leaves it bound on the active texture
    // unit, so callers that track the binding must allow for that. Repeating textures get mipmaps,
    // which keep a tiled surface from shimmering in the distance; screen pictures are clamped, so
    // their edges do not bleed in from the opposite side.
    Texture upload(int w, int h, const std::uint8_t* rgba, bool smooth, bool repeat = false) {
        Texture t;
        t.width = w;
        t.height = h;
        gl.GenTextures(1, &t.id);
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
        if (repeat) gl.GenerateMipmap(GL_TEXTURE_2D);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, repeat ? GL_LINEAR_MIPMAP_NEAREST : filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return t;
    }

    // A vertex array remembers its attribute layout and its index buffer, so the draw passes bind
    // nothing but the array. The shapes feed position to attribute 0 and normal to attribute 1.
    void buildMeshes() {
        for (int s = 0; s < kShapeCount; ++s) {
            const gl::MeshData data = gl::buildMesh(static_cast<Shape>(s));
            Mesh& m = meshes[s];
            gl.GenVertexArrays(1, &m.vao);
            gl.BindVertexArray(m.vao);
            gl.GenBuffers(1, &m.vbo);
            gl.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(gl::MeshVertex)),
                          data.vertices.data(), GL_STATIC_DRAW);
            gl.GenBuffers(1, &m.ibo);
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
            gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                          data.indices.data(), GL_STATIC_DRAW);
            gl.EnableVertexAttribArray(0);
            gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(gl::MeshVertex), nullptr);
            gl.EnableVertexAttribArray(1);
            gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(gl::MeshVertex),
                                   reinterpret_cast<const void*>(offsetof(gl::MeshVertex, normal)));
            m.count = static_cast<GLsizei>(data.indices.size());
        }
        gl.GenVertexArrays(1, &spriteVao);
        gl.BindVertexArray(spriteVao);
        gl.GenBuffers(1, &spriteVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        // Nine floats per vertex: position 3, texture coordinates 2, colour 4. drawParticles
        // writes this layout and divides by the same 9 to count vertices.
        const GLsizei stride = 9 * sizeof(float);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(5 * sizeof(float)));
        // Four floats per vertex, x, y, u, v, as quad2d writes them.
        gl.GenVertexArrays(1, &flatVao);
        gl.BindVertexArray(flatVao);
        gl.GenBuffers(1, &flatVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, flatVbo);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
        gl.BindVertexArray(0);
        // Plain areas are drawn with this single white pixel, so one shader serves both pictures
        // and flat colours: white times the colour is the colour.
        const std::uint8_t px[4] = {255, 255, 255, 255};
        white = upload(1, 1, px, false);
    }

    // A depth texture the main light's view is drawn into; compared in the lookup, so one
    // filtered read gives a softened edge.
    bool buildShadowMap(std::string& error) {
        gl.GenTextures(1, &shadowDepth);
        gl.BindTexture(GL_TEXTURE_2D, shadowDepth);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl.GenFramebuffers(1, &shadowFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowDepth, 0);
        // There is no colour attachment, so drawing and reading colour must be turned off or GL
        // 3.3 reports the framebuffer as incomplete.
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
        const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) error = "the GL driver cannot draw into a depth texture";
        return complete;
    }

    // ---- pictures and surfaces ----
    Texture load(const std::string& name, bool repeat) {
        const std::filesystem::path file = settings.pictureDir / (name + ".png");
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels whatever the file holds, which is what upload()
        // expects. n receives the file's own count and is not used.
        std::uint8_t* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
        Texture t;
        if (data && w > 0 && h > 0) {
            t = upload(w, h, data, true, repeat);
        } else {
            warn("picture \"" + name + "\": cannot read " + file.string() + ": drawn as a flat rectangle");
            // A missing surface becomes white, so the shape still shows its own colour. A missing
            // screen picture gets a colour derived from its name, so different missing pictures
            // can be told apart.
            const Color c = repeat ? Color::white() : fallbackColor(name);
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(c.r * 255), static_cast<std::uint8_t>(c.g * 255),
                                        static_cast<std::uint8_t>(c.b * 255), 255};
            t = upload(1, 1, px, false);
        }
        stbi_image_free(data);
        return t;
    }
    const Texture& picture(const std::string& name) {
        if (auto it = pictures.find(name); it != pictures.end()) return it->second;
        return pictures.emplace(name, load(name, false)).first->second;
    }
    // A material's texture and its repeat length; the white texture for a plain material.
    std::pair<const Texture*, float> surface(const std::string& material) {
        const auto look = settings.look.materials.find(material);
        if (look == settings.look.materials.end()) return {&white, 1.0f};
        // Cached by texture name, not by material: two materials with the same texture share one
        // upload and may still repeat it at different lengths.
        auto it = surfaces.find(look->second.texture);
        if (it == surfaces.end()) it = surfaces.emplace(look->second.texture, load(look->second.texture, true)).first;
        return {&it->second, look->second.metres};
    }

    // ---- text ----
    // The font library is opened when the first label is drawn.
    bool startText() {
        if (textState != TextState::NotStarted) return textState == TextState::Ready;
        // Set before the attempt, so each early return below leaves Failed behind and later labels
        // give up at once instead of loading the library again.
        textState = TextState::Failed;
        std::string error;
        if (!ttf.load(error)) return warn("text: " + error + ": labels are not drawn"), false;
        if (ttf.Init() != 0) return warn(std::string("SDL_ttf: ") + sdl.GetError() + ": labels are not drawn"), false;
        textState = TextState::Ready;
        return true;
    }

    TTF_Font* font(int size) {
        // The clamped size is the cache key, so requests for 500 and 400 share one font.
        size = std::clamp(size, 4, 400);
        if (auto it = fonts.find(size); it != fonts.end()) return it->second;
        if (fontFile.empty() || !startText()) return nullptr;
        TTF_Font* f = ttf.OpenFontIndex(fontFile.c_str(), size, fontIndex);
        if (!f) {
            // One warning covers the font file at whatever size. The failure is not cached, so a
            // later request tries to open it again.
            if (!fontWarned) warn("font " + fontFile + ": " + sdl.GetError() + ": labels are not drawn");
            fontWarned = true;
            return nullptr;
        }
        fonts[size] = f;
        return f;
    }

    // Returns the texture of a rendered text, or null for an empty text or when no font or surface
    // can be had. The pointer holds until the entry is dropped from the cache, which a later call
    // may do, so use it before asking for another text.
    const Texture* text(const std::string& s, int size) {
        if (s.empty()) return nullptr;
        // The separator keeps size and text apart: without it, size 1 with "8a" and size 18 with
        // "a" would share a key.
        const std::string key = std::to_string(size) + '\x1f' + s;
        if (auto it = texts.find(key); it != texts.end()) {
            textAges.splice(textAges.begin(), textAges, it->second.age);
            return &it->second.texture;
        }
        TTF_Font* f = font(size);
        if (!f) return nullptr;
        // Rendered in white, so one texture serves every colour through the tint in quad2d. A wrap
        // width of 0 breaks lines only at newlines.
        SDL_Surface* rendered = ttf.RenderUTF8_Blended_Wrapped(f, s.c_str(), SDL_Color{255, 255, 255, 255}, 0);
        if (!rendered) return nullptr;
        // On a little-endian machine this format lies in memory as R, G, B, A bytes, the order
        // that upload() hands to GL.
        SDL_Surface* rgba = sdl.ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
        sdl.FreeSurface(rendered);
        if (!rgba) return nullptr;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
        // A surface's rows may carry padding (pitch larger than width * 4), while upload() takes
        // rows without gaps, so they are copied one by one.
        for (int y = 0; y < rgba->h; ++y)
            std::copy_n(static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                        static_cast<std::size_t>(rgba->w) * 4, pixels.begin() + static_cast<std::ptrdiff_t>(y) * rgba->w * 4);
        const Texture t = upload(rgba->w, rgba->h, pixels.data(), true);
        sdl.FreeSurface(rgba);
        // Makes room before adding: with a limit of 3 and 3 texts held, the one drawn longest ago
        // goes and the new one brings the count back to 3. A limit of 0 counts as 1, since the
        // text about to be drawn has to be kept.
        while (!textAges.empty() && texts.size() >= std::max<std::size_t>(1, settings.textCacheLimit)) {
            auto old = texts.find(textAges.back());
            gl.DeleteTextures(1, &old->second.texture.id);
            texts.erase(old);
            textAges.pop_back();
        }
        textAges.push_front(key);
        return &texts.emplace(key, CachedText{t, textAges.begin()}).first->second.texture;
    }

    // ---- the 3D view ----
    static View viewOf(const Camera& cam, int width, int height) {
        const Transform& ct = cam.transform();
        const glm::mat4 camWorld = glm::translate(glm::mat4(1), ct.position()) * glm::mat4_cast(ct.rotation());
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        const float n = std::max(cam.nearClipPlane, 0.001f), f = std::max(cam.farClipPlane, n + 0.01f);
        glm::mat4 proj;
        if (cam.orthographic) {
            const float hh = cam.orthographicSize, hw = hh * aspect;
            proj = glm::orthoLH_NO(-hw, hw, -hh, hh, n, f);
        } else {
            proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)), aspect, n, f);
        }
        return {proj * glm::inverse(camWorld), ct.position(), ct.forward(), ct.right(), ct.up()};
    }

    // Starts from the default light of the look settings and lets the scene override it. The first
    // directional light in world order replaces the default and later ones are ignored; a light of
    // another type is added to the point lights.
    Lights gatherLights(World& world) const {
        Lights lights;
        lights.direction = glm::normalize(settings.look.defaultLightDirection);
        lights.color = rgb(settings.look.defaultLightColor);
        bool anyLight = false;
        for (auto& o : world.objects()) {
            if (!shown(*o)) continue;
            const Light* l = o->getComponent<Light>();
            if (!l || !l->enabled()) continue;
            anyLight = true;
            const Vec3 col = rgb(l->color) * l->intensity;
            if (l->lightType == LightType::Directional) {
                if (!lights.haveDirectional) lights.direction = o->transform.forward(), lights.color = col;
                lights.haveDirectional = true;
            } else {
                const Vec3 at = o->transform.position();
                lights.points.push_back({at, col, l->range});
            }
        }
        // Once the scene has a light of its own the default no longer applies: a room with a
        // single lamp is lit by the lamp and the ambient colour, not by an unseen sun.
        if (anyLight && !lights.haveDirectional) lights.color = Vec3{0};
        return lights;
    }

    // Scale first, then rotation, then position. The depth pass and the lit pass both use this, so
    // their vertices get the same placement.
    static glm::mat4 modelOf(const Transform& t) {
        return glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()) * glm::scale(glm::mat4(1), t.lossyScale());
    }

    // The main light looks down on a square around the point the camera looks toward; the
    // square moves in whole texels so that shadow edges hold still as the camera turns.
    Shadow drawShadowMap(World& world, const View& view, const Lights& lights) {
        Shadow shadow;
        const float extent = settings.look.shadowDistance;
        // The shadow returned here is off with an identity matrix, and useShapeProgram passes the
        // off state on to the shader.
        if (!lights.haveDirectional || extent <= 0 || glm::length(lights.color) <= 0) return shadow;
        const Vec3 dir = glm::normalize(lights.direction);
        // A look-at matrix breaks down when up runs along the view direction, so within about 8
        // degrees of vertical (cosine 0.99) another axis is used.
        const Vec3 up = std::abs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        const float depth = 200;
        // Looks from the world's origin, not from the camera, so light-space coordinates do not
        // shift as the camera moves. The snapping to texels below depends on that fixed grid.
        const glm::mat4 lightView = glm::lookAtLH(Vec3{0}, dir, up);
        // The square is centred 0.3 of its width ahead of the camera, so more of it covers what is
        // in view than what lies behind.
        Vec3 centre = glm::vec3(lightView * glm::vec4(view.position + view.forward * (extent * 0.3f), 1));
        // With a shadowDistance of 40 a texel is 40 / 2048 = 0.0195 units. A centre.x of 1.03 is
        // 52.7 texels, which floors to 52 and gives 1.0156.
        const float texel = extent / kShadowMapSize;
        centre.x = std::floor(centre.x / texel) * texel;
        centre.y = std::floor(centre.y / texel) * texel;
        const float h = extent * 0.5f;
        // The light sees 100 units to either side of the centre along its direction; casters
        // beyond that are clipped.
        const glm::mat4 proj = glm::orthoLH_NO(centre.x - h, centre.x + h, centre.y - h, centre.y + h, centre.z - depth * 0.5f, centre.z + depth * 0.5f);
        shadow.lightViewProj = proj * lightView;
        shadow.on = true;

        // What the map shows: the light's matrix, then each caster's shape and placement.
        shadowScene.clear();
        const float* lightValues = glm::value_ptr(shadow.lightViewProj);
        shadowScene.insert(shadowScene.end(), lightValues, lightValues + 16);
        for (auto& o : world.objects()) {
            // The layer picks one bit of the mask. "& 31" keeps the shift within 32 bits, so layer
            // 35 tests the same bit as layer 3.
            if (!shown(*o) || !(settings.look.shadowCasterLayers >> (o->layer & 31) & 1u)) continue;
            const ShapeRenderer* r = o->getComponent<ShapeRenderer>();
            // See-through shapes cast no shadow: the map stores one depth per texel and could only
            // show them as solid.
            if (!r || !r->enabled() || r->color.a < 1) continue;
            const Bounds b = r->bounds();
            const Vec3 c = glm::vec3(lightView * glm::vec4(b.center, 1));
            // The radius of a sphere around the box, which holds however the light is turned. With
            // h = 20 and a reach of 2, a caster is kept until its centre is more than 22 from the
            // middle of the square in x or y.
            const float reach = glm::length(b.extents);
            if (std::abs(c.x - centre.x) > h + reach || std::abs(c.y - centre.y) > h + reach) continue;
            const glm::mat4 model = modelOf(o->transform);
            // The shape goes in as a float so that one vector holds the whole scene and can be
            // compared at once. A caster takes 17 values: its shape, then the 16 of its matrix.
            shadowScene.push_back(static_cast<float>(r->shape));
            shadowScene.insert(shadowScene.end(), glm::value_ptr(model), glm::value_ptr(model) + 16);
        }
        // Nothing moved since the map was drawn: it still holds this frame's shadows.
        if (shadowScene == drawnShadowScene) return shadow;
        // On the first shadowed frame this is still empty, while shadowScene holds at least the 16
        // values of the light's matrix, so the two differ and the texture gets its first contents.
        drawnShadowScene = shadowScene;

        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.Viewport(0, 0, kShadowMapSize, kShadowMapSize);
        // A clear obeys the depth mask, which draw() has switched on before its own clear.
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_DEPTH_TEST);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths slightly away from the light, so that a lit surface does not
        // shade itself in stripes through rounding.
        gl.PolygonOffset(2.0f, 4.0f);
        gl.DepthMask(GL_TRUE);
        gl.DepthFunc(GL_LESS);
        gl.UseProgram(depthProgram);
        gl.UniformMatrix4fv(depthLightViewProj, 1, GL_FALSE, glm::value_ptr(shadow.lightViewProj));
        constexpr size_t kCasterValues = 17;
        // Starts behind the light's matrix. In each record the value at "at" is the shape and its
        // matrix begins one further.
        for (size_t at = 16; at + kCasterValues <= shadowScene.size(); at += kCasterValues) {
            gl.UniformMatrix4fv(depthModel, 1, GL_FALSE, &shadowScene[at + 1]);
            const Mesh& mesh = meshes[static_cast<int>(shadowScene[at])];
            gl.BindVertexArray(mesh.vao);
            gl.DrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
        }
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return shadow;
    }

    // Sets what is the same for all shapes of the frame, so it must run before drawShapes. Texture
    // unit 0 is for the surface and unit 1 for the shadow map; unit 0 is left active because
    // drawShapes binds its textures there.
    void useShapeProgram(const View& view, const Lights& lights, const Shadow& shadow) {
        gl.UseProgram(shapeProgram);
        gl.UniformMatrix4fv(shapeU.viewProj, 1, GL_FALSE, glm::value_ptr(view.viewProj));
        gl.UniformMatrix4fv(shapeU.lightViewProj, 1, GL_FALSE, glm::value_ptr(shadow.lightViewProj));
        gl.Uniform1i(shapeU.surface, 0);
        gl.Uniform1i(shapeU.shadow, 1);
        gl.Uniform1i(shapeU.shadows, shadow.on ? 1 : 0);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, shadowDepth);
        gl.ActiveTexture(GL_TEXTURE0);
        const Vec3 ambient = rgb(settings.look.ambientColor);
        gl.Uniform3fv(shapeU.ambient, 1, glm::value_ptr(ambient));
        gl.Uniform3fv(shapeU.dirDirection, 1, glm::value_ptr(lights.direction));
        gl.Uniform3fv(shapeU.dirColor, 1, glm::value_ptr(lights.color));
        // The empty list and the count of 0 sent to the shader must agree, because useLightsFor
        // skips the upload when its choice equals this list.
        shownLights.clear();
        gl.Uniform1i(shapeU.pointCount, 0);
    }

    // The point lights that reach a shape's box, nearest first, at most kMaxPointLights: a
    // fragment adds up only lights that can touch it, and a light out of its range adds nothing.
    void useLightsFor(const Bounds& b, const Lights& lights) {
        // Kept sorted by insertion, with one slot to spare. When 8 lights are held, a nearer one
        // shifts the farthest into slot 8, and one farther than all of them is written there
        // itself; count stays at 8, so that slot is not read as a choice.
        std::array<std::pair<float, int>, kMaxPointLights + 1> near{};
        int count = 0;
        for (int i = 0; i < static_cast<int>(lights.points.size()); ++i) {
            const PointLight& p = lights.points[static_cast<size_t>(i)];
            const float d = distanceToBox(p.position, b);
            if (d >= p.range) continue;
            int at = std::min(count, kMaxPointLights);
            while (at > 0 && near[static_cast<size_t>(at - 1)].first > d) near[static_cast<size_t>(at)] = near[static_cast<size_t>(at - 1)], --at;
            near[static_cast<size_t>(at)] = {d, i};
            count = std::min(count + 1, kMaxPointLights);
        }
        std::array<int, kMaxPointLights> chosen{};
        for (int k = 0; k < count; ++k) chosen[static_cast<size_t>(k)] = near[static_cast<size_t>(k)].second;
        // Uniforms keep their values between draws, so neighbouring shapes lit by the same lights
        // in the same order need no upload.
        if (static_cast<int>(shownLights.size()) == count && std::equal(shownLights.begin(), shownLights.end(), chosen.begin())) return;
        shownLights.assign(chosen.begin(), chosen.begin() + count);
        gl.Uniform1i(shapeU.pointCount, count);
        for (int k = 0; k < count; ++k) {
            const PointLight& p = lights.points[static_cast<size_t>(chosen[static_cast<size_t>(k)])];
            gl.Uniform3fv(shapeU.pointPosition[k], 1, glm::value_ptr(p.position));
            gl.Uniform3fv(shapeU.pointColor[k], 1, glm::value_ptr(p.color));
            gl.Uniform1f(shapeU.pointRange[k], p.range);
        }
    }

    // The shapes the camera sees: the opaque ones in scene order (and nearest first for the
    // depth pass), the see-through ones farthest first.
    void gatherShapes(World& world, const Camera& cam, Vec3 eye) {
        opaque.clear();
        blended.clear();
        const std::array<Plane, 6> frustum = cam.frustumPlanes();
        for (auto& o : world.objects()) {
            if (!shown(*o)) continue;
            const ShapeRenderer* r = o->getComponent<ShapeRenderer>();
            if (!r || !r->enabled() || r->color.a <= 0) continue;
            const Bounds b = r->bounds();
            if (!insideFrustum(frustum, b)) continue;
            // Alpha of 1 or more counts as opaque. The opaque distance is 0 when the eye is inside
            // the shape's box, which puts such a shape first in the depth pass.
            if (r->color.a < 1) blended.push_back({o.get(), r, b, glm::length(b.center - eye)});
            else opaque.push_back({o.get(), r, b, distanceToBox(eye, b)});
        }
        // Filled only after the loop, since adding to opaque can move its elements and leave
        // earlier pointers dangling.
        nearFirst.clear();
        for (const DrawItem& item : opaque) nearFirst.push_back(&item);
        std::stable_sort(nearFirst.begin(), nearFirst.end(), [](const DrawItem* a, const DrawItem* b) { return a->distance < b->distance; });
        std::stable_sort(blended.begin(), blended.end(), [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
    }

    // The depth of the nearest opaque surface at every pixel, nothing lit: the lit pass then
    // shades each pixel once (a fragment behind the stored depth is thrown away before its
    // shader runs) and, drawn in scene order, keeps the picture a single pass would give, down
    // to which of two surfaces in one plane shows.
    void drawViewDepth(const View& view) {
        // Relies on drawScene having enabled the depth test and on draw() having cleared the
        // depths. Going nearest first lets the test reject much of what lies behind.
        gl.UseProgram(viewDepthProgram);
        gl.UniformMatrix4fv(viewDepthViewProj, 1, GL_FALSE, glm::value_ptr(view.viewProj));
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        gl.DepthMask(GL_TRUE);
        gl.DepthFunc(GL_LESS);
        for (const DrawItem* item : nearFirst) {
            gl.UniformMatrix4fv(viewDepthModel, 1, GL_FALSE, glm::value_ptr(modelOf(item->object->transform)));
            const Mesh& mesh = meshes[static_cast<int>(item->renderer->shape)];
            gl.BindVertexArray(mesh.vao);
            gl.DrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
        }
        // The mask would otherwise hold back the lit pass and all later drawing, the next frame's
        // colour clear included.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The lit pass draws the same surfaces again at the depths just stored, so an equal depth
        // has to pass; with GL_LESS the opaque shapes would vanish.
        gl.DepthFunc(GL_LEQUAL);
    }

    // Opaque shapes against the depth pass's depths (written already); see-through ones after
    // them, blended, without writing depth.
    void drawShapes(const Lights& lights) {
        // Avoids binding the same texture twice in a row. 0 is no real texture, so the first shape
        // binds its own. If surface() loads a texture here, upload() changes the binding, but to
        // the very texture that is bound next, so this value does not go stale.
        GLuint bound = 0;
        gl.DepthMask(GL_FALSE);
        for (const auto* items : {&opaque, &blended}) {
            if (items == &blended) {
                gl.Enable(GL_BLEND);
                // Alpha is blended with its own factors so that the frame stays opaque: 0.5 over 1
                // gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            }
            for (const DrawItem& item : *items) {
                const ShapeRenderer& r = *item.renderer;
                const Transform& t = item.object->transform;
                const glm::mat4 model = modelOf(t);
                // Under an uneven scale normals need the inverse transpose to stay at right angles
                // to the surface: stretching x by 2 multiplies a normal's x by 0.5.
                const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
                const auto [texture, metres] = surface(r.material);
                if (texture->id != bound) gl.BindTexture(GL_TEXTURE_2D, bound = texture->id);
                // The shape's scale counted in texture repeats: 6 units with a repeat length of 2
                // gives 3. A plain material has length 1.
                const Vec3 size = t.lossyScale() / metres;
                useLightsFor(item.bounds, lights);
                gl.UniformMatrix4fv(shapeU.model, 1, GL_FALSE, glm::value_ptr(model));
                gl.UniformMatrix3fv(shapeU.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
                gl.Uniform3fv(shapeU.size, 1, glm::value_ptr(size));
                // Passes four floats from r on, so Color must keep r, g, b and a next to each
                // other in that order.
                gl.Uniform4fv(shapeU.color, 1, &r.color.r);
                const Mesh& mesh = meshes[static_cast<int>(r.shape)];
                gl.BindVertexArray(mesh.vao);
                gl.DrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
            }
        }
        // The next clear of the depth buffer needs writing switched on.
        gl.DepthMask(GL_TRUE);
    }

    // Particles: camera-facing squares, blended over the scene, depth-tested.
    void drawParticles(World& world, const View& view) {
        std::vector<float> sprites;
        for (auto& o : world.objects()) {
            if (!shown(*o)) continue;
            const ParticleSystem* ps = o->getComponent<ParticleSystem>();
            if (!ps || !ps->enabled()) continue;
            for (const Particle& pt : ps->particles()) {
                // A particle swells a little and fades out over its life instead of vanishing.
                const float t = pt.lifetime > 0 ? std::clamp(pt.age / pt.lifetime, 0.0f, 1.0f) : 0.0f;
                // A particle of size 2 halfway through its life has half = 2 * 0.625 = 1.25 and
                // 0.75 of its alpha. Over the whole life the width grows from size to 1.5 * size
                // while alpha falls to 0. A lifetime of 0 leaves t at 0, so nothing is divided by
                // it.
                const float half = pt.size * (0.5f + 0.25f * t), alpha = pt.color.a * (1 - t * t);
                // Built from the camera's own right and up, so the squares lie parallel to the
                // screen.
                const Vec3 r = view.right * half, u = view.up * half;
                const Vec3 corners[6] = {pt.position - r - u, pt.position + r - u, pt.position + r + u,
                                         pt.position - r - u, pt.position + r + u, pt.position - r + u};
                const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 6; ++k)
                    sprites.insert(sprites.end(), {corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], pt.color.r,
                                                   pt.color.g, pt.color.b, alpha});
            }
        }
        if (sprites.empty()) return;
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Squares overlap and are not sorted; if they wrote depth, the clear corners of one would
        // cut holes into those drawn after it.
        gl.DepthMask(GL_FALSE);
        gl.UseProgram(spriteProgram);
        gl.UniformMatrix4fv(spriteViewProj, 1, GL_FALSE, glm::value_ptr(view.viewProj));
        gl.BindVertexArray(spriteVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites.size() * sizeof(float)), sprites.data(), GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sprites.size() / 9));
        gl.DepthMask(GL_TRUE);
    }

    // The shadow map comes first because it draws into another framebuffer. drawViewDepth must
    // precede drawShapes, which tests against its depths without writing any, and particles go
    // last to blend over the finished shapes.
    void drawScene(World& world, Camera& cam, int width, int height) {
        const View view = viewOf(cam, width, height);
        const Lights lights = gatherLights(world);
        const Shadow shadow = drawShadowMap(world, view, lights);
        // Set after the shadow map, which leaves the viewport at its own size on frames when it is
        // redrawn.
        gl.Viewport(0, 0, width, height);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_BLEND);
        gatherShapes(world, cam, view.position);
        drawViewDepth(view);
        useShapeProgram(view, lights, shadow);
        drawShapes(lights);
        drawParticles(world, view);
    }

    // ---- the screen ----
    void quad2d(Vec4 r, const Texture& t, Color c) {
        if (c.a <= 0 || r.z == 0 || r.w == 0) return;
        const float x0 = r.x, y0 = r.y, x1 = r.x + r.z, y1 = r.y + r.w;
        const float v[] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        gl.Uniform4fv(flatColor, 1, &c.r);
        gl.BindBuffer(GL_ARRAY_BUFFER, flatVbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }

    // Text placed in a rectangle by one of the nine anchors (0..8, rows top to bottom). Light
    // text gets a dark outline, so that it reads over a bright wall as well as a dark panel.
    void label(Vec4 r, const std::string& raw, int size, int anchor, Color c) {
        std::optional<Color> markup;
        const std::string s = stripRichText(raw, &markup);
        // A colour tag replaces the red, green and blue, but its alpha is multiplied with the
        // label's, so a label that fades out still fades.
        if (markup) c = {markup->r, markup->g, markup->b, c.a * markup->a};
        const int px = size > 0 ? size : kDefaultFontSize;
        const Texture* t = text(s, px);
        if (!t) return;
        const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
        // The anchor counts along rows of three: 5 gives column 2 and row 1, the right edge at
        // middle height.
        const int col = anchor % 3, row = anchor / 3;
        // Rounded to whole units so that the glyphs are not smeared between pixels: a text 31 wide
        // centred in 100 starts at 34.5, which becomes 35.
        const float x = std::round(col == 0 ? r.x : col == 1 ? r.x + (r.z - w) * 0.5f : r.x + r.z - w);
        const float y = std::round(row == 0 ? r.y : row == 1 ? r.y + (r.w - h) * 0.5f : r.y + r.w - h);
        const Color outline = settings.look.textOutlineColor;
        // Green weighs most and blue least, close to how bright they look. Plain blue gives 0.11
        // and gets no outline, while the named yellow gives about 0.85 and does.
        const float luminance = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        if (outline.a > 0 && luminance > 0.45f) {
            // The outline grows with the text: size 18 gives 1 unit and size 40 gives 3. It is
            // four copies on the diagonals and a fifth straight below, one unit further, all drawn
            // before the text itself.
            const float d = std::max(1.0f, std::round(static_cast<float>(px) / 16.0f));
            const Color oc{outline.r, outline.g, outline.b, outline.a * c.a};
            for (const auto& [dx, dy] : {std::pair{-d, -d}, {d, -d}, {-d, d}, {d, d}, {0.0f, d + 1}})
                quad2d({x + dx, y + dy, w, h}, *t, oc);
        }
        quad2d({x, y, w, h}, *t, c);
    }

    // Sets all the state quad2d needs, since the 3D passes may have left other settings or,
    // without a camera, not have run.
    void beginScreen(World& world) {
        gl.Disable(GL_DEPTH_TEST);
        gl.Enable(GL_BLEND);
        gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.UseProgram(flatProgram);
        gl.Uniform1i(flatTexture, 0);
        // The GUI is laid out for the screen the world believes it has; map that onto the frame.
        const float gw = static_cast<float>(std::max(1, world.app().screenWidth)), gh = static_cast<float>(std::max(1, world.app().screenHeight));
        gl.Uniform2f(flatScreen, gw, gh);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindVertexArray(flatVao);
    }

    void drawToggle(const Toggle& tg) {
        const Vec4 tr = tg.screenRect();
        // A 20-unit box at the left edge, centred in height: in a row 30 high it starts 5 down.
        // The mark is half its size, inset by 5.
        const Vec4 box{tr.x, tr.y + (tr.w - 20) * 0.5f, 20, 20};
        quad2d(box, white, tint(settings.look.buttonColor, tg.color));
        if (tg.isOn) quad2d({box.x + 5, box.y + 5, 10, 10}, white, tg.color);
    }

    void drawSlider(const Slider& sl) {
        const float span = sl.maxValue - sl.minValue;
        // An empty range puts the handle at the start instead of dividing by 0, and a value
        // outside the range stays at the nearer end.
        const float t = span != 0 ? std::clamp((sl.value - sl.minValue) / span, 0.0f, 1.0f) : 0.0f;
        const Vec4 sr = sl.screenRect();
        const Vec4 track{sr.x, sr.y + sr.w * 0.4f, sr.z, sr.w * 0.2f};
        quad2d(track, white, tint(settings.look.buttonColor, sl.color));
        quad2d({track.x, track.y, track.z * t, track.w}, white, sl.color);
        // The handle is 12 wide and centred on the value: at a quarter of a 200-wide slider it
        // covers 44 to 56. At either end it sticks out by 6.
        quad2d({sr.x + sr.z * t - 6, sr.y, 12, sr.w}, white, sl.color);
    }

    void drawInputField(const InputField& in) {
        const Vec4 ir = in.screenRect();
        const Color box = settings.look.fieldColor, ink = settings.look.fieldTextColor;
        quad2d(ir, white, {box.r, box.g, box.b, box.a * in.color.a});
        // Anchor 3 is left, middle height. Only the alpha of the widget's colour is used here; the
        // colours themselves come from the look settings.
        label({ir.x + 6, ir.y, ir.z - 12, ir.w}, in.shownText(), 16, 3, {ink.r, ink.g, ink.b, ink.a * in.color.a});
    }

    void drawLabel(World& world, const Object& o, const Label& l) {
        Color c = l.color;
        // "upperLeft": from the rectangle's top, for a list that grows downward.
        int anchor = l.alignment == "center" ? 4 : l.alignment == "right" ? 5 : l.alignment == "upperLeft" ? 0 : 3;
        int size = l.fontSize;
        // A named style applies only while the world has a GUISkin. Its colour tints the label's
        // own, and its font size wins when it is above 0.
        if (!l.style.empty() && world.findComponent<GUISkin>())
            if (const GUIStyle* st = world.part<Gui>().style(l.style)) {
                c = tint(c, st->textColor);
                if (st->fontSize > 0) size = st->fontSize;
            }
        if (o.getComponent<Button>() && l.alignment == "left") anchor = 4;  // button captions are centred
        label(l.screenRect(), l.text, size, anchor, c);
    }

    // The retained widgets in their drawing order (a modal panel last), each in its themed look
    // that its colour tints.
    void drawWidgets(World& world) {
        const Look& look = settings.look;
        // One object may carry several widgets, so the checks are separate ifs and their order
        // decides what covers what on that object.
        for (Object* o : widgetsInDrawOrder(world)) {
            if (auto* pn = o->getComponent<Panel>(); pn && pn->enabled()) quad2d(pn->screenRect(), white, tint(look.panelColor, pn->color));
            if (auto* pb = o->getComponent<PictureBox>(); pb && pb->enabled() && pb->picture)
                quad2d(pb->screenRect(), picture(pb->picture.name()), pb->color);
            if (auto* b = o->getComponent<Button>(); b && b->enabled()) {
                Color c = tint(look.buttonColor, b->color);
                // A button that cannot be pressed is darkened to 60 percent and keeps its alpha.
                if (!b->interactable) c = tint(c, {0.6f, 0.6f, 0.6f, 1});
                quad2d(b->screenRect(), white, c);
            }
            if (auto* tg = o->getComponent<Toggle>(); tg && tg->enabled()) drawToggle(*tg);
            if (auto* sl = o->getComponent<Slider>(); sl && sl->enabled()) drawSlider(*sl);
            if (auto* in = o->getComponent<InputField>(); in && in->enabled()) drawInputField(*in);
            // Text last, so a label on a button's own object sits on top of the plate.
            if (auto* l = o->getComponent<Label>(); l && l->enabled()) drawLabel(world, *o, *l);
        }
    }

    void drawGuiPass(World& world) {
        const Gui* g = world.findPart<Gui>();
        if (!g) return;
        for (const DrawCommand& c : g->drawList()) {
            switch (c.kind) {
            case DrawCommand::Kind::Texture:
                if (!c.picture.empty()) quad2d(c.rect, picture(c.picture), c.color);
                break;
            // The cast works only while the alignment values follow label()'s anchor numbers, 0 to
            // 8 from the top left.
            case DrawCommand::Kind::Label: label(c.rect, c.text, c.style.fontSize, static_cast<int>(c.style.alignment), c.color); break;
            case DrawCommand::Kind::Button:
                // A button with a picture shows the picture alone; its text is drawn only on the
                // plain plate.
                if (!c.picture.empty()) {
                    quad2d(c.rect, picture(c.picture), c.color);
                } else {
                    quad2d(c.rect, white, tint(settings.look.buttonColor, c.color));
                    // Size 0 asks label() for the default of 18, and anchor 4 is the centre.
                    label(c.rect, c.text, 0, 4, c.color);
                }
                break;
            }
        }
    }

    // The frame-rate line: frames in the last second and their mean, longest time in ms.
    void countFrame() {
        const auto now = std::chrono::steady_clock::now();
        if (lastFrame.time_since_epoch().count() != 0) frameMs.push_back(std::chrono::duration<double, std::milli>(now - lastFrame).count());
        lastFrame = now;
        // The loop below drops the oldest frame as long as the rest still cover 1000 ms. With
        // frames of 400 ms, three (1200) stay, because two would cover 800; a fourth makes 1600
        // and the oldest goes. At least one frame is kept, however long it took.
        double total = 0;
        for (double ms : frameMs) total += ms;
        while (frameMs.size() > 1 && total - frameMs.front() >= 1000) total -= frameMs.front(), frameMs.erase(frameMs.begin());
        // The first frame has nothing to measure from, so the line shows dashes until the second.
        if (frameMs.empty()) return void(frameStatsText = "-- fps");
        const double mean = total / static_cast<double>(frameMs.size());
        const double longest = *std::max_element(frameMs.begin(), frameMs.end());
        char line[96];
        std::snprintf(line, sizeof line, "%.0f fps  %.1f ms  (longest %.1f ms)", mean > 0 ? 1000.0 / mean : 0.0, mean, longest);
        frameStatsText = line;
    }

    void drawFrameStats(World& world) {
        if (!showFrameStats) return;
        const float gw = static_cast<float>(std::max(1, world.app().screenWidth));
        const Vec4 plate{gw * 0.5f - 170, 8, 340, 28};
        quad2d(plate, white, {0, 0, 0, 0.55f});
        label(plate, frameStatsText, 18, 4, Color::white());
    }

    // Reads the back buffer, so it has to run before the buffers are swapped; attach() calls
    // present after draw() for that reason.
    Image readBack(int width, int height) {
        Image img;
        img.width = width;
        img.height = height;
        img.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        std::vector<std::uint8_t> rows(img.rgba.size());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadBuffer(GL_BACK);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const size_t stride = static_cast<size_t>(width) * 4;
        // For a height of 3, row 0 of the image is taken from GL's row 2.
        for (int y = 0; y < height; ++y)  // GL's rows run from the bottom
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * stride), stride,
                        img.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * stride));
        // Alpha left over from blending would make parts of the saved picture see-through.
        for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // the frame as shown
        return img;
    }
};

// Impl keeps a pointer to warnings_, which works because the renderer is created on the heap and
// stays at one address.
GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) { impl_->warnings = &warnings_; }

// The hook holds this renderer's address, so it is taken off the world before the members go away.
GlRenderer::~GlRenderer() { detach(); }

std::unique_ptr<GlRenderer> GlRenderer::create(const RendererSettings& settings, std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    Impl& m = *r->impl_;
    m.settings = settings;
    // The order is fixed: GL's functions are fetched through SDL, and the programs and the shadow
    // target are made with GL's functions. A GL context must be current by now.
    if (!m.sdl.load(error) || !m.gl.load(m.sdl, error) || !m.compilePrograms(error) || !m.buildShadowMap(error)) return nullptr;
    m.buildMeshes();
    // A font file named in the settings wins over the look's patterns. It is not opened here but
    // when a text is first needed, so a wrong path shows up as a warning then.
    if (!settings.fontFile.empty()) {
        m.fontFile = settings.fontFile;
        m.fontIndex = settings.fontIndex;
    } else if (auto f = findFont(settings.look.fontPatterns)) {
        m.fontFile = f->file;
        m.fontIndex = f->index;
    } else {
        r->warnings_.push_back("no font found through fontconfig (fc-match): labels are not drawn; set a font file");
    }
    return r;
}

// Detaching first means that attaching twice does not chain the renderer's hook onto itself. The
// hook keeps references to both the renderer and the world, so the world must live until detach().
void GlRenderer::attach(World& world, std::function<void()> present) {
    detach();
    attached_ = &world;
    previousHook_ = world.hooks().render;
    world.hooks().render = [this, &world, present = std::move(present)] {
        // The hook that was there before still runs, ahead of the drawing.
        if (previousHook_) previousHook_();
        draw(world, world.app().screenWidth, world.app().screenHeight);
        if (present) present();
    };
}

void GlRenderer::detach() {
    if (!attached_) return;
    // Puts the saved hook back in place of whatever is installed now, so hooks laid over this one
    // later have to be removed first.
    attached_->hooks().render = std::move(previousHook_);
    previousHook_ = nullptr;
    attached_ = nullptr;
}

void GlRenderer::captureNextFrame() { captureRequested_ = true; }

void GlRenderer::screenshotNextFrame(std::filesystem::path file) {
    captureRequested_ = true;
    screenshotFile_ = std::move(file);
    // No value means that the shot is still to come; after the frame it holds an empty string for
    // success or the message.
    screenshotError_.reset();
}

void GlRenderer::setFrameStatsShown(bool shown) { impl_->showFrameStats = shown; }
bool GlRenderer::frameStatsShown() const { return impl_->showFrameStats; }
const std::string& GlRenderer::frameStatsLine() const { return impl_->frameStatsText; }

const std::string& GlRenderer::fontFile() const { return impl_->fontFile; }

bool GlRenderer::fontCovers(const std::string& text) const {
    // Although const, this may open the font and start the font library, as the first label would.
    TTF_Font* f = impl_->font(kDefaultFontSize);
    if (!f) return false;
    // Walk the UTF-8 text by code point.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length. A continuation byte or an invalid lead gives 0, and the
        // line below then answers false, as it does for a sequence cut off by the end of the text.
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > text.size()) return false;
        // Keeps the lead byte's payload bits and then takes 6 from each byte that follows. For E2
        // 82 AC the length is 3 and the mask 0x0F: 0x2, then 0x82, then 0x20AC.
        Uint32 cp = len == 1 ? c : c & (0xFFu >> (len + 1));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3Fu);
        // Space and control characters such as newlines are passed over, since a font need not
        // have glyphs for them.
        if (cp > ' ' && !impl_->ttf.GlyphIsProvided32(f, cp)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

std::size_t GlRenderer::cachedTexts() const { return impl_->texts.size(); }

Color GlRenderer::fallbackColor(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a: stable across runs and platforms
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // The hash picks only the hue, counted in sixths of the circle; saturation and value are
    // fixed, so the channels stay between 0.38 and 0.85 and no name gives black or white. A hue of
    // 90 degrees is 1.5: sector 1, x = c / 2, and the colour is about (0.62, 0.85, 0.38).
    const float hue = static_cast<float>(h % 360u) / 60.0f, s = 0.55f, v = 0.85f;
    const float c = v * s, x = c * (1 - std::abs(std::fmod(hue, 2.0f) - 1)), m = v - c;
    const int sector = static_cast<int>(hue) % 6;
    const float rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    return {rgb[sector][0] + m, rgb[sector][1] + m, rgb[sector][2] + m, 1};
}

void GlRenderer::draw(World& world, int width, int height) {
    Impl& m = *impl_;
    // viewOf divides by the height and readBack sizes its buffers from both, so a window of size 0
    // is treated as 1.
    width = std::max(1, width);
    height = std::max(1, height);
    m.countFrame();
    m.gl.Viewport(0, 0, width, height);
    const Color& cc = m.settings.look.clearColor;
    m.gl.ClearColor(cc.r, cc.g, cc.b, cc.a);
    // A clear leaves the depth buffer alone while depth writing is off, so it is switched on
    // first.
    m.gl.DepthMask(GL_TRUE);
    m.gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without a usable camera the screen layer is still drawn, over the clear colour.
    if (Camera* cam = Camera::main(world)) m.drawScene(world, *cam, width, height);
    m.beginScreen(world);
    m.drawWidgets(world);
    m.drawGuiPass(world);
    m.drawFrameStats(world);
    m.gl.BindVertexArray(0);
    // Placed after the last overlay so that a capture shows the frame complete.
    if (captureRequested_) {
        captureRequested_ = false;
        Image img = m.readBack(width, height);
        if (screenshotFile_) {
            const std::string file = screenshotFile_->string();
            // Forgotten once used, or a later captureNextFrame() would write the file again.
            screenshotFile_.reset();
            const bool written = stbi_write_png(file.c_str(), width, height, 4, img.rgba.data(), width * 4);
            screenshotError_ = written ? std::string() : "cannot write " + file;
        }
        // The image is kept even when the file could not be written.
        capture_ = std::move(img);
    }
}

namespace {

// fontconfig's own tool answers the way the desktop would. Run without a shell, so a pattern
// is only ever a pattern.
std::string fcMatch(const std::string& pattern) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, standard output becomes the pipe's write end and error messages are thrown
    // away.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Three lines, file, index and family, which findFont splits in that order.
    std::string format = "%{file}\n%{index}\n%{family}\n", pat = pattern;
    // posix_spawnp takes its arguments as writable char pointers, hence the local copies instead
    // of literals.
    char name[] = "fc-match", flag[] = "-f";
    char* argv[] = {name, flag, format.data(), pat.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "fc-match", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write end: while it is open, the read loop below would not see
    // the end of the output and would wait forever.
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buf[1024];
        // Read to the end before waiting for the child, which could otherwise block on a full pipe
        // while the parent waits for it.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    // Collects the exit status, without which the finished child would stay behind as a zombie.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 may be as plain char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Tries the patterns in order and returns the first answer that names an existing .ttf, .ttc or
// .otf file and fits the pattern. With no patterns it asks once for the default font.
std::optional<FontChoice> findFont(const std::vector<std::string>& patterns) {
    static const std::vector<std::string> anyFont{""};  // fontconfig's default
    for (const std::string& pattern : patterns.empty() ? anyFont : patterns) {
        const std::string out = fcMatch(pattern);
        // For "/f/a.ttc\n2\nSome Sans\n" the file is "/f/a.ttc", the index 2 and the family "Some
        // Sans". No output, or an empty first line, moves on to the next pattern.
        const size_t a = out.find('\n');
        if (a == std::string::npos || a == 0) continue;
        const size_t b = out.find('\n', a + 1);
        FontChoice f;
        f.file = out.substr(0, a);
        f.index = std::atoi(out.c_str() + a + 1);
        // fontconfig may list several family names here, separated by commas. They are kept as one
        // string, and the whole pattern is looked for inside it without regard to case.
        const std::string family = b == std::string::npos ? "" : out.substr(b + 1, out.find('\n', b + 1) - b - 1);
        const std::string ext = f.file.size() > 4 ? lower(f.file.substr(f.file.size() - 4)) : "";
        if (!std::filesystem::exists(f.file) || (ext != ".ttf" && ext != ".ttc" && ext != ".otf")) continue;
        // A family asked by name can fall back to any font: only take the family itself. A
        // language query (":lang=...") is answered by a font that covers it.
        if (!pattern.empty() && pattern.front() != ':' && lower(family).find(lower(pattern)) == std::string::npos) continue;
        return f;
    }
    return std::nullopt;
}

// Removes the tags it knows and reports one colour for the whole text, whatever part the tag
// enclosed. "<b>Hi</b> <3" becomes "Hi <3": an unknown tag, or a "<" with no ">" after it, stays
// as text.
std::string stripRichText(const std::string& text, std::optional<Color>* color) {
    static const std::map<std::string, Color, std::less<>> named{
        {"red", {1, 0, 0, 1}},        {"green", {0, 1, 0, 1}},  {"blue", {0, 0, 1, 1}},         {"white", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}},      {"yellow", {1, 0.92f, 0.016f, 1}}, {"orange", {1, 0.65f, 0, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"cyan", {0, 1, 1, 1}}, {"magenta", {1, 0, 1, 1}}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            if (close != std::string::npos) {
                const std::string tag = text.substr(i + 1, close - i - 1);
                const bool known = tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/color" || tag == "/size" ||
                                   tag.starts_with("color=") || tag.starts_with("size=");
                if (known) {
                    // The first colour that can be read wins. One that cannot be read leaves the
                    // result empty, so a later tag may still set it.
                    if (tag.starts_with("color=") && color && !*color) {
                        std::string v = tag.substr(6);
                        // The value may be quoted: "red" with its quotes and red without them mean
                        // the same.
                        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
                        if (auto it = named.find(v); it != named.end()) {
                            *color = it->second;
                        } else if (v.size() == 7 || v.size() == 9) {
                            if (v[0] == '#') {
                                // Two hex digits become 0 to 1: "#ff8000" gives 1, 128 / 255 =
                                // 0.502 and 0. stoul throws when it finds no digit, and the catch
                                // then leaves the colour unset.
                                auto hex = [&](size_t at) { return static_cast<float>(std::stoul(v.substr(at, 2), nullptr, 16)) / 255.0f; };
                                try {
                                    *color = Color{hex(1), hex(3), hex(5), v.size() == 9 ? hex(7) : 1.0f};
                                } catch (const std::exception&) {
                                }
                            }
                        }
                    }
                    // The tag is skipped even when its colour was not understood or not asked for.
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace engine

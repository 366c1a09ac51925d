#include "engine/render/gl/gl_renderer.h"

#include <SDL_ttf.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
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
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

constexpr int kMaxPointLights = 8;
constexpr int kDefaultFontSize = 18;

const char* kShapeVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
void main() {
    vec4 w = uModel * vec4(aPosition, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    gl_Position = uViewProj * w;
}
)";

const char* kShapeFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
uniform vec4 uColor;
uniform vec3 uAmbient;
uniform vec3 uDirDirection;
uniform vec3 uDirColor;
uniform int uPointCount;
uniform vec3 uPointPosition[8];
uniform vec3 uPointColor[8];
uniform float uPointRange[8];
out vec4 fragColor;
void main() {
    // Two-sided: a face seen from behind is lit as its front would be.
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = uAmbient + uDirColor * max(dot(n, -uDirDirection), 0.0);
    for (int i = 0; i < uPointCount; ++i) {
        vec3 d = uPointPosition[i] - vWorld;
        float dist = length(d);
        float fall = clamp(1.0 - dist / max(uPointRange[i], 0.001), 0.0, 1.0);
        light += uPointColor[i] * max(dot(n, d / max(dist, 0.0001)), 0.0) * fall * fall;
    }
    fragColor = vec4(uColor.rgb * light, uColor.a);
}
)";

const char* kSpriteVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* kSpriteFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    // A soft round spot, so particles read as puffs and sparks rather than squares.
    float r = length(vUv - vec2(0.5)) * 2.0;
    float a = vColor.a * (1.0 - smoothstep(0.6, 1.0, r));
    if (a <= 0.0) discard;
    fragColor = vec4(vColor.rgb, a);
}
)";

const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
uniform vec2 uScreen;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * uColor; }
)";

struct Texture {
    GLuint id = 0;
    int width = 1, height = 1;
};

struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

Color tint(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

struct GlRenderer::Impl {
    gl::Api gl;
    RendererSettings settings;
    GLuint shapeProgram = 0, spriteProgram = 0, flatProgram = 0;
    Mesh meshes[6];
    GLuint spriteVao = 0, spriteVbo = 0;
    GLuint flatVao = 0, flatVbo = 0;
    Texture white;
    std::map<std::string, Texture, std::less<>> pictures;
    std::vector<std::string>* warnings = nullptr;

    // Text.
    bool ttfStarted = false;
    std::string fontFile;
    int fontIndex = 0;
    bool fontWarned = false;
    std::map<int, TTF_Font*> fonts;
    struct CachedText {
        Texture texture;
        std::list<std::string>::iterator age;
    };
    std::list<std::string> textAges;  // most recently drawn first
    std::unordered_map<std::string, CachedText> texts;

    ~Impl() {
        for (auto& [key, t] : texts) gl.DeleteTextures(1, &t.texture.id);
        for (auto& [name, t] : pictures) gl.DeleteTextures(1, &t.id);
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
        for (GLuint p : {shapeProgram, spriteProgram, flatProgram})
            if (p) gl.DeleteProgram(p);
        for (auto& [size, f] : fonts) TTF_CloseFont(f);
        if (ttfStarted) TTF_Quit();
    }

    void warn(const std::string& w) {
        if (std::find(warnings->begin(), warnings->end(), w) == warnings->end()) warnings->push_back(w);
    }

    GLuint compile(const char* vs, const char* fs, std::string& error) {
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

    GLint uniform(GLuint p, const char* name) { return gl.GetUniformLocation(p, name); }

    Texture upload(int w, int h, const std::uint8_t* rgba, bool smooth) {
        Texture t;
        t.width = w;
        t.height = h;
        gl.GenTextures(1, &t.id);
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }

    void buildMeshes() {
        for (int s = 0; s < 6; ++s) {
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
        const GLsizei stride = 9 * sizeof(float);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(5 * sizeof(float)));
        gl.GenVertexArrays(1, &flatVao);
        gl.BindVertexArray(flatVao);
        gl.GenBuffers(1, &flatVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, flatVbo);
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
        gl.BindVertexArray(0);
        const std::uint8_t px[4] = {255, 255, 255, 255};
        white = upload(1, 1, px, false);
    }

    // ---- pictures ----
    const Texture& picture(const std::string& name) {
        if (auto it = pictures.find(name); it != pictures.end()) return it->second;
        const std::filesystem::path file = settings.pictureDir / (name + ".png");
        int w = 0, h = 0, n = 0;
        std::uint8_t* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
        Texture t;
        if (data && w > 0 && h > 0) {
            t = upload(w, h, data, true);
        } else {
            warn("picture \"" + name + "\": cannot read " + file.string() + ": drawn as a flat rectangle");
            const Color c = fallbackColor(name);
            const std::uint8_t px[4] = {static_cast<std::uint8_t>(c.r * 255), static_cast<std::uint8_t>(c.g * 255),
                                        static_cast<std::uint8_t>(c.b * 255), 255};
            t = upload(1, 1, px, false);
        }
        stbi_image_free(data);
        return pictures.emplace(name, t).first->second;
    }

    // ---- text ----
    TTF_Font* font(int size) {
        size = std::clamp(size, 4, 400);
        if (auto it = fonts.find(size); it != fonts.end()) return it->second;
        if (fontFile.empty()) return nullptr;
        TTF_Font* f = TTF_OpenFontIndex(fontFile.c_str(), size, fontIndex);
        if (!f) {
            if (!fontWarned) warn("font " + fontFile + ": " + TTF_GetError() + ": labels are not drawn");
            fontWarned = true;
            return nullptr;
        }
        fonts[size] = f;
        return f;
    }

    const Texture* text(const std::string& s, int size) {
        if (s.empty()) return nullptr;
        const std::string key = std::to_string(size) + '\x1f' + s;
        if (auto it = texts.find(key); it != texts.end()) {
            textAges.splice(textAges.begin(), textAges, it->second.age);
            return &it->second.texture;
        }
        TTF_Font* f = font(size);
        if (!f) return nullptr;
        SDL_Surface* rendered = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), SDL_Color{255, 255, 255, 255}, 0);
        if (!rendered) return nullptr;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(rendered);
        if (!rgba) return nullptr;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
        for (int y = 0; y < rgba->h; ++y)
            std::copy_n(static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                        static_cast<std::size_t>(rgba->w) * 4, pixels.begin() + static_cast<std::ptrdiff_t>(y) * rgba->w * 4);
        const Texture t = upload(rgba->w, rgba->h, pixels.data(), true);
        SDL_FreeSurface(rgba);
        while (!textAges.empty() && texts.size() >= std::max<std::size_t>(1, settings.textCacheLimit)) {
            auto old = texts.find(textAges.back());
            gl.DeleteTextures(1, &old->second.texture.id);
            texts.erase(old);
            textAges.pop_back();
        }
        textAges.push_front(key);
        return &texts.emplace(key, CachedText{t, textAges.begin()}).first->second.texture;
    }

    // ---- 2D ----
    void quad2d(Vec4 r, const Texture& t, Color c) {
        if (c.a <= 0 || r.z == 0 || r.w == 0) return;
        const float x0 = r.x, y0 = r.y, x1 = r.x + r.z, y1 = r.y + r.w;
        const float v[] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        gl.Uniform4fv(uniform(flatProgram, "uColor"), 1, &c.r);
        gl.BindBuffer(GL_ARRAY_BUFFER, flatVbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
    }

    // Text placed in a rectangle by one of the nine anchors (0..8, rows top to bottom).
    void label(Vec4 r, const std::string& raw, int size, int anchor, Color c) {
        std::optional<Color> markup;
        const std::string s = stripRichText(raw, &markup);
        if (markup) c = {markup->r, markup->g, markup->b, c.a * markup->a};
        const Texture* t = text(s, size > 0 ? size : kDefaultFontSize);
        if (!t) return;
        const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
        const int col = anchor % 3, row = anchor / 3;
        const float x = col == 0 ? r.x : col == 1 ? r.x + (r.z - w) * 0.5f : r.x + r.z - w;
        const float y = row == 0 ? r.y : row == 1 ? r.y + (r.w - h) * 0.5f : r.y + r.w - h;
        quad2d({std::round(x), std::round(y), w, h}, *t, c);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) { impl_->warnings = &warnings_; }

GlRenderer::~GlRenderer() { detach(); }

std::unique_ptr<GlRenderer> GlRenderer::create(const RendererSettings& settings, std::string& error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    Impl& m = *r->impl_;
    m.settings = settings;
    if (!m.gl.load(error)) return nullptr;
    if (!(m.shapeProgram = m.compile(kShapeVertex, kShapeFragment, error))) return nullptr;
    if (!(m.spriteProgram = m.compile(kSpriteVertex, kSpriteFragment, error))) return nullptr;
    if (!(m.flatProgram = m.compile(kFlatVertex, kFlatFragment, error))) return nullptr;
    m.buildMeshes();
    if (TTF_Init() == 0) {
        m.ttfStarted = true;
        if (!settings.fontFile.empty()) {
            m.fontFile = settings.fontFile;
            m.fontIndex = settings.fontIndex;
        } else if (auto f = findCjkFont()) {
            m.fontFile = f->file;
            m.fontIndex = f->index;
        } else {
            r->warnings_.push_back("no font found through fontconfig (fc-match): labels are not drawn; set a font file");
        }
    } else {
        r->warnings_.push_back(std::string("SDL_ttf: ") + TTF_GetError() + ": labels are not drawn");
    }
    return r;
}

void GlRenderer::attach(World& world, std::function<void()> present) {
    detach();
    attached_ = &world;
    previousHook_ = world.hooks().render;
    world.hooks().render = [this, &world, present = std::move(present)] {
        if (previousHook_) previousHook_();
        draw(world, world.app().screenWidth, world.app().screenHeight);
        if (present) present();
    };
}

void GlRenderer::detach() {
    if (!attached_) return;
    attached_->hooks().render = std::move(previousHook_);
    previousHook_ = nullptr;
    attached_ = nullptr;
}

void GlRenderer::captureNextFrame() { captureRequested_ = true; }

void GlRenderer::screenshotNextFrame(std::filesystem::path file) {
    captureRequested_ = true;
    screenshotFile_ = std::move(file);
    screenshotError_.reset();
}

const std::string& GlRenderer::fontFile() const { return impl_->fontFile; }

bool GlRenderer::fontCovers(const std::string& text) const {
    TTF_Font* f = impl_->font(kDefaultFontSize);
    if (!f) return false;
    // Walk the UTF-8 text by code point.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > text.size()) return false;
        Uint32 cp = len == 1 ? c : c & (0xFFu >> (len + 1));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3Fu);
        if (cp > ' ' && !TTF_GlyphIsProvided32(f, cp)) return false;
        i += static_cast<size_t>(len);
    }
    return true;
}

std::size_t GlRenderer::cachedTexts() const { return impl_->texts.size(); }

Color GlRenderer::fallbackColor(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a: stable across runs and platforms
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    const float hue = static_cast<float>(h % 360u) / 60.0f, s = 0.55f, v = 0.85f;
    const float c = v * s, x = c * (1 - std::abs(std::fmod(hue, 2.0f) - 1)), m = v - c;
    const int sector = static_cast<int>(hue) % 6;
    const float rgb[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    return {rgb[sector][0] + m, rgb[sector][1] + m, rgb[sector][2] + m, 1};
}

void GlRenderer::draw(World& world, int width, int height) {
    Impl& m = *impl_;
    gl::Api& gl = m.gl;
    width = std::max(1, width);
    height = std::max(1, height);
    gl.Viewport(0, 0, width, height);
    const Color& cc = m.settings.clearColor;
    gl.ClearColor(cc.r, cc.g, cc.b, cc.a);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    auto shown = [](const Object& o) { return !o.isDestroyed() && o.activeInHierarchy(); };

    // ---- the 3D view ----
    if (Camera* cam = Camera::main(world)) {
        const Transform& ct = cam->transform();
        const glm::mat4 camWorld = glm::translate(glm::mat4(1), ct.position()) * glm::mat4_cast(ct.rotation());
        const glm::mat4 view = glm::inverse(camWorld);
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        const float n = std::max(cam->nearClipPlane, 0.001f), f = std::max(cam->farClipPlane, n + 0.01f);
        glm::mat4 proj;
        if (cam->orthographic) {
            const float hh = cam->orthographicSize, hw = hh * aspect;
            proj = glm::orthoLH_NO(-hw, hw, -hh, hh, n, f);
        } else {
            proj = glm::perspectiveLH_NO(glm::radians(std::clamp(cam->fieldOfView, 1.0f, 179.0f)), aspect, n, f);
        }
        const glm::mat4 viewProj = proj * view;

        // Lights: the first directional one, and the nearest point lights to the camera.
        Vec3 dirDirection = glm::normalize(Vec3{0.3f, -1.0f, 0.5f});
        Vec3 dirColor{0.75f, 0.75f, 0.72f};
        bool haveDirectional = false, anyLight = false;
        struct Point {
            Vec3 pos, color;
            float range, dist;
        };
        std::vector<Point> points;
        for (auto& o : world.objects()) {
            if (!shown(*o)) continue;
            const Light* l = o->getComponent<Light>();
            if (!l || !l->enabled()) continue;
            anyLight = true;
            const Vec3 col = Vec3{l->color.r, l->color.g, l->color.b} * l->intensity;
            if (l->lightType == LightType::Directional) {
                if (!haveDirectional) dirDirection = o->transform.forward(), dirColor = col;
                haveDirectional = true;
            } else {
                points.push_back({o->transform.position(), col, l->range, glm::length(o->transform.position() - ct.position())});
            }
        }
        if (anyLight && !haveDirectional) dirColor = Vec3{0};
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.dist < b.dist; });
        if (points.size() > kMaxPointLights) points.resize(kMaxPointLights);

        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_BLEND);
        gl.UseProgram(m.shapeProgram);
        const GLuint p = m.shapeProgram;
        gl.UniformMatrix4fv(m.uniform(p, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        const Vec3 ambient{0.32f, 0.33f, 0.36f};
        gl.Uniform3fv(m.uniform(p, "uAmbient"), 1, glm::value_ptr(ambient));
        gl.Uniform3fv(m.uniform(p, "uDirDirection"), 1, glm::value_ptr(dirDirection));
        gl.Uniform3fv(m.uniform(p, "uDirColor"), 1, glm::value_ptr(dirColor));
        gl.Uniform1i(m.uniform(p, "uPointCount"), static_cast<GLint>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            std::string idx(1, '[');  // built by appending: GCC 12 warns falsely on "[" + ...
            idx.append(std::to_string(i)).append("]");
            gl.Uniform3fv(m.uniform(p, ("uPointPosition" + idx).c_str()), 1, glm::value_ptr(points[i].pos));
            gl.Uniform3fv(m.uniform(p, ("uPointColor" + idx).c_str()), 1, glm::value_ptr(points[i].color));
            gl.Uniform1f(m.uniform(p, ("uPointRange" + idx).c_str()), points[i].range);
        }
        const GLint uModel = m.uniform(p, "uModel"), uNormal = m.uniform(p, "uNormalMatrix"), uColor = m.uniform(p, "uColor");
        // Opaque shapes first; see-through ones after them, blended, without writing depth.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                gl.Enable(GL_BLEND);
                gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                gl.DepthMask(GL_FALSE);
            }
            for (auto& o : world.objects()) {
                if (!shown(*o)) continue;
                const ShapeRenderer* r = o->getComponent<ShapeRenderer>();
                if (!r || !r->enabled() || r->color.a <= 0 || (r->color.a < 1) != (pass == 1)) continue;
                if (!cam->isVisible(r->bounds())) continue;
                const Transform& t = o->transform;
                const glm::mat4 model =
                    glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()) * glm::scale(glm::mat4(1), t.lossyScale());
                const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
                gl.UniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(model));
                gl.UniformMatrix3fv(uNormal, 1, GL_FALSE, glm::value_ptr(normal));
                gl.Uniform4fv(uColor, 1, &r->color.r);
                const Mesh& mesh = m.meshes[static_cast<int>(r->shape)];
                gl.BindVertexArray(mesh.vao);
                gl.DrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
            }
        }

        // Particles: camera-facing squares, blended over the scene, depth-tested.
        std::vector<float> sprites;
        const Vec3 right = ct.right(), up = ct.up();
        for (auto& o : world.objects()) {
            if (!shown(*o)) continue;
            const ParticleSystem* ps = o->getComponent<ParticleSystem>();
            if (!ps || !ps->enabled()) continue;
            for (const Particle& pt : ps->particles()) {
                const Vec3 r = right * (pt.size * 0.5f), u = up * (pt.size * 0.5f);
                const Vec3 corners[6] = {pt.position - r - u, pt.position + r - u, pt.position + r + u,
                                         pt.position - r - u, pt.position + r + u, pt.position - r + u};
                const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 6; ++k)
                    sprites.insert(sprites.end(), {corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], pt.color.r,
                                                   pt.color.g, pt.color.b, pt.color.a});
            }
        }
        if (!sprites.empty()) {
            gl.Enable(GL_BLEND);
            gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl.DepthMask(GL_FALSE);
            gl.UseProgram(m.spriteProgram);
            gl.UniformMatrix4fv(m.uniform(m.spriteProgram, "uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            gl.BindVertexArray(m.spriteVao);
            gl.BindBuffer(GL_ARRAY_BUFFER, m.spriteVbo);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sprites.size() * sizeof(float)), sprites.data(), GL_STREAM_DRAW);
            gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(sprites.size() / 9));
        }
        gl.DepthMask(GL_TRUE);
    }

    // ---- the screen: retained widgets, then the GUI pass on top ----
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(m.flatProgram);
    gl.Uniform1i(m.uniform(m.flatProgram, "uTexture"), 0);
    // The GUI is laid out for the screen the world believes it has; map that onto the frame.
    const float gw = static_cast<float>(std::max(1, world.app().screenWidth)), gh = static_cast<float>(std::max(1, world.app().screenHeight));
    gl.Uniform2f(m.uniform(m.flatProgram, "uScreen"), gw, gh);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(m.flatVao);

    // Themed looks that a widget's colour tints: panels a dark veil, buttons a slate plate.
    const Color panelBase{0.10f, 0.12f, 0.16f, 0.88f}, buttonBase{0.24f, 0.30f, 0.40f, 1.0f};
    const GUISkin* skin = world.findComponent<GUISkin>();
    for (Object* o : widgetsInDrawOrder(world)) {
        if (auto* pn = o->getComponent<Panel>(); pn && pn->enabled()) m.quad2d(pn->screenRect(), m.white, tint(panelBase, pn->color));
        if (auto* pb = o->getComponent<PictureBox>(); pb && pb->enabled() && pb->picture)
            m.quad2d(pb->screenRect(), m.picture(pb->picture.name()), pb->color);
        if (auto* b = o->getComponent<Button>(); b && b->enabled()) {
            Color c = tint(buttonBase, b->color);
            if (!b->interactable) c = tint(c, {0.6f, 0.6f, 0.6f, 1});
            m.quad2d(b->screenRect(), m.white, c);
        }
        if (auto* tg = o->getComponent<Toggle>(); tg && tg->enabled()) {
            const Vec4 tr = tg->screenRect();
            const Vec4 box{tr.x, tr.y + (tr.w - 20) * 0.5f, 20, 20};
            m.quad2d(box, m.white, tint(buttonBase, tg->color));
            if (tg->isOn) m.quad2d({box.x + 5, box.y + 5, 10, 10}, m.white, tg->color);
        }
        if (auto* sl = o->getComponent<Slider>(); sl && sl->enabled()) {
            const float span = sl->maxValue - sl->minValue;
            const float t = span != 0 ? std::clamp((sl->value - sl->minValue) / span, 0.0f, 1.0f) : 0.0f;
            const Vec4 sr = sl->screenRect();
            const Vec4 track{sr.x, sr.y + sr.w * 0.4f, sr.z, sr.w * 0.2f};
            m.quad2d(track, m.white, tint(buttonBase, sl->color));
            m.quad2d({track.x, track.y, track.z * t, track.w}, m.white, sl->color);
            m.quad2d({sr.x + sr.z * t - 6, sr.y, 12, sr.w}, m.white, sl->color);
        }
        if (auto* in = o->getComponent<InputField>(); in && in->enabled()) {
            const Vec4 ir = in->screenRect();
            m.quad2d(ir, m.white, {0.95f, 0.95f, 0.97f, in->color.a});
            m.label({ir.x + 6, ir.y, ir.z - 12, ir.w}, in->shownText(), 16, 3, {0.1f, 0.1f, 0.1f, in->color.a});
        }
        // Text last, so a label on a button's own object sits on top of the plate.
        if (auto* l = o->getComponent<Label>(); l && l->enabled()) {
            Color c = l->color;
            int anchor = l->alignment == "center" ? 4 : l->alignment == "right" ? 5 : 3;
            int size = l->fontSize;
            if (skin && !l->style.empty())
                if (const GUIStyle* st = world.part<Gui>().style(l->style)) {
                    c = tint(c, st->textColor);
                    if (st->fontSize > 0) size = st->fontSize;
                }
            if (o->getComponent<Button>() && l->alignment == "left") anchor = 4;  // button captions are centred
            m.label(l->screenRect(), l->text, size, anchor, c);
        }
    }
    if (const Gui* g = world.findPart<Gui>()) {
        for (const DrawCommand& c : g->drawList()) {
            switch (c.kind) {
            case DrawCommand::Kind::Texture:
                if (!c.picture.empty()) m.quad2d(c.rect, m.picture(c.picture), c.color);
                break;
            case DrawCommand::Kind::Label:
                m.label(c.rect, c.text, c.style.fontSize, static_cast<int>(c.style.alignment), c.color);
                break;
            case DrawCommand::Kind::Button:
                if (!c.picture.empty()) {
                    m.quad2d(c.rect, m.picture(c.picture), c.color);
                } else {
                    m.quad2d(c.rect, m.white, tint(buttonBase, c.color));
                    m.label(c.rect, c.text, 0, 4, c.color);
                }
                break;
            }
        }
    }
    gl.BindVertexArray(0);

    if (captureRequested_) {
        captureRequested_ = false;
        Image img;
        img.width = width;
        img.height = height;
        img.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        std::vector<std::uint8_t> rows(img.rgba.size());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadBuffer(GL_BACK);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        const size_t stride = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y)  // GL's rows run from the bottom
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * stride), stride,
                        img.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * stride));
        for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // the frame as shown
        if (screenshotFile_) {
            const std::string file = screenshotFile_->string();
            screenshotFile_.reset();
            if (!stbi_write_png(file.c_str(), width, height, 4, img.rgba.data(), static_cast<int>(stride)))
                screenshotError_ = "cannot write " + file;
            else
                screenshotError_ = std::string();
        }
        capture_ = std::move(img);
    }
}

std::optional<FontChoice> findCjkFont() {
    // fontconfig's own tool answers the way the desktop would; the family first, then any
    // font that covers Chinese.
    for (const char* pattern : {"WenQuanYi Micro Hei", ":lang=zh-cn"}) {
        const std::string cmd = std::string("fc-match -f '%{file}\\n%{index}\\n' '") + pattern + "' 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return std::nullopt;
        char buf[1024];
        std::string out;
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        const size_t nl = out.find('\n');
        if (nl == std::string::npos || nl == 0) continue;
        FontChoice f;
        f.file = out.substr(0, nl);
        f.index = std::atoi(out.c_str() + nl + 1);
        const std::string ext = f.file.size() > 4 ? f.file.substr(f.file.size() - 4) : "";
        if (!std::filesystem::exists(f.file) || (ext != ".ttf" && ext != ".ttc" && ext != ".otf")) continue;
        // The family match can fall back to a Latin-only font; only the language query is sure.
        if (std::string(pattern).front() != ':' && f.file.find("wqy") == std::string::npos) continue;
        return f;
    }
    return std::nullopt;
}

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
                    if (tag.starts_with("color=") && color && !*color) {
                        std::string v = tag.substr(6);
                        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
                        if (auto it = named.find(v); it != named.end()) {
                            *color = it->second;
                        } else if (v.size() == 7 || v.size() == 9) {
                            if (v[0] == '#') {
                                auto hex = [&](size_t at) { return static_cast<float>(std::stoul(v.substr(at, 2), nullptr, 16)) / 255.0f; };
                                try {
                                    *color = Color{hex(1), hex(3), hex(5), v.size() == 9 ? hex(7) : 1.0f};
                                } catch (const std::exception&) {
                                }
                            }
                        }
                    }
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

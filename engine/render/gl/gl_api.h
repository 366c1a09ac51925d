#pragma once
// The GL 3.3 core functions the renderer calls, loaded once through SDL's GL_GetProcAddress into
// a table owned by the renderer (no loader library, no global function pointers). Private to
// engine/render/gl: nothing outside it includes GL headers.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1  // declarations only: their types name the table's entries
#endif
#include <SDL_opengl.h>

#include <string>

#include "engine/core/sdl_api.h"

namespace engine::gl {

#define KORVANE_GL_FUNCTIONS(X)                                                                       \
    X(Clear) X(ClearColor) X(Viewport) X(Enable) X(Disable) X(BlendFunc) X(BlendFuncSeparate)         \
    X(DepthMask) X(DepthFunc) X(GetError) X(ReadPixels) X(PixelStorei) X(GenTextures)                 \
    X(DeleteTextures) X(BindTexture) X(TexImage2D) X(TexParameteri) X(ActiveTexture) X(CreateShader)  \
    X(ShaderSource) X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) X(CreateProgram)              \
    X(AttachShader) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog) X(DeleteShader)               \
    X(DeleteProgram) X(UseProgram) X(GetUniformLocation) X(Uniform1i) X(Uniform1f) X(Uniform2f) X(Uniform3fv)      \
    X(Uniform4fv) X(UniformMatrix4fv) X(UniformMatrix3fv) X(GenVertexArrays) X(BindVertexArray)       \
    X(DeleteVertexArrays) X(GenBuffers) X(BindBuffer) X(BufferData) X(DeleteBuffers)                  \
    X(EnableVertexAttribArray) X(VertexAttribPointer) X(DrawArrays) X(DrawElements) X(Finish)         \
    X(ReadBuffer) X(GenerateMipmap) X(GenFramebuffers) X(BindFramebuffer) X(FramebufferTexture2D)     \
    X(CheckFramebufferStatus) X(DeleteFramebuffers) X(DrawBuffer) X(PolygonOffset) X(ColorMask)

struct Api {
#define KORVANE_GL_ENTRY(name) decltype(&::gl##name) name = nullptr;
    KORVANE_GL_FUNCTIONS(KORVANE_GL_ENTRY)
#undef KORVANE_GL_ENTRY

    // Needs a current context; false with the first missing function's name.
    bool load(const SdlApi& sdl, std::string& error) {
#define KORVANE_GL_LOAD(name)                                                                          \
    name = reinterpret_cast<decltype(name)>(sdl.GL_GetProcAddress("gl" #name));                     \
    if (!name) return error = "the GL driver has no gl" #name, false;
        KORVANE_GL_FUNCTIONS(KORVANE_GL_LOAD)
#undef KORVANE_GL_LOAD
        return true;
    }
};

}  // namespace engine::gl

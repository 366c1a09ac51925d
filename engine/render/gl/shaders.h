#pragma once
// The renderer's GLSL 3.30 programs.

namespace engine::gl {

// Shapes: lit by an ambient term, the main light (through its shadow map) and the nearest point
// lights; textured by their material, the texture laid on the face the normal points out of
// and repeated by the shape's size in metres, so a long wall and a small box tile alike.
inline constexpr const char* kShapeVertex = R"(#version 330 core
// The same position as the depth pass's, to the last bit, so a surface passes its own depth.
invariant gl_Position;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uLightViewProj;
uniform vec3 uSize;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vLight;
void main() {
    vec4 w = uModel * vec4(aPosition, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    vec3 p = aPosition * uSize;
    vec3 n = abs(aNormal);
    vUv = (n.x >= n.y && n.x >= n.z) ? p.zy : (n.y >= n.z ? p.xz : p.xy);
    vLight = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kShapeFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vLight;
uniform vec4 uColor;
uniform sampler2D uSurface;
uniform sampler2DShadow uShadow;
uniform int uShadows;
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
    float facing = max(dot(n, -uDirDirection), 0.0);
    float sun = 1.0;
    if (uShadows == 1 && facing > 0.0) {
        vec3 s = vLight.xyz / vLight.w * 0.5 + 0.5;
        if (s.x > 0.0 && s.x < 1.0 && s.y > 0.0 && s.y < 1.0 && s.z < 1.0)
            sun = texture(uShadow, vec3(s.xy, s.z - 0.0015));
    }
    vec3 light = uAmbient + uDirColor * facing * sun;
    for (int i = 0; i < uPointCount; ++i) {
        vec3 d = uPointPosition[i] - vWorld;
        float dist = length(d);
        float fall = clamp(1.0 - dist / max(uPointRange[i], 0.001), 0.0, 1.0);
        light += uPointColor[i] * max(dot(n, d / max(dist, 0.0001)), 0.0) * fall * fall;
    }
    vec4 surface = texture(uSurface, vUv);
    fragColor = vec4(uColor.rgb * surface.rgb * light, uColor.a * surface.a);
}
)";

// The camera's view, depth only: the nearest surface of every opaque shape before any is lit.
// Its position is computed as the shape program computes it.
inline constexpr const char* kViewDepthVertex = R"(#version 330 core
invariant gl_Position;
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProj;
uniform mat4 uModel;
void main() {
    vec4 w = uModel * vec4(aPosition, 1.0);
    gl_Position = uViewProj * w;
}
)";

// The main light's view, depth only.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightViewProj;
uniform mat4 uModel;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPosition, 1.0); }
)";

inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

inline constexpr const char* kSpriteVertex = R"(#version 330 core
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

inline constexpr const char* kSpriteFragment = R"(#version 330 core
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

inline constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
uniform vec2 uScreen;
out vec2 vUv;
void main() {
    vUv = aUv;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * uColor; }
)";

}  // namespace engine::gl

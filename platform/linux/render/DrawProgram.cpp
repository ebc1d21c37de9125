#include <cstdio>
#include <cstring>

#include "platform/linux/render/Gl.h"
#include "platform/linux/render/Renderer.h"

namespace kv {
namespace {

// One source for both programs; each stage is compiled with the define of
// its entry point. Coordinates are points, y down; see Renderer.h for the
// instance and uniform layouts.
const char kProgramSource[] = R"GLSL(
// Per-run values, 24 floats in the order of the Uniforms record; set with
// glUniform4fv, which queues them with the draw instead of touching a buffer
// the rasteriser may still be reading.
uniform vec4 uniforms[6];
#define u0 uniforms[0]    // viewport width, height, scale, timelineX
#define u1 uniforms[1]    // pixelsPerTick, scrollRel, scrollY, playRel
#define u2 uniforms[2]    // loopStartRel, loopEndRel, loopEnabled, playing
#define u3 uniforms[3]    // scrollsX, scrollsY, instanceBase, exactPixels
#define fade uniforms[4]  // fadeIn, fadeOut, ramp, which
#define pan uniforms[5]   // panX, panY, lead, originX in target pixels
uniform vec4 videoRect[2];  // x, y, width, height in points; frame width, height, padding

#if defined(ENTRY_vmain) || defined(ENTRY_vfill) || defined(ENTRY_vvideo)
vec4 clipPosition(vec2 p, vec2 viewport) {
    return vec4(p.x / viewport.x * 2.0 - 1.0, 1.0 - p.y / viewport.y * 2.0, 0.0, 1.0);
}
#endif

#if defined(ENTRY_vmain) || defined(ENTRY_vfill)
// Quads come as four vertices each from a shared index list (two triangles
// of 4q, 4q + 1, 4q + 2, 4q + 3), not as instances: llvmpipe runs its whole
// vertex pipeline once per instance. The instance is the vertex index / 4.
uniform samplerBuffer instances;
float anchorX(float t) { return u3.x > 0.5 ? u0.w + (t - u1.y) * u1.x : 0.0; }

float highlightLevel(float on, float off, float timed) {
    if (timed < 0.5 || u2.w < 0.5) return 0.0;
    float p = u1.w;
    if (timed > 1.5) {
        float lead = pan.z;
        if (lead <= 0.0) return 0.0;
        float ahead = on - p;
        if (ahead <= 0.0 && u2.z > 0.5 && on >= u2.x && on < u2.y && p <= u2.y)
            ahead = (on - u2.x) + (u2.y - p);
        if (ahead <= 0.0 || ahead > lead) return 0.0;
        float f = ahead / lead;
        return 1.0 - f * f;
    }
    if (on <= p && p < off) return 0.62 + 0.38 * exp(-(p - on) / 110.0);
    float since = p - off;
    if (since < 0.0 && u2.z > 0.5 && off <= u2.y + 0.5 && p >= u2.x) since = (p - u2.x) + (u2.y - off);
    if (since < 0.0) return 0.0;
    return 0.62 * exp(-since / 260.0);
}

float layerFade() {
    int which = int(floor(fade.w + 0.5));
    if (which == 0) return 1.0;
    float ramp = max(fade.z, 1.0);
    float f = 1.0;
    if ((which & 1) != 0) f *= clamp((u1.w - fade.x) / ramp, 0.0, 1.0);
    if ((which & 2) != 0) f *= 1.0 - clamp((u1.w - fade.y) / ramp, 0.0, 1.0);
    return f;
}

// The inside of a box: farther than its corner radius or outline and two
// pixels from every edge, so that every pixel there is covered whole; on
// whole pixels, so that the band quads around it meet it exactly.
void insideBox(vec2 lo, vec2 hi, vec4 params, float scale, out vec2 ilo, out vec2 ihi) {
    float m = max(min(params.y, min(hi.x - lo.x, hi.y - lo.y) * 0.5), params.w) + 2.0 / scale;
    ilo = ceil((lo + m) * scale) / scale;
    ihi = floor((hi - m) * scale) / scale;
}

// Between its corner columns a box covers whole pixels from the first pixel
// row below its top edge to the last above its bottom edge: the inside
// reaches those rows and the top and bottom bands keep only the rows the
// edges cut (none where an edge lies on a pixel boundary), or an outline's
// width; the side bands take the corners. Long thin bands are what software
// rasterisers shade least efficiently.
bool onPixel(float v) { return u3.w > 0.5 && abs(v - floor(v + 0.5)) < 1e-3; }
// On a stretched viewport rows are not whole pixels: the inside keeps its margin.
float firstWholeRow(float y, float inner, float scale) { return u3.w > 0.5 ? ceil(y * scale - 1e-3) / scale : inner; }
float lastWholeRow(float y, float inner, float scale) { return u3.w > 0.5 ? floor(y * scale + 1e-3) / scale : inner; }
#endif

#ifdef ENTRY_vmain
out vec4 vColor;
out vec2 vLocal;
out vec2 vUv;
flat out vec2 vHalf;
flat out vec2 vWave;
flat out float vRadius;
flat out float vKind;
flat out float vCutX;
flat out float vOutline;
flat out vec4 vTint;

float roundHalf(float v) { return v < 0.0 ? -floor(-v + 0.5) : floor(v + 0.5); }

void vmain() {
    int index = ((gl_VertexID >> 2) + int(u3.z)) * 6;
    vec4 anchors = texelFetch(instances, index);
    vec4 offsets = texelFetch(instances, index + 1);
    vec4 color = texelFetch(instances, index + 2);
    vec4 highlight = texelFetch(instances, index + 3);
    vec4 uv = texelFetch(instances, index + 4);
    vec4 params = texelFetch(instances, index + 5);
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    float scale = u0.z;
    float px = 1.0 / scale;
    float shift = u3.y > 0.5 ? u1.z : 0.0;
    float xa = anchorX(anchors.x) + offsets.x + pan.x;
    float xb = anchorX(anchors.y) + offsets.y + pan.x;
    float ya = offsets.z - shift + pan.y;
    float yb = offsets.w - shift + pan.y;
    int kind = int(floor(params.x + 0.5));

    vec2 p;
    vLocal = vec2(0.0);
    vHalf = vec2(0.0);
    vUv = vec2(0.0);
    vWave = vec2(0.0, 1.0);
    vCutX = 0.0;
    vOutline = 0.0;
    vTint = vec4(0.0);
    if (kind == 1 || kind == 6) {
        vec2 a = vec2(xa, ya), b = vec2(xb, yb);
        float len = length(b - a);
        vec2 dir = len > 0.0001 ? (b - a) / len : vec2(1.0, 0.0);
        vec2 n = vec2(-dir.y, dir.x);
        float hw = max(params.y * 0.5, px * 0.5);
        float reach = hw;
        if (kind == 6) {
            reach += abs(anchors.z);
            if ((ya == yb && xb < xa) || len < anchors.w * 0.5) {
                reach = 0.0;
                len = 0.0;
            }
            vWave = vec2(anchors.z, max(anchors.w, 1.0));
        }
        // Coverage ends half a pixel past a line's ends and sides; a wave's
        // slanted distance needs the whole pixel.
        float fringe = kind == 6 ? px : px * 0.5;
        float along = mix(-fringe, len + fringe, corner.x);
        float across = mix(-(reach + fringe), reach + fringe, corner.y);
        p = a + dir * along + n * across;
        vLocal = vec2(along - len * 0.5, across);
        vHalf = vec2(len * 0.5, hw);
    } else if (kind == 2 || kind == 3 || kind == 7 || kind == 8) {
        float left = roundHalf(min(xa, xb) * scale) / scale;
        float top = (roundHalf(ya * scale) + offsets.w) / scale;
        vec2 size = vec2(abs(xb - xa), (uv.w - uv.y) * 2048.0 / scale);
        p = vec2(left, top) + corner * size;
        vUv = mix(uv.xy, uv.zw, corner);
        if (kind == 3 || kind == 8) vCutX = anchorX(params.y) + params.w + pan.x;
    } else {
        vec2 lo = min(vec2(xa, ya), vec2(xb, yb));
        vec2 hi = max(vec2(xa, ya), vec2(xb, yb));
        // Coverage ends half a pixel outside a box.
        vec2 from = lo - px * 0.5, to = hi + px * 0.5;
        if (kind == 0 && uv.x > 0.5) {
            // One of the four band quads along a box's edges, or (5) its
            // inside; an outline has no inside piece.
            vec2 ilo, ihi;
            insideBox(lo, hi, params, scale, ilo, ihi);
            int piece = int(uv.x + 0.5);
            if (ilo.x >= ihi.x || ilo.y >= ihi.y) {
                if (piece != 1) to = from;
            } else if (piece == 5) {
                from = vec2(ilo.x, firstWholeRow(lo.y, ilo.y, scale));
                to = vec2(ihi.x, lastWholeRow(hi.y, ihi.y, scale));
            } else if (piece == 1) {
                if (onPixel(lo.y * scale)) from.y = lo.y;
                from.x = ilo.x;
                to = vec2(ihi.x, params.w > 0.0 ? min(ilo.y, lo.y + params.w + px) : firstWholeRow(lo.y, ilo.y, scale));
            } else if (piece == 2) {
                if (onPixel(hi.y * scale)) to.y = hi.y;
                from = vec2(ilo.x, params.w > 0.0 ? max(ihi.y, hi.y - params.w - px) : lastWholeRow(hi.y, ihi.y, scale));
                to.x = ihi.x;
            } else if (piece == 3) {
                to.x = ilo.x;
            } else {
                from.x = ihi.x;
            }
        }
        p = mix(from, to, corner);
        vLocal = p - (lo + hi) * 0.5;
        vHalf = (hi - lo) * 0.5;
        if (kind == 4) vUv = (p - lo) / max(hi - lo, vec2(0.001));
        if (kind == 5) {
            vUv = p + uv.xy;
            vTint = highlight;
        }
        if (kind == 0) vOutline = params.w;
    }
    vec4 c = mix(color, highlight, highlightLevel(anchors.z, anchors.w, params.z));
    c.a *= layerFade();
    vColor = c;
    vRadius = params.y;
    vKind = params.x;
    gl_Position = clipPosition(p, u0.xy);
}
void main() { vmain(); }
#endif

#ifdef ENTRY_vfill
// Solid rectangles whose edges sit on pixel boundaries, and the insides of
// large boxes: every pixel is covered whole, so coverage is never worked out.
flat out vec4 vColor;
void vfill() {
    int index = ((gl_VertexID >> 2) + int(u3.z)) * 6;
    vec4 anchors = texelFetch(instances, index);
    vec4 offsets = texelFetch(instances, index + 1);
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    float shift = u3.y > 0.5 ? u1.z : 0.0;
    float xa = anchorX(anchors.x) + offsets.x + pan.x;
    float xb = anchorX(anchors.y) + offsets.y + pan.x;
    float ya = offsets.z - shift + pan.y;
    float yb = offsets.w - shift + pan.y;
    vec2 lo = min(vec2(xa, ya), vec2(xb, yb));
    vec2 hi = max(vec2(xa, ya), vec2(xb, yb));
    vec4 uv = texelFetch(instances, index + 4);
    vec4 params = texelFetch(instances, index + 5);
    if (uv.x > 4.5) {
        vec2 ilo, ihi;
        insideBox(lo, hi, params, u0.z, ilo, ihi);
        if (ilo.x < ihi.x && ilo.y < ihi.y) {
            ilo.y = firstWholeRow(lo.y, ilo.y, u0.z);
            ihi.y = lastWholeRow(hi.y, ihi.y, u0.z);
        }
        lo = ilo;
        hi = max(ihi, ilo);
    }
    vec4 c = mix(texelFetch(instances, index + 2), texelFetch(instances, index + 3),
                 highlightLevel(anchors.z, anchors.w, params.z));
    c.a *= layerFade();
    vColor = c;
    // Too faint to blend (see the draw-list pixel stage): nothing is drawn.
    if (c.a < 1.0 / 255.0) hi = lo;
    gl_Position = clipPosition(mix(lo, hi, corner), u0.xy);
}
void main() { vfill(); }
#endif

#ifdef ENTRY_ffill
flat in vec4 vColor;
out vec4 outColor;
void main() { outColor = vec4(vColor.rgb * vColor.a, vColor.a); }
#endif

#ifdef ENTRY_fmain
uniform sampler2D atlas;
uniform sampler2D picture;
in vec4 vColor;
in vec2 vLocal;
in vec2 vUv;
flat in vec2 vHalf;
flat in vec2 vWave;
flat in float vRadius;
flat in float vKind;
flat in float vCutX;
flat in float vOutline;
flat in vec4 vTint;
out vec4 outColor;

float hash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash(i), b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0)), d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

float paperShade(vec2 p) {
    float cloud = noise(p / 140.0) * 0.5 + noise(p / 48.0) * 0.3 + noise(p / 17.0) * 0.2;
    float fibre = 0.0;
    for (int k = 0; k < 3; ++k) {
        float angle = 0.4 + 2.1 * float(k);
        vec2 d = vec2(cos(angle), sin(angle));
        vec2 r = vec2(dot(p, d), dot(p, vec2(-d.y, d.x))) + vec2(17.0, 29.0) * float(k);
        fibre = max(fibre, smoothstep(0.90, 0.99, noise(vec2(r.x / 11.0, r.y / 0.8))));
    }
    float tooth = noise(p * 1.3) - 0.5;
    return (cloud - 0.5) + fibre * 0.5 + tooth * 0.35;
}

float cutFade() { return clamp((vCutX - (gl_FragCoord.x - pan.w) / u0.z) / 8.0, 0.0, 1.0); }

void fmain() {
    int kind = int(floor(vKind + 0.5));
    float px = 1.0 / u0.z;
#ifdef HAS_SAMPLED
    if (kind == 7 || kind == 8) {
        vec4 texel = texture(atlas, vUv) * vColor.a;
        if (kind == 8) texel *= cutFade();
        outColor = texel;
        return;
    }
#endif
    float coverage = 0.0;
    if (kind == 2 || kind == 3) {
#ifdef HAS_SAMPLED
        float c = texture(atlas, vUv).a;
        coverage = c * 1.5 / (c * 0.5 + 1.0);
        if (kind == 3) coverage *= cutFade();
#endif
    }
#ifdef HAS_LINES
    else if (kind == 1 || kind == 6) {
        float dist = abs(vLocal.y);
#ifdef HAS_WAVE
        if (kind == 6) {
            float k = 6.28318530718 / vWave.y;
            float s = vLocal.x + vHalf.x;
            float f = vWave.x * sin(k * s);
            float slope = vWave.x * k * cos(k * s);
            dist = abs(vLocal.y - f) / sqrt(1.0 + slope * slope);
        }
#endif
        float across = clamp((vHalf.y - dist) / px + 0.5, 0.0, 1.0);
        float along = clamp((vHalf.x - abs(vLocal.x)) / px + 0.5, 0.0, 1.0);
        coverage = across * along;
    }
#endif
#ifdef HAS_BOXES
    else {
        float r = min(vRadius, min(vHalf.x, vHalf.y));
        vec2 q = abs(vLocal) - vHalf + r;
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        if (vOutline > 0.0) d = abs(d + vOutline * 0.5) - vOutline * 0.5;
        coverage = clamp(0.5 - d / px, 0.0, 1.0);
#ifdef HAS_SAMPLED
        if (kind == 4) {
            outColor = texture(picture, vUv) * coverage * vColor.a;
            return;
        }
#endif
    }
#endif
    float alpha = vColor.a * coverage;
    // Never blend under one level: stacks of faint shapes must not darken the target.
    if (alpha < 1.0 / 255.0) discard;
    vec3 rgb = vColor.rgb;
#ifdef HAS_PAPER
    if (kind == 5) rgb = clamp(rgb + (vTint.rgb - rgb) * vTint.a * paperShade(vUv), 0.0, 1.0);
#endif
    outColor = vec4(rgb * alpha, alpha);
}
void main() { fmain(); }
#endif

#ifdef ENTRY_vvideo
out vec2 vUv;
void vvideo() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 p = videoRect[0].xy + corner * videoRect[0].zw;
    vUv = corner;
    gl_Position = clipPosition(p, videoRect[1].xy);
}
void main() { vvideo(); }
#endif

#ifdef ENTRY_fvideo
uniform sampler2D picture;
in vec2 vUv;
out vec4 outColor;
void fvideo() { outColor = vec4(texture(picture, vUv).rgb, 1.0); }
void main() { fvideo(); }
#endif
)GLSL";

GLuint compileStage(GLenum stage, const char* entry, uint32_t features) {
    char header[256];
    std::snprintf(header, sizeof header, "#version 330 core\n#define ENTRY_%s 1\n%s%s%s%s%s", entry,
                  (features & kFeaturePaper) ? "#define HAS_PAPER 1\n" : "",
                  (features & kFeatureWave) ? "#define HAS_WAVE 1\n" : "",
                  (features & kFeatureSampled) ? "#define HAS_SAMPLED 1\n" : "",
                  (features & kFeatureLines) ? "#define HAS_LINES 1\n" : "",
                  (features & kFeatureBoxes) ? "#define HAS_BOXES 1\n" : "");
    const char* parts[2] = {header, kProgramSource};
    GLuint shader = glCreateShader(stage);
    if (!shader) return 0;
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint linkProgram(const char* vertexEntry, const char* pixelEntry, uint32_t features) {
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexEntry, features);
    GLuint fs = vs ? compileStage(GL_FRAGMENT_SHADER, pixelEntry, features) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Resources are bound by slot, as the program's table gives them.
void bindSlots(GLuint program) {
    glUseProgram(program);
    GLint at = glGetUniformLocation(program, "instances");
    if (at >= 0) glUniform1i(at, 0);
    at = glGetUniformLocation(program, "atlas");
    if (at >= 0) glUniform1i(at, 1);
    at = glGetUniformLocation(program, "picture");
    if (at >= 0) glUniform1i(at, 2);
    glUseProgram(0);
}

}  // namespace

// The whole program serves every layer; layers without paper, waves,
// sampled kinds, lines or boxes get a copy compiled without those paths,
// since software rasterisers run every branch of a pixel stage under a mask. Large solid
// rectangles get a fill program drawn without blending, which such a
// rasteriser fills far faster and which hides what lies under it.
bool Renderer::compileShaders() {
    if (!programFor(kFeatureAll)) return false;
    fillProgram = linkProgram("vfill", "ffill", 0);
    if (!fillProgram) return false;
    bindSlots(fillProgram);
    fillSlot = glGetUniformLocation(fillProgram, "uniforms");
    if (fillSlot < 0) return false;
    videoProgram = linkProgram("vvideo", "fvideo", 0);
    if (!videoProgram) return false;
    bindSlots(videoProgram);
    videoSlot = glGetUniformLocation(videoProgram, "videoRect");
    return videoSlot >= 0;
}

uint32_t Renderer::programFor(uint32_t features) {
    features &= kFeatureAll;
    if (drawPrograms[features]) return drawPrograms[features];
    const GLuint program = linkProgram("vmain", "fmain", features);
    if (!program) return 0;
    bindSlots(program);
    const GLint slot = glGetUniformLocation(program, "uniforms");
    if (slot < 0) {
        glDeleteProgram(program);
        return 0;
    }
    drawPrograms[features] = program;
    uniformSlots[features] = slot;
    return program;
}

uint32_t instanceFeatures(const Instance* items, uint32_t count) {
    uint32_t features = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = uint32_t(items[i].params[0] + 0.5f);
        if (kind == kInstPaper) features |= kFeaturePaper;
        else if (kind == kInstWave) features |= kFeatureWave;
        else if (kind != kInstRect && kind != kInstLine) features |= kFeatureSampled;
        if (kind == kInstLine || kind == kInstWave) features |= kFeatureLines;
        else if (kind == kInstRect || kind == kInstPaper || kind == kInstPicture) features |= kFeatureBoxes;
    }
    return features;
}

}  // namespace kv

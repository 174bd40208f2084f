// The picture filters: the 640x480 frame drawn over an area of the output.
// One source for every host: GLSL ES 1.00 as desktop GL (#version 120),
// GL ES 2 and WebGL 1 all take it. The host puts in front of it the version
// line, `#define VERTEX` or `#define FRAGMENT`, and `#define FILTER n`
// (0 nearest, 1 sharp, 2 bilinear, 3 crt). The frame's texture is sampled
// linearly with its edges clamped; positions are in the frame's pixels.

#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#elif defined(GL_ES)
precision mediump float;
#endif

uniform vec2 frameSize;  // 640, 480
varying vec2 position;   // where the output pixel's centre falls on the frame

#ifdef VERTEX
attribute vec2 corner;  // 0 or 1 each: the area's corners, top left first

void main() {
    position = corner * frameSize;
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
uniform sampler2D frame;
uniform vec2 prescale;  // the whole factors at or above the area's, per axis
uniform float lineHeight;  // output rows per frame row

vec3 Fetch(vec2 at) { return texture2D(frame, at / frameSize).rgb; }

// Sharp: the frame blown up nearest neighbour by `prescale`, then linear
// from there. Between two blown-up pixels of the same frame pixel that is
// the frame pixel itself; across a frame pixel's edge the two neighbours
// blend over one blown-up pixel.
vec2 SharpPosition(vec2 at) {
    vec2 blown = at * prescale - 0.5;
    vec2 pixel = floor(blown);
    vec2 first = floor(pixel / prescale);
    vec2 second = floor((pixel + 1.0) / prescale);
    return first + 0.5 + (second - first) * (blown - pixel);
}

#if FILTER == 3
// A late-90s monitor at 640x480: each frame row a beam whose height grows
// with its brightness (so bright lines bloom and dark ones show the gaps),
// an aperture grille of output columns, and a little glow. Light adds in
// linear terms; gamma 2 keeps it cheap.
const float glowAmount = 0.10;

vec3 Linear(vec3 c) { return c * c; }

// The beam's share at `distance` frame rows from its centre, normalised so
// that a row gives the light of its pixel whatever its height. An output
// row takes the beam over its whole height (`footprint`, in frame rows),
// which widens it as a box filter would, so the lines stay even where the
// factor is not whole.
vec3 Beam(float distance, vec3 light, float footprint) {
    float box = footprint * footprint / 12.0;
    vec3 spread = mix(vec3(sqrt(0.0289 + box)), vec3(sqrt(0.0961 + box)), light);  // 0.17, 0.31
    vec3 x = distance / spread;
    return exp(-0.5 * x * x) / (spread * 2.5066283);
}

vec3 Row(float x, float row) { return Linear(Fetch(vec2(x, row + 0.5))); }

// The beams of the two frame rows either side of the pixel, and a glow of
// their light (a CRT's halation) that fills the gaps a little.
vec3 Scanlines(vec2 at) {
    float x = SharpPosition(at).x;
    float y = at.y - 0.5;
    float row = floor(y);
    float between = y - row;
    vec3 upper = Row(x, row);
    vec3 lower = Row(x, row + 1.0);
    float footprint = 1.0 / lineHeight;
    vec3 beams =
        upper * Beam(between, upper, footprint) + lower * Beam(1.0 - between, lower, footprint);
    return mix(beams, 0.5 * (upper + lower), glowAmount);
}

// Stripes of red, green and blue an output pixel wide, at full light on
// average.
vec3 Grille(float column) {
    float phase = mod(floor(column), 3.0);
    float dim = lineHeight < 3.0 ? 0.80 : 0.70;
    vec3 mask = vec3(dim);
    if (phase < 0.5) {
        mask.r = 1.0;
    } else if (phase < 1.5) {
        mask.g = 1.0;
    } else {
        mask.b = 1.0;
    }
    return mask * (3.0 / (1.0 + 2.0 * dim));
}

vec3 Filtered(vec2 at) {
    vec3 light = Scanlines(at) * Grille(gl_FragCoord.x);
    return sqrt(clamp(light, 0.0, 1.0));
}
#elif FILTER == 2
vec3 Filtered(vec2 at) { return Fetch(at); }
#elif FILTER == 1
vec3 Filtered(vec2 at) { return Fetch(SharpPosition(at)); }
#else
vec3 Filtered(vec2 at) { return Fetch(floor(at) + 0.5); }
#endif

void main() { gl_FragColor = vec4(Filtered(position), 1.0); }
#endif

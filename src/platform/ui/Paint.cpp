/*
 * Paints UI sprites pixel by pixel from signed distances: each shape is a function that is
 * negative inside, zero on the edge and positive outside. Small primitives are joined, cut and
 * intersected into icons, which are laid out in a unit square with y pointing up. MakeIcon scales
 * them to pixels and the shared Paint loop turns distance into smooth coverage, white with an
 * optional dark outline. Pills and rings go through the same loop with shapes measured directly in
 * pixels, while the switch and the gradient carry colours of their own and fill their textures
 * themselves.
 */
#include "platform/ui/Paint.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace chimney::paint {
namespace {

using hearth::Clamp01;

using V = Vector2;

float Len(V p) { return std::sqrt(p.x * p.x + p.y * p.y); }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y; }

float Circle(V p, V c, float r) { return Len(p - c) - r; }

// Rounded box; half is the full half size with the rounding included, so r must not exceed its
// smaller side. Taking absolute values folds all four corners into one. With half (10, 4) and r 2,
// a point 12 to the right of the centre gives q = (4, -2), m = (4, 0) and a distance of 4 + 0 - 2
// = 2.
float Box(V p, V c, V half, float r) {
    V q = V(std::fabs(p.x - c.x), std::fabs(p.y - c.y)) - half + V(r);
    V m(std::max(q.x, 0.0f), std::max(q.y, 0.0f));
    return Len(m) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// A line with round ends, r being half its thickness. Clamping h to 0..1 keeps the nearest point
// between a and b. The two ends must differ, or the division is 0 / 0.
float Segment(V p, V a, V b, float r) {
    V pa = p - a, ba = b - a;
    float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0f, 1.0f);
    return Len(pa - ba * h) - r;
}

// The size of the result is the distance to the nearest edge, taken from the smallest of three
// squares. The sign comes from the side tests: the point is inside when it lies on the inner side
// of all three edges. s flips those tests with the winding, so the corners may be given in either
// order.
float Triangle(V p, V p0, V p1, V p2) {
    V e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    V v0 = p - p0, v1 = p - p1, v2 = p - p2;
    V pq0 = v0 - e0 * std::clamp(Dot(v0, e0) / Dot(e0, e0), 0.0f, 1.0f);
    V pq1 = v1 - e1 * std::clamp(Dot(v1, e1) / Dot(e1, e1), 0.0f, 1.0f);
    V pq2 = v2 - e2 * std::clamp(Dot(v2, e2) / Dot(e2, e2), 0.0f, 1.0f);
    float s = e0.x * e2.y - e0.y * e2.x > 0 ? 1.0f : -1.0f;
    float dx = std::min({Dot(pq0, pq0), Dot(pq1, pq1), Dot(pq2, pq2)});
    float dy = std::min({s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x), s * (v2.x * e2.y - v2.y * e2.x)});
    return -std::sqrt(dx) * (dy < 0 ? -1.0f : 1.0f);
}

// th is half the width of the band, which runs from r - th to r + th.
float Ring(V p, V c, float r, float th) { return std::fabs(Len(p - c) - r) - th; }

// The smaller distance joins two shapes, the larger keeps their overlap, and negating b turns it
// inside out so that Cut removes it. The sign stays right, but away from the edges the value may
// no longer be the exact distance.
float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }
float Meet(float a, float b) { return std::max(a, b); }

// Counter-clockwise with y up. Callers rotate the sampled point, not the shape, so the drawn shape
// turns the opposite way.
V Rotate(V p, V c, float degrees) {
    float a = degrees * 3.14159265f / 180.0f;
    V d = p - c;
    return c + V(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
}

// A slash across an icon, with a gap cut around it so it reads.
float Slashed(float shape, V p) {
    float slash = Segment(p, V(0.16f, 0.84f), V(0.84f, 0.16f), 0.045f);
    // Subtracting 0.05 widens the slash from a half thickness of 0.045 to 0.095 for the cut only.
    // The thin slash is then added back, leaving a clear gap of 0.05 on both sides.
    return Union(Cut(shape, slash - 0.05f), slash);
}

float Music(V p) {
    // Turning the point by +20 degrees about the head's own centre tilts the oval by -20 degrees
    // without moving it.
    float head = Box(Rotate(p, V(0.36f, 0.27f), 20), V(0.36f, 0.27f), V(0.13f, 0.09f), 0.09f);
    float stem = Box(p, V(0.46f, 0.53f), V(0.035f, 0.27f), 0.01f);
    float flag = Segment(p, V(0.47f, 0.78f), V(0.70f, 0.62f), 0.05f);
    return Union(Union(head, stem), flag);
}

float Sound(V p) {
    float body = Box(p, V(0.24f, 0.5f), V(0.08f, 0.11f), 0.02f);
    // The cone has four corners, so it is put together from two triangles that share an edge.
    float cone = Union(Triangle(p, V(0.28f, 0.61f), V(0.5f, 0.82f), V(0.5f, 0.18f)),
                       Triangle(p, V(0.28f, 0.61f), V(0.5f, 0.18f), V(0.28f, 0.39f)));
    float shape = Union(body, cone);
    V d = p - V(0.5f, 0.5f);
    float wedge = std::fabs(std::atan2(d.y, d.x)) - 0.85f;  // within ±49° of the +x axis
    // wedge is an angle in radians; the factors 0.2 and 0.3 bring it roughly to the scale of a
    // length at each arc's radius, so that it can be compared with the ring's distance.
    float w1 = Meet(Ring(p, V(0.5f, 0.5f), 0.14f, 0.035f), wedge * 0.2f);
    float w2 = Meet(Ring(p, V(0.5f, 0.5f), 0.27f, 0.035f), wedge * 0.3f);
    return Union(shape, Union(w1, w2));
}

float Vibrate(V p) {
    float phone = Box(p, V(0.5f, 0.5f), V(0.15f, 0.27f), 0.05f);
    float screen = Box(p, V(0.5f, 0.52f), V(0.095f, 0.19f), 0.02f);
    float shape = Cut(phone, screen);
    // One zigzag of four strokes on each side of the phone, mirrored by the sign: x swings between
    // 0.25 and 0.19 on the left, 0.75 and 0.81 on the right.
    for (float side : {-1.0f, 1.0f}) {
        float x0 = 0.5f + side * 0.25f, x1 = 0.5f + side * 0.31f;
        shape = Union(shape, Segment(p, V(x0, 0.34f), V(x1, 0.42f), 0.025f));
        shape = Union(shape, Segment(p, V(x1, 0.42f), V(x0, 0.5f), 0.025f));
        shape = Union(shape, Segment(p, V(x0, 0.5f), V(x1, 0.58f), 0.025f));
        shape = Union(shape, Segment(p, V(x1, 0.58f), V(x0, 0.66f), 0.025f));
    }
    return shape;
}

float Gear(V p) {
    V c(0.5f, 0.5f);
    float shape = Circle(p, c, 0.26f);
    for (int k = 0; k < 8; ++k) {
        // Turning the point back by k steps of 45 degrees lets one tooth on the right stand for
        // all eight. For k = 2, a point straight above the centre at (0.5, 0.79) lands on (0.79,
        // 0.5), the middle of that tooth.
        V q = Rotate(p, c, -45.0f * static_cast<float>(k));
        shape = Union(shape, Box(q, V(0.5f + 0.29f, 0.5f), V(0.09f, 0.075f), 0.025f));
    }
    return Cut(shape, Circle(p, c, 0.11f));
}

float Hand(V p) {
    float finger = Segment(p, V(0.47f, 0.45f), V(0.47f, 0.84f), 0.085f);
    float palm = Box(p, V(0.55f, 0.33f), V(0.2f, 0.19f), 0.1f);
    float thumb = Segment(p, V(0.38f, 0.34f), V(0.24f, 0.48f), 0.07f);
    float knuckles = Segment(p, V(0.6f, 0.52f), V(0.72f, 0.52f), 0.075f);
    return Union(Union(finger, palm), Union(thumb, knuckles));
}

float Retry(V p) {
    V c(0.5f, 0.5f);
    V d = p - c;
    float angle = std::atan2(d.y, d.x);  // the gap sits at the upper right
    float arc = Ring(p, c, 0.27f, 0.06f);
    // Opens the arc between about 14 and 69 degrees by forcing the distance there to at least
    // 0.05, which is outside. The arrow head is joined afterwards, so the gap doesn't cut into it.
    if (angle > 0.25f && angle < 1.2f) arc = std::max(arc, 0.05f);
    float head = Triangle(p, V(0.62f, 0.85f), V(0.86f, 0.72f), V(0.64f, 0.58f));
    return Union(arc, head);
}

std::function<float(V)> ShapeOf(Icon icon) {
    switch (icon) {
        case Icon::Pause:
            return [](V p) { return Union(Box(p, V(0.36f, 0.5f), V(0.085f, 0.28f), 0.04f), Box(p, V(0.64f, 0.5f), V(0.085f, 0.28f), 0.04f)); };
        // Subtracting a constant from a distance grows the shape by that much and rounds its
        // corners; the other icons use the same trick on their triangles.
        case Icon::Play: return [](V p) { return Triangle(p, V(0.32f, 0.2f), V(0.32f, 0.8f), V(0.82f, 0.5f)) - 0.03f; };
        case Icon::Next:
            return [](V p) {
                return Union(Triangle(p, V(0.2f, 0.24f), V(0.2f, 0.76f), V(0.56f, 0.5f)) - 0.02f,
                             Triangle(p, V(0.5f, 0.24f), V(0.5f, 0.76f), V(0.86f, 0.5f)) - 0.02f);
            };
        case Icon::Home:
            return [](V p) {
                float roof = Triangle(p, V(0.12f, 0.52f), V(0.5f, 0.86f), V(0.88f, 0.52f)) - 0.02f;
                float body = Box(p, V(0.5f, 0.34f), V(0.25f, 0.2f), 0.03f);
                float door = Box(p, V(0.5f, 0.22f), V(0.07f, 0.12f), 0.02f);
                return Cut(Union(roof, body), door);
            };
        case Icon::Gear: return Gear;
        case Icon::Music: return Music;
        case Icon::MusicOff: return [](V p) { return Slashed(Music(p), p); };
        case Icon::Sound: return Sound;
        case Icon::SoundOff: return [](V p) { return Slashed(Sound(p), p); };
        case Icon::Vibrate: return Vibrate;
        case Icon::VibrateOff: return [](V p) { return Slashed(Vibrate(p), p); };
        case Icon::Video:
            return [](V p) {
                return Union(Box(p, V(0.4f, 0.5f), V(0.25f, 0.19f), 0.06f),
                             Triangle(p, V(0.6f, 0.5f), V(0.88f, 0.7f), V(0.88f, 0.3f)) - 0.02f);
            };
        case Icon::Close:
            return [](V p) {
                return Union(Segment(p, V(0.24f, 0.24f), V(0.76f, 0.76f), 0.07f), Segment(p, V(0.24f, 0.76f), V(0.76f, 0.24f), 0.07f));
            };
        case Icon::Hand: return Hand;
        case Icon::Retry: return Retry;
        case Icon::Shield:
            return [](V p) {
                float top = Box(p, V(0.5f, 0.62f), V(0.28f, 0.22f), 0.06f);
                float point = Triangle(p, V(0.22f, 0.46f), V(0.78f, 0.46f), V(0.5f, 0.12f)) - 0.02f;
                float shield = Union(top, point);
                float check = Union(Segment(p, V(0.36f, 0.52f), V(0.47f, 0.4f), 0.045f), Segment(p, V(0.47f, 0.4f), V(0.66f, 0.66f), 0.045f));
                // The tick is cut out of the shield, so whatever lies behind the icon shows
                // through it.
                return Cut(shield, check);
            };
    }
    // Reached only by a value outside the cases above. A distance of 1 is a whole icon width
    // outside, so nothing is painted as long as the outline is narrower than the icon.
    return [](V) { return 1.0f; };
}

std::shared_ptr<UiTexture> Paint(int width, int height, const std::function<float(V pixel)>& distance, float outline) {
    auto texture = std::make_shared<UiTexture>(width, height);
    std::vector<uint8_t>& px = texture->Pixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampled at the pixel's centre, hence the halves. The distance must be in pixels,
            // because the ramp below is one pixel wide: 0.5 inside is full, on the edge is half,
            // 0.5 outside is empty.
            float d = distance(V(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));  // pixels
            float fill = std::clamp(0.5f - d, 0.0f, 1.0f);
            float edge = outline > 0 ? std::clamp(0.5f - (d - outline), 0.0f, 1.0f) : 0.0f;
            // White inside, dark in the outline band, straight alpha.
            float alpha = std::max(fill, edge);
            // The share of white in what is visible; the test avoids 0 / 0 on empty pixels.
            float shade = alpha > 0 ? fill / alpha : 1.0f;
            float v = 0.06f + 0.94f * shade;
            uint8_t* o = &px[(static_cast<size_t>(y) * width + x) * 4];
            o[0] = o[1] = o[2] = static_cast<uint8_t>(v * 255.0f + 0.5f);
            // Outlined shapes fade to 85% opacity in the dark band. With an outline of 3, a pixel
            // 1 outside the shape has fill 0 and edge 1, and is stored as grey 15 with alpha 217.
            o[3] = static_cast<uint8_t>(alpha * (outline > 0 && fill < 1 ? 0.85f + 0.15f * fill : 1.0f) * 255.0f + 0.5f);
        }
    }
    texture->MarkChanged();
    return texture;
}

}  // namespace

std::shared_ptr<UiSprite> MakeIcon(Icon icon, int size, float outline) {
    auto shape = ShapeOf(icon);
    const float s = static_cast<float>(size);
    // Dividing by the size enters the unit square of the shapes and multiplying brings the
    // distance back to pixels, so edges are equally sharp at every size: 0.01 in a 96 pixel icon
    // is 0.96 of a pixel.
    auto texture = Paint(size, size, [&](V pixel) { return shape(pixel / s) * s; }, outline);
    return UiSprite::Create(texture);
}

std::shared_ptr<UiSprite> MakePill(int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // One pixel is kept free all round so that the smooth edge isn't clipped. The radius equals
    // the half height, which makes the ends full half circles when the pill is at least as wide as
    // it is high.
    auto texture = Paint(width, height, [&](V p) { return Box(p, V(w, h) * 0.5f, V(w, h) * 0.5f - V(1), h * 0.5f - 1); }, 0);
    return UiSprite::Create(texture);
}

std::shared_ptr<UiSprite> MakeRing(int size, float thickness) {
    const float s = static_cast<float>(size);
    // The middle line is pulled in so that the outer edge stops one pixel short of the border.
    // Size 128 and thickness 10 give a middle radius of 58 and a band from 53 to 63.
    auto texture =
        Paint(size, size, [&](V p) { return Ring(p, V(s * 0.5f), s * 0.5f - thickness * 0.5f - 1, thickness * 0.5f); }, 0);
    return UiSprite::Create(texture);
}

std::shared_ptr<UiSprite> MakeSwitch(int width, int height, bool on, Color track, Color knob) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float r = h * 0.5f - 1;
    // The knob's centre is half a height from the end it rests at: in a 100 by 40 switch, x is 80
    // when on and 20 when off. Its radius is 4 less than the track's, which leaves a rim.
    const V knobCentre(on ? w - h * 0.5f : h * 0.5f, h * 0.5f);
    auto texture = std::make_shared<UiTexture>(width, height);
    std::vector<uint8_t>& px = texture->Pixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            V p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            float t = std::clamp(0.5f - Box(p, V(w, h) * 0.5f, V(w, h) * 0.5f - V(1), r), 0.0f, 1.0f);
            float k = std::clamp(0.5f - Circle(p, knobCentre, r - 4), 0.0f, 1.0f);
            // The knob over the track, straight alpha.
            float a = k + t * track.a * (1 - k);
            // Dividing by the combined alpha turns the weighted sum back into a plain colour, as
            // straight alpha needs. The knob counts as opaque wherever it covers; its own alpha
            // isn't read.
            Color c = a > 0 ? Color((knob.r * k + track.r * track.a * t * (1 - k)) / a, (knob.g * k + track.g * track.a * t * (1 - k)) / a,
                                    (knob.b * k + track.b * track.a * t * (1 - k)) / a, a)
                            : Color(0, 0, 0, 0);
            uint8_t* o = &px[(static_cast<size_t>(y) * width + x) * 4];
            o[0] = static_cast<uint8_t>(Clamp01(c.r) * 255.0f + 0.5f);
            o[1] = static_cast<uint8_t>(Clamp01(c.g) * 255.0f + 0.5f);
            o[2] = static_cast<uint8_t>(Clamp01(c.b) * 255.0f + 0.5f);
            o[3] = static_cast<uint8_t>(Clamp01(c.a) * 255.0f + 0.5f);
        }
    }
    texture->MarkChanged();
    return UiSprite::Create(texture);
}

// One pixel wide, since the colour changes only with height; the user stretches it sideways. A
// height of 1 gives just the bottom colour, without dividing by zero.
std::shared_ptr<UiSprite> MakeGradient(Color top, Color bottom, int height) {
    auto texture = std::make_shared<UiTexture>(1, height);
    std::vector<uint8_t>& px = texture->Pixels();
    for (int y = 0; y < height; ++y) {
        float t = height > 1 ? static_cast<float>(y) / static_cast<float>(height - 1) : 0;  // row 0 is the bottom
        Color c = Color::Lerp(bottom, top, t);
        px[y * 4 + 0] = static_cast<uint8_t>(Clamp01(c.r) * 255.0f + 0.5f);
        px[y * 4 + 1] = static_cast<uint8_t>(Clamp01(c.g) * 255.0f + 0.5f);
        px[y * 4 + 2] = static_cast<uint8_t>(Clamp01(c.b) * 255.0f + 0.5f);
        px[y * 4 + 3] = static_cast<uint8_t>(Clamp01(c.a) * 255.0f + 0.5f);
    }
    texture->MarkChanged();
    return UiSprite::Create(texture);
}

}  // namespace chimney::paint

#include "app/StreetBackdrop.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Random.h"
#include "engine/Ref.h"
#include "engine/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "ui/ScrollUV.h"

namespace chimney {
namespace {

using namespace hearth;

constexpr float TAU = 6.2831853f;

// One layer: a band of the world (its depth, bottom and top; a top at or below the bottom
// makes it cover the whole view at that depth) showing a texture tile `tileWidth` units wide.
// `parallax` is the share of the camera's travel the layer's picture falls behind: 0 stays
// on the screen, 1 stands still in the world.
struct LayerSpec {
    const char* name;
    float z, bottom, top;
    float tileWidth;
    float parallax;
    Vector2 drift;  // texture widths a second of its own (snow falling in a breeze)
};

// A ridge line periodic over the texture width (whole waves only), so the tiles join.
float Ridge(float u, const float (&amp)[4], const float (&phase)[4]) {
    static constexpr float WAVES[4] = {1, 2, 4, 7};
    float h = 0;
    for (int k = 0; k < 4; ++k) h += amp[k] * std::sin(TAU * WAVES[k] * u + phase[k]);
    return h;
}

Color32 Mix(const Color& a, const Color& b, float t, float alpha) {
    return Color32::From(Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, alpha));
}

Texture2DPtr HillsTexture() {
    constexpr int W = 1024, H = 256;
    const float amp[4] = {0.10f, 0.06f, 0.035f, 0.015f}, phase[4] = {0.4f, 2.1f, 4.0f, 1.3f};
    const Color snow(0.56f, 0.64f, 0.84f), shade(0.30f, 0.37f, 0.58f);
    std::vector<Color32> px(static_cast<size_t>(W) * H);
    for (int x = 0; x < W; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / W;
        const float ridge = 0.72f + Ridge(u, amp, phase);  // height of the crest, 0..1 of the tile
        for (int y = 0; y < H; ++y) {
            const float v = (static_cast<float>(y) + 0.5f) / H;
            // A soft crest line; the two bottom rows stay clear, so the texture's vertical
            // wrap never bleeds an opaque row onto the band's top edge (the foot is hidden).
            const float edge = y < 2 ? 0.0f : std::clamp((ridge - v) * H / 1.5f, 0.0f, 1.0f);
            // Moonlit crests, the slopes darkening towards the foot.
            const float t = std::clamp((ridge - v) * 2.2f, 0.0f, 1.0f);
            px[static_cast<size_t>(x + y * W)] = Mix(snow, shade, t, edge);
        }
    }
    auto texture = std::make_shared<Texture2D>(W, H, true);
    texture->SetPixels32(std::move(px));
    texture->Apply();
    return texture;
}

Texture2DPtr TreeLineTexture() {
    constexpr int W = 1024, H = 128;
    const Color dark(0.07f, 0.11f, 0.22f), rim(0.16f, 0.22f, 0.38f);
    // A forest up to FILL of the band, fir tips above it.
    constexpr float FILL = 0.6f;
    std::vector<float> height(W, FILL);
    // Firs as triangles, placed with a fixed seed so every run looks the same; a tree near an
    // edge is drawn on both sides, so the tiles join.
    uint32_t seed = 20261224;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (float cx = 0; cx < W; cx += 16 + next() * 24) {
        const float h = 0.12f + next() * 0.2f, half = 22 + next() * 14;
        for (int dx = -static_cast<int>(half); dx <= static_cast<int>(half); ++dx) {
            const int x = ((static_cast<int>(cx) + dx) % W + W) % W;
            const float top = FILL + h * (1 - std::abs(static_cast<float>(dx)) / half);
            height[static_cast<size_t>(x)] = std::max(height[static_cast<size_t>(x)], top);
        }
    }
    std::vector<Color32> px(static_cast<size_t>(W) * H);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const float v = (static_cast<float>(y) + 0.5f) / H;
            const float top = height[static_cast<size_t>(x)];
            // The foot fades out, so the forest melts into the snowfield behind it wherever
            // the view reaches below the street (tall screens).
            const float foot = std::clamp(v / 0.35f, 0.0f, 1.0f);
            const float alpha = y < 2 ? 0.0f : std::clamp((top - v) * H / 1.2f, 0.0f, 1.0f) * foot;
            const float t = std::clamp((top - v) * 12.0f, 0.0f, 1.0f);  // a moonlit rim at the tips
            px[static_cast<size_t>(x + y * W)] = Mix(rim, dark, t, alpha);
        }
    auto texture = std::make_shared<Texture2D>(W, H, true);
    texture->SetPixels32(std::move(px));
    texture->Apply();
    return texture;
}

// One colour, for the snowfield under the hills.
Texture2DPtr FlatTexture(const Color& color) {
    auto texture = std::make_shared<Texture2D>(4, 4, false);
    texture->SetPixels32(std::vector<Color32>(16, Color32::From(color)));
    texture->Apply(false);
    return texture;
}

// One soft round flake (white, alpha falling off towards the rim); a clear border keeps the
// filtered edge of its quad invisible.
Texture2DPtr FlakeTexture() {
    constexpr int S = 32;
    std::vector<Color32> px(static_cast<size_t>(S) * S);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / S * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / S * 2 - 1;
            const float d = std::min(std::hypot(dx, dy) * S / (S - 2), 1.0f);
            px[static_cast<size_t>(x + y * S)] = Color32::From(Color(0.93f, 0.96f, 1.0f, 1 - d * d));
        }
    auto texture = std::make_shared<Texture2D>(S, S, true);
    texture->SetPixels32(std::move(px));
    texture->Apply();
    return texture;
}

// A layer of falling snow in the sky: a square tile `tileWidth` units wide holding `flakes`
// flakes, repeated over the whole view at depth `z`. Only the flakes are drawn (one small quad
// each), never the empty sky between them.
struct SnowSpec {
    float z;
    float tileWidth;
    int flakes;
    float radius;  // a flake's radius in world units (each one 0.6..1.4 times it)
    float parallax;
    float fall;    // world units a second
    float breeze;  // world units a second, sideways
    uint32_t seed;
};

struct Flake {
    Vector2 at;  // 0..1 of the tile
    float radius;
    float brightness;
};

// Keeps the layers in front of the camera and covering its view, and drives their scrolling
// by the root's travel.
class StreetBackdropRig final : public Behaviour {
    HEARTH_COMPONENT(StreetBackdropRig)

public:
    Ref<Camera> camera;
    Ref<ParallaxScrollUV> parallax;
    struct Layer {
        Ref<Transform> transform;
        LayerSpec spec;
        MaterialPtr material;
    };
    std::vector<Layer> layers;

    // Falling snow: both depths' flakes in one mesh (the far ones first, so the near ones
    // blend over them), rewritten in place every frame.
    struct SnowLayer {
        SnowSpec spec;
        std::vector<Flake> flakes;
        int columns = 0, rows = 0;  // tiles the mesh has room for
    };
    std::vector<SnowLayer> snow;
    MeshPtr snowMesh;
    float snowTime = 0;  // game seconds since the start (the flakes' fall and breeze)

    static float Wrap(float value, float period) {
        const float w = std::fmod(value, period);
        return w < 0 ? w + period : w;
    }

    // The box [x0, x1] x [y0, y1] (x relative to the root) that covers the view at `z`.
    struct Box {
        float x0, x1, y0, y1;
    };
    static Box ViewBox(const Camera& cam, float z) {
        const Vector3 eye = cam.GetTransform()->Position();
        const float tanHalf = std::tan(glm::radians(cam.FieldOfView() * 0.5f));
        const float aspect = cam.Aspect() > 0 ? cam.Aspect() : 16.0f / 9.0f;  // a minimised window has none
        const float distance = std::max(z - eye.z, 1.0f);
        const float viewHeight = 2 * distance * tanHalf;
        // A third wider than the view, so a frame's lag never shows an edge.
        const float halfWidth = viewHeight * aspect * 1.35f * 0.5f;
        // The camera looks slightly down.
        const float centre = eye.y - std::tan(glm::radians(cam.GetTransform()->EulerAngles().x)) * distance;
        return {-halfWidth, halfWidth, centre - viewHeight * 0.65f, centre + viewHeight * 0.65f};
    }

    // Sizes the mesh for the tiles the view needs (only when the view grows: a new size of
    // window), then puts every flake where the travel and the time have carried it. Slots the
    // view does not need this frame collapse to a point, which draws nothing.
    void PlaceSnow(const Camera& cam, float rootX) {
        if (!snowMesh) return;
        Box boxes[2];
        bool grow = false;
        for (size_t i = 0; i < snow.size() && i < 2; ++i) {
            SnowLayer& layer = snow[i];
            boxes[i] = ViewBox(cam, layer.spec.z);
            const float t = layer.spec.tileWidth;
            const int columns = static_cast<int>(std::ceil((boxes[i].x1 - boxes[i].x0) / t)) + 1;
            const int rows = static_cast<int>(std::ceil((boxes[i].y1 - boxes[i].y0) / t)) + 1;
            if (columns > layer.columns || rows > layer.rows) {
                layer.columns = std::max(columns, layer.columns);
                layer.rows = std::max(rows, layer.rows);
                grow = true;
            }
        }
        if (grow) BuildSnowMesh();
        Vector3 min(FLT_MAX), max(-FLT_MAX);
        size_t v = 0;
        for (size_t i = 0; i < snow.size() && i < 2; ++i) {
            const SnowLayer& layer = snow[i];
            const Box& box = boxes[i];
            const float t = layer.spec.tileWidth;
            const float shiftX = -layer.spec.parallax * rootX + layer.spec.breeze * snowTime;
            const float shiftY = -layer.spec.fall * snowTime;
            const float firstX = std::floor(box.x0 / t) * t, firstY = std::floor(box.y0 / t) * t;
            const float z = layer.spec.z;
            for (int row = 0; row < layer.rows; ++row)
                for (int column = 0; column < layer.columns; ++column)
                    for (const Flake& flake : layer.flakes) {
                        // The flake's place in its tile, then in this tile of the view; the
                        // tiles are laid from a multiple of the tile width, so a flake keeps
                        // its place as the view moves.
                        const float x = firstX + static_cast<float>(column) * t + Wrap(flake.at.x * t + shiftX, t);
                        const float y = firstY + static_cast<float>(row) * t + Wrap(flake.at.y * t + shiftY, t);
                        const float r = flake.radius;
                        if (x + r < box.x0 || x - r > box.x1 || y + r < box.y0 || y - r > box.y1) {
                            for (int k = 0; k < 4; ++k) snowPositions[v++] = Vector3(0, box.y0, z);
                            continue;
                        }
                        snowPositions[v++] = Vector3(x - r, y - r, z);
                        snowPositions[v++] = Vector3(x + r, y - r, z);
                        snowPositions[v++] = Vector3(x + r, y + r, z);
                        snowPositions[v++] = Vector3(x - r, y + r, z);
                    }
            min = glm::min(min, Vector3(box.x0, box.y0, z));
            max = glm::max(max, Vector3(box.x1, box.y1, z));
        }
        snowMesh->SetVertices(snowPositions.data(), v);
        snowMesh->SetBounds(Bounds::FromMinMax(min, max));
    }

    void BuildSnowMesh() {
        std::vector<Vector2> uvs;
        std::vector<Color> colors;
        std::vector<uint32_t> indices;
        size_t quads = 0;
        for (const SnowLayer& layer : snow) quads += static_cast<size_t>(layer.columns) * layer.rows * layer.flakes.size();
        uvs.reserve(quads * 4);
        colors.reserve(quads * 4);
        indices.reserve(quads * 6);
        for (const SnowLayer& layer : snow)
            for (int tile = 0; tile < layer.columns * layer.rows; ++tile)
                for (const Flake& flake : layer.flakes) {
                    const auto base = static_cast<uint32_t>(uvs.size());
                    uvs.insert(uvs.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
                    colors.insert(colors.end(), 4, Color(1, 1, 1, flake.brightness));
                    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
                }
        snowPositions.assign(quads * 4, Vector3(0));
        snowMesh->Clear();
        snowMesh->SetVertices(snowPositions.data(), snowPositions.size());
        snowMesh->SetUVs(std::move(uvs));
        snowMesh->SetColors(std::move(colors));
        snowMesh->SetTriangles(std::move(indices), 0, false);
    }

private:
    std::vector<Vector3> snowPositions;

public:

    void Place() {
        Camera* cam = camera.Get();
        if (!cam) return;
        const Vector3 eye = cam->GetTransform()->Position();
        const float tanHalf = std::tan(glm::radians(cam->FieldOfView() * 0.5f));
        const float aspect = cam->Aspect() > 0 ? cam->Aspect() : 16.0f / 9.0f;  // a minimised window has none
        GetTransform()->SetPosition(Vector3(eye.x, 0, 0));
        for (Layer& l : layers) {
            Transform* t = l.transform.Get();
            if (!t) continue;
            const float distance = std::max(l.spec.z - eye.z, 1.0f);
            const float viewHeight = 2 * distance * tanHalf;
            // A third wider than the view, so a frame's lag never shows an edge.
            const float width = viewHeight * aspect * 1.35f;
            float bottom = l.spec.bottom, top = l.spec.top;
            if (top <= bottom) {
                // The whole view at that depth (the camera looks slightly down).
                const float centre = eye.y - std::tan(glm::radians(cam->GetTransform()->EulerAngles().x)) * distance;
                bottom = centre - viewHeight * 0.65f;
                top = centre + viewHeight * 0.65f;
            }
            t->SetLocalPosition(Vector3(0, (bottom + top) * 0.5f, l.spec.z));
            t->SetLocalScale(Vector3(width, top - bottom, 1));
            const float tiles = width / l.spec.tileWidth;
            const Vector2 scale(tiles, l.spec.top <= l.spec.bottom ? (top - bottom) / l.spec.tileWidth : 1.0f);
            if (l.material->GetMainTextureScale() != scale) l.material->SetMainTextureScale(scale);
        }
        PlaceSnow(*cam, eye.x);
        if (ParallaxScrollUV* p = parallax.Get()) p->Follow();
    }

protected:
    void OnStart() override {
        // Follows from where it starts: the first frame scrolls nothing.
        Place();
        if (ParallaxScrollUV* p = parallax.Get()) {
            p->SyncToTarget();
            p->Init();
        }
    }
    void OnLateUpdate() override {
        snowTime += Time::DeltaTime();
        Place();
    }
};

}  // namespace

SceneObject* CreateStreetBackdrop(Camera& camera) {
    // Between the far pines (z 45..80) and the fog's end. The ground's far edge hides the bands' feet on wide screens; on tall
    // ones, where the view reaches below the street, the snowfield fills it.
    static const LayerSpec SPECS[] = {
        {"Far Snowfield", 112.0f, -900.0f, -60.0f, 220.0f, 0.42f, {0, 0}},
        {"Far Hills", 110.0f, -70.0f, 12.0f, 220.0f, 0.42f, {0, 0}},
        {"Tree Line", 92.0f, -70.0f, -4.0f, 90.0f, 0.47f, {0, 0}},
    };
    SceneObject* root = SceneObject::Create("Backdrop");
    root->SetActive(false);
    auto* rig = root->AddComponent<StreetBackdropRig>();
    rig->camera = Ref<Camera>(&camera);
    const Texture2DPtr textures[] = {FlatTexture(Color(0.30f, 0.37f, 0.58f)), HillsTexture(), TreeLineTexture()};
    MeshPtr quad = CreatePrimitiveMesh(PrimitiveType::Quad);
    Shader* shader = Shader::Find("Unlit/Transparent");
    for (size_t i = 0; i < std::size(SPECS); ++i) {
        const LayerSpec& spec = SPECS[i];
        SceneObject* layer = SceneObject::Create(spec.name);
        layer->GetTransform()->SetParent(root->GetTransform(), false);
        auto* renderer = layer->AddComponent<MeshRenderer>();
        layer->AddComponent<MeshFilter>()->SetSharedMesh(quad);
        auto material = std::make_shared<Material>(shader);
        material->SetMainTexture(textures[i]);
        renderer->SetSharedMaterial(material);
        renderer->SetShadowCasting(ShadowCastingMode::Off);
        renderer->SetReceiveShadows(false);
        auto* scroll = layer->AddComponent<RendererScrollUV>();
        // Per unit the root (and the camera) travels, the picture falls behind by `parallax`
        // units: parallax / tileWidth texture widths. Snow also drifts on its own.
        scroll->_speed = Vector2(spec.parallax / spec.tileWidth, spec.drift.y);
        scroll->_auto = spec.drift != Vector2(0);
        rig->layers.push_back({Ref<Transform>(layer->GetTransform()), spec, nullptr});
    }
    // Snow in front of the far pines and behind the houses, in two depths.
    static const SnowSpec SNOW[] = {
        {60.0f, 36.0f, 45, 0.31f, 0.57f, 1.8f, -0.57f, 7},
        {34.0f, 28.0f, 22, 0.37f, 0.70f, 2.5f, -0.70f, 11},
    };
    for (const SnowSpec& spec : SNOW) {
        StreetBackdropRig::SnowLayer layer{spec, {}, 0, 0};
        uint32_t seed = spec.seed;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < spec.flakes; ++i) {
            const Vector2 at(next(), next());
            const float radius = spec.radius * (0.6f + next() * 0.8f), brightness = 0.55f + next() * 0.45f;
            layer.flakes.push_back({at, radius, brightness});
        }
        rig->snow.push_back(std::move(layer));
    }
    {
        SceneObject* snow = SceneObject::Create("Snow");
        snow->GetTransform()->SetParent(root->GetTransform(), false);
        rig->snowMesh = std::make_shared<Mesh>("Snow");
        rig->snowMesh->MarkDynamic();
        snow->AddComponent<MeshFilter>()->SetSharedMesh(rig->snowMesh);
        auto* renderer = snow->AddComponent<MeshRenderer>();
        auto material = std::make_shared<Material>(shader);
        material->SetMainTexture(FlakeTexture());
        renderer->SetSharedMaterial(material);
        renderer->SetShadowCasting(ShadowCastingMode::Off);
        renderer->SetReceiveShadows(false);
    }
    auto* parallax = root->AddComponent<ParallaxScrollUV>();
    parallax->_target = Ref<Transform>(root->GetTransform());
    parallax->_initOnAwake = false;  // the rig drives it after placing the layers
    parallax->SetEnabled(false);
    rig->parallax = Ref<ParallaxScrollUV>(parallax);
    root->SetActive(true);
    parallax->GetChilds();
    for (StreetBackdropRig::Layer& l : rig->layers)
        l.material = l.transform->GetSceneObject()->GetComponent<MeshRenderer>()->GetMaterial();
    return root;
}

}  // namespace chimney

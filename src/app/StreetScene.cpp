#include "app/StreetScene.h"

#include "app/WinterLook.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "services/Items.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "ui/CameraRigs.h"
#include "engine/render/Light.h"
#include "engine/render/Model.h"
#include "engine/render/Outline.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

namespace chimney::app {

using namespace hearth;

namespace {

constexpr float HOUSE_BASE = -20.0f;
constexpr float STREET_SPEED = 9.0f;  // units per second the view travels


// The box around every mesh of a template, in the template root's space.
Bounds TemplateBounds(SceneObject* root) {
    Bounds b;
    bool any = false;
    // Going through the root's inverse cancels the template's own placement, so the box depends
    // only on how the meshes sit under the root.
    const Matrix4 toRoot = root->GetTransform()->WorldToLocalMatrix();
    for (MeshRenderer* r : root->GetComponentsInChildren<MeshRenderer>(true)) {
        Mesh* m = r->CurrentMesh();
        if (!m) continue;
        Bounds wb = m->GetBounds().Transformed(toRoot * r->GetTransform()->LocalToWorldMatrix());
        // The first box replaces the default one; encapsulating from the start would count the
        // default box's extent in.
        if (!any) b = wb;
        else b.Encapsulate(wb);
        any = true;
    }
    // Without any mesh the default Bounds comes back, so callers put a lower limit on the width
    // they read.
    return b;
}

// Snow flakes in a box that travels with the camera: camera-facing quads rebuilt each frame
// in one dynamic mesh. Near flakes are larger and fall faster.
class SnowField final : public Renderer {
    HEARTH_COMPONENT(SnowField)

public:
    // Must run before drawing: until it has made the mesh, CollectDrawItems adds nothing. Indices
    // and UVs are fixed here; later frames replace only the positions.
    void Setup(int count, Vector3 size, float flakeSize, float speed) {
        _size = size;
        _flakeSize = flakeSize;
        _speed = speed;
        _flakes.resize(static_cast<size_t>(count));
        for (Flake& f : _flakes) {
            f.p = Vector3(Random::Range(0.0f, size.x), Random::Range(0.0f, size.y), Random::Range(0.0f, size.z));
            // A random phase over about one full sine turn keeps the flakes from swaying in step.
            f.phase = Random::Range(0.0f, 6.28f);
            f.scale = Random::Range(0.6f, 1.2f);
        }
        _mesh = std::make_shared<Mesh>("Snow");
        _mesh->MarkDynamic();
        std::vector<Vector3> v(_flakes.size() * 4, Vector3(0));
        std::vector<Vector2> uv(v.size());
        std::vector<uint32_t> idx;
        for (size_t i = 0; i < _flakes.size(); ++i) {
            // Corners run bottom left, top left, top right, bottom right. CollectDrawItems must
            // write its positions in this same order.
            uv[i * 4] = {0, 0};
            uv[i * 4 + 1] = {0, 1};
            uv[i * 4 + 2] = {1, 1};
            uv[i * 4 + 3] = {1, 0};
            uint32_t b = static_cast<uint32_t>(i * 4);
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        // Copied before the vector is moved away below; this buffer is refilled each frame and
        // must keep four entries per flake.
        _positions = v;
        _mesh->SetVertices(std::move(v));
        _mesh->SetUVs(std::move(uv));
        _mesh->SetTriangles(std::move(idx), 0, false);
    }

    Bounds WorldBounds() const override {
        // The object's position is the box's low corner, not its centre. The added 2 leaves one
        // unit on each side for quads whose centres lie on the edge.
        return Bounds(GetTransform()->Position() + _size * 0.5f, _size + Vector3(2));
    }

    void CollectDrawItems(const Camera& camera, DrawList& out) override {
        if (!_mesh || _materials.empty()) return;
        // The flakes move once per frame. A second collection in the same frame would otherwise
        // advance them twice; it reuses the quads, which face the camera that asked first.
        if (_frame != Time::FrameCount()) {
            _frame = Time::FrameCount();
            const float dt = Time::DeltaTime();
            const float t = static_cast<float>(Time::Now());
            const Vector3 origin = GetTransform()->Position();
            const Vector3 right = camera.GetTransform()->Right(), up = camera.GetTransform()->Up();
            for (size_t i = 0; i < _flakes.size(); ++i) {
                Flake& f = _flakes[i];
                f.p.y -= _speed * f.scale * dt;
                f.p.x += std::sin(t * 0.9f + f.phase) * 0.6f * dt;
                // Adding one box height is enough while a frame's fall is shorter than the box: in
                // a 45 high box, -0.02 becomes 44.98.
                if (f.p.y < 0) f.p.y += _size.y;
                // The box wraps on x as it travels with the camera.
                Vector3 local = f.p;
                // Folding x keeps a flake still in the street while the box slides past it. With
                // width 110, p.x 10 and origin.x 30, the remainder is -20, raised to 90, and the
                // flake is drawn at 120, exactly one box width from 10.
                local.x = std::fmod(local.x - origin.x, _size.x);
                if (local.x < 0) local.x += _size.x;
                Vector3 c = origin + local;
                // Half the quad's edge, since the corners go this far to both sides of the centre.
                float s = _flakeSize * f.scale * 0.5f;
                _positions[i * 4] = c - right * s - up * s;
                _positions[i * 4 + 1] = c - right * s + up * s;
                _positions[i * 4 + 2] = c + right * s + up * s;
                _positions[i * 4 + 3] = c + right * s - up * s;
            }
            _mesh->SetVertices(_positions.data(), _positions.size());
        }
        DrawItem item;
        item.mesh = _mesh.get();
        item.material = _materials[0].get();
        // The vertices are already in world space, so the object's own transform must not be
        // applied again.
        item.world = Matrix4(1.0f);
        item.renderer = this;
        item.castShadows = false;
        out.Add(item);
    }

private:
    struct Flake {
        // y and z are measured from the box's corner. x is a street coordinate that is folded into
        // the box only for drawing, so it may lie outside the box width.
        Vector3 p;
        float phase, scale;
    };
    std::vector<Flake> _flakes;
    std::vector<Vector3> _positions;
    MeshPtr _mesh;
    Vector3 _size{1};
    float _flakeSize = 0.2f, _speed = 2;
    // Starts below any real frame number so that the first collection builds the quads.
    int64_t _frame = -1;
};

// Moves the sleigh and the camera along the street; the street's far end wraps round.
class StreetDriver final : public Behaviour {
    HEARTH_COMPONENT(StreetDriver)

public:
    Ref<Transform> camera, sleigh, snowNear, snowFar;
    float length = 400;
    float start = 0;

protected:
    void OnUpdate() override {
        _x += STREET_SPEED * Time::DeltaTime();
        // Everything the driver moves jumps back together, so the camera, team and snow keep their
        // spacing across the wrap.
        if (_x > start + length) _x = start;
        // The camera runs 14 units ahead of the sleigh, which puts the sleigh left of the middle
        // of the view. Each target is checked separately, so an absent one does not stop the
        // others.
        if (Transform* c = camera.Get()) c->SetPosition(Vector3(_x + 14.0f, 1.0f, -58.0f));
        if (Transform* s = sleigh.Get()) {
            float bob = std::sin(static_cast<float>(Time::Now()) * 3.0f) * 0.25f;
            s->SetPosition(Vector3(_x, bob, 0.0f));
        }
        // The near box is 110 wide and starts 40 behind, so it reaches from _x - 40 to _x + 70,
        // about evenly around the camera at _x + 14.
        if (Transform* n = snowNear.Get()) n->SetPosition(Vector3(_x - 40.0f, -22.0f, -40.0f));
        if (Transform* f = snowFar.Get()) f->SetPosition(Vector3(_x - 90.0f, -22.0f, -5.0f));
    }

private:
    // Begins at 0 rather than at start, so the first lap is shorter than later ones when start is
    // negative.
    float _x = 0;
};

Texture2DPtr FlakeTexture() {
    auto t = std::make_shared<Texture2D>(32, 32, true);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Maps pixel centres to the range -1 to 1, with the flake's middle at 0.
            float dx = (static_cast<float>(x) + 0.5f) / 16.0f - 1.0f, dy = (static_cast<float>(y) + 0.5f) / 16.0f - 1.0f;
            float d = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            // Smooths the falloff so that the flake has no hard rim: halfway out, a is 0.5 and
            // alpha 0.5, while the corners, more than 1 from the middle, are fully transparent.
            t->SetPixel(x, y, Color(1, 1, 1, a * a * (3 - 2 * a)));
        }
    // Clamping keeps filtering at one edge from picking up pixels of the opposite edge.
    t->SetWrapMode(TextureWrapMode::Clamp);
    t->Apply();
    return t;
}

}  // namespace

void BuildStreetView(const std::filesystem::path& assetsDir, bool orbitByMouse) {
    // The same winter night as the game.
    ApplyWinterNight();
    SceneObject* camObject = CreateMainCamera()->GetSceneObject();
    CreateMoonlight();

    const std::filesystem::path models = assetsDir / "models";
    std::map<std::string, SceneObject*> templates;
    auto model = [&](const std::string& name) -> SceneObject* {
        auto it = templates.find(name);
        if (it != templates.end()) return it->second;
        SceneObject* t = LoadModel((models / (name + ".glb")).string());
        templates[name] = t;
        return t;
    };
    auto place = [&](const std::string& name, const Vector3& at, float yaw = 0, float scale = 1) -> SceneObject* {
        SceneObject* t = model(name);
        if (!t) return nullptr;
        SceneObject* o = Instantiate(*t);
        o->GetTransform()->SetPosition(at);
        o->GetTransform()->SetEulerAngles(Vector3(0, yaw, 0));
        o->GetTransform()->SetLocalScale(Vector3(scale));
        return o;
    };

    // Houses left to right; the first few are served, one is missed, the rest wait.
    const float start = -60.0f, length = 520.0f;
    float x = start;
    int n = 0;
    while (x < start + length + 80.0f) {
        const std::string name = "House" + std::to_string(Random::Range(0, 5));
        SceneObject* t = model(name);
        if (!t) break;
        Bounds b = TemplateBounds(t);
        float width = std::max(b.Size().x, 6.0f);
        SceneObject* house = place(name, Vector3(x + width * 0.5f, HOUSE_BASE, 0));
        if (house) {
            auto* outline = house->AddComponent<Outline>();
            Color c = Colors::White;
            if (n == 1 || n == 2) c = Rgb(0x3CFF6E);
            if (n == 3) c = Rgb(0xFF3B3B);
            outline->SetOutlineColor(c);
            outline->SetNeedsUpdate(true);
        }
        // Scenery between and behind the houses.
        place("Pine", Vector3(x + width + 2.0f, HOUSE_BASE, 6.0f + Random::Range(0.0f, 6.0f)), Random::Range(0.0f, 360.0f),
              Random::Range(0.9f, 1.4f));
        place("Pine", Vector3(x + Random::Range(0.0f, width), HOUSE_BASE, 16.0f + Random::Range(0.0f, 10.0f)),
              Random::Range(0.0f, 360.0f), Random::Range(1.0f, 1.6f));
        if (n % 2 == 0) place("Lamp", Vector3(x + width + 2.0f, HOUSE_BASE, -7.0f));
        if (n % 3 == 1) place("Snowman", Vector3(x + width * 0.3f, HOUSE_BASE, -9.0f), 200.0f);
        if (n % 4 == 2) place("Fence", Vector3(x + width * 0.5f, HOUSE_BASE, -6.5f));
        x += width + 5.0f + Random::Range(0.0f, 3.0f);
        ++n;
    }
    // The snowy ground as tiles along the street.
    if (SceneObject* g = model("Ground0")) {
        Bounds b = TemplateBounds(g);
        float w = std::max(b.Size().x, 1.0f);
        for (float gx = start - 80.0f; gx < start + length + 160.0f; gx += w)
            place(Random::Value() < 0.5f ? "Ground0" : "Ground1", Vector3(gx, HOUSE_BASE, 0));
    }
    // A far ridge of pines in the fog.
    for (float px = start - 60.0f; px < start + length + 160.0f; px += Random::Range(5.0f, 9.0f))
        place("Pine", Vector3(px, HOUSE_BASE, Random::Range(45.0f, 80.0f)), Random::Range(0.0f, 360.0f),
              Random::Range(1.4f, 2.4f));

    // The sleigh team.
    SceneObject* team = SceneObject::Create("Sleigh Team");
    if (SceneObject* s = place("Sleigh", Vector3(0))) {
        s->GetTransform()->SetParent(team->GetTransform(), false);
        s->AddComponent<ItemTint>()->_materialName = "SleighRed";  // the colour bought in the shop
    }
    if (SceneObject* s = place("Santa", Vector3(0))) {
        s->GetTransform()->SetParent(team->GetTransform(), false);
        s->GetTransform()->SetLocalPosition(Vector3(0, 0.9f, 0));
    }
    if (SceneObject* r = place("Reindeer", Vector3(0))) {
        r->GetTransform()->SetParent(team->GetTransform(), false);
        r->GetTransform()->SetLocalPosition(Vector3(6.5f, 0, 0));
    }

    // Snow in two depths.
    auto flakeMaterial = std::make_shared<Material>("Particles/Alpha Blended");
    flakeMaterial->SetMainTexture(FlakeTexture());
    flakeMaterial->SetColor(Color(0.95f, 0.97f, 1.0f, 0.9f));
    SceneObject* snowNear = SceneObject::Create("Snow Near");
    auto* near = snowNear->AddComponent<SnowField>();
    near->Setup(500, Vector3(110, 45, 30), 0.32f, 3.2f);
    near->SetSharedMaterial(flakeMaterial);
    SceneObject* snowFar = SceneObject::Create("Snow Far");
    auto* far = snowFar->AddComponent<SnowField>();
    far->Setup(900, Vector3(200, 50, 40), 0.22f, 1.8f);
    far->SetSharedMaterial(flakeMaterial);

    auto* driver = SceneObject::Create("Street Driver")->AddComponent<StreetDriver>();
    if (orbitByMouse) {
        // The pivot follows the sleigh where the camera looked before; the camera sits 58
        // units back on the pan object, looking slightly down at it.
        SceneObject* pivot = SceneObject::Create("Orbit");
        pivot->SetActive(false);
        SceneObject* pan = SceneObject::Create("Orbit Pan");
        pan->GetTransform()->SetParent(pivot->GetTransform(), false);
        camObject->GetTransform()->SetParent(pan->GetTransform(), false);
        camObject->GetTransform()->SetLocalPosition(Vector3(0, 0, -58.0f));
        camObject->GetTransform()->SetLocalEulerAngles(Vector3(7, 0, 0));
        pivot->GetTransform()->SetPosition(team->GetTransform()->Position() + Vector3(14.0f, 1.0f, 0));
        auto* orbit = pivot->AddComponent<OrbitCamera>();
        orbit->_offsetTransform = Ref<Transform>(pan->GetTransform());
        orbit->_cameraTransform = Ref<Transform>(camObject->GetTransform());
        orbit->_targetTransform = Ref<Transform>(team->GetTransform());
        orbit->_offsetFromTarget = Vector3(14.0f, 1.0f, 0);
        orbit->_mouse = 0;
        orbit->_initDistance = 58.0f;
        orbit->_minDistance = 12.0f;
        orbit->_maxDistance = 140.0f;
        orbit->_moveSpeed = 0.1f;
        orbit->_panSpeed = 2.0f;
        orbit->_rotateSpeed = 1.5f;
        orbit->_moveLerpRatio = 0.15f;
        orbit->_rotateLerpRatio = 0.15f;
        pivot->SetActive(true);
    } else {
        driver->camera = camObject->GetTransform();
    }
    driver->sleigh = team->GetTransform();
    driver->snowNear = snowNear->GetTransform();
    driver->snowFar = snowFar->GetTransform();
    driver->start = start + 30.0f;
    driver->length = length - 60.0f;
}

}  // namespace chimney::app

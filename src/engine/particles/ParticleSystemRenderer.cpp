#include "engine/particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSubsystem.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"

namespace hearth {

ParticleSystemRenderer::ParticleSystemRenderer() : _mesh(std::make_shared<Mesh>("Particles")) {
    _mesh->MarkDynamic();
    // Submesh 0 holds the particle quads and submesh 1 the trail ribbons, so each can have its own
    // material over one set of vertices.
    _mesh->SetSubMeshCount(2);
}
ParticleSystemRenderer::~ParticleSystemRenderer() = default;

void ParticleSystemRenderer::DeclareFields(FieldList& f) {
    Renderer::DeclareFields(f);
    f("renderMode", renderMode)("sortMode", sortMode)("lengthScale", lengthScale)("velocityScale", velocityScale)(
        "maxParticleSize", maxParticleSize)("mesh", mesh);
}

MaterialPtr ParticleSystemRenderer::DefaultMaterial(bool additive) {
    return Engine::RequireSubsystem<ParticleSubsystem>().DefaultMaterial(additive);
}

// Looks the component up on first use and keeps the reference, which is why _system is mutable.
// When the reference yields null the lookup runs again, so callers must still handle a null
// result.
ParticleSystem* ParticleSystemRenderer::System() const {
    ParticleSystem* s = _system.Get();
    if (!s) {
        s = GetComponent<ParticleSystem>();
        _system = Ref<ParticleSystem>(s);
    }
    return s;
}

Bounds ParticleSystemRenderer::WorldBounds() const {
    const ParticleSystem* s = System();
    const Transform* t = GetTransform();
    // With no particles the inverted start values of lo and hi would survive the loop, so an empty
    // system gives a zero-size box at the object instead.
    if (!s || s->ParticleCount() == 0) return Bounds(t->Position(), Vector3(0));
    const Matrix4 toWorld = s->SimulationToWorld();
    const Vector3* p = s->Positions();
    const float* size = s->Sizes();
    Vector3 lo(1e30f), hi(-1e30f);
    float biggest = 0;
    for (int i = 0; i < s->ParticleCount(); ++i) {
        lo = glm::min(lo, p[i]);
        hi = glm::max(hi, p[i]);
        biggest = std::max(biggest, size[i]);
    }
    Bounds b = Bounds::FromMinMax(lo, hi).Transformed(toWorld);
    float scale = std::max({glm::length(Vector3(toWorld[0])), glm::length(Vector3(toWorld[1])), 1.0f});
    // lo and hi cover only the particle centres; this margin, taken from the largest particle,
    // makes room for the drawn shapes around them.
    b.Expand(biggest * scale * (renderMode == ParticleRenderMode::StretchedBillboard ? lengthScale + 1 : 1.5f));
    // Trails reach back along the way the particles came.
    if (s->trails.enabled)
        for (int i = 0; i < s->ParticleCount(); ++i) {
            // Trail points are taken as world space, so they join the box after it has been
            // transformed.
            const Vector3* pts = nullptr;
            int n = s->TrailPoints(i, &pts, nullptr);
            for (int j = 0; j < n; ++j) b.Encapsulate(pts[j]);
        }
    return b;
}

void ParticleSystemRenderer::Reserve(int quads) {
    auto q = static_cast<size_t>(std::max(quads, 0));
    if (_positions.capacity() < q * 4) {
        // In doubling steps: a count that rises by a few particles a frame (snow filling its
        // box) would otherwise reallocate every list on every frame.
        q = std::max(q, _positions.capacity() / 2);
        _positions.reserve(q * 4);
        _uvs.reserve(q * 4);
        _colors.reserve(q * 4);
        _indices.reserve(q * 6);
    }
}

void ParticleSystemRenderer::CollectDrawItems(const Camera& camera, DrawList& out) {
    ParticleSystem* s = System();
    if (!s) return;
    const int n = s->ParticleCount();
    if (n == 0) return;
    // The default goes into the list, so later calls find it there. It is added only to an empty
    // list: a null first entry draws nothing, even when a second material is set.
    if (_materials.empty()) _materials.push_back(DefaultMaterial(true));
    Material* material = _materials[0].get();
    Material* trailMaterial = _materials.size() > 1 && _materials[1] ? _materials[1].get() : material;
    if (!material) return;

    const Matrix4 toWorld = s->SimulationToWorld();
    const bool local = s->main.simulationSpace == ParticleSimulationSpace::Local;
    const Transform* camT = camera.GetTransform();
    const Vector3 camPos = camT->Position();
    const Vector3 camForward = camT->Forward();
    const Vector3 camRight = camT->Right(), camUp = camT->Up();
    const Vector3* pos = s->Positions();
    const Vector3* vel = s->Velocities();
    const float* size = s->Sizes();
    const float* rot = s->Rotations();
    const Color* color = s->ParticleColors();
    const float* life = s->RemainingLifetimes();
    const float* startLife = s->StartLifetimes();
    const uint32_t* seed = s->Seeds();
    // Sizes are plain numbers the matrix does not touch, so local particles scale them by the
    // length of its first column, the X axis. The floor keeps the factor above zero.
    const float sizeScale = local ? std::max(glm::length(Vector3(toWorld[0])), 1e-6f) : 1.0f;
    auto worldOf = [&](int i) { return local ? Vector3(toWorld * Vector4(pos[i], 1)) : pos[i]; };
    // The w of 0 leaves the translation out, because a velocity is a direction; positions use 1.
    auto worldVel = [&](int i) { return local ? Vector3(toWorld * Vector4(vel[i], 0)) : vel[i]; };

    // Order: the far ones first, so near ones blend over them.
    _order.resize(static_cast<size_t>(n));
    _keys.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        _order[static_cast<size_t>(i)] = i;
        float key = 0;
        switch (sortMode) {
            // Keys sort ascending, so the depth along the view direction is negated: a particle 10
            // units ahead gets -10 and is drawn before one at 2 units, which gets -2.
            case ParticleSortMode::ByDistance: key = -glm::dot(worldOf(i) - camPos, camForward); break;
            case ParticleSortMode::OldestInFront: key = -(startLife[i] - life[i]); break;
            case ParticleSortMode::YoungestInFront: key = startLife[i] - life[i]; break;
            case ParticleSortMode::None: key = static_cast<float>(i); break;
        }
        _keys[static_cast<size_t>(i)] = key;
    }
    // Only the indices move; the particle arrays stay in place. Without sorting, _order keeps the
    // identity order filled in above.
    if (sortMode != ParticleSortMode::None)
        std::sort(_order.begin(), _order.end(), [&](int a, int b) { return _keys[static_cast<size_t>(a)] < _keys[static_cast<size_t>(b)]; });

    // Texture sheet frames.
    const auto& sheet = s->textureSheetAnimation;
    const int tilesX = std::max(1, sheet.tilesX), tilesY = std::max(1, sheet.tilesY);
    const int frames = tilesX * tilesY;
    auto frameRect = [&](int i, Vector2& uv0, Vector2& uv1) {
        if (!sheet.enabled || frames == 1) {
            uv0 = Vector2(0);
            uv1 = Vector2(1);
            return;
        }
        // With 2 cycles an age of 0.75 becomes 1.5 and wraps to 0.5, halfway through the second
        // run. On a sheet of 8 frames, a curve value of 0.5 then picks frame 4 plus the start
        // frame.
        float age = Clamp01(1.0f - life[i] / startLife[i]);
        // Taken from the particle's seed, so its random choice stays the same from frame to frame
        // instead of flickering.
        float r = static_cast<float>(seed[i] & 0xFFFF) / 65535.0f;
        float f = sheet.frameOverTime.Evaluate(std::fmod(age * static_cast<float>(std::max(1, sheet.cycles)), 1.0f), r);
        int frame = static_cast<int>(std::floor(f * static_cast<float>(frames))) +
                    static_cast<int>(sheet.startFrame.Evaluate(0, r));
        // The remainder of a negative number is negative in C++, so the count is added and wrapped
        // again: -1 of 8 becomes 7.
        frame = ((frame % frames) + frames) % frames;
        int fx = frame % tilesX, fy = frame / tilesX;
        // Frames run left to right, top row first; uvs start at the bottom.
        uv0 = Vector2(static_cast<float>(fx) / tilesX, 1.0f - static_cast<float>(fy + 1) / tilesY);
        uv1 = uv0 + Vector2(1.0f / tilesX, 1.0f / tilesY);
    };

    if (renderMode == ParticleRenderMode::Mesh) {
        Mesh* m = mesh ? mesh.get() : nullptr;
        if (!m) {
            if (!_cubeMesh) _cubeMesh = CreatePrimitiveMesh(PrimitiveType::Cube);
            m = _cubeMesh.get();
        }
        for (int k = 0; k < n; ++k) {
            int i = _order[static_cast<size_t>(k)];
            DrawItem item;
            item.mesh = m;
            item.material = material;
            // Read from right to left: the mesh is scaled, spun about Z, then moved to the
            // particle.
            Matrix4 w = glm::translate(Matrix4(1.0f), worldOf(i)) *
                        glm::mat4_cast(glm::angleAxis(glm::radians(rot[i]), Vector3(0, 0, 1)));
            item.world = glm::scale(w, Vector3(size[i] * sizeScale));
            item.tint = color[i];
            item.renderer = this;
            item.castShadows = false;
            out.Add(item);
        }
        return;
    }

    _positions.clear();
    _uvs.clear();
    _colors.clear();
    _indices.clear();
    _trailIndices.clear();
    Reserve(n);
    // The view's height one unit ahead; a perspective view grows with depth, an orthographic one
    // does not. At 60 degrees it is about 1.155, so at depth 10 a maxParticleSize of 0.5 caps half
    // at about 2.89.
    const float viewHeightAtOne =
        camera.Orthographic() ? 2 * camera.OrthographicSize() : 2 * std::tan(glm::radians(camera.FieldOfView()) * 0.5f);
    for (int k = 0; k < n; ++k) {
        int i = _order[static_cast<size_t>(k)];
        Vector3 c = worldOf(i);
        float half = 0.5f * size[i] * sizeScale;
        if (maxParticleSize > 0) {
            // The floor keeps the cap positive for centres at or behind the camera plane.
            float depth = camera.Orthographic() ? 1.0f : std::max(glm::dot(c - camPos, camForward), 1e-3f);
            half = std::min(half, 0.5f * maxParticleSize * viewHeightAtOne * depth);
        }
        // Written as a negation so that a NaN size is skipped too, not just zero and negative
        // ones.
        if (!(half > 0)) continue;
        Vector3 right, up;
        if (renderMode == ParticleRenderMode::StretchedBillboard) {
            Vector3 v = worldVel(i);
            Vector3 toCam = glm::normalize(camPos - c);
            // Drops the part of the motion that runs along the line of sight, leaving the
            // direction seen on screen.
            Vector3 along = v - toCam * glm::dot(v, toCam);
            float speed = glm::length(v);
            // A particle at rest, or moving straight along the line of sight, has no such
            // direction, and normalizing a near-zero vector would give garbage.
            if (glm::length(along) < 1e-5f) along = camUp;
            along = glm::normalize(along);
            float length = half * 2 * lengthScale + speed * velocityScale;
            Vector3 side = glm::normalize(glm::cross(along, toCam));
            // Head at the particle, tail behind it.
            c -= along * (0.5f * length - half);
            up = along * (0.5f * length);
            right = side * half;
        } else {
            float a = glm::radians(rot[i]);
            float ca = std::cos(a), sa = std::sin(a);
            // Turns the camera's axes in their own plane: at 90 degrees right becomes camUp and up
            // becomes -camRight.
            right = (camRight * ca + camUp * sa) * half;
            up = (camUp * ca - camRight * sa) * half;
        }
        Vector2 uv0, uv1;
        frameRect(i, uv0, uv1);
        // Taken from the vertex count, not from k, because skipped particles leave no vertices.
        auto base = static_cast<uint32_t>(_positions.size());
        _positions.push_back(c - right - up);
        _positions.push_back(c + right - up);
        _positions.push_back(c + right + up);
        _positions.push_back(c - right + up);
        _uvs.push_back(Vector2(uv0.x, uv0.y));
        _uvs.push_back(Vector2(uv1.x, uv0.y));
        _uvs.push_back(Vector2(uv1.x, uv1.y));
        _uvs.push_back(Vector2(uv0.x, uv1.y));
        for (int v = 0; v < 4; ++v) _colors.push_back(color[i]);
        for (uint32_t idx : {0u, 1u, 2u, 0u, 2u, 3u}) _indices.push_back(base + idx);
    }

    // Trails: a ribbon through each particle's points, facing the camera, narrowing to the tail.
    if (s->trails.enabled) {
        const auto& tr = s->trails;
        for (int k = 0; k < n; ++k) {
            int i = _order[static_cast<size_t>(k)];
            const Vector3* pts = nullptr;
            int count = s->TrailPoints(i, &pts, nullptr);
            if (count < 1) continue;
            // The points, then the particle itself as the head.
            auto point = [&](int j) { return j < count ? pts[j] : worldOf(i); };
            const int total = count + 1;
            auto base = static_cast<uint32_t>(_positions.size());
            for (int j = 0; j < total; ++j) {
                Vector3 p = point(j);
                // Inner points use the line between their two neighbours, which smooths the bends;
                // the clamped indices make the two ends use their single neighbour.
                Vector3 dir = point(std::min(j + 1, total - 1)) - point(std::max(j - 1, 0));
                Vector3 toCam = camPos - p;
                Vector3 side = glm::cross(dir, toCam);
                float len = glm::length(side);
                // The cross product vanishes when points coincide or the ribbon runs straight at
                // the camera; camRight then still gives it a width.
                side = len > 1e-6f ? side / len : camRight;
                // count is at least 1 here, so total is at least 2 and the division is by at least
                // 1.
                float u = 1.0f - static_cast<float>(j) / static_cast<float>(total - 1);  // 0 head .. 1 tail
                float width = 0.5f * size[i] * sizeScale * tr.widthOverTrail.Evaluate(u, 1);
                Color c = tr.colorOverTrail.Evaluate(u, 1);
                if (tr.inheritParticleColor) c = Color(c.r * color[i].r, c.g * color[i].g, c.b * color[i].b, c.a * color[i].a);
                c.a *= 1.0f - u;  // fades toward the tail
                _positions.push_back(p - side * width);
                _positions.push_back(p + side * width);
                _uvs.push_back(Vector2(u, 0));
                _uvs.push_back(Vector2(u, 1));
                _colors.push_back(c);
                _colors.push_back(c);
                if (j > 0) {
                    uint32_t a = base + static_cast<uint32_t>(2 * (j - 1));
                    // Joins the previous pair of vertices to this one with two triangles. Three
                    // stored points plus the head make 8 vertices and 18 indices.
                    for (uint32_t idx : {a, a + 1, a + 3, a, a + 3, a + 2}) _trailIndices.push_back(idx);
                }
            }
        }
    }
    if (_indices.empty() && _trailIndices.empty()) return;

    // Both index lists are emptied before the vertices change, as indices from a larger earlier
    // fill could point past the end of a shorter vertex array.
    _mesh->SetIndices(nullptr, 0, MeshTopology::Triangles, 0);
    _mesh->SetIndices(nullptr, 0, MeshTopology::Triangles, 1);
    _mesh->SetVertices(_positions.data(), _positions.size());
    _mesh->SetUVs(_uvs.data(), _uvs.size());
    _mesh->SetColors(_colors.data(), _colors.size());
    _mesh->SetIndices(_indices.data(), _indices.size(), MeshTopology::Triangles, 0);
    _mesh->SetIndices(_trailIndices.data(), _trailIndices.size(), MeshTopology::Triangles, 1);
    for (int sub = 0; sub < 2; ++sub) {
        if ((sub == 0 ? _indices : _trailIndices).empty()) continue;
        DrawItem item;
        item.mesh = _mesh.get();
        item.subMesh = sub;
        item.material = sub == 0 ? material : trailMaterial;
        // The vertices are already in world space, so the object's own transform must not be
        // applied again.
        item.world = Matrix4(1.0f);
        item.renderer = this;
        item.castShadows = false;
        out.Add(item);
    }
}

}  // namespace hearth

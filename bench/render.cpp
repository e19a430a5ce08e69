// Renderer figures at 1280x720 on the offscreen software rasterizer: a street-like frame of
// 2,000 objects (20 meshes, 4 materials, one shadowed light, fog, 20 outlined; scenery with a
// coarser distant level of detail), its draw calls, and heap allocations per frame in steady
// state; the yardstick of 2,000 plain lit cubes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <string>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Gl.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Light.h"
#include "engine/render/Outline.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

using namespace hearth;

namespace {

// 20 distinct low-poly meshes, the kind a street is made of (houses, pines, lamps, fences,
// rocks; 12 to about 150 triangles, like the game's own models): five kinds in four sizes.
// Every part of the street stands on the ground or on another part, below the camera: faces
// that look down are never seen, and the merged models leave them out.
MeshPtr Merge(const std::vector<std::pair<MeshPtr, Matrix4>>& parts, const char* name) {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    for (const auto& [m, mtx] : parts) {
        const uint32_t base = static_cast<uint32_t>(v.size());
        for (size_t i = 0; i < m->Vertices().size(); ++i) {
            v.push_back(Vector3(mtx * Vector4(m->Vertices()[i], 1)));
            n.push_back(glm::normalize(Vector3(mtx * Vector4(m->Normals()[i], 0))));
            uv.push_back(m->UVs()[i]);
        }
        const auto& t = m->GetTriangles();
        for (size_t i = 0; i + 2 < t.size(); i += 3) {
            const Vector3 face = glm::cross(v[base + t[i + 1]] - v[base + t[i]], v[base + t[i + 2]] - v[base + t[i]]);
            if (glm::length(face) > 0 && glm::normalize(face).y < -0.9f) continue;  // faces down
            idx.insert(idx.end(), {base + t[i], base + t[i + 1], base + t[i + 2]});
        }
    }
    auto out = std::make_shared<Mesh>(name);
    out->SetVertices(std::move(v));
    out->SetNormals(std::move(n));
    out->SetUVs(std::move(uv));
    out->SetTriangles(std::move(idx));
    return out;
}

// `segments`: of the round parts (cones, cylinders, the rock); the distant stand-ins have
// fewer.
std::vector<MeshPtr> StreetMeshes(int segments = 8) {
    std::vector<MeshPtr> meshes;
    const Matrix4 id(1);
    for (int size = 0; size < 4; ++size) {
        const float k = 1.0f + 0.25f * static_cast<float>(size);
        auto cube = CreatePrimitiveMesh(PrimitiveType::Cube);
        auto cone = CreatePrimitiveMesh(PrimitiveType::Cone, segments);
        auto cyl = CreatePrimitiveMesh(PrimitiveType::Cylinder, segments);
        // A house: walls and a roof.
        meshes.push_back(Merge({{cube, glm::scale(id, {k, 1, 1})},
                                {cone, glm::scale(glm::translate(id, {0, 0.8f, 0}), {k * 1.3f, 0.6f, 1.3f})},
                                {cube, glm::scale(glm::translate(id, {0.3f * k, 1.1f, 0}), {0.15f, 0.4f, 0.15f})}},
                               "House"));
        // A pine: a trunk and three tiers.
        meshes.push_back(Merge({{cyl, glm::scale(id, {0.15f, 0.3f, 0.15f})},
                                {cone, glm::scale(glm::translate(id, {0, 0.6f, 0}), {k, 0.8f, k})},
                                {cone, glm::scale(glm::translate(id, {0, 1.1f, 0}), {k * 0.75f, 0.7f, k * 0.75f})},
                                {cone, glm::scale(glm::translate(id, {0, 1.55f, 0}), {k * 0.5f, 0.6f, k * 0.5f})}},
                               "Pine"));
        // A lamp: a post and a head.
        meshes.push_back(Merge({{cyl, glm::scale(id, {0.08f, 1.2f * k, 0.08f})},
                                {cube, glm::scale(glm::translate(id, {0, 1.25f * k, 0}), {0.3f, 0.3f, 0.3f})}},
                               "Lamp"));
        // A fence: two posts and two rails.
        meshes.push_back(Merge({{cube, glm::scale(glm::translate(id, {-k, 0, 0}), {0.1f, 1, 0.1f})},
                                {cube, glm::scale(glm::translate(id, {k, 0, 0}), {0.1f, 1, 0.1f})},
                                {cube, glm::scale(glm::translate(id, {0, 0.3f, 0}), {2 * k, 0.08f, 0.05f})},
                                {cube, glm::scale(glm::translate(id, {0, -0.2f, 0}), {2 * k, 0.08f, 0.05f})}},
                               "Fence"));
        // A snowy rock.
        meshes.push_back(Merge({{CreatePrimitiveMesh(PrimitiveType::Sphere, std::max(segments - 2, 3)), glm::scale(id, {k, 0.6f, 0.8f})}}, "Rock"));
    }
    return meshes;
}

struct Street {
    std::shared_ptr<Window> window;
    Camera* camera = nullptr;
    bool ok = false;

    // bare: 2,000 lit cubes and nothing else (no shadows, sky, fog or outlines), the yardstick
    // the street frame is measured against on the same machine.
    // gles: on an OpenGL ES 3.0 context (as phones have); no street when none can be made.
    explicit Street(bool bare = false, bool gles = false) {
        window = std::make_shared<Window>();
        WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.offscreen = true;
        o.vsync = false;
        o.gles = gles;
        if (!window->Open(o) || window->IsGles() != gles) return;
        Engine::AddSubsystem(window);
        ok = true;
        RenderSettings& rs = RenderSettings::Get();
        rs.fog = !bare;
        rs.fogStartDistance = 60;
        rs.fogEndDistance = 240;
        rs.starDensity = 0.05f;
        rs.moonSize = 0.04f;
        SceneObject* cam = SceneObject::Create("Camera");
        cam->SetTag("MainCamera");
        cam->GetTransform()->SetPosition({0, 1, -58});
        cam->GetTransform()->SetEulerAngles({7, 0, 0});
        camera = cam->AddComponent<Camera>();
        camera->SetFieldOfView(40);
        camera->SetFarClipPlane(600);
        if (bare) camera->SetClearFlags(CameraClearFlags::SolidColor);
        SceneObject* sun = SceneObject::Create("Light");
        sun->GetTransform()->SetEulerAngles({38, 28, 0});
        sun->AddComponent<Light>()->SetShadows(bare ? LightShadows::None : LightShadows::Soft);
        auto meshes = StreetMeshes();
        // Scenery far away is a few pixels tall: drawn with coarser round parts.
        auto distant = StreetMeshes(4);
        // The yardstick draws plain cubes (12 triangles), instanced.
        const MeshPtr cube = CreatePrimitiveMesh(PrimitiveType::Cube);
        std::vector<MaterialPtr> materials;
        for (int i = 0; i < 4; ++i) {
            auto m = std::make_shared<Material>("Standard");
            m->SetColor(Color(0.3f + 0.15f * static_cast<float>(i), 0.5f, 0.8f - 0.15f * static_cast<float>(i)));
            materials.push_back(m);
        }
        Random::InitState(7);
        // A street 240 units long and 120 deep in front of the camera: houses (boxes) in a row
        // with their outlines, scenery scattered behind and in front.
        for (int i = 0; i < 2000; ++i) {
            SceneObject* o = SceneObject::Create("Object");
            int mi = i % 20;
            o->AddComponent<MeshFilter>()->SetSharedMesh(bare ? cube : meshes[static_cast<size_t>(mi)]);
            o->AddComponent<MeshRenderer>()->SetSharedMaterial(materials[static_cast<size_t>(mi % 4)]);
            Transform* t = o->GetTransform();
            if (i < 20) {
                t->SetPosition({-60.0f + static_cast<float>(i) * 6.5f, -16, 0});
                t->SetLocalScale({4, 8, 4});
                if (!bare) o->AddComponent<Outline>();
            } else {
                t->SetPosition({Random::Range(-80.0f, 80.0f), Random::Range(-20.0f, -14.0f), Random::Range(-20.0f, 120.0f)});
                t->SetEulerAngles({0, Random::Range(0.0f, 360.0f), 0});
                t->SetLocalScale(Vector3(Random::Range(0.6f, 1.6f)));
                if (!bare) {
                    SceneObject* low = SceneObject::Create("Distant");
                    low->GetTransform()->SetParent(t, false);
                    low->AddComponent<MeshFilter>()->SetSharedMesh(distant[static_cast<size_t>(mi)]);
                    low->AddComponent<MeshRenderer>()->SetSharedMaterial(materials[static_cast<size_t>(mi % 4)]);
                    std::vector<LOD> lods(2);
                    lods[0].screenRelativeHeight = 0.05f;  // 36 pixels at 720 lines
                    lods[0].renderers = {Ref<Renderer>(o->GetComponent<MeshRenderer>())};
                    lods[1].renderers = {Ref<Renderer>(low->GetComponent<MeshRenderer>())};
                    o->AddComponent<LODGroup>()->SetLODs(std::move(lods));
                }
            }
        }
        if (bare) {
            Engine::StepFrames(3, 1.0f / 60);
            gl::Finish();
            return;
        }
        SceneObject* ground = SceneObject::Create("Ground");
        ground->AddComponent<MeshFilter>()->SetSharedMesh(CreatePrimitiveMesh(PrimitiveType::Plane));
        ground->AddComponent<MeshRenderer>()->SetSharedMaterial(materials[0]);
        ground->GetTransform()->SetPosition({0, -20, 50});
        ground->GetTransform()->SetLocalScale({30, 1, 20});
        Engine::StepFrames(3, 1.0f / 60);  // upload everything once
        gl::Finish();
    }
};

// CPU time of the whole process (the rasterizer's threads included), in milliseconds: steadier
// than wall time on a shared machine.
double ProcessCpuMs() {
    // Adds user and system time, seconds times 1,000 plus microseconds over 1,000: 2 s and 500,000
    // us give 2,500 ms. Only the difference between two calls matters. With several threads busy
    // it can exceed the wall time of the same stretch.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

// Draws a frame per iteration, waiting for the rasterizer each time (its work is part of the
// frame), and reports ms_per_frame_<name> and cpu_ms_per_frame_<name>.
void TimeFrames(benchmark::State& state, const std::string& name) {
    auto start = bench::Clock::now();
    const double cpuStart = ProcessCpuMs();
    for (auto _ : state) {
        Engine::Step(1.0f / 60);
        gl::Finish();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ms_per_frame_" + name] = bench::NanosecondsSince(start) / frames / 1e6;
    state.counters["cpu_ms_per_frame_" + name] = (ProcessCpuMs() - cpuStart) / frames;
}

// Arg 1: with the anti-aliasing pass (its cost is the difference to arg 0 in the same run).
void BM_StreetFrame(benchmark::State& state) {
    bench::World fresh("render");
    Street street;
    if (!street.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool smoothed = state.range(0) != 0;
    RenderSettings::Get().antiAliasing = smoothed;
    Engine::StepFrames(2, 1.0f / 60);
    gl::Finish();
    TimeFrames(state, smoothed ? "street_antialiased" : "street");
    if (smoothed) return;
    state.counters["draw_calls_street"] = RenderSystem::Get().Stats().drawCalls;
    state.counters["shadow_draw_calls_street"] = RenderSystem::Get().Stats().shadowDrawCalls;
    state.counters["instances_street"] = RenderSystem::Get().Stats().instances;
    state.counters["triangles_street"] = RenderSystem::Get().Stats().triangles;
}
BENCHMARK(BM_StreetFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same street frame on OpenGL ES 3.0 (Mesa's software rasterizer behind both), to set
// against ms_per_frame_street of the same run.
void BM_StreetFrameGles(benchmark::State& state) {
    bench::World fresh("render-gles");
    Street street(false, true);
    if (!street.ok) {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    RenderSettings::Get().antiAliasing = false;
    Engine::StepFrames(2, 1.0f / 60);
    gl::Finish();
    TimeFrames(state, "street_gles");
}
BENCHMARK(BM_StreetFrameGles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareCubesFrame(benchmark::State& state) {
    bench::World fresh("render-bare");
    Street street(true);
    if (!street.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    TimeFrames(state, "bare_cubes");
    state.counters["triangles_bare_cubes"] = RenderSystem::Get().Stats().triangles;
}
BENCHMARK(BM_BareCubesFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// An interface-like overlay: a few hundred quads of two textures with a clip rectangle.
struct Hud : OverlayDrawer {
    Texture2DPtr a = std::make_shared<Texture2D>(8, 8), b = std::make_shared<Texture2D>(8, 8);
    void DrawOverlay(OverlayBatch& batch) override {
        for (int i = 0; i < 300; ++i) {
            // Thirty columns by ten rows at a pitch of 40, each quad 30 wide. The last, i = 299,
            // starts at (1160, 360) and ends at (1190, 390), inside the 1280x720 window.
            float x = static_cast<float>(i % 30) * 40, y = static_cast<float>(i / 30) * 40;
            // The clip starts at quad 150 and the texture changes at 200, so the overlay falls
            // into three runs: first texture unclipped, first texture clipped, second texture
            // clipped. From row 5 on, columns 16 and up start at x = 640 or beyond, outside the
            // clip.
            if (i == 150) batch.SetClipRect(Rect{0, 0, 640, 720});
            batch.DrawQuad(i < 200 ? a.get() : b.get(), {x, y}, {x + 30, y + 30}, Color(1, 1, 1, 0.8f));
        }
    }
};

void BM_RenderAllocations(benchmark::State& state) {
    bench::World fresh("render-allocs");
    Street street;
    if (!street.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Hud hud;
    // The render system is handed the address of a local, so it must be removed before hud goes
    // out of scope. The early return above comes before this call and has nothing to undo.
    RenderSystem::Get().AddOverlay(&hud);
    // Ten frames with the overlay in place let buffers grow before the count begins; Street's own
    // warm-up ran without it.
    Engine::StepFrames(10, 1.0f / 60);
    long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        Engine::Step(1.0f / 60);
        ++frames;
    }
    gl::Finish();
    // The right side of an assignment is evaluated first, so the count is read before the new
    // counter entry allocates. The Finish above falls within the count.
    state.counters["allocs_per_frame_render"] =
        static_cast<double>(bench::Allocations() - before) / static_cast<double>(frames);
    RenderSystem::Get().RemoveOverlay(&hud);
}
// A fixed 60 frames keeps the divisor the same on every run: one stray allocation shows as about
// 0.017 per frame.
BENCHMARK(BM_RenderAllocations)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();

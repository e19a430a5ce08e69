#include "engine/terrain/Terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"

namespace hearth {

namespace {

// A cheap hash of a grid cell to 0..1, stable from run to run.
float Hash01(uint32_t x, uint32_t z, uint32_t salt) {
    uint32_t h = x * 0x8da6b343u ^ z * 0xd8163841u ^ salt * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff);
}

// A tuft of pale blades on a clear card, drawn once: used by grass kinds without a texture.
std::shared_ptr<Texture2D> DefaultGrassTexture() {
    static std::weak_ptr<Texture2D> cached;
    if (auto t = cached.lock()) return t;
    constexpr int S = 64;
    auto tex = std::make_shared<Texture2D>(S, S, true, false);
    std::vector<Color32> px(static_cast<size_t>(S * S), Color32{255, 255, 255, 0});
    for (int b = 0; b < 9; ++b) {
        const float base = 8.0f + static_cast<float>(b) * 6.0f + (Hash01(static_cast<uint32_t>(b), 1, 7) - 0.5f) * 4.0f;
        const float lean = (Hash01(static_cast<uint32_t>(b), 2, 7) - 0.5f) * 18.0f;
        const float tall = 34.0f + Hash01(static_cast<uint32_t>(b), 3, 7) * 28.0f;
        for (int y = 0; y < static_cast<int>(tall) && y < S; ++y) {
            const float t = static_cast<float>(y) / tall;
            const float cx = base + lean * t * t;
            const float half = 2.2f * (1.0f - t) + 0.3f;
            for (int x = static_cast<int>(cx - half - 1); x <= static_cast<int>(cx + half + 1); ++x) {
                if (x < 0 || x >= S) continue;
                const float cover = std::clamp(half + 0.5f - std::fabs(static_cast<float>(x) + 0.5f - cx), 0.0f, 1.0f);
                Color32& p = px[static_cast<size_t>(y * S + x)];
                const uint8_t shade = static_cast<uint8_t>(190 + 65 * t);
                p = Color32{shade, shade, shade, std::max(p.a, static_cast<uint8_t>(cover * 255))};
            }
        }
    }
    tex->SetPixels32(std::move(px));
    tex->SetWrapMode(TextureWrapMode::Clamp);
    tex->Apply();
    cached = tex;
    return tex;
}

Color MeanColour(const Texture2DPtr& texture) {
    if (!texture) return Color(1, 1, 1, 1);
    const auto& px = texture->GetPixels32();
    if (px.empty()) return Color(1, 1, 1, 1);
    double r = 0, g = 0, b = 0;
    const size_t step = std::max<size_t>(1, px.size() / 4096);
    size_t n = 0;
    for (size_t i = 0; i < px.size(); i += step, ++n) r += px[i].r, g += px[i].g, b += px[i].b;
    const double d = 255.0 * static_cast<double>(n);
    return Color(static_cast<float>(r / d), static_cast<float>(g / d), static_cast<float>(b / d), 1);
}

}  // namespace

// ----- Terrain -----

void Terrain::SetTerrainData(TerrainDataPtr data) {
    _data = std::move(data);
    Flush();
}

void Terrain::DeclareFields(FieldList& f) {
    f("_data", _data)("_lodDistance", _lodDistance)("_detailDistance", _detailDistance)("_detailDensity", _detailDensity)(
        "_treeDistance", _treeDistance)("_drawTreesAndFoliage", _drawTreesAndFoliage);
}

void Terrain::OnEnabled() { Flush(); }
void Terrain::OnLateUpdate() { Flush(); }

Vector3 Terrain::GetPosition() const { return GetTransform()->Position(); }

Vector3 Terrain::WorldToNormalised(const Vector3& worldPosition) const {
    if (!_data) return Vector3(0);
    const Vector3 local = worldPosition - GetPosition();
    const Vector3& s = _data->Size();
    return Vector3(local.x / s.x, local.y / s.y, local.z / s.z);
}

float Terrain::SampleHeight(const Vector3& worldPosition) const {
    if (!_data) return 0;
    const Vector3 n = WorldToNormalised(worldPosition);
    if (!(n.x >= 0 && n.x <= 1 && n.z >= 0 && n.z <= 1)) return 0;
    return _data->GetInterpolatedHeight(n.x, n.z);
}

Vector3 Terrain::TreeWorldPosition(const TreeInstance& tree) const {
    if (!_data) return GetPosition();
    const Vector3& s = _data->Size();
    return GetPosition() + Vector3(tree.position.x * s.x, _data->GetInterpolatedHeight(tree.position.x, tree.position.z),
                                   tree.position.z * s.z);
}

void Terrain::Flush() {
    auto* collider = GetSceneObject() ? GetSceneObject()->GetComponent<HeightFieldCollider>() : nullptr;
    if (!collider) return;
    if (!_data) {
        if (_colliderData) collider->SetField(nullptr);
        _colliderData = nullptr;
        return;
    }
    if (_colliderData == _data.get() && _colliderVersion == _data->HeightsVersion() && _colliderSize == _data->Size()) return;
    auto field = std::make_shared<HeightField>();
    const int res = _data->HeightmapResolution();
    field->width = field->depth = res;
    field->spacing = _data->HeightmapScale();
    field->maxHeight = _data->Size().y;
    field->heights = _data->RawHeights();
    for (float& h : field->heights) h *= field->maxHeight;
    collider->SetField(std::move(field));
    _colliderData = _data.get();
    _colliderVersion = _data->HeightsVersion();
    _colliderSize = _data->Size();
}

// ----- TerrainRenderer -----

void TerrainRenderer::DeclareFields(FieldList& f) { Renderer::DeclareFields(f); }

Terrain* TerrainRenderer::Owner() const {
    if (!_terrain) _terrain = GetSceneObject()->GetComponent<Terrain>();
    return _terrain.Get();
}

Bounds TerrainRenderer::WorldBounds() const {
    Terrain* t = Owner();
    if (!t || !t->GetTerrainData()) return Bounds(GetTransform()->Position(), Vector3(0));
    const Vector3& s = t->GetTerrainData()->Size();
    Bounds local = Bounds::FromMinMax(Vector3(0, 0, 0), Vector3(s.x, s.y + _treeReach, s.z));
    return local.Transformed(GetTransform()->LocalToWorldMatrix());
}

MaterialPtr TerrainRenderer::SurfaceMaterial() {
    if (!_materials.empty() && _materials[0]) return _materials[0];
    auto m = std::make_shared<Material>("Nature/Terrain");
    m->SetName("Terrain");
    m->SetFloat("_Glossiness", 0.25f);
    SetSharedMaterial(m);
    return m;
}

MaterialPtr TerrainRenderer::GrassMaterial() {
    if (_grass) return _grass;
    _grass = std::make_shared<Material>("Standard");
    _grass->SetName("Terrain grass");
    _grass->ApplyBlendMode(BlendMode::Cutout);
    _grass->SetFloat("_Cutoff", 0.4f);
    _grass->SetFloat("_Glossiness", 0.1f);
    _grass->SetMainTexture(DefaultGrassTexture());
    return _grass;
}

void TerrainRenderer::UpdateWeightTexture(const TerrainData& data) {
    const int res = data.AlphamapResolution();
    if (!_weights || _weights->Width() != res) _weights = std::make_shared<Texture2D>(res, res, false, true);
    _weights->SetName("Terrain weights");
    _weights->SetWrapMode(TextureWrapMode::Clamp);
    const int layers = data.AlphamapLayers();
    const AlphaMaps maps = data.GetAlphamaps(0, 0, res, res);
    std::vector<Color32> px(static_cast<size_t>(res) * static_cast<size_t>(res));
    for (int z = 0; z < res; ++z)
        for (int x = 0; x < res; ++x) {
            uint8_t w[4] = {0, 0, 0, 0};
            for (int l = 0; l < std::min(layers, 4); ++l)
                w[l] = static_cast<uint8_t>(std::lround(std::clamp(maps.At(x, z, l), 0.0f, 1.0f) * 255.0f));
            px[static_cast<size_t>(z) * static_cast<size_t>(res) + static_cast<size_t>(x)] = Color32{w[0], w[1], w[2], w[3]};
        }
    _weights->SetPixels32(std::move(px));
    _weights->Apply(false);
    MaterialPtr m = SurfaceMaterial();
    m->SetMainTexture(_weights);
    const auto& list = data.TerrainLayers();
    for (int l = 0; l < 4; ++l) {
        Color c(1, 1, 1, 1);
        if (l < static_cast<int>(list.size())) {
            const TerrainLayer& layer = list[static_cast<size_t>(l)];
            const Color mean = MeanColour(layer.diffuseTexture);
            c = Color(mean.r * layer.tint.r, mean.g * layer.tint.g, mean.b * layer.tint.b, 1);
        }
        c.a = 1;
        static const int IDS[4] = {Shader::PropertyToID("_LayerColor0"), Shader::PropertyToID("_LayerColor1"),
                                   Shader::PropertyToID("_LayerColor2"), Shader::PropertyToID("_LayerColor3")};
        m->SetColor(IDS[l], c);
    }
    if (layers > 4)
        Log::Warning("TerrainRenderer: the surface blends the first 4 of its " + std::to_string(layers) + " layers");
}

void TerrainRenderer::Sync(const TerrainData& data) {
    const int n = data.ChunkCount();
    if (_syncedData != &data || n != _chunkCount) {
        _chunks.assign(static_cast<size_t>(n) * static_cast<size_t>(n), Chunk{});
        _chunkCount = n;
        _syncedData = &data;
        _treeVersion = 0;
        _alphaVersion = 0;
    }
    if (_alphaVersion != data.AlphamapVersion()) {
        UpdateWeightTexture(data);
        _alphaVersion = data.AlphamapVersion();
    }
    if (_treeVersion != data.TreeVersion()) {
        BuildTreeKinds(data);
        for (Chunk& c : _chunks) c.trees.clear();
        const auto& trees = data.TreeInstances();
        for (size_t i = 0; i < trees.size(); ++i) {
            const int cx = std::clamp(static_cast<int>(trees[i].position.x * static_cast<float>(n)), 0, n - 1);
            const int cz = std::clamp(static_cast<int>(trees[i].position.z * static_cast<float>(n)), 0, n - 1);
            _chunks[static_cast<size_t>(cz) * static_cast<size_t>(n) + static_cast<size_t>(cx)].trees.push_back(static_cast<int>(i));
        }
        _treeVersion = data.TreeVersion();
    }
}

void TerrainRenderer::BuildTreeKinds(const TerrainData& data) {
    _treeKinds.clear();
    _treeReach = 0;
    for (const TreePrototype& p : data.TreePrototypes()) {
        TreeKind kind;
        SceneObject* prefab = p.prefab.Get();
        if (prefab) {
            const Matrix4 toRoot = glm::inverse(prefab->GetTransform()->LocalToWorldMatrix());
            Bounds all;
            bool any = false;
            for (MeshRenderer* r : prefab->GetComponentsInChildren<MeshRenderer>(true)) {
                Mesh* mesh = r->CurrentMesh();
                if (!mesh) continue;
                auto* filter = r->GetSceneObject()->GetComponent<MeshFilter>();
                const Matrix4 local = toRoot * r->GetTransform()->LocalToWorldMatrix();
                const auto& mats = r->SharedMaterials();
                for (int s = 0; s < std::max(mesh->SubMeshCount(), 1); ++s) {
                    TreePart part;
                    part.mesh = mesh;
                    part.keepMesh = filter ? filter->SharedMesh() : nullptr;
                    part.subMesh = s;
                    part.material = mats.empty() ? nullptr : mats[std::min(static_cast<size_t>(s), mats.size() - 1)];
                    part.local = local;
                    part.castShadows = r->ShadowCasting() != ShadowCastingMode::Off;
                    if (part.material) kind.parts.push_back(part);
                }
                Bounds b = mesh->GetBounds().Transformed(local);
                if (!any) all = b, any = true;
                else all.Encapsulate(b);
            }
            if (any) kind.height = all.Max().y;
        }
        if (kind.parts.empty())
            Log::Warning("TerrainRenderer: tree prototype '" + (prefab ? prefab->GetName() : std::string("(none)")) +
                         "' has no mesh renderers; its trees are not drawn");
        _treeReach = std::max(_treeReach, kind.height * 1.5f);
        _treeKinds.push_back(std::move(kind));
    }
}

void TerrainRenderer::UpdateChunkBounds(const TerrainData& data, Chunk& c, int cx, int cz) {
    const int C = TerrainData::CHUNK_CELLS;
    const auto& h = data.RawHeights();
    const int res = data.HeightmapResolution();
    float lo = 1, hi = 0;
    for (int z = cz * C; z <= (cz + 1) * C; ++z)
        for (int x = cx * C; x <= (cx + 1) * C; ++x) {
            const float v = h[static_cast<size_t>(z) * static_cast<size_t>(res) + static_cast<size_t>(x)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const Vector2 step = data.HeightmapScale();
    const float sy = data.Size().y;
    c.bounds = Bounds::FromMinMax(Vector3(static_cast<float>(cx * C) * step.x, lo * sy - 1.0f, static_cast<float>(cz * C) * step.y),
                                  Vector3(static_cast<float>((cx + 1) * C) * step.x, hi * sy + 0.5f, static_cast<float>((cz + 1) * C) * step.y));
    c.boundsVersion = data.ChunkVersion(cx, cz);
}

// A chunk's meshes are made around its own corner and drawn with it as their origin: the
// renderer orders opaque draws front to back by that origin, so near chunks fill the depth
// buffer first and hide what lies behind them (hills and the far shore cost no shading twice).
static Vector3 ChunkOrigin(const TerrainData& data, int cx, int cz) {
    const Vector2 scale = data.HeightmapScale();
    const int C = TerrainData::CHUNK_CELLS;
    return {static_cast<float>(cx * C) * scale.x, 0.0f, static_cast<float>(cz * C) * scale.y};
}

void TerrainRenderer::BuildChunkMesh(const TerrainData& data, int cx, int cz, int lod) {
    Chunk& c = _chunks[static_cast<size_t>(cz) * static_cast<size_t>(_chunkCount) + static_cast<size_t>(cx)];
    const int C = TerrainData::CHUNK_CELLS;
    const int step = 1 << lod;
    const int n = C / step;  // cells a side at this level
    const int res = data.HeightmapResolution();
    const Vector2 scale = data.HeightmapScale();
    const float sy = data.Size().y;
    const float inv = 1.0f / static_cast<float>(res - 1);
    const int x0 = cx * C, z0 = cz * C;
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    const size_t grid = static_cast<size_t>(n + 1) * static_cast<size_t>(n + 1);
    pos.reserve(grid + static_cast<size_t>(4 * (n + 1)));
    nrm.reserve(pos.capacity());
    uv.reserve(pos.capacity());
    auto sample = [&](int x, int z) {
        const float h = data.GetHeightNormalised(x, z) * sy;
        // The normal from the neighbouring samples (central differences).
        const float hl = data.GetHeightNormalised(x - 1, z) * sy, hr = data.GetHeightNormalised(x + 1, z) * sy;
        const float hd = data.GetHeightNormalised(x, z - 1) * sy, hu = data.GetHeightNormalised(x, z + 1) * sy;
        const float dx = static_cast<float>(std::min(x + 1, res - 1) - std::max(x - 1, 0)) * scale.x;
        const float dz = static_cast<float>(std::min(z + 1, res - 1) - std::max(z - 1, 0)) * scale.y;
        pos.emplace_back(static_cast<float>(x - x0) * scale.x, h, static_cast<float>(z - z0) * scale.y);
        nrm.push_back(glm::normalize(Vector3(-(hr - hl) / dx, 1.0f, -(hu - hd) / dz)));
        uv.emplace_back((static_cast<float>(x) + 0.5f) * inv, (static_cast<float>(z) + 0.5f) * inv);
    };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) sample(x0 + i * step, z0 + j * step);
    std::vector<uint32_t> idx;
    idx.reserve(static_cast<size_t>(n * n * 6 + n * 4 * 6));
    auto at = [n](int i, int j) { return static_cast<uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const uint32_t a = at(i, j), b = at(i + 1, j), cc = at(i, j + 1), d = at(i + 1, j + 1);
            // Split along (0, 0)-(1, 1), as the collider and the height queries are.
            idx.insert(idx.end(), {a, cc, d, a, d, b});
        }
    // Skirts: each edge hangs a strip below it, so neighbours at another level of detail show
    // no gap between them.
    const float skirt = std::max(scale.x, scale.y) * static_cast<float>(step) * 1.5f + 0.5f;
    auto skirtEdge = [&](auto edgeIndex, bool flip) {
        const uint32_t first = static_cast<uint32_t>(pos.size());
        for (int k = 0; k <= n; ++k) {
            const uint32_t src = edgeIndex(k);
            pos.push_back(pos[src] - Vector3(0, skirt, 0));
            nrm.push_back(nrm[src]);
            uv.push_back(uv[src]);
        }
        for (int k = 0; k < n; ++k) {
            const uint32_t t0 = edgeIndex(k), t1 = edgeIndex(k + 1), b0 = first + static_cast<uint32_t>(k),
                           b1 = first + static_cast<uint32_t>(k + 1);
            if (flip) idx.insert(idx.end(), {t0, t1, b1, t0, b1, b0});
            else idx.insert(idx.end(), {t0, b1, t1, t0, b0, b1});
        }
    };
    skirtEdge([&](int k) { return at(k, 0); }, false);
    skirtEdge([&](int k) { return at(k, n); }, true);
    skirtEdge([&](int k) { return at(0, k); }, true);
    skirtEdge([&](int k) { return at(n, k); }, false);
    MeshPtr& mesh = c.meshes[lod];
    if (!mesh) mesh = std::make_shared<Mesh>("Terrain chunk " + std::to_string(cx) + "," + std::to_string(cz) + " lod " + std::to_string(lod));
    mesh->Clear();
    mesh->SetVertices(std::move(pos));
    mesh->SetNormals(std::move(nrm));
    mesh->SetUVs(std::move(uv));
    mesh->SetTriangles(std::move(idx));
    c.built[lod] = data.ChunkVersion(cx, cz);
    ++_stats.chunkUploads;
}

void TerrainRenderer::BuildGrass(const TerrainData& data, Chunk& c, int cx, int cz, float density) {
    const int dres = data.DetailResolution();
    const int protos = static_cast<int>(data.DetailPrototypes().size());
    c.grassDetail = data.DetailVersion();
    c.grassHeights = data.ChunkVersion(cx, cz);
    c.grassDensity = density;
    if (dres <= 0 || protos == 0) {
        c.grass.reset();
        return;
    }
    const int n = _chunkCount;
    const int d0x = cx * dres / n, d1x = (cx + 1) * dres / n, d0z = cz * dres / n, d1z = (cz + 1) * dres / n;
    const Vector3& size = data.Size();
    const float cellX = size.x / static_cast<float>(dres), cellZ = size.z / static_cast<float>(dres);
    const Vector3 origin = ChunkOrigin(data, cx, cz);
    std::vector<Vector3> pos, nrm;
    std::vector<Vector2> uv;
    std::vector<Color> col;
    std::vector<uint32_t> idx;
    for (int p = 0; p < protos; ++p) {
        const DetailPrototype& proto = data.DetailPrototypes()[static_cast<size_t>(p)];
        const std::vector<int> counts = data.GetDetailLayer(d0x, d0z, d1x - d0x, d1z - d0z, p);
        const int w = d1x - d0x;
        for (int zz = 0; zz < d1z - d0z; ++zz)
            for (int xx = 0; xx < w; ++xx) {
                const int count = counts[static_cast<size_t>(zz * w + xx)];
                for (int k = 0; k < count; ++k) {
                    const uint32_t gx = static_cast<uint32_t>(d0x + xx), gz = static_cast<uint32_t>(d0z + zz);
                    const uint32_t salt = static_cast<uint32_t>(p * 31 + k);
                    if (Hash01(gx, gz, salt + 101) >= density) continue;
                    const float fx = (static_cast<float>(gx) + Hash01(gx, gz, salt)) * cellX;
                    const float fz = (static_cast<float>(gz) + Hash01(gx, gz, salt + 7)) * cellZ;
                    const float y = data.GetInterpolatedHeight(fx / size.x, fz / size.z);
                    const float t = Hash01(gx, gz, salt + 13);
                    const float width = proto.minWidth + (proto.maxWidth - proto.minWidth) * t;
                    const float height = proto.minHeight + (proto.maxHeight - proto.minHeight) * Hash01(gx, gz, salt + 17);
                    Color tint = Color::Lerp(proto.healthyColor, proto.dryColor, Hash01(gx, gz, salt + 19));
                    tint.a = 1;
                    const float angle = Hash01(gx, gz, salt + 23) * 3.14159265f;
                    for (int q = 0; q < 2; ++q) {
                        const float a = angle + static_cast<float>(q) * 1.5707963f;
                        const Vector3 half(std::cos(a) * width * 0.5f, 0, std::sin(a) * width * 0.5f);
                        const Vector3 base = Vector3(fx, y - 0.05f, fz) - origin;
                        const uint32_t first = static_cast<uint32_t>(pos.size());
                        pos.insert(pos.end(), {base - half, base + half, base + half + Vector3(0, height, 0), base - half + Vector3(0, height, 0)});
                        for (int v = 0; v < 4; ++v) nrm.emplace_back(0, 1, 0);
                        uv.insert(uv.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
                        const Color low(tint.r * 0.75f, tint.g * 0.75f, tint.b * 0.75f, 1);
                        col.insert(col.end(), {Color(low.r, low.g, low.b, 1), Color(low.r, low.g, low.b, 1), tint, tint});
                        // Both windings, each facing its viewer with the up normal: a card lit the
                        // same from either side (a flipped normal would leave its back in the dark).
                        idx.insert(idx.end(), {first, first + 3, first + 2, first, first + 2, first + 1,
                                               first, first + 2, first + 3, first, first + 1, first + 2});
                    }
                }
            }
    }
    if (idx.empty()) {
        c.grass.reset();
        return;
    }
    if (!c.grass) c.grass = std::make_shared<Mesh>("Terrain grass " + std::to_string(cx) + "," + std::to_string(cz));
    c.grass->Clear();
    c.grass->SetVertices(std::move(pos));
    c.grass->SetNormals(std::move(nrm));
    c.grass->SetUVs(std::move(uv));
    c.grass->SetColors(std::move(col));
    c.grass->SetTriangles(std::move(idx));
}

const Mesh* TerrainRenderer::ChunkMesh(int cx, int cz, int lod) {
    Terrain* t = Owner();
    if (!t || !t->GetTerrainData()) return nullptr;
    const TerrainData& data = *t->GetTerrainData();
    Sync(data);
    if (cx < 0 || cz < 0 || cx >= _chunkCount || cz >= _chunkCount || lod < 0 || lod >= LOD_LEVELS) return nullptr;
    Chunk& c = _chunks[static_cast<size_t>(cz) * static_cast<size_t>(_chunkCount) + static_cast<size_t>(cx)];
    if (c.built[lod] != data.ChunkVersion(cx, cz)) BuildChunkMesh(data, cx, cz, lod);
    return c.meshes[lod].get();
}

void TerrainRenderer::CollectDrawItems(const Camera& camera, DrawList& out) {
    Terrain* t = Owner();
    if (!t || !t->GetTerrainData()) return;
    const TerrainData& data = *t->GetTerrainData();
    Sync(data);
    const int uploadsBefore = _stats.chunkUploads;
    _stats = Stats{};
    _stats.chunkUploads = uploadsBefore;
    MaterialPtr surface = SurfaceMaterial();
    const Matrix4& world = GetTransform()->LocalToWorldMatrix();
    const auto planes = camera.FrustumPlanes();
    const Vector3 eye = camera.GetTransform()->Position();
    const bool foliage = t->DrawTreesAndFoliage();
    const float detailDistance = t->DetailObjectDistance(), treeDistance = t->TreeDistance();
    const float lodDistance = t->LodDistance();
    const Vector3 size = data.Size();
    const auto& trees = data.TreeInstances();
    for (int cz = 0; cz < _chunkCount; ++cz)
        for (int cx = 0; cx < _chunkCount; ++cx) {
            Chunk& c = _chunks[static_cast<size_t>(cz) * static_cast<size_t>(_chunkCount) + static_cast<size_t>(cx)];
            if (c.boundsVersion != data.ChunkVersion(cx, cz)) UpdateChunkBounds(data, c, cx, cz);
            Bounds local = c.bounds;
            if (foliage && !c.trees.empty()) local.Encapsulate(local.Max() + Vector3(0, _treeReach, 0));
            const Bounds wb = local.Transformed(world);
            if (!TestPlanesAABB(planes, wb)) continue;
            const float distance = glm::distance(wb.ClosestPoint(eye), eye);
            int lod = 0;
            if (lodDistance > 0 && distance > lodDistance)
                lod = std::min(static_cast<int>(std::log2(distance / lodDistance)) + 1, LOD_LEVELS - 1);
            if (c.built[lod] != data.ChunkVersion(cx, cz)) {
                // The first time a chunk is seen it gets every level at once, so a camera that
                // turns or moves later finds them made (a frame then builds and allocates
                // nothing); after a height change only the level in use is made again.
                const bool firstSight = std::none_of(std::begin(c.meshes), std::end(c.meshes), [](const MeshPtr& m) { return m != nullptr; });
                if (firstSight)
                    for (int l = 0; l < LOD_LEVELS; ++l) BuildChunkMesh(data, cx, cz, l);
                else
                    BuildChunkMesh(data, cx, cz, lod);
            }
            ++_stats.chunks[lod];
            DrawItem item;
            item.mesh = c.meshes[lod].get();
            item.material = surface.get();
            item.world = glm::translate(world, ChunkOrigin(data, cx, cz));
            item.renderer = this;
            item.castShadows = ShadowCasting() != ShadowCastingMode::Off;
            out.Add(item);
            if (!foliage) continue;
            if (distance < detailDistance && !data.DetailPrototypes().empty()) {
                if (c.grassDetail != data.DetailVersion() || c.grassHeights != data.ChunkVersion(cx, cz) ||
                    c.grassDensity != t->DetailObjectDensity())
                    BuildGrass(data, c, cx, cz, t->DetailObjectDensity());
                if (c.grass) {
                    DrawItem g;
                    g.mesh = c.grass.get();
                    g.material = GrassMaterial().get();
                    g.world = item.world;
                    g.renderer = this;
                    g.castShadows = false;
                    out.Add(g);
                    ++_stats.grassChunks;
                }
            }
            if (distance >= treeDistance) continue;
            for (int ti : c.trees) {
                const TreeInstance& tree = trees[static_cast<size_t>(ti)];
                if (tree.prototypeIndex >= static_cast<int>(_treeKinds.size())) continue;
                const TreeKind& kind = _treeKinds[static_cast<size_t>(tree.prototypeIndex)];
                if (kind.parts.empty()) continue;
                const Vector3 at(tree.position.x * size.x, data.GetInterpolatedHeight(tree.position.x, tree.position.z),
                                 tree.position.z * size.z);
                Matrix4 m = glm::translate(world, at);
                m = glm::rotate(m, tree.rotation, Vector3(0, 1, 0));
                m = glm::scale(m, Vector3(tree.widthScale, tree.heightScale, tree.widthScale));
                for (const TreePart& part : kind.parts) {
                    DrawItem it;
                    it.mesh = part.mesh;
                    it.subMesh = part.subMesh;
                    it.material = part.material.get();
                    it.world = m * part.local;
                    it.tint = tree.color;
                    it.renderer = this;
                    it.castShadows = part.castShadows;
                    out.Add(it);
                }
                ++_stats.trees;
            }
        }
}

SceneObject* CreateTerrainObject(const std::string& name, TerrainDataPtr data) {
    SceneObject* o = SceneObject::Create(name);
    o->AddComponent<HeightFieldCollider>();
    auto* renderer = o->AddComponent<TerrainRenderer>();
    renderer->SurfaceMaterial();
    o->AddComponent<Terrain>()->SetTerrainData(std::move(data));
    return o;
}

}  // namespace hearth

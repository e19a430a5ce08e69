#include "engine/nav/NavMesh.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/terrain/Terrain.h"

namespace hearth {

namespace {

constexpr unsigned short FLAG_WALK = 1;
constexpr unsigned char AREA_GROUND = 1;
constexpr int MAX_AGENTS = 256;
constexpr int MAX_OBSTACLES = 16384;
constexpr double CARVE_BUDGET_MS = 1.5;
const float QUERY_EXTENTS[3] = {2.0f, 4.0f, 2.0f};

// Layers are kept as they are: the tile cache's own compression is not needed for a mesh that
// lives in memory.
struct CopyCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed, const int maxCompressed,
                      int* compressedSize) override {
        if (bufferSize > maxCompressed) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer, const int maxBufferSize,
                        int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Every walkable polygon gets the ground area and the walk flag.
struct MeshProcess final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA) polyAreas[i] = AREA_GROUND;
            polyFlags[i] = polyAreas[i] == AREA_GROUND ? FLAG_WALK : 0;
        }
    }
};

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

unsigned NextPow2(unsigned v) {
    v--;
    v |= v >> 1, v |= v >> 2, v |= v >> 4, v |= v >> 8, v |= v >> 16;
    return v + 1;
}

unsigned Log2(unsigned v) {
    unsigned r = 0;
    while (v >>= 1) ++r;
    return r;
}

}  // namespace

// A baked mesh: Detour's mesh, the tile cache that carves it, and a query on it.
class NavMeshData {
public:
    ~NavMeshData() {
        if (query) dtFreeNavMeshQuery(query);
        if (cache) dtFreeTileCache(cache);
        if (mesh) dtFreeNavMesh(mesh);
    }
    dtNavMesh* mesh = nullptr;
    dtTileCache* cache = nullptr;
    dtNavMeshQuery* query = nullptr;
    CopyCompressor compressor;
    dtTileCacheAlloc allocator;
    MeshProcess process;
    NavMeshBuildSettings settings;
    // The obstacles baked in, by the id of their component.
    std::unordered_map<uint64_t, dtObstacleRef> baked;
};

// ----- bake -----

namespace {

struct TileLayers {
    std::vector<std::pair<unsigned char*, int>> layers;  // compressed data (the cache takes it over)
};

bool BuildTile(const NavMeshBuildInput& in, const rcConfig& cfg, const std::vector<int>& tris, int tx, int ty,
               dtTileCacheCompressor& comp, TileLayers& out) {
    if (tris.empty()) return true;
    rcContext ctx(false);
    rcConfig tcfg = cfg;
    const float tcs = static_cast<float>(cfg.tileSize) * cfg.cs;
    tcfg.bmin[0] = cfg.bmin[0] + static_cast<float>(tx) * tcs;
    tcfg.bmin[2] = cfg.bmin[2] + static_cast<float>(ty) * tcs;
    tcfg.bmax[0] = cfg.bmin[0] + static_cast<float>(tx + 1) * tcs;
    tcfg.bmax[2] = cfg.bmin[2] + static_cast<float>(ty + 1) * tcs;
    tcfg.bmin[0] -= static_cast<float>(cfg.borderSize) * cfg.cs;
    tcfg.bmin[2] -= static_cast<float>(cfg.borderSize) * cfg.cs;
    tcfg.bmax[0] += static_cast<float>(cfg.borderSize) * cfg.cs;
    tcfg.bmax[2] += static_cast<float>(cfg.borderSize) * cfg.cs;
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = nullptr;
    rcHeightfieldLayerSet* lset = nullptr;
    bool ok = false;
    do {
        if (!solid || !rcCreateHeightfield(&ctx, *solid, tcfg.width, tcfg.height, tcfg.bmin, tcfg.bmax, tcfg.cs, tcfg.ch)) break;
        std::vector<int> local;
        local.reserve(tris.size() * 3);
        for (int t : tris)
            for (int k = 0; k < 3; ++k) local.push_back(in.triangles[static_cast<size_t>(t * 3 + k)]);
        const int nt = static_cast<int>(tris.size());
        std::vector<unsigned char> areas(static_cast<size_t>(nt), 0);
        const int nv = static_cast<int>(in.vertices.size() / 3);
        rcMarkWalkableTriangles(&ctx, tcfg.walkableSlopeAngle, in.vertices.data(), nv, local.data(), nt, areas.data());
        if (!rcRasterizeTriangles(&ctx, in.vertices.data(), nv, local.data(), areas.data(), nt, *solid, tcfg.walkableClimb)) break;
        rcFilterLowHangingWalkableObstacles(&ctx, tcfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx, tcfg.walkableHeight, *solid);
        chf = rcAllocCompactHeightfield();
        if (!chf || !rcBuildCompactHeightfield(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *solid, *chf)) break;
        if (!rcErodeWalkableArea(&ctx, tcfg.walkableRadius, *chf)) break;
        for (const auto& v : in.volumes) {
            const float mn[3] = {v.min.x, v.min.y, v.min.z}, mx[3] = {v.max.x, v.max.y, v.max.z};
            const unsigned char area = v.area == NavMeshAreas::NOT_WALKABLE ? RC_NULL_AREA : RC_WALKABLE_AREA;
            rcMarkBoxArea(&ctx, mn, mx, area, *chf);
        }
        lset = rcAllocHeightfieldLayerSet();
        if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, tcfg.borderSize, tcfg.walkableHeight, *lset)) break;
        for (int i = 0; i < std::min(lset->nlayers, 32); ++i) {
            const rcHeightfieldLayer& layer = lset->layers[i];
            dtTileCacheLayerHeader header{};
            header.magic = DT_TILECACHE_MAGIC;
            header.version = DT_TILECACHE_VERSION;
            header.tx = tx;
            header.ty = ty;
            header.tlayer = i;
            dtVcopy(header.bmin, layer.bmin);
            dtVcopy(header.bmax, layer.bmax);
            header.width = static_cast<unsigned char>(layer.width);
            header.height = static_cast<unsigned char>(layer.height);
            header.minx = static_cast<unsigned char>(layer.minx);
            header.maxx = static_cast<unsigned char>(layer.maxx);
            header.miny = static_cast<unsigned char>(layer.miny);
            header.maxy = static_cast<unsigned char>(layer.maxy);
            header.hmin = static_cast<unsigned short>(layer.hmin);
            header.hmax = static_cast<unsigned short>(layer.hmax);
            unsigned char* data = nullptr;
            int size = 0;
            if (dtStatusFailed(dtBuildTileCacheLayer(&comp, &header, layer.heights, layer.areas, layer.cons, &data, &size))) break;
            out.layers.emplace_back(data, size);
        }
        ok = true;
    } while (false);
    rcFreeHeightfieldLayerSet(lset);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(solid);
    return ok;
}

// Adds obstacles so that no tile rebuild request is dropped: the tile cache keeps 64 tiles to
// rebuild at a time, so a batch stops before its obstacles touch more than that.
void AddObstaclesBatched(NavMeshData& d, const std::vector<NavMeshBuildInput::Obstacle>& obstacles) {
    std::unordered_set<dtCompressedTileRef> touched;
    auto flush = [&]() {
        bool upToDate = false;
        while (!upToDate) d.cache->update(0, d.mesh, &upToDate);
        touched.clear();
    };
    int inBatch = 0;
    for (const auto& o : obstacles) {
        float bmin[3], bmax[3];
        if (o.box) {
            const float r = std::sqrt(o.halfExtents.x * o.halfExtents.x + o.halfExtents.z * o.halfExtents.z);
            bmin[0] = o.center.x - r, bmin[1] = o.center.y - o.halfExtents.y, bmin[2] = o.center.z - r;
            bmax[0] = o.center.x + r, bmax[1] = o.center.y + o.halfExtents.y, bmax[2] = o.center.z + r;
        } else {
            bmin[0] = o.center.x - o.radius, bmin[1] = o.center.y, bmin[2] = o.center.z - o.radius;
            bmax[0] = o.center.x + o.radius, bmax[1] = o.center.y + o.height, bmax[2] = o.center.z + o.radius;
        }
        dtCompressedTileRef tiles[32];
        int n = 0;
        d.cache->queryTiles(bmin, bmax, tiles, &n, 32);
        size_t fresh = 0;
        for (int i = 0; i < n; ++i) fresh += touched.count(tiles[i]) ? 0 : 1;
        if (touched.size() + fresh > 60 || inBatch >= 60) {
            flush();
            inBatch = 0;
        }
        for (int i = 0; i < n; ++i) touched.insert(tiles[i]);
        dtObstacleRef ref = 0;
        dtStatus s;
        if (o.box) {
            const float c[3] = {o.center.x, o.center.y, o.center.z}, h[3] = {o.halfExtents.x, o.halfExtents.y, o.halfExtents.z};
            s = d.cache->addBoxObstacle(c, h, o.yRadians, &ref);
        } else {
            const float p[3] = {o.center.x, o.center.y, o.center.z};
            s = d.cache->addObstacle(p, o.radius, o.height, &ref);
        }
        if (dtStatusSucceed(s)) {
            d.baked[o.id] = ref;
            ++inBatch;
        }
    }
    flush();
}

}  // namespace

std::shared_ptr<NavMeshData> BakeNavMesh(const NavMeshBuildInput& in, int threads, NavMeshBakeStats* stats) {
    const double start = NowMs();
    const NavMeshBuildSettings& s = in.settings;
    const size_t nt = in.triangles.size() / 3;
    if (nt == 0 || in.vertices.size() < 9) {
        Log::Error("NavMesh: nothing to bake (no static geometry or terrain)");
        return nullptr;
    }
    // Bounds of the geometry.
    float bmin[3] = {in.vertices[0], in.vertices[1], in.vertices[2]}, bmax[3] = {bmin[0], bmin[1], bmin[2]};
    for (size_t i = 0; i < in.vertices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            bmin[k] = std::min(bmin[k], in.vertices[i + static_cast<size_t>(k)]);
            bmax[k] = std::max(bmax[k], in.vertices[i + static_cast<size_t>(k)]);
        }
    rcConfig cfg{};
    cfg.cs = std::max(s.cellSize, 0.05f);
    cfg.ch = std::max(s.cellHeight, 0.05f);
    cfg.walkableSlopeAngle = std::clamp(s.agentSlope, 0.0f, 89.0f);
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = std::clamp(s.tileSize, 16, 200);
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    if (cfg.width > 255) {
        Log::Error("NavMesh: tiles of " + std::to_string(cfg.tileSize) + " cells and a border of " +
                   std::to_string(cfg.borderSize) + " are too wide; nothing is baked");
        return nullptr;
    }
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &gw, &gh);
    const int ts = cfg.tileSize;
    const int tw = (gw + ts - 1) / ts, th = (gh + ts - 1) / ts;
    const int tileCount = tw * th;
    if (tileCount <= 0 || tileCount > 65536) {
        Log::Error("NavMesh: " + std::to_string(tileCount) + " tiles; the geometry is too large for the cell size");
        return nullptr;
    }
    // Each triangle goes to the tiles its box (with the border) reaches.
    std::vector<std::vector<int>> buckets(static_cast<size_t>(tileCount));
    const float tcs = static_cast<float>(ts) * cfg.cs, border = static_cast<float>(cfg.borderSize) * cfg.cs;
    for (size_t t = 0; t < nt; ++t) {
        float mnx = 1e30f, mxx = -1e30f, mnz = 1e30f, mxz = -1e30f;
        for (int k = 0; k < 3; ++k) {
            const size_t v = static_cast<size_t>(in.triangles[t * 3 + static_cast<size_t>(k)]) * 3;
            if (v + 2 >= in.vertices.size()) {
                mnx = 1e30f;
                break;
            }
            mnx = std::min(mnx, in.vertices[v]), mxx = std::max(mxx, in.vertices[v]);
            mnz = std::min(mnz, in.vertices[v + 2]), mxz = std::max(mxz, in.vertices[v + 2]);
        }
        if (mnx > mxx) continue;  // names a vertex that does not exist
        const int x0 = std::clamp(static_cast<int>((mnx - border - bmin[0]) / tcs), 0, tw - 1);
        const int x1 = std::clamp(static_cast<int>((mxx + border - bmin[0]) / tcs), 0, tw - 1);
        const int z0 = std::clamp(static_cast<int>((mnz - border - bmin[2]) / tcs), 0, th - 1);
        const int z1 = std::clamp(static_cast<int>((mxz + border - bmin[2]) / tcs), 0, th - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) buckets[static_cast<size_t>(z * tw + x)].push_back(static_cast<int>(t));
    }
    auto data = std::make_shared<NavMeshData>();
    data->settings = s;
    // The tiles, on several threads.
    std::vector<TileLayers> layers(static_cast<size_t>(tileCount));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    auto work = [&]() {
        CopyCompressor comp;
        for (int i = next++; i < tileCount; i = next++)
            if (!BuildTile(in, cfg, buckets[static_cast<size_t>(i)], i % tw, i / tw, comp, layers[static_cast<size_t>(i)]))
                failed = true;
    };
    const int n = std::clamp(threads, 1, 15);
    std::vector<std::thread> pool;
    for (int i = 1; i < n; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failed) Log::Warning("NavMesh: some tiles could not be built and are left out");
    int layerCount = 0;
    for (const auto& l : layers) layerCount += static_cast<int>(l.layers.size());

    dtTileCacheParams tcp{};
    rcVcopy(tcp.orig, bmin);
    tcp.cs = cfg.cs;
    tcp.ch = cfg.ch;
    tcp.width = ts;
    tcp.height = ts;
    tcp.walkableHeight = s.agentHeight;
    tcp.walkableRadius = s.agentRadius;
    tcp.walkableClimb = s.agentClimb;
    tcp.maxSimplificationError = cfg.maxSimplificationError;
    tcp.maxTiles = std::max(layerCount, 1) * 2;
    tcp.maxObstacles = MAX_OBSTACLES;
    data->cache = dtAllocTileCache();
    data->mesh = dtAllocNavMesh();
    data->query = dtAllocNavMeshQuery();
    auto freeLayers = [&]() {
        for (auto& l : layers)
            for (auto& [p, size] : l.layers) dtFree(p);
    };
    if (!data->cache || dtStatusFailed(data->cache->init(&tcp, &data->allocator, &data->compressor, &data->process))) {
        freeLayers();
        Log::Error("NavMesh: the tile cache cannot be made");
        return nullptr;
    }
    dtNavMeshParams params{};
    rcVcopy(params.orig, bmin);
    params.tileWidth = tcs;
    params.tileHeight = tcs;
    const unsigned tileBits = std::min(Log2(NextPow2(static_cast<unsigned>(std::max(layerCount, 1) * 2))), 14u);
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << (22 - tileBits);
    if (!data->mesh || dtStatusFailed(data->mesh->init(&params)) || !data->query ||
        dtStatusFailed(data->query->init(data->mesh, 4096))) {
        freeLayers();
        Log::Error("NavMesh: the navigation mesh cannot be made");
        return nullptr;
    }
    for (auto& l : layers)
        for (auto& [p, size] : l.layers) {
            if (dtStatusFailed(data->cache->addTile(p, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) dtFree(p);
            p = nullptr;
        }
    // Obstacles first (each carves the tiles it touches as they are built), in tile order so a
    // batch of them touches few tiles; then every tile no obstacle touched.
    std::vector<NavMeshBuildInput::Obstacle> obstacles = in.obstacles;
    std::sort(obstacles.begin(), obstacles.end(), [&](const auto& a, const auto& b) {
        const int ta = static_cast<int>((a.center.z - bmin[2]) / tcs) * tw + static_cast<int>((a.center.x - bmin[0]) / tcs);
        const int tb = static_cast<int>((b.center.z - bmin[2]) / tcs) * tw + static_cast<int>((b.center.x - bmin[0]) / tcs);
        return ta < tb;
    });
    if (obstacles.size() > static_cast<size_t>(MAX_OBSTACLES)) {
        Log::Warning("NavMesh: " + std::to_string(obstacles.size()) + " obstacles; the first " + std::to_string(MAX_OBSTACLES) +
                     " carve");
        obstacles.resize(static_cast<size_t>(MAX_OBSTACLES));
    }
    AddObstaclesBatched(*data, obstacles);
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx)
            if (!data->mesh->getTileAt(tx, ty, 0)) data->cache->buildNavMeshTilesAt(tx, ty, data->mesh);
    if (stats) {
        stats->tiles = tileCount;
        stats->layers = layerCount;
        stats->obstacles = static_cast<int>(data->baked.size());
        stats->milliseconds = NowMs() - start;
    }
    return data;
}

// ----- the scene's sources -----

namespace {

void AddBox(NavMeshBuildInput& in, const Matrix4& m, const Vector3& center, const Vector3& half) {
    const int base = static_cast<int>(in.vertices.size() / 3);
    for (int i = 0; i < 8; ++i) {
        const Vector3 c = center + half * Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        const Vector3 w = Vector3(m * Vector4(c, 1));
        in.vertices.insert(in.vertices.end(), {w.x, w.y, w.z});
    }
    // Outward faces (front faces as the renderer winds them).
    static const int FACES[12][3] = {{2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}, {0, 4, 6}, {0, 6, 2},
                                     {1, 3, 7}, {1, 7, 5}, {0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}};
    for (const auto& f : FACES) in.triangles.insert(in.triangles.end(), {base + f[0], base + f[1], base + f[2]});
}

void AddTerrain(NavMeshBuildInput& in, const Terrain& t) {
    const TerrainData& d = *t.GetTerrainData();
    const int res = d.HeightmapResolution();
    // Every other sample is enough for walking (the mesh's cells are coarser than that anyway)
    // on large maps.
    const int step = res > 257 ? 2 : 1;
    const int n = (res - 1) / step + 1;
    const Vector3 origin = t.GetPosition();
    const Vector2 scale = d.HeightmapScale();
    const int base = static_cast<int>(in.vertices.size() / 3);
    in.vertices.reserve(in.vertices.size() + static_cast<size_t>(n * n * 3));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            in.vertices.insert(in.vertices.end(), {origin.x + static_cast<float>(x * step) * scale.x,
                                                   origin.y + d.GetHeight(x * step, z * step),
                                                   origin.z + static_cast<float>(z * step) * scale.y});
    in.triangles.reserve(in.triangles.size() + static_cast<size_t>((n - 1) * (n - 1) * 6));
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = base + z * n + x, b = a + 1, c = a + n, e = c + 1;
            in.triangles.insert(in.triangles.end(), {a, c, e, a, e, b});
        }
}

}  // namespace

NavMeshBuildInput NavMesh::CollectSources(const NavMeshBuildSettings& settings) {
    NavMeshBuildInput in;
    in.settings = settings;
    World& w = World::Get();
    for (Terrain* t : w.FindObjectsOfType<Terrain>())
        if (t->IsEnabled() && t->GetTerrainData() && (settings.layerMask >> t->GetSceneObject()->GetLayer() & 1u)) AddTerrain(in, *t);
    for (Collider* c : w.FindObjectsOfType<Collider>()) {
        SceneObject* o = c->GetSceneObject();
        if (!o->IsStatic() || c->IsTrigger() || c->AttachedRigidbody() || !(settings.layerMask >> o->GetLayer() & 1u)) continue;
        const Matrix4& m = c->GetTransform()->LocalToWorldMatrix();
        if (c->GetKind() == Collider::Kind::Box) {
            AddBox(in, m, c->Center(), static_cast<BoxCollider*>(c)->Size() * 0.5f);
        } else if (c->GetKind() == Collider::Kind::Mesh) {
            const auto& mesh = static_cast<MeshCollider*>(c)->Mesh();
            if (!mesh) continue;
            const int base = static_cast<int>(in.vertices.size() / 3);
            for (const Vector3& v : mesh->vertices) {
                const Vector3 p = Vector3(m * Vector4(v, 1));
                in.vertices.insert(in.vertices.end(), {p.x, p.y, p.z});
            }
            for (uint32_t i : mesh->indices)
                if (i < mesh->vertices.size()) in.triangles.push_back(base + static_cast<int>(i));
            in.triangles.resize(in.triangles.size() / 3 * 3);
        } else if (c->GetKind() != Collider::Kind::HeightField) {
            // Spheres and capsules stand as their boxes.
            const Bounds b = c->GetBounds();
            AddBox(in, Matrix4(1), b.center, b.extents);
        }
    }
    for (NavMeshModifierVolume* v : w.FindObjectsOfType<NavMeshModifierVolume>()) {
        if (!v->IsEnabled()) continue;
        const Bounds b = Bounds(v->Center(), v->Size()).Transformed(v->GetTransform()->LocalToWorldMatrix());
        in.volumes.push_back({b.Min(), b.Max(), v->Area()});
    }
    for (NavMeshObstacle* o : w.FindObjectsOfType<NavMeshObstacle>())
        if (o->IsEnabled() && o->Carving()) in.obstacles.push_back(o->WorldShape());
    return in;
}

// ----- components -----

void NavMeshObstacle::DeclareFields(FieldList& f) {
    f("_shape", _shape)("_center", _center)("_size", _size)("_radius", _radius)("_height", _height)("_carving", _carving)(
        "_carveOnlyStationary", _carveOnlyStationary)("_moveThreshold", _moveThreshold)("_timeToStationary", _timeToStationary);
}
void NavMeshObstacle::OnEnabled() { NavigationSystem::Get().AddObstacle(this); }
void NavMeshObstacle::OnDisabled() {
    if (NavigationSystem* s = NavigationSystem::Instance()) s->RemoveObstacle(this);
}
bool NavMeshObstacle::IsCarvingNow() const {
    const NavigationSystem* s = NavigationSystem::Instance();
    return s && s->IsCarving(this);
}

NavMeshBuildInput::Obstacle NavMeshObstacle::WorldShape() const {
    NavMeshBuildInput::Obstacle o;
    o.id = GetInstanceId();
    const Transform& t = *GetTransform();
    const Vector3 scale = glm::abs(t.LossyScale());
    const Vector3 center = t.TransformPoint(_center);
    if (_shape == Shape::Box) {
        o.box = true;
        o.center = center;
        o.halfExtents = _size * scale * 0.5f;
        const Vector3 fwd = t.Rotation() * Vector3(0, 0, 1);
        o.yRadians = std::atan2(fwd.x, fwd.z);
    } else {
        const float r = _radius * std::max(scale.x, scale.z), h = _height * scale.y;
        o.radius = r;
        o.height = h;
        o.center = center - Vector3(0, h * 0.5f, 0);
    }
    return o;
}

void NavMeshSurface::DeclareFields(FieldList& f) {
    f("agentRadius", Settings.agentRadius)("agentHeight", Settings.agentHeight)("agentClimb", Settings.agentClimb)(
        "agentSlope", Settings.agentSlope)("cellSize", Settings.cellSize)("cellHeight", Settings.cellHeight)(
        "tileSize", Settings.tileSize)("layerMask", Settings.layerMask)("BuildOnStart", BuildOnStart);
}
void NavMeshSurface::BuildNavMesh() { NavigationSystem::Get().RequestBake(NavMesh::CollectSources(Settings)); }
bool NavMeshSurface::IsBaking() const {
    const NavigationSystem* s = NavigationSystem::Instance();
    return s && s->IsBaking();
}
void NavMeshSurface::OnStart() {
    if (BuildOnStart) BuildNavMesh();
}

void NavMeshAgent::DeclareFields(FieldList& f) {
    f("Speed", Speed)("Acceleration", Acceleration)("AngularSpeed", AngularSpeed)("StoppingDistance", StoppingDistance)(
        "Radius", Radius)("Height", Height)("BaseOffset", BaseOffset);
}
void NavMeshAgent::OnEnabled() { NavigationSystem::Get().AddAgent(this); }
void NavMeshAgent::OnDisabled() {
    if (NavigationSystem* s = NavigationSystem::Instance()) s->RemoveAgent(this);
}
bool NavMeshAgent::SetDestination(const Vector3& target) { return NavigationSystem::Get().AgentDestination(*this, target); }
void NavMeshAgent::ResetPath() { NavigationSystem::Get().AgentReset(*this); }
float NavMeshAgent::RemainingDistance() const {
    const NavigationSystem* s = NavigationSystem::Instance();
    return s ? s->AgentRemaining(*this) : 0.0f;
}
Vector3 NavMeshAgent::Velocity() const {
    const NavigationSystem* s = NavigationSystem::Instance();
    return s ? s->AgentVelocity(*this) : Vector3(0);
}

bool NavMesh::IsReady() {
    const NavigationSystem* s = NavigationSystem::Instance();
    return s && s->Data();
}
bool NavMesh::SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance) {
    const NavigationSystem* s = NavigationSystem::Instance();
    hit = NavMeshHit{};
    return s && s->SamplePosition(position, hit, maxDistance);
}
bool NavMesh::CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path) {
    const NavigationSystem* s = NavigationSystem::Instance();
    path = NavMeshPath{};
    return s && s->CalculatePath(from, to, path);
}

// ----- the system -----

namespace {
NavigationSystem* g_navigation = nullptr;
}

struct NavigationSystem::Impl {
    // The bake on the worker.
    std::thread worker;
    std::atomic<bool> workerDone{false};
    std::shared_ptr<NavMeshData> workerResult;
    NavMeshBakeStats workerStats;
    std::optional<NavMeshBuildInput> queued;
    bool running = false;

    struct ObstacleRecord {
        Ref<NavMeshObstacle> obstacle;
        uint64_t id = 0;
        dtObstacleRef ref = 0;
        Vector3 carvedAt{0}, lastPosition{0};
        Quaternion lastRotation{1, 0, 0, 0};
        float still = 0;
        bool fresh = true;
    };
    std::unordered_map<uint64_t, ObstacleRecord> obstacles;
    std::vector<dtObstacleRef> removals;  // waiting for room in the cache's request queue

    struct AgentRecord {
        Ref<NavMeshAgent> agent;
        std::optional<Vector3> wanted;  // a destination waiting for a mesh
    };
    std::unordered_map<uint64_t, AgentRecord> agents;
    dtCrowd* crowd = nullptr;
    bool carvingUpToDate = true;

    ~Impl() {
        if (worker.joinable()) worker.join();
        if (crowd) dtFreeCrowd(crowd);
    }
};

NavigationSystem& NavigationSystem::Get() { return Engine::RequireSubsystem<NavigationSystem>(); }
NavigationSystem* NavigationSystem::Instance() { return g_navigation; }
NavigationSystem::NavigationSystem() : _impl(std::make_unique<Impl>()) {
    if (!g_navigation) g_navigation = this;
}
NavigationSystem::~NavigationSystem() {
    if (g_navigation == this) g_navigation = nullptr;
}

void NavigationSystem::OnShutdownBeforeWorld() {
    if (_impl->worker.joinable()) _impl->worker.join();
    _impl->queued.reset();
}

void NavigationSystem::RequestBake(NavMeshBuildInput input) {
    if (_impl->running) {
        // One at a time: the newest request waits for the running one.
        _impl->queued = std::move(input);
        return;
    }
    _impl->running = true;
    _impl->workerDone = false;
    _impl->worker = std::thread([this, in = std::move(input)]() {
        NavMeshBakeStats stats;
        auto result = BakeNavMesh(in, static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2)), &stats);
        _impl->workerResult = std::move(result);
        _impl->workerStats = stats;
        _impl->workerDone.store(true, std::memory_order_release);
    });
}

bool NavigationSystem::IsBaking() const { return _impl->running; }

void NavigationSystem::FinishBake() {
    while (_impl->running) {
        if (_impl->worker.joinable()) _impl->worker.join();
        _impl->running = false;
        _lastBake = _impl->workerStats;
        if (_impl->workerResult) TakeOver(std::move(_impl->workerResult));
        if (_impl->queued) {
            NavMeshBuildInput next = std::move(*_impl->queued);
            _impl->queued.reset();
            RequestBake(std::move(next));
        }
    }
}

void NavigationSystem::Install(std::shared_ptr<NavMeshData> data) {
    if (data) TakeOver(std::move(data));
}

void NavigationSystem::TakeOver(std::shared_ptr<NavMeshData> data) {
    // Obstacles carried over: those baked in keep their places; the rest are added by the next
    // sync. Agents join the new crowd where they stand.
    for (auto& [id, rec] : _impl->obstacles) {
        auto it = data->baked.find(id);
        rec.ref = it != data->baked.end() ? it->second : 0;
        if (rec.ref && rec.obstacle) rec.carvedAt = rec.obstacle->GetTransform()->Position();
    }
    // Baked obstacles whose component is gone (or stopped carving) since the bake began.
    for (auto& [id, ref] : data->baked) {
        auto it = _impl->obstacles.find(id);
        if (it == _impl->obstacles.end() || !it->second.obstacle || !it->second.obstacle->Carving()) _impl->removals.push_back(ref);
    }
    _impl->removals.erase(std::remove_if(_impl->removals.begin(), _impl->removals.end(),
                                         [&](dtObstacleRef r) {
                                             for (auto& [id, ref] : data->baked)
                                                 if (ref == r) return false;
                                             return true;
                                         }),
                          _impl->removals.end());
    for (auto& [id, rec] : _impl->agents)
        if (NavMeshAgent* a = rec.agent.Get()) a->_crowdIndex = -1;
    if (_impl->crowd) dtFreeCrowd(_impl->crowd);
    _impl->crowd = dtAllocCrowd();
    float maxRadius = data->settings.agentRadius;
    for (auto& [id, rec] : _impl->agents)
        if (rec.agent) maxRadius = std::max(maxRadius, rec.agent->Radius);
    if (!_impl->crowd || !_impl->crowd->init(MAX_AGENTS, maxRadius * 2, data->mesh)) {
        Log::Error("NavMesh: the crowd cannot be made; agents stand still");
        if (_impl->crowd) dtFreeCrowd(_impl->crowd);
        _impl->crowd = nullptr;
    }
    _data = std::move(data);
    ++_version;
    for (auto& [id, rec] : _impl->agents) {
        NavMeshAgent* a = rec.agent.Get();
        if (!a) continue;
        const bool had = a->_hasPath || a->_pending;
        const Vector3 target = a->_destination;
        AddAgent(a);
        if (had && a->_crowdIndex >= 0) AgentDestination(*a, target);
    }
}

void NavigationSystem::OnPhase(Phase phase) {
    if (phase != Phase::Animation) return;
    if (_impl->running && _impl->workerDone.load(std::memory_order_acquire)) FinishBake();
    const float dt = Time::DeltaTime();
    SyncObstacles(dt);
    UpdateAgents(dt);
}

bool NavigationSystem::CarvingUpToDate() const { return _impl->carvingUpToDate; }

void NavigationSystem::AddObstacle(NavMeshObstacle* o) {
    Impl::ObstacleRecord rec;
    rec.obstacle = o;
    rec.id = o->GetInstanceId();
    rec.lastPosition = o->GetTransform()->Position();
    rec.lastRotation = o->GetTransform()->Rotation();
    _impl->obstacles[rec.id] = rec;
}

void NavigationSystem::RemoveObstacle(NavMeshObstacle* o) {
    auto it = _impl->obstacles.find(o->GetInstanceId());
    if (it == _impl->obstacles.end()) return;
    if (it->second.ref) _impl->removals.push_back(it->second.ref);
    _impl->obstacles.erase(it);
}

bool NavigationSystem::IsCarving(const NavMeshObstacle* o) const {
    auto it = _impl->obstacles.find(o->GetInstanceId());
    return it != _impl->obstacles.end() && it->second.ref != 0;
}

void NavigationSystem::SyncObstacles(float dt) {
    if (!_data) return;
    dtTileCache* cache = _data->cache;
    // Removals first (a removed obstacle frees its slot); the request queue holds 64.
    while (!_impl->removals.empty()) {
        if (dtStatusFailed(cache->removeObstacle(_impl->removals.back()))) break;
        _impl->removals.pop_back();
    }
    for (auto it = _impl->obstacles.begin(); it != _impl->obstacles.end();) {
        Impl::ObstacleRecord& rec = it->second;
        NavMeshObstacle* o = rec.obstacle.Get();
        if (!o) {  // destroyed without being disabled first
            if (rec.ref) _impl->removals.push_back(rec.ref);
            it = _impl->obstacles.erase(it);
            continue;
        }
        const Vector3 p = o->GetTransform()->Position();
        const Quaternion q = o->GetTransform()->Rotation();
        const bool moved = glm::distance(p, rec.lastPosition) > 1e-4f || glm::abs(glm::dot(q, rec.lastRotation)) < 0.99999f;
        rec.still = moved ? 0.0f : rec.still + dt;
        rec.lastPosition = p;
        rec.lastRotation = q;
        // Carving stops once the obstacle has moved past the threshold from where it carved, and
        // starts again when it has stood still long enough (a new one carves at once); without
        // CarveOnlyStationary it carves again at every new place past the threshold.
        const bool away = rec.ref && glm::distance(p, rec.carvedAt) > o->CarvingMoveThreshold();
        bool want = o->Carving();
        if (want && !rec.ref && o->CarveOnlyStationary()) want = rec.fresh || rec.still >= o->CarvingTimeToStationary();
        if (rec.ref && (!want || away)) {
            if (dtStatusSucceed(cache->removeObstacle(rec.ref))) rec.ref = 0;
            if (o->CarveOnlyStationary()) want = false;
        }
        if (!rec.ref && want) {
            const auto shape = o->WorldShape();
            dtStatus s;
            if (shape.box) {
                const float c[3] = {shape.center.x, shape.center.y, shape.center.z};
                const float h[3] = {shape.halfExtents.x, shape.halfExtents.y, shape.halfExtents.z};
                s = cache->addBoxObstacle(c, h, shape.yRadians, &rec.ref);
            } else {
                const float c[3] = {shape.center.x, shape.center.y, shape.center.z};
                s = cache->addObstacle(c, shape.radius, shape.height, &rec.ref);
            }
            if (dtStatusSucceed(s)) rec.carvedAt = p;
            else rec.ref = 0;  // the queue is full: next frame
        }
        rec.fresh = false;
        ++it;
    }
    // Tile rebuilds within the frame's budget.
    const double start = NowMs();
    bool upToDate = false;
    do {
        cache->update(0, _data->mesh, &upToDate);
    } while (!upToDate && NowMs() - start < CARVE_BUDGET_MS);
    _impl->carvingUpToDate = upToDate && _impl->removals.empty();
}

void NavigationSystem::AddAgent(NavMeshAgent* a) {
    const uint64_t id = a->GetInstanceId();
    auto& rec = _impl->agents[id];
    rec.agent = a;
    a->_crowdIndex = -1;
    if (!_data || !_impl->crowd) return;
    dtCrowdAgentParams p{};
    p.radius = std::max(a->Radius, 0.05f);
    p.height = std::max(a->Height, 0.1f);
    p.maxAcceleration = std::max(a->Acceleration, 0.1f);
    p.maxSpeed = std::max(a->Speed, 0.0f);
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE |
                    DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 3;
    p.separationWeight = 2.0f;
    const Vector3 pos = a->GetTransform()->Position() - Vector3(0, a->BaseOffset, 0);
    NavMeshHit hit;
    if (!SamplePosition(pos, hit, 4.0f)) {
        Log::Warning("NavMeshAgent '" + a->GetSceneObject()->GetName() + "': not on the navigation mesh; it stands still");
        return;
    }
    const float at[3] = {hit.position.x, hit.position.y, hit.position.z};
    a->_crowdIndex = _impl->crowd->addAgent(at, &p);
    if (a->_crowdIndex < 0) Log::Warning("NavMeshAgent '" + a->GetSceneObject()->GetName() + "': the crowd is full");
    if (rec.wanted) {
        const Vector3 target = *rec.wanted;
        rec.wanted.reset();
        AgentDestination(*a, target);
    }
}

void NavigationSystem::RemoveAgent(NavMeshAgent* a) {
    if (_impl->crowd && a->_crowdIndex >= 0) _impl->crowd->removeAgent(a->_crowdIndex);
    a->_crowdIndex = -1;
    _impl->agents.erase(a->GetInstanceId());
}

bool NavigationSystem::AgentDestination(NavMeshAgent& a, const Vector3& target) {
    a._destination = target;
    a._failure.clear();
    auto fail = [&](const std::string& why, NavMeshPathStatus status) {
        a._failure = why;
        a._status = status;
        a._hasPath = a._pending = false;
        if (_impl->crowd && a._crowdIndex >= 0) _impl->crowd->resetMoveTarget(a._crowdIndex);
        Log::Warning("NavMeshAgent '" + a.GetSceneObject()->GetName() + "': " + why + "; it stops");
        return false;
    };
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return fail("the destination is not a number", NavMeshPathStatus::PathInvalid);
    if (!_data || !_impl->crowd || a._crowdIndex < 0) {
        // Waits for a mesh (or for the agent to be placed on one).
        _impl->agents[a.GetInstanceId()].wanted = target;
        a._pending = true;
        a._hasPath = false;
        return true;
    }
    dtQueryFilter filter;
    dtPolyRef endRef = 0;
    float end[3];
    const float t[3] = {target.x, target.y, target.z};
    _data->query->findNearestPoly(t, QUERY_EXTENTS, &filter, &endRef, end);
    if (!endRef) return fail("the destination is off the navigation mesh", NavMeshPathStatus::PathInvalid);
    const dtCrowdAgent* ag = _impl->crowd->getAgent(a._crowdIndex);
    // Reachable? The path from where it stands must end on the destination's polygon.
    dtPolyRef path[512];
    int count = 0;
    _data->query->findPath(ag->corridor.getFirstPoly(), endRef, ag->npos, end, &filter, path, &count, 512);
    if (count == 0 || path[count - 1] != endRef) return fail("the destination cannot be reached", NavMeshPathStatus::PathPartial);
    _impl->crowd->requestMoveTarget(a._crowdIndex, endRef, end);
    a._hasPath = true;
    a._pending = false;
    a._status = NavMeshPathStatus::PathComplete;
    a._destination = Vector3(end[0], end[1], end[2]);
    return true;
}

void NavigationSystem::AgentReset(NavMeshAgent& a) {
    if (_impl->crowd && a._crowdIndex >= 0) _impl->crowd->resetMoveTarget(a._crowdIndex);
    a._hasPath = a._pending = false;
    if (auto it = _impl->agents.find(a.GetInstanceId()); it != _impl->agents.end()) it->second.wanted.reset();
}

float NavigationSystem::AgentRemaining(const NavMeshAgent& a) const {
    if (!a._hasPath || !_impl->crowd || a._crowdIndex < 0) return 0;
    const dtCrowdAgent* ag = _impl->crowd->getAgent(a._crowdIndex);
    // Along the corners the crowd steers by, then straight on to the end.
    float d = 0;
    const float* from = ag->npos;
    for (int i = 0; i < ag->ncorners; ++i) {
        d += dtVdist(from, &ag->cornerVerts[i * 3]);
        from = &ag->cornerVerts[i * 3];
    }
    const float* target = ag->corridor.getTarget();
    d += dtVdist(from, target);
    return d;
}

Vector3 NavigationSystem::AgentVelocity(const NavMeshAgent& a) const {
    if (!_impl->crowd || a._crowdIndex < 0) return Vector3(0);
    const float* v = _impl->crowd->getAgent(a._crowdIndex)->vel;
    return Vector3(v[0], v[1], v[2]);
}

void NavigationSystem::UpdateAgents(float dt) {
    if (!_impl->crowd || dt <= 0) return;
    // Settings changed since the agent joined take effect each frame.
    for (auto& [id, rec] : _impl->agents) {
        NavMeshAgent* a = rec.agent.Get();
        if (!a || a->_crowdIndex < 0) continue;
        dtCrowdAgentParams p = _impl->crowd->getAgent(a->_crowdIndex)->params;
        p.maxSpeed = std::max(a->Speed, 0.0f);
        p.maxAcceleration = std::max(a->Acceleration, 0.1f);
        _impl->crowd->updateAgentParameters(a->_crowdIndex, &p);
    }
    _impl->crowd->update(dt, nullptr);
    for (auto& [id, rec] : _impl->agents) {
        NavMeshAgent* a = rec.agent.Get();
        if (!a || a->_crowdIndex < 0) continue;
        const dtCrowdAgent* ag = _impl->crowd->getAgent(a->_crowdIndex);
        Transform& t = *a->GetTransform();
        t.SetPosition(Vector3(ag->npos[0], ag->npos[1] + a->BaseOffset, ag->npos[2]));
        const Vector3 v(ag->vel[0], 0, ag->vel[2]);
        if (glm::length(v) > 0.05f) {
            const float yaw = glm::degrees(std::atan2(v.x, v.z));
            const float current = ToEuler(t.Rotation()).y;
            float delta = std::remainder(yaw - current, 360.0f);
            const float turn = a->AngularSpeed * dt;
            delta = std::clamp(delta, -turn, turn);
            t.SetRotation(Euler(0, current + delta, 0));
        }
        if (a->_hasPath) {
            const float* target = ag->corridor.getTarget();
            const float left = dtVdist2D(ag->npos, target);
            if (left <= std::max(a->StoppingDistance, 0.05f) + 0.05f || ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
                if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
                    a->_failure = "the path was lost";
                    a->_status = NavMeshPathStatus::PathInvalid;
                    Log::Warning("NavMeshAgent '" + a->GetSceneObject()->GetName() + "': the path was lost; it stops");
                }
                // Arrived: the crowd keeps the target, so the agent settles on it instead of
                // sliding on past it while it brakes.
                if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) _impl->crowd->resetMoveTarget(a->_crowdIndex);
                a->_hasPath = false;
            }
        }
    }
}

bool NavigationSystem::SamplePosition(const Vector3& position, NavMeshHit& hit, float maxDistance) const {
    hit = NavMeshHit{};
    if (!_data || !(maxDistance > 0)) return false;
    dtQueryFilter filter;
    const float p[3] = {position.x, position.y, position.z}, ext[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(_data->query->findNearestPoly(p, ext, &filter, &ref, nearest)) || !ref) return false;
    hit.position = Vector3(nearest[0], nearest[1], nearest[2]);
    hit.distance = glm::distance(hit.position, position);
    hit.hit = hit.distance <= maxDistance;
    return hit.hit;
}

bool NavigationSystem::CalculatePath(const Vector3& from, const Vector3& to, NavMeshPath& path) const {
    path = NavMeshPath{};
    if (!_data) return false;
    dtQueryFilter filter;
    const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    dtPolyRef startRef = 0, endRef = 0;
    float s[3], e[3];
    _data->query->findNearestPoly(a, QUERY_EXTENTS, &filter, &startRef, s);
    _data->query->findNearestPoly(b, QUERY_EXTENTS, &filter, &endRef, e);
    if (!startRef || !endRef) return false;
    dtPolyRef polys[1024];
    int n = 0;
    _data->query->findPath(startRef, endRef, s, e, &filter, polys, &n, 1024);
    if (n == 0) return false;
    float end[3];
    dtVcopy(end, e);
    const bool complete = polys[n - 1] == endRef;
    if (!complete) _data->query->closestPointOnPoly(polys[n - 1], e, end, nullptr);
    float straight[256 * 3];
    int ns = 0;
    _data->query->findStraightPath(s, end, polys, n, straight, nullptr, nullptr, &ns, 256);
    path.corners.reserve(static_cast<size_t>(ns));
    for (int i = 0; i < ns; ++i) path.corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    path.status = complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    return complete;
}

}  // namespace hearth

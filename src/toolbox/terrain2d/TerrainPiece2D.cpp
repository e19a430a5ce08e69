#include "toolbox/terrain2d/TerrainPiece2D.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace chimney {

namespace {
const char* PlaneName(ETerrainPlaneType type) {
    switch (type) {
        case ETerrainPlaneType::Front: return "MeshPiece2D_Front";
        case ETerrainPlaneType::Top: return "MeshPiece2D_Top";
        case ETerrainPlaneType::Detail: return "MeshPiece2D_Detail";
    }
    return "MeshPiece2D_";
}
}  // namespace

// ---- one face ------------------------------------------------------------------------------

TerrainMeshPiece2D::TerrainMeshPiece2D(TerrainVertexGenerator2D* vertexGenerator, EPlaneType planeType,
                                       const TerrainData2D& data)
    : _vertexGenerator(vertexGenerator), _data(&data), _planeType(planeType) {}

bool TerrainMeshPiece2D::DrawFlag() const {
    switch (_planeType) {
        case EPlaneType::Front: return _data->DrawFrontMeshRenderer;
        case EPlaneType::Top: return _data->DrawTopMeshRenderer;
        case EPlaneType::Detail: return _data->DrawDetailMeshRenderer;
    }
    return false;
}

bool TerrainMeshPiece2D::ColliderFlag() const {
    switch (_planeType) {
        case EPlaneType::Front: return _data->FrontMeshCollider;
        case EPlaneType::Top: return _data->TopMeshCollider;
        case EPlaneType::Detail: return _data->DetailMeshCollider;
    }
    return false;
}

const hearth::MaterialPtr& TerrainMeshPiece2D::Material() const {
    switch (_planeType) {
        case EPlaneType::Front: return _data->FrontMaterial;
        case EPlaneType::Top: return _data->TopMaterial;
        case EPlaneType::Detail: break;
    }
    return _data->DetailMaterial;
}

void TerrainMeshPiece2D::PopulateKeyVerticies(const hearth::Vector3& origin, EPlaneType planeType) {
    if (_vertexGenerator) _vertexGenerator->GenerateKeyVerticies(origin, planeType == EPlaneType::Front, KeyTopVerticies);
    else KeyTopVerticies.clear();
}

bool TerrainMeshPiece2D::BelowMinVerts() const {
    return KeyTopVerticies.size() <= 1 || !_vertexGenerator || !_vertexGenerator->CurrentRule();
}

void TerrainMeshPiece2D::SetVerticies(hearth::Vector3 origin, float angle, const Points* keyVerticies) {
    if (keyVerticies && keyVerticies != &KeyTopVerticies) KeyTopVerticies = *keyVerticies;
    if (BelowMinVerts()) return;
    _vertexGenerator->GenerateCalculatedVertices(KeyTopVerticies, AllTopVerticies);
    auto lowered = [](const Points& from, Points& to, float depth) {
        to.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) to[i] = from[i] - hearth::Vector3(0, depth, 0);
    };
    switch (_planeType) {
        case EPlaneType::Front:
            lowered(AllTopVerticies, AllBottomVerticies, _data->FrontPlaneHeight);
            lowered(KeyTopVerticies, KeyBottomVerticies, _data->FrontPlaneHeight);
            break;
        case EPlaneType::Detail:
            lowered(AllTopVerticies, AllBottomVerticies, _data->DetailPlaneHeight);
            lowered(KeyTopVerticies, KeyBottomVerticies, _data->DetailPlaneHeight);
            break;
        case EPlaneType::Top:
            AllBottomVerticies = AllTopVerticies;
            KeyBottomVerticies = KeyTopVerticies;
            TerrainHelper2D::MoveVerticiesInPlace(AllTopVerticies, hearth::Vector3(0, 0, _data->TopPlaneWidth));
            break;
    }
    TerrainVertexGenerator2D::GetPlaneVerticies(AllBottomVerticies, AllTopVerticies, PlaneVerticies);
    if (_planeType == EPlaneType::Top) origin.z += _data->TopPlaneWidth;
    // Rotated about the first upper point, which then lies on the origin. A level piece is placed
    // the same way: the profile's own x runs on from piece to piece, but a corner before a piece
    // shifts it, and its upper edge must start where the corner ends (for a piece that follows
    // on directly the move is zero).
    TerrainHelper2D::RotateVerticesInto(PlaneVerticies, angle, RotatedPlaneVerticies);
    TerrainHelper2D::MoveVerticiesInPlace(RotatedPlaneVerticies, origin, EPlaneType::Front);
}

void TerrainMeshPiece2D::SetCornerVerticies(const Points& keyTop, const Points& keyBottom) {
    KeyTopVerticies = keyTop;
    AllTopVerticies = keyTop;
    KeyBottomVerticies = keyBottom;
    AllBottomVerticies = keyBottom;
    TerrainVertexGenerator2D::GetPlaneVerticies(keyBottom, keyTop, PlaneVerticies);
    RotatedPlaneVerticies = PlaneVerticies;
}

void TerrainMeshPiece2D::MoveMesh(const hearth::Vector3& newStartVertex, EPlaneType plane) {
    for (Points* list : {&KeyTopVerticies, &AllTopVerticies, &KeyBottomVerticies, &AllBottomVerticies, &PlaneVerticies,
                         &RotatedPlaneVerticies})
        TerrainHelper2D::MoveVerticiesInPlace(*list, newStartVertex, plane);
    CreateMesh();
}

void TerrainMeshPiece2D::AddMeshComponents() {
    hearth::SceneObject* object = hearth::SceneObject::Create(PlaneName(_planeType));
    _meshObject = object;
    _mesh = std::make_shared<hearth::Mesh>(PlaneName(_planeType));
    hearth::MeshFilter* filter = object->AddComponent<hearth::MeshFilter>();
    filter->SetSharedMesh(_mesh);
    _meshFilter = filter;
    if (DrawFlag()) _meshRenderer = object->AddComponent<hearth::MeshRenderer>();
    if (ColliderFlag()) {
        _collisionMesh = std::make_shared<hearth::CollisionMesh>();
        _meshCollider = object->AddComponent<hearth::MeshCollider>();
    }
}

void TerrainMeshPiece2D::CreateMesh() {
    _built = false;
    if (BelowMinVerts()) return;
    // A rebuilt mesh has every stream it uses written again below (in their own storage, so a
    // warm rebuild allocates nothing); clearing it would drop its index lists.
    if (!_meshObject.Get()) AddMeshComponents();
    const Points& points = RotatedPlaneVerticies;
    GetMeshTriangles(points.size(), _triangles);
    GetUVMapping(points, _uvs);
    _mesh->SetVertices(points.data(), points.size());
    _mesh->SetIndices(_triangles.data(), _triangles.size(), hearth::MeshTopology::Triangles, 0);
    _mesh->SetUVs(_uvs.data(), _uvs.size());
    ComputeNormals(points, _normals);
    _mesh->SetNormals(_normals.data(), _normals.size());
    _mesh->RecalculateBounds();
    if (hearth::MeshRenderer* renderer = _meshRenderer.Get(); renderer && Material())
        renderer->SetSharedMaterial(Material());
    if (hearth::MeshCollider* collider = _meshCollider.Get()) {
        // The physics world copies the triangles when it builds the shape, so the collision
        // mesh is refilled in place and handed over again.
        _collisionMesh->vertices.assign(points.begin(), points.end());
        _collisionMesh->indices.assign(_triangles.begin(), _triangles.end());
        collider->SetMesh(_collisionMesh);
    }
    _built = true;
}

void TerrainMeshPiece2D::ComputeNormals(const Points& points, std::vector<hearth::Vector3>& out) const {
    // The front face and the detail strip are flat and face the viewer (-z). The top face
    // bends along the curve: each pair's normal is square to the upper edge there, the
    // smooth normal the triangles would give, worked out without a scratch allocation.
    out.resize(points.size());
    if (_planeType != EPlaneType::Top) {
        std::fill(out.begin(), out.end(), hearth::Vector3(0, 0, -1));
        return;
    }
    const size_t pairs = points.size() / 2;
    for (size_t j = 0; j < pairs; ++j) {
        const hearth::Vector3& before = points[2 * (j > 0 ? j - 1 : j)];
        const hearth::Vector3& after = points[2 * (j + 1 < pairs ? j + 1 : j)];
        const hearth::Vector2 t(after.x - before.x, after.y - before.y);
        const float length = glm::length(t);
        const hearth::Vector3 n = length > 1e-12f ? hearth::Vector3(-t.y / length, t.x / length, 0) : hearth::Vector3(0, 1, 0);
        out[2 * j] = n;
        out[2 * j + 1] = n;
    }
}

void TerrainMeshPiece2D::GetMeshTriangles(size_t pointCount, std::vector<uint32_t>& out) {
    out.clear();
    for (uint32_t i = 0; static_cast<size_t>(i) + 3 < pointCount; i += 2) {
        out.insert(out.end(), {i, i + 1, i + 3, i + 3, i + 2, i});
    }
}

void TerrainMeshPiece2D::GetUVMapping(const Points& points, std::vector<hearth::Vector2>& out) const {
    out.resize(points.size());
    float w = 1, h = 1;
    if (const hearth::MaterialPtr& material = Material()) {
        if (hearth::TexturePtr texture = material->GetMainTexture(); texture && texture->Width() > 0 && texture->Height() > 0) {
            w = static_cast<float>(texture->Width());
            h = static_cast<float>(texture->Height());
        }
    }
    float tx = 1, ty = 1, rotation = 0, planeHeight = 0;
    bool follow = false;
    switch (_planeType) {
        case EPlaneType::Front:
            tx = _data->FrontMaterialXTiling, ty = _data->FrontMaterialYTiling, rotation = _data->FrontMaterialRotation;
            follow = _data->FrontPlaneFollowTerrainCurve, planeHeight = _data->FrontPlaneHeight;
            break;
        case EPlaneType::Top:
            tx = _data->TopMaterialXTiling, ty = _data->TopMaterialYTiling, rotation = _data->TopMaterialRotation;
            break;
        case EPlaneType::Detail:
            tx = _data->DetailMaterialXTiling, ty = _data->DetailMaterialYTiling, rotation = _data->DetailMaterialRotation;
            follow = _data->DetailPlaneFollowTerrainCurve, planeHeight = _data->DetailPlaneHeight;
            break;
    }
    const float g = h / ty;
    const float uScale = w / tx;
    float length = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const hearth::Vector3& p = points[k];
        const hearth::Vector3 prev = k == 0 ? hearth::Vector3(0) : points[k - 1];
        float u, v;
        if (_planeType == EPlaneType::Top) {
            if (length == 0) length = p.x;
            if (glm::dot(prev, prev) >= 1e-10f) length += glm::length(hearth::Vector2(p.x - prev.x, p.y - prev.y));
            u = length / uScale;
            v = p.z / g;
        } else {
            u = p.x / uScale;
            v = p.y / g;
            if (follow) v = (k % 2 == 1) ? 1.0f : -planeHeight / g;
        }
        if (rotation != 0) {
            const hearth::Vector3 r = TerrainHelper2D::RotateVertex(hearth::Vector3(u, v, 0), rotation);
            u = r.x, v = r.y;
        }
        out[k] = hearth::Vector2(u, v);
    }
}

// ---- one piece -----------------------------------------------------------------------------

TerrainPiece2D::~TerrainPiece2D() = default;

TerrainMeshPiece2D* TerrainPiece2D::Find(ETerrainPlaneType type) const {
    for (const auto& mesh : MeshPieces)
        if (mesh->PlaneType() == type) return mesh.get();
    return nullptr;
}

TerrainMeshPiece2D& TerrainPiece2D::Mesh(TerrainVertexGenerator2D& vertexGenerator, ETerrainPlaneType type) {
    if (TerrainMeshPiece2D* mesh = Find(type)) return *mesh;
    MeshPieces.push_back(std::make_unique<TerrainMeshPiece2D>(&vertexGenerator, type, *_data));
    return *MeshPieces.back();
}

hearth::Vector3 TerrainPiece2D::NextPieceOrigin() const {
    const TerrainMeshPiece2D* front = FrontMesh();
    return front ? front->TopRightCorner() : _data->Origin;
}

bool TerrainPiece2D::MakeObject(hearth::SceneObject* parent) {
    hearth::SceneObject* object = _terrainObject.Get();
    if (!object) {
        object = hearth::SceneObject::Create("Piece2D");
        _terrainObject = object;
    }
    if (parent) {
        object->GetTransform()->SetParent(parent->GetTransform(), false);
        object->SetTag(parent->GetTag());
        object->SetLayer(parent->GetLayer());
    }
    object->GetTransform()->SetLocalPosition(hearth::Vector3(0));
    object->SetActive(true);
    return true;
}

void TerrainPiece2D::Adopt(TerrainMeshPiece2D& mesh) {
    hearth::SceneObject* object = _terrainObject.Get();
    hearth::SceneObject* meshObject = mesh.MeshObject();
    if (!object || !meshObject) return;
    if (meshObject->GetTransform()->GetParent() != object->GetTransform())
        meshObject->GetTransform()->SetParent(object->GetTransform(), false);
    meshObject->SetTag(object->GetTag());
    meshObject->SetLayer(object->GetLayer());
}

bool TerrainPiece2D::Create(TerrainVertexGenerator2D& vertexGenerator, const hearth::Vector3& origin,
                            hearth::SceneObject* parent) {
    _corner = false;
    const TerrainRule2D* rule = vertexGenerator.CurrentRule();
    Angle = rule ? rule->Angle : 0;
    TerrainMeshPiece2D& front = Mesh(vertexGenerator, ETerrainPlaneType::Front);
    front.PopulateKeyVerticies(origin, ETerrainPlaneType::Front);
    front.SetVerticies(origin, Angle, nullptr);
    front.CreateMesh();
    if (!front.Built() || !front.MeshObject()) {
        Hide();
        return false;
    }
    MakeObject(parent);
    Adopt(front);
    if (TopWanted()) {
        TerrainMeshPiece2D& top = Mesh(vertexGenerator, ETerrainPlaneType::Top);
        // From the front face's placed upper edge: the profile's own x (StartTopMesh) parts from
        // where the pieces stand once a slope or a corner has moved them, and the top face is the
        // surface bodies ride on, so it must lie on the edge that is drawn.
        top.SetVerticies(front.TopLeftCorner(), Angle, &front.KeyTopVerticies);
        top.CreateMesh();
        Adopt(top);
    }
    if (DetailWanted()) {
        TerrainMeshPiece2D& detail = Mesh(vertexGenerator, ETerrainPlaneType::Detail);
        detail.SetVerticies(origin + _data->DetailVertexOffset, Angle, &front.KeyTopVerticies);
        detail.CreateMesh();
        Adopt(detail);
        if (hearth::SceneObject* object = detail.MeshObject())
            object->GetTransform()->SetLocalPosition(_data->DetailObjectOffset);
    }
    return true;
}

TerrainPiece2D::Points TerrainPiece2D::GetCornerVerts(const TerrainPiece2D& previous, const TerrainPiece2D& current,
                                                       ETerrainPlaneType plane, bool topVerts) {
    if (plane == ETerrainPlaneType::Top) return {};
    const TerrainMeshPiece2D* a = plane == ETerrainPlaneType::Front ? previous.FrontMesh() : previous.DetailMesh();
    const TerrainMeshPiece2D* b = plane == ETerrainPlaneType::Front ? current.FrontMesh() : current.DetailMesh();
    if (!a || !b || a->RotatedPlaneVerticies.size() < 2 || b->RotatedPlaneVerticies.size() < 2) return {};
    if (topVerts) return {a->TopRightCorner(), b->TopLeftCorner()};
    return {a->BottomRightCorner(), b->BottomLeftCorner()};
}

bool TerrainPiece2D::CreateCorner(TerrainVertexGenerator2D& vertexGenerator, const TerrainPiece2D& previous,
                                  const TerrainPiece2D& current, hearth::SceneObject* parent) {
    _corner = true;
    Angle = 0;
    const Points top = GetCornerVerts(previous, current, ETerrainPlaneType::Front, true);
    const Points bottom = GetCornerVerts(previous, current, ETerrainPlaneType::Front, false);
    TerrainMeshPiece2D& front = Mesh(vertexGenerator, ETerrainPlaneType::Front);
    front.CreateCorner(top, bottom);
    if (!front.Built() || !front.MeshObject()) {
        Hide();
        return false;
    }
    MakeObject(parent);
    Adopt(front);
    if (TopWanted()) {
        Points upper = top;
        TerrainHelper2D::MoveVerticiesInPlace(upper, hearth::Vector3(0, 0, _data->TopPlaneWidth));
        TerrainMeshPiece2D& mesh = Mesh(vertexGenerator, ETerrainPlaneType::Top);
        mesh.CreateCorner(upper, top);
        Adopt(mesh);
    }
    if (DetailWanted()) {
        const Points detailTop = GetCornerVerts(previous, current, ETerrainPlaneType::Detail, true);
        const Points detailBottom = GetCornerVerts(previous, current, ETerrainPlaneType::Detail, false);
        if (detailTop.size() == 2) {
            TerrainMeshPiece2D& mesh = Mesh(vertexGenerator, ETerrainPlaneType::Detail);
            mesh.CreateCorner(detailTop, detailBottom);
            Adopt(mesh);
        }
    }
    return true;
}

void TerrainPiece2D::Hide() {
    if (hearth::SceneObject* object = _terrainObject.Get()) object->SetActive(false);
    for (const auto& mesh : MeshPieces)
        if (hearth::SceneObject* object = mesh->MeshObject(); object && !object->GetTransform()->GetParent()) object->SetActive(false);
}

void TerrainPiece2D::Destroy() {
    if (hearth::SceneObject* object = _terrainObject.Get()) hearth::Destroy(object);
    for (const auto& mesh : MeshPieces)
        if (hearth::SceneObject* object = mesh->MeshObject(); object && !object->GetTransform()->GetParent()) hearth::Destroy(object);
    _terrainObject = nullptr;
}

}  // namespace chimney

#include "toolbox/terrain2d/TerrainGenerator2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Log.h"
#include "engine/Transform.h"

namespace chimney {

TerrainGenerator2D::~TerrainGenerator2D() = default;

void TerrainGenerator2D::OnCreated() {
    if (_initOnAwake) Init();
}

void TerrainGenerator2D::OnUpdate() {
    if (_isInitialized && Stream()) RebuildTopVerticies();
}

float TerrainGenerator2D::TargetX() const {
    hearth::SceneObject* target = _targetTransform.Get();
    return target ? target->GetTransform()->Position().x : _data.Origin.x;
}

void TerrainGenerator2D::Init() {
    if (_isInitialized) return;
    if (std::string problem = TerrainRulesProblem(_data.Rules); !problem.empty()) {
        hearth::Log::Error(problem);
        return;
    }
    _isInitialized = true;
    _vertexGenerator = std::make_unique<TerrainVertexGenerator2D>(_data);
    _resumeOrigin.reset();
    Stream();
    RebuildTopVerticies();
}

void TerrainGenerator2D::Init(const TerrainData2D& data) {
    if (_isInitialized) return;
    _data = data;
    Init();
}

bool TerrainGenerator2D::SetData(const TerrainData2D& data) {
    if (std::string problem = TerrainRulesProblem(data.Rules); !problem.empty()) {
        hearth::Log::Error(problem + "; the terrain keeps its last good settings");
        return false;
    }
    const bool wasInitialized = _isInitialized;
    ResetAll();
    _data = data;
    if (wasInitialized) Init();
    return true;
}

void TerrainGenerator2D::ResetAll() {
    _isInitialized = false;
    DestroyAll();
    _vertexGenerator.reset();
    _resumeOrigin.reset();
    _allFrontTopVerticies.clear();
}

void TerrainGenerator2D::DestroyAll() {
    for (size_t i = _pieces.size(); i-- > 0;) _pieces[i]->Destroy();
    for (auto& piece : _spares) piece->Destroy();
    for (auto& piece : _spareCorners) piece->Destroy();
    _pieces.clear();
    _spares.clear();
    _spareCorners.clear();
}

float TerrainGenerator2D::GetFarthestX() const {
    if (!_pieces.empty()) return _pieces.back()->NextPieceOrigin().x;
    return _resumeOrigin ? _resumeOrigin->x : _data.Origin.x;
}

float TerrainGenerator2D::GetNearestX() const {
    return _allFrontTopVerticies.empty() ? GetFarthestX() : _allFrontTopVerticies.front().x;
}

std::unique_ptr<TerrainPiece2D> TerrainGenerator2D::TakeSpare(bool corner) {
    Pieces& spares = corner ? _spareCorners : _spares;
    if (spares.empty()) return std::make_unique<TerrainPiece2D>(_data);
    std::unique_ptr<TerrainPiece2D> piece = std::move(spares.back());
    spares.pop_back();
    return piece;
}

void TerrainGenerator2D::Park(std::unique_ptr<TerrainPiece2D> piece) {
    piece->Hide();
    (piece->IsCorner() ? _spareCorners : _spares).push_back(std::move(piece));
}

TerrainPiece2D* TerrainGenerator2D::GeneratePiece(TerrainPiece2D* current, const hearth::Vector3& origin) {
    TerrainVertexGenerator2D& generator = *_vertexGenerator;
    if (!generator.CurrentRule()) return nullptr;
    std::unique_ptr<TerrainPiece2D> piece = TakeSpare(false);
    bool built = piece->Create(generator, origin, GetSceneObject());
    if (!built && generator.CurrentRule()) built = piece->Create(generator, origin, GetSceneObject());
    if (!built) {
        Park(std::move(piece));
        return nullptr;
    }
    if (current && current->Angle != piece->Angle) {
        MoveForCorner(*piece, *current, origin);
        std::unique_ptr<TerrainPiece2D> corner = TakeSpare(true);
        if (corner->CreateCorner(generator, *current, *piece, GetSceneObject())) _pieces.push_back(std::move(corner));
        else Park(std::move(corner));
    }
    _pieces.push_back(std::move(piece));
    return _pieces.back().get();
}

void TerrainGenerator2D::MoveForCorner(TerrainPiece2D& piece, const TerrainPiece2D& previous,
                                       const hearth::Vector3& origin) {
    float maxX = -std::numeric_limits<float>::infinity();
    float minX = std::numeric_limits<float>::infinity();
    if (const TerrainMeshPiece2D* front = previous.FrontMesh())
        for (const hearth::Vector3& p : front->RotatedPlaneVerticies) maxX = std::max(maxX, p.x);
    if (const TerrainMeshPiece2D* front = piece.FrontMesh())
        for (const hearth::Vector3& p : front->RotatedPlaneVerticies) minX = std::min(minX, p.x);
    if (!std::isfinite(maxX) || !std::isfinite(minX)) return;
    const float shift = maxX - minX + _data.CornerMeshWidth;
    const hearth::Vector3 start(origin.x + shift, origin.y, origin.z);
    for (const auto& mesh : piece.MeshPieces) {
        if (mesh->PlaneType() == ETerrainPlaneType::Detail) mesh->MoveMesh(start + _data.DetailVertexOffset, mesh->PlaneType());
        else mesh->MoveMesh(start, mesh->PlaneType());
    }
}

bool TerrainGenerator2D::Generate(float maxX, int& budget) {
    if (!_vertexGenerator->CurrentRule()) return false;
    bool made = false;
    TerrainPiece2D* current = _pieces.empty() ? nullptr : _pieces.back().get();
    if (!current) {
        current = GeneratePiece(nullptr, _resumeOrigin.value_or(_data.Origin));
        if (!current) return false;
        _resumeOrigin.reset();
        made = true;
        --budget;
    }
    while (budget > 0 && maxX > current->NextPieceOrigin().x) {
        TerrainPiece2D* next = GeneratePiece(current, current->NextPieceOrigin());
        if (!next) break;
        current = next;
        made = true;
        --budget;
    }
    return made;
}

bool TerrainGenerator2D::SkipAhead(float targetX) {
    const float behind = targetX - _removeDistance;
    if (!(behind > GetFarthestX()) || !_vertexGenerator->CurrentRule()) return false;
    hearth::Vector3 origin = _pieces.empty() ? _resumeOrigin.value_or(_data.Origin) : _pieces.back()->NextPieceOrigin();
    // Everything live is behind the removal line already.
    while (!_pieces.empty()) {
        Park(std::move(_pieces.back()));
        _pieces.pop_back();
    }
    TerrainVertexGenerator2D& generator = *_vertexGenerator;
    for (int i = 0; i < MAX_SKIPS_PER_FRAME && generator.CurrentRule(); ++i) {
        const float angle = generator.CurrentRule()->Angle;
        // Stop while the next piece still reaches the removal line: it is the first one built.
        if (origin.x + generator.CurrentRule()->MeshLength * std::cos(angle * 0.0174532925f) >= behind) break;
        if (!generator.GenerateKeyVerticies(origin, true, _scratchKeys) || _scratchKeys.size() < 2) continue;
        origin += TerrainHelper2D::RotateVertex(_scratchKeys.back() - _scratchKeys.front(), angle);
    }
    origin.z = _data.Origin.z;
    _resumeOrigin = origin;
    return true;
}

bool TerrainGenerator2D::Stream() {
    bool changed = false;
    const float targetX = TargetX();
    if (_vertexGenerator->CurrentRule()) {
        changed |= SkipAhead(targetX);
        const float limit = targetX + _createDistance;
        int budget = MAX_PIECES_PER_FRAME;
        while (budget > 0 && _vertexGenerator->CurrentRule() && limit > GetFarthestX()) {
            if (!Generate(limit, budget)) break;
            changed = true;
        }
    }
    const float behind = targetX - _removeDistance;
    for (size_t i = _pieces.size(); i-- > 0;) {
        if (behind > _pieces[i]->NextPieceOrigin().x) {
            // The last piece to go leaves its end behind: GetFarthestX() stays at the terrain's
            // end once the rules are used up, and the stream goes on from there.
            std::unique_ptr<TerrainPiece2D> piece = std::move(_pieces[i]);
            _pieces.erase(_pieces.begin() + static_cast<long>(i));
            if (_pieces.empty() && !_resumeOrigin) _resumeOrigin = piece->NextPieceOrigin();
            Park(std::move(piece));
            changed = true;
        }
    }
    return changed;
}

void TerrainGenerator2D::RebuildTopVerticies() {
    _order.clear();
    for (const auto& piece : _pieces)
        if (piece->FrontMesh()) _order.push_back(piece.get());
    // Insertion sort: stable, in place (no scratch buffer) and linear on the nearly sorted
    // creation order.
    for (size_t i = 1; i < _order.size(); ++i) {
        TerrainPiece2D* piece = _order[i];
        const float x = piece->FrontMesh()->BottomLeftCorner().x;
        size_t j = i;
        for (; j > 0 && _order[j - 1]->FrontMesh()->BottomLeftCorner().x > x; --j) _order[j] = _order[j - 1];
        _order[j] = piece;
    }
    _allFrontTopVerticies.clear();
    for (const TerrainPiece2D* piece : _order) {
        const auto& points = piece->FrontMesh()->RotatedPlaneVerticies;
        for (size_t i = 1; i < points.size(); i += 2) _allFrontTopVerticies.push_back(points[i]);
    }
    // An index of equal steps in x, about one point each: entry b is the first point at or
    // beyond origin + b step, so a query starts a point or two before its answer.
    const auto& top = _allFrontTopVerticies;
    _indexStep = 0;
    _index.clear();
    if (top.size() < 2) return;
    const float span = top.back().x - top.front().x;
    if (!(span > 0) || !std::isfinite(span)) return;
    _indexOrigin = top.front().x;
    _indexStep = span / static_cast<float>(top.size());
    _index.resize(top.size() + 1);
    uint32_t j = 0;
    for (size_t b = 0; b < _index.size(); ++b) {
        const float boundary = _indexOrigin + static_cast<float>(b) * _indexStep;
        while (j < top.size() && top[j].x < boundary) ++j;
        _index[b] = j;
    }
}

bool TerrainGenerator2D::GetPosition(float x, hearth::Vector3& position) const {
    float angle = 0;
    return GetPositionAndAngle(x, position, angle);
}

bool TerrainGenerator2D::GetPositionAndAngle(float x, hearth::Vector3& position, float& angle) const {
    const auto& points = _allFrontTopVerticies;
    if (points.empty() || !(x >= points.front().x)) return false;
    // The first point at or beyond x (the top edge runs left to right).
    auto it = points.begin();
    if (_indexStep > 0) {
        const float b = (x - _indexOrigin) / _indexStep;
        const size_t bucket = b >= static_cast<float>(_index.size() - 1) ? _index.size() - 1 : static_cast<size_t>(b);
        it += _index[bucket];
        while (it != points.end() && it->x < x) ++it;
    } else {
        it = std::lower_bound(points.begin(), points.end(), x, [](const hearth::Vector3& p, float value) { return p.x < value; });
    }
    if (it == points.end()) return false;
    const hearth::Vector3& p = *it;
    const hearth::Vector3 prev = it == points.begin() ? p : *(it - 1);
    const float span = p.x - prev.x;
    const float t = span > 0 ? (x - prev.x) / span : 1.0f;
    position = hearth::Vector3(x, TerrainHelper2D::Lerp(prev.y, p.y, t), _data.Origin.z + _data.TopPlaneWidth / 2);
    angle = it == points.begin() ? 0.0f : std::atan2(p.y - prev.y, p.x - prev.x);
    return true;
}

}  // namespace chimney

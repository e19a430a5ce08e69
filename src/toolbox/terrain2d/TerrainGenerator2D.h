#pragma once
// Keeps a side-view terrain alive around a followed object: pieces are made ahead of it up to
// _createDistance, pieces that end more than _removeDistance behind it go, corner pieces bridge
// a change of slope angle, and the top edge of all live pieces answers the height and slope of
// the terrain at any x. Removed pieces are parked (hidden, their meshes and colliders kept) and
// built again further on, so a warm stream makes no new objects.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "toolbox/terrain2d/TerrainData2D.h"
#include "toolbox/terrain2d/TerrainPiece2D.h"
#include "toolbox/terrain2d/TerrainVertexGenerator2D.h"

namespace chimney {

class TerrainGenerator2D final : public hearth::Behaviour {
    HEARTH_COMPONENT(TerrainGenerator2D)

public:
    using Pieces = std::vector<std::unique_ptr<TerrainPiece2D>>;

    TerrainGenerator2D() = default;
    ~TerrainGenerator2D() override;

    // Builds the terrain up to the target's x + _createDistance. Rules that cannot make a
    // profile (none, or a value that would stall it: TerrainRulesProblem) are refused with that
    // text in the error log, and the generator stays as it was.
    void Init();
    // When not initialised: takes `data`, then Init(); otherwise nothing.
    void Init(const TerrainData2D& data);
    // Replaces the settings and builds the terrain again from them (when initialised). Data
    // whose rules cannot make a profile is refused with one error line and the last good
    // settings and terrain stay. False when refused.
    bool SetData(const TerrainData2D& data);
    void ResetAll();

    bool IsInitialized() const { return _isInitialized; }
    const TerrainData2D& Data() const { return _data; }
    const TerrainVertexGenerator2D* VertexGenerator() const { return _vertexGenerator.get(); }
    const Pieces& GetPieces() const { return _pieces; }
    const std::vector<hearth::Vector3>& AllFrontTopVerticies() const { return _allFrontTopVerticies; }

    // Where the last piece ends, or where the terrain starts while there is none.
    float GetFarthestX() const;
    // Where the live terrain's top edge begins (GetFarthestX() when there is none).
    float GetNearestX() const;
    // The top edge at x, between the two top points around it (sine-eased), at the middle of
    // the top face's depth. False, `position` untouched, outside the live terrain.
    bool GetPosition(float x, hearth::Vector3& position) const;
    // The same, with the slope there in radians.
    bool GetPositionAndAngle(float x, hearth::Vector3& position, float& angle) const;

    // Scene settings.
    void SetInitOnAwake(bool v) { _initOnAwake = v; }
    void SetTarget(hearth::SceneObject* target) { _targetTransform = target; }
    void SetDistances(float createDistance, float removeDistance) {
        _createDistance = createDistance;
        _removeDistance = removeDistance;
    }
    float CreateDistance() const { return _createDistance; }
    float RemoveDistance() const { return _removeDistance; }

    void DeclareFields(hearth::FieldList& f) override {
        Behaviour::DeclareFields(f);
        f("_initOnAwake", _initOnAwake)("_targetTransform", _targetTransform)("_createDistance", _createDistance)(
            "_removeDistance", _removeDistance);
    }

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    // The most pieces one frame makes (a slope close to upright advances little per piece):
    // the stream goes on next frame.
    static constexpr int MAX_PIECES_PER_FRAME = 256;
    // The most profile steps one frame skips when the target jumps far ahead.
    static constexpr int MAX_SKIPS_PER_FRAME = 100000;

    float TargetX() const;
    // Pieces up to maxX; whether any was made.
    bool Generate(float maxX, int& budget);
    TerrainPiece2D* GeneratePiece(TerrainPiece2D* current, const hearth::Vector3& origin);
    void MoveForCorner(TerrainPiece2D& piece, const TerrainPiece2D& previous, const hearth::Vector3& origin);
    bool Stream();
    // When the target is past the whole terrain, the profile is stepped ahead without meshes
    // and the terrain goes on near the target.
    bool SkipAhead(float targetX);
    std::unique_ptr<TerrainPiece2D> TakeSpare(bool corner);
    void Park(std::unique_ptr<TerrainPiece2D> piece);
    void DestroyAll();
    void RebuildTopVerticies();

    bool _initOnAwake = true;
    hearth::Ref<hearth::SceneObject> _targetTransform;
    float _createDistance = 20;
    float _removeDistance = 10;
    TerrainData2D _data;
    bool _isInitialized = false;
    std::unique_ptr<TerrainVertexGenerator2D> _vertexGenerator;
    Pieces _pieces;
    Pieces _spares, _spareCorners;
    // Where the next piece starts while no piece is live (after a skip ahead).
    std::optional<hearth::Vector3> _resumeOrigin;
    std::vector<hearth::Vector3> _allFrontTopVerticies;
    std::vector<TerrainPiece2D*> _order;  // scratch of the rebuild
    std::vector<uint32_t> _index;         // see RebuildTopVerticies
    float _indexOrigin = 0, _indexStep = 0;
    std::vector<hearth::Vector3> _scratchKeys;
};

}  // namespace chimney

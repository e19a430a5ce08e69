#pragma once
// The profile of an endless side-view terrain: key points stepped along x under the rule in
// force (random rises and falls within bounds, or a regular low / high alternation), joined by
// sine-eased points. Rules follow one another in order; a Fixed rule ends once the distance
// stepped under it passes its length, an Infinite one never does.
#include <vector>

#include "engine/Math.h"
#include "toolbox/terrain2d/TerrainData2D.h"

namespace chimney {

class TerrainVertexGenerator2D {
public:
    using Points = std::vector<hearth::Vector3>;

    // Throws std::invalid_argument with the reason (TerrainRulesProblem) when the rules cannot
    // make a profile: "Terrain rules required to generate vertices" when there are none.
    explicit TerrainVertexGenerator2D(const TerrainData2D& data);

    const TerrainData2D& Data() const { return _data; }
    const TerrainRule2D* CurrentRule() const { return _currentRule < 0 ? nullptr : &_data.Rules[static_cast<size_t>(_currentRule)]; }
    const std::vector<TerrainRule2D>& Rules() const { return _data.Rules; }
    float CurrentLocation() const { return _currentLocation; }
    float RuleStartLocation() const { return _ruleStartLocation; }
    float TotalDistanceTraveled() const { return _totalDistanceTraveled; }
    // TotalDistanceTraveled - RuleStartLocation (a location taken from a distance: the two
    // agree when the origin's x is 0).
    float DistanceTraveledSinceRuleStart() const { return _totalDistanceTraveled - _ruleStartLocation; }
    float VertexSpacing() const { return _vertexSpacing; }

    // Uniform in [MinDistance, MaxDistance] of the current rule (MinDistance when equal).
    float GetKeyVertexStepSize() const;
    bool CanMoveToNextRule() const;
    void UpdateCurrentRule();
    // Out-of-range indices do nothing.
    void MoveToRuleAtIndex(int index);
    int GetCurrentRuleIndex() const { return _currentRule; }

    // The key points of one piece from origin.y, starting at CurrentLocation, into `out`
    // (emptied first). False, with `out` empty, once the rules are used up. `allowRepeate`
    // lets a Repeated rule place its points (only the front face's generation does).
    bool GenerateKeyVerticies(const hearth::Vector3& origin, bool allowRepeate, Points& out);
    // Each pair of keys with its eased points between, then the last key; empty for one key or
    // none.
    void GenerateCalculatedVertices(const Points& keyVertices, Points& out) const;
    // lower[i], top[i] for each index of top.
    static void GetPlaneVerticies(const Points& lower, const Points& top, Points& out);

    // Draws in [minLow, maxLow] and [minHigh, maxHigh] laid end to end: a fall or a rise in
    // proportion to the length of its range.
    static float RandomFloat(float minLow, float maxLow, float minHigh, float maxHigh);

private:
    // The most eased points between two keys: a guard on memory whatever the rule says.
    static constexpr int MAX_EASED_POINTS = 4096;

    TerrainData2D _data;
    bool _isRepeateAtTop = false;
    float _vertexSpacing = 0;
    int _currentRule = 0;
    float _currentLocation = 0;
    float _ruleStartLocation = 0;
    float _totalDistanceTraveled = 0;
};

}  // namespace chimney

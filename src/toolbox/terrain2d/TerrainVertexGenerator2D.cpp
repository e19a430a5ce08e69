#include "toolbox/terrain2d/TerrainVertexGenerator2D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Format.h"
#include "engine/Random.h"
#include "toolbox/terrain2d/TerrainHelper2D.h"

namespace chimney {

std::string TerrainRulesProblem(const std::vector<TerrainRule2D>& rules) {
    if (rules.empty()) return "Terrain rules required to generate vertices";
    for (size_t i = 0; i < rules.size(); ++i) {
        const TerrainRule2D& r = rules[i];
        auto problem = [i](const char* what) { return hearth::Format("Terrain rule {0} refused: {1}", i, what); };
        const float values[] = {r.MinHeight,         r.MaxHeight,   r.MinIncreaseHeight, r.MaxIncreaseHeight,
                                r.MinDecreaseHeight, r.MaxDecreaseHeight, r.MinDistance, r.MaxDistance,
                                r.SmoothDistance,    r.RuleLength,  r.MeshLength,        r.Angle};
        for (float v : values)
            if (!std::isfinite(v)) return problem("a value is not a finite number");
        if (r.MinHeight > r.MaxHeight) return problem("MinHeight above MaxHeight");
        if (r.MinIncreaseHeight > r.MaxIncreaseHeight) return problem("MinIncreaseHeight above MaxIncreaseHeight");
        if (r.MinDecreaseHeight > r.MaxDecreaseHeight) return problem("MinDecreaseHeight above MaxDecreaseHeight");
        if (r.MinDistance > r.MaxDistance) return problem("MinDistance above MaxDistance");
        if (!(r.MinDistance > 0)) return problem("the distance between key points is not above zero");
        if (!(r.MeshLength > 0)) return problem("MeshLength is not above zero");
        if (r.RuleLength < 0) return problem("RuleLength below zero");
        if (r.SmoothDistance > 0 && r.SmoothDistance < 0.001f) return problem("SmoothDistance below 0.001");
    }
    return {};
}

TerrainVertexGenerator2D::TerrainVertexGenerator2D(const TerrainData2D& data) : _data(data) {
    if (std::string problem = TerrainRulesProblem(_data.Rules); !problem.empty()) throw std::invalid_argument(problem);
    _currentLocation = _data.Origin.x;
}

float TerrainVertexGenerator2D::GetKeyVertexStepSize() const {
    const TerrainRule2D* rule = CurrentRule();
    if (!rule) return 0;
    if (rule->MinDistance == rule->MaxDistance) return rule->MinDistance;
    return hearth::Random::Range(rule->MinDistance, rule->MaxDistance);
}

bool TerrainVertexGenerator2D::CanMoveToNextRule() const {
    const TerrainRule2D* rule = CurrentRule();
    return rule && rule->Length == TerrainRule2D::ELength::Fixed && rule->RuleLength < DistanceTraveledSinceRuleStart();
}

void TerrainVertexGenerator2D::UpdateCurrentRule() {
    if (!CanMoveToNextRule()) return;
    ++_currentRule;
    if (_currentRule >= static_cast<int>(_data.Rules.size())) _currentRule = -1;
    _ruleStartLocation = _currentLocation;
}

void TerrainVertexGenerator2D::MoveToRuleAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(_data.Rules.size())) return;
    _currentRule = index;
    _ruleStartLocation = _currentLocation;
}

float TerrainVertexGenerator2D::RandomFloat(float minLow, float maxLow, float minHigh, float maxHigh) {
    const float gap = minHigh - maxLow;
    const float r = hearth::Random::Range(minLow, maxHigh - gap);
    return r <= maxLow ? r : r + gap;
}

bool TerrainVertexGenerator2D::GenerateKeyVerticies(const hearth::Vector3& origin, bool allowRepeate, Points& out) {
    out.clear();
    UpdateCurrentRule();
    const TerrainRule2D* rule = CurrentRule();
    if (!rule) return false;
    const float start = _currentLocation;
    const float end = start + rule->MeshLength;
    const float z = _data.Origin.z;
    float y = origin.y;
    out.emplace_back(start, y, z);
    if (rule->MeshLength > 0) {
        do {
            if (rule->Length == TerrainRule2D::ELength::Fixed && rule->RuleLength < DistanceTraveledSinceRuleStart()) break;
            const float step = GetKeyVertexStepSize();
            const float x = _currentLocation + step;
            if (rule->Style == TerrainRule2D::EStyle::Random) {
                y = RandomFloat(std::max(rule->MinHeight, y - rule->MaxDecreaseHeight),
                                std::max(rule->MinHeight, y - rule->MinDecreaseHeight),
                                std::min(rule->MaxHeight, y + rule->MinIncreaseHeight),
                                std::min(rule->MaxHeight, y + rule->MaxIncreaseHeight));
                out.emplace_back(x, y, z);
            } else if (allowRepeate) {
                out.emplace_back(x, _isRepeateAtTop ? rule->MaxHeight : rule->MinHeight, z);
                _isRepeateAtTop = !_isRepeateAtTop;
            }
            _currentLocation += step;
            _totalDistanceTraveled += step;
        } while (_currentLocation < end);
    }
    _vertexSpacing = rule->SmoothDistance;
    UpdateCurrentRule();
    return true;
}

void TerrainVertexGenerator2D::GenerateCalculatedVertices(const Points& keys, Points& out) const {
    out.clear();
    if (keys.size() < 2) return;
    const float z = _data.Origin.z;
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        const hearth::Vector3& a = keys[k];
        const hearth::Vector3& b = keys[k + 1];
        out.push_back(a);
        const float d = b.x - a.x;
        if (!(_vertexSpacing > 0)) continue;
        const double count = std::ceil(std::ceil(static_cast<double>(d)) / _vertexSpacing);
        const int n = count > MAX_EASED_POINTS ? MAX_EASED_POINTS : (count > 0 ? static_cast<int>(count) : 0);
        for (int i = 1; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            out.emplace_back(a.x + static_cast<float>(i) * d / static_cast<float>(n), TerrainHelper2D::Lerp(a.y, b.y, t), z);
        }
    }
    out.push_back(keys.back());
}

void TerrainVertexGenerator2D::GetPlaneVerticies(const Points& lower, const Points& top, Points& out) {
    out.clear();
    const size_t n = std::min(lower.size(), top.size());
    for (size_t i = 0; i < n; ++i) {
        out.push_back(lower[i]);
        out.push_back(top[i]);
    }
}

}  // namespace chimney

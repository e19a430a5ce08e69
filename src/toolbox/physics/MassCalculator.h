#pragma once
// Gives the bodies on its object (and below, if asked) the mass of their meshes' volume:
// volume × importScale × globalScale (1000 by default: one cubic unit of water weighs 1000).
#include "engine/Component.h"

namespace chimney {

class MassCalculator final : public hearth::Component {
    HEARTH_COMPONENT(MassCalculator)

public:
    float ImportScale() const { return _importScale; }
    void SetImportScale(float scale) { _importScale = scale; }
    float GlobalScale() const { return _globalScale; }
    void SetGlobalScale(float scale) { _globalScale = scale; }
    // Every body on the object and its descendants, or only the object's own. Returns how many
    // bodies got a new mass.
    int CalculateMass(bool includeChildrenBody);

    void DeclareFields(hearth::FieldList& f) override { f("_importScale", _importScale)("_globalScale", _globalScale); }

private:
    float _importScale = 1;
    float _globalScale = 1000;
};

}  // namespace chimney

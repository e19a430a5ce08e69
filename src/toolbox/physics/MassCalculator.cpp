#include "toolbox/physics/MassCalculator.h"

#include "engine/SceneObject.h"
#include "engine/physics/Rigidbody.h"
#include "toolbox/physics/HelperPhysic.h"

namespace chimney {

using namespace hearth;

int MassCalculator::CalculateMass(bool includeChildrenBody) {
    int changed = 0;
    if (includeChildrenBody) {
        for (Rigidbody* body : GetSceneObject()->GetComponentsInChildren<Rigidbody>(true))
            changed += HelperPhysic::CalculateMass(*body, _importScale, _globalScale) ? 1 : 0;
    } else if (Rigidbody* body = GetComponent<Rigidbody>()) {
        changed += HelperPhysic::CalculateMass(*body, _importScale, _globalScale) ? 1 : 0;
    }
    return changed;
}

}  // namespace chimney

#pragma once
// Inverse kinematics on transforms: two-bone limbs and a bone turning to look at a point.
#include "engine/Math.h"

namespace hearth {

class Transform;

namespace IK {

// Turns `upper` and `lower` (world rotations) so that `end` reaches `target`, or, when the
// target is out of reach, so that the straightened limb points at it. The limb bends in the
// plane it is bent in now; a straight limb bends toward `bendHint` (a world direction).
void SolveTwoBone(Transform& upper, Transform& lower, Transform& end, const Vector3& target,
                  const Vector3& bendHint);

// Turns `bone` so that its look direction (`localForward`, in the bone's own axes) moves
// toward `target` by `weight` of the way; `clamp` 0 allows any angle, 1 none (the limit is
// (1 - clamp) x 180 degrees).
void LookAt(Transform& bone, const Vector3& localForward, const Vector3& target, float weight, float clamp);

// The shortest rotation taking direction `from` to direction `to`.
Quaternion FromTo(const Vector3& from, const Vector3& to);

}  // namespace IK
}  // namespace hearth

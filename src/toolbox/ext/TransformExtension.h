#pragma once
// Walks and edits of the scene hierarchy. Every walk works on a snapshot of the children it
// visits and skips objects destroyed meanwhile, so a caller may destroy or re-parent nodes as
// results come back.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Transform.h"

namespace chimney::TransformExtension {

// The direct children, in order.
std::vector<hearth::Transform*> GetChilds(const hearth::Transform& transform);
std::vector<hearth::Transform*> GetChildsWithPrefix(const hearth::Transform& transform, std::string_view text);
std::vector<hearth::Transform*> GetChildsWithPostfix(const hearth::Transform& transform, std::string_view text);
std::vector<hearth::Transform*> GetChildsWithContain(const hearth::Transform& transform, std::string_view text);
// Breadth first from the transform itself; the first object named exactly `name`, or null.
hearth::Transform* FindDeepChildBreadthFirst(hearth::Transform& transform, std::string_view name);
// Depth first over the descendants only (a child, then its subtree, in child order).
hearth::Transform* FindDeepChildDepthFirst(const hearth::Transform& transform, std::string_view name);
// Depth first over the descendants only (a child, then its subtree, in child order): every
// object whose name starts with `text`.
std::vector<hearth::Transform*> GetDeepChildsWithPrefix(const hearth::Transform& transform, std::string_view text);
// Re-parents every child to newParent (keeping world placement), last child first, so they
// arrive in reverse order.
void MoveChilds(hearth::Transform& transform, hearth::Transform& newParent);
// Destroys every child object, last first (taking effect at the end of the frame).
void DestroyChilds(hearth::Transform& transform);
// Moves the transform to the centre of the box around its children's world positions (to
// the world origin without children) while the children keep their world placement.
void CenterOnChilds(hearth::Transform& transform);
// "/Root/Child/Name".
std::string GetPath(const hearth::Transform& transform);

}  // namespace chimney::TransformExtension

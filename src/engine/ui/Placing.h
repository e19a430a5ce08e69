#pragma once
// Placing an interface object within its parent in one call, as the screens and panels that
// are built in code do it.
#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "engine/ui/RectTransform.h"

namespace hearth {

// Anchors, pivot, size and anchored position of `o`'s RectTransform (which it must have).
RectTransform* Place(SceneObject* o, Vector2 anchorMin, Vector2 anchorMax, Vector2 position, Vector2 size,
                     Vector2 pivot = {0.5f, 0.5f});
// Fills the parent, inset by `inset` on every side.
RectTransform* Fill(SceneObject* o, float inset = 0);

}  // namespace hearth

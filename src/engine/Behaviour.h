#pragma once
// Behaviour is declared with Component; this header gathers what a behaviour's code uses.
#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"

#pragma once
// Connects the tween update to the engine's frame: step 5 of the frame order, after the
// behaviours' updates and the routines.
namespace hearth::detail {

void RegisterTweenUpdate();

}  // namespace hearth::detail

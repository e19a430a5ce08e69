#pragma once
// The interface demo panel shown over the game until the game's own screens exist: buttons,
// a toggle, a slider, a dropdown, a name field, a scroll view of 100 rows and labels in two
// sizes with rich text, all live with the mouse (or scripted input).
namespace chimney::app {

// Adds the panel (a canvas and the event system) to the scene being built.
void AddInterfaceDemo();

}  // namespace chimney::app

#pragma once
// The interface demo (--demo ui) over the street, two pages chosen by the buttons at the top
// left: "Lists" (buttons, a toggle, a slider, a dropdown, a name field, rich text, a list of
// 10,000 rows and a 100 x 100 grid on recycled views) and "Widgets" (the toolkit's widgets, one
// card each), all live with the mouse, the wheel, touches and the keyboard.
namespace chimney::app {

// Adds the panel (a canvas and the event system) to the scene being built.
void AddInterfaceDemo();

}  // namespace chimney::app

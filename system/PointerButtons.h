#pragma once

// Whether a pointer button is held down anywhere on the display, also while another
// program (the window manager dragging a window) has the pointer. False where the
// platform does not tell.
bool pointerButtonHeld();

#pragma once

namespace mdlMorvent {

// The program's entry point: refuses a second copy, then shows the main window modeless.
void Main();

} // namespace mdlMorvent

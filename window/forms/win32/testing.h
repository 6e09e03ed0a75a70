#pragma once

// Seams for tests of the layer's Windows side; the program itself never
// uses them. (testing.h beside the layer's headers is the Qt side's.)
#include "../drawing.h"

#include <functional>
#include <optional>

struct HWND__;

namespace forms {
class Control;
}

namespace forms::testing {

// A window's HWND, without windows.h.
using WindowHandle = HWND__*;

// Called with each modal dialog of the layer (message boxes, file and
// folder dialogs) once it is on screen, from inside its modal loop, to
// answer it as a person would: type, press keys, click. A dialog the hook
// leaves open is cancelled, so a faulty test cannot hang. Without a hook
// the dialogs wait for a person.
using ModalHook = std::function<void(WindowHandle dialog)>;
void setModalHook(ModalHook hook);

// The font cell auto-scaling measures; empty: the real font's.
void setFontCell(std::optional<SizeF> cell);

// The window behind a control or form; null once disposed.
WindowHandle windowOf(const Control& control);

}  // namespace forms::testing

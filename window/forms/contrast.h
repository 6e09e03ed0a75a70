#pragma once

// How well text in one colour reads on another, by the WCAG 2 formulas.
#include "drawing.h"

namespace forms::detail {

// Text needs at least this contrast with what it is drawn on to be read
// comfortably (WCAG 2, normal text).
inline constexpr double minimumTextContrast = 4.5;

// 0 for black to 1 for white; the channels as sRGB, alpha ignored.
double relativeLuminance(const Color& color);

// (lighter + 0.05) / (darker + 0.05): 1 for equal colours up to 21 for
// black and white, whichever order they come in. Both colours are taken as
// opaque RGB; system colours must be resolved first.
double contrastRatio(const Color& first, const Color& second);

}  // namespace forms::detail

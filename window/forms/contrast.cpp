/*
 * Turns each sRGB channel into linear light, weights the three into a luminance, and compares two
 * luminances as a ratio that does not depend on their order.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace forms::detail {

namespace {

double linear(std::uint8_t channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(const Color& color) {
    return 0.2126 * linear(color.R()) + 0.7152 * linear(color.G()) + 0.0722 * linear(color.B());
}

double contrastRatio(const Color& first, const Color& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace forms::detail

// What the controls do alike on every platform: they keep their state
// and pass it on to the platform's side (applyGeometry, applyColors,
// showState), which each platform's files implement.
#include "controls.h"

#include <algorithm>
#include <cmath>

namespace forms {

std::u16string Control::text() const {
    return text_;
}

// Unlike the setters below, it calls nothing on the platform's side; only text_ changes.
void Control::setText(const std::u16string& text) {
    text_ = text;
}

Point Control::location() const {
    return location_;
}

void Control::setLocation(const Point& location) {
    location_ = location;
    applyGeometry();
}

void Control::setSize(const forms::Size& size) {
    size_ = size;
    applyGeometry();
}

void Control::setBackColor(const Color& color) {
    backColor_ = color;
    applyColors();
}

void Control::setForeColor(const Color& color) {
    foreColor_ = color;
    applyColors();
}

void Control::setAutoSize(const bool& autoSize) {
    autoSize_ = autoSize;
    applyGeometry();
}

// An empty colour means "as the parent": the lookup climbs parent by parent to the first control
// with its own colour, and a top control returns its own, possibly empty.
Color Control::ambientBackColor() const {
    if (!backColor_.IsEmpty() || parent_ == nullptr) return backColor_;
    return parent_->ambientBackColor();
}

Color Control::ambientForeColor() const {
    if (!foreColor_.IsEmpty() || parent_ == nullptr) return foreColor_;
    return parent_->ambientForeColor();
}

// Example: a factor of 1.25 takes location (152, 55) to (190, 69), as 68.75 rounds to 69; nothing
// is passed to the platform here.
void Control::scale(double xFactor, double yFactor) {
    location_ = Point(static_cast<int>(std::lround(location_.X * xFactor)),
                      static_cast<int>(std::lround(location_.Y * yFactor)));
    size_ = forms::Size(static_cast<int>(std::lround(size_.Width * xFactor)),
                        static_cast<int>(std::lround(size_.Height * yFactor)));
}

void Button::setFlatStyle(const forms::FlatStyle& style) {
    flatStyle_ = style;
    applyColors();
}

void Button::setUseVisualStyleBackColor(const bool& use) {
    useVisualStyleBackColor_ = use;
    applyColors();
}

void ProgressBar::Increment(int amount) {
    setValue(value_ + amount);
}

void ProgressBar::setMaximum(const int& maximum) {
    // A negative maximum becomes 0, and the value is pulled down to fit: a value of 80 under a new
    // maximum of 50 becomes 50.
    maximum_ = std::max(0, maximum);
    value_ = std::min(value_, maximum_);
    showState();
}

void ProgressBar::setValue(const int& value) {
    // Increment goes through here too, so stepping past the maximum stops at it and a negative
    // amount stops at 0.
    value_ = std::clamp(value, 0, maximum_);
    showState();
}

void Form::applyColors() {
    Control::applyColors();
    // Controls without colours of their own show the window's.
    for (Control* control : Controls) control->applyColors();
}

void Form::setClientSize(const forms::Size& size) {
    clientSize_ = size;
    applyGeometry();
}

void Form::SuspendLayout() {
    ++suspendDepth_;
}

void Form::ResumeLayout(bool performLayout) {
    // The depth never goes below zero, and performLayout lays out even while an outer suspend is
    // still open.
    if (suspendDepth_ > 0) --suspendDepth_;
    if (performLayout) PerformLayout();
}

void Component::Dispose(bool) {
    disposed_ = true;
}

void Container::Dispose() {
    // The list is emptied afterwards, so a second call disposes nothing.
    for (Component* component : components_) component->Dispose();
    components_.clear();
}

}  // namespace forms

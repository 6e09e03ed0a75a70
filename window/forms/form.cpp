/*
 * Implements the top-level window over Qt: a Form owns a FormWidget and asks its FormClosing
 * handlers before the widget closes. ControlCollection reparents each added control's widget into
 * the form's widget. PerformLayout scales the controls once by font, then applies geometry and tab
 * order. Show raises Load once and focuses the first control, and showUntilClosed runs a nested
 * event loop until the widget closes or is destroyed. BusyScope counts nested busy periods; the
 * outermost one registers the window with an application-wide filter that swallows user input to
 * it.
 */
#include "controls.h"

#include "forms_qt.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace forms {

namespace {

// Only these event types count as input; paint, resize, timer and other events still reach a busy
// window, so it keeps redrawing.
bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::NativeGesture:
        case QEvent::Gesture: return true;
        default: return false;
    }
}

// Drops the user's input to busy windows. It has to be dropped, not held
// back: input held back would be replayed once the run is over, clicking
// buttons and typing into boxes the user saw doing nothing.
class BusyInputFilter : public QObject {
public:
    // Built on first use, parented to the application so it lives as long as it does, and
    // installed on the application so it sees every event before its receiver; an application must
    // already exist.
    static BusyInputFilter& instance() {
        static BusyInputFilter* filter = [] {
            auto* created = new BusyInputFilter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(created);
            return created;
        }();
        return *filter;
    }

    // Duplicates are not checked here; BusyScope only adds when the form's busy depth goes from 0
    // to 1.
    void add(QWidget* window) { windows_.emplace_back(window); }
    void remove(QWidget* window) {
        // Entries whose widgets are already destroyed read null and are pruned at the same time.
        std::erase_if(windows_, [window](const QPointer<QWidget>& busy) {
            return busy.isNull() || busy.data() == window;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // With no busy window every event passes at once; receivers that are not widgets are never
        // filtered.
        if (windows_.empty() || !isUserInput(event->type()) || !watched->isWidgetType()) return false;
        // window() maps a child control to its top-level widget, so a click on a button inside a
        // busy form matches the registered form.
        QWidget* window = static_cast<QWidget*>(watched)->window();
        const bool busy =
            std::any_of(windows_.begin(), windows_.end(),
                        [window](const QPointer<QWidget>& busy) { return busy.data() == window; });
        // Escape asks a busy window to close, which its FormClosing handlers
        // may take as a wish to stop what keeps it busy.
        if (busy && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // The close is deferred by a zero timer so it runs after the filter returns, outside
            // this dispatch; the guard turns it into nothing if the window is gone by then.
            QPointer<QWidget> target = window;
            QTimer::singleShot(0, window, [target] {
                if (target) target->close();
            });
        }
        // True swallows the event, the Escape press included; only the deferred close comes of it.
        return busy;
    }

private:
    using QObject::QObject;

    std::vector<QPointer<QWidget>> windows_;
};

// The cast holds only for a Form's handle, whose widget the Form constructor creates as a
// FormWidget.
detail::FormWidget* formWidget(const detail::WidgetHandle& handle) {
    return static_cast<detail::FormWidget*>(handle.widget());
}

}  // namespace

// --- ControlCollection -------------------------------------------------------

void ControlCollection::Add(Control& control) {
    // Adding a control that is already in the collection changes nothing.
    if (std::find(controls_.begin(), controls_.end(), &control) != controls_.end()) return;
    controls_.push_back(&control);
    control.parent_ = &owner_;
    control.applyColors();
    QWidget* window = owner_.handle().widget();
    QWidget* widget = control.handle().widget();
    // If either widget is gone, the control is only recorded, not reparented or shown.
    if (window == nullptr || widget == nullptr) return;
    // setParent hides the widget, hence the explicit show after the geometry is applied.
    widget->setParent(window);
    control.applyGeometry();
    widget->show();
}

// --- Form --------------------------------------------------------------------

Form::Form() : Control([] {
                   // Runs inside the base initializer so the application exists before the first
                   // QWidget is constructed.
                   detail::ensureApplication();
                   return std::make_unique<detail::WidgetHandle>(new detail::FormWidget());
               }()) {
    // FormWidget::closeEvent calls this; false makes it ignore the close.
    formWidget(handle())->mayClose = [this] {
        CancelEventArgs e;
        // FormClosing is raised even while busy so handlers can take the request as a wish to stop
        // the work, but the busy check overrules their answer.
        FormClosing.Raise(this, e);
        // A busy window stays open whatever its handlers say.
        return !e.Cancel && !IsBusy();
    };
    // Client area used until the caller sets another; applyGeometry applies it.
    ClientSize = forms::Size(284, 261);
}

Form::~Form() = default;

void Form::Dispose(bool disposing) {
    // The window stops being matched by the filter even though busy scopes may still be open.
    if (busyDepth_ > 0) BusyInputFilter::instance().remove(handle().widget());
    if (disposing) {
        // Children are disposed and the list cleared before the base destroys the form's own
        // widget.
        for (Control* control : Controls) control->Dispose();
        Controls.controls_.clear();
    }
    Control::Dispose(disposing);
}

void Form::setText(const std::u16string& text) {
    Control::setText(text);
    if (QWidget* widget = handle().widget()) widget->setWindowTitle(detail::toQString(text));
}

Point Form::location() const {
    const QWidget* widget = handle().widget();
    // Qt's x() and y() for a window give the frame's top-left corner.
    return widget != nullptr ? Point(widget->x(), widget->y()) : Point();
}

void Form::setLocation(const Point& location) {
    if (QWidget* widget = handle().widget()) widget->move(location.X, location.Y);
}

// Outer size including the frame; clientSize gives the inner size.
forms::Size Form::size() const {
    const QWidget* widget = handle().widget();
    if (widget == nullptr) return {};
    const QRect frame = widget->frameGeometry();
    return {frame.width(), frame.height()};
}

void Form::setSize(const forms::Size& size) {
    QWidget* widget = handle().widget();
    if (widget == nullptr) return;
    // The frame's extra thickness is removed so Size sets the outer size: with a 16x39 frame,
    // setting 400x400 gives a client area of 384x361.
    const QSize frame = widget->frameGeometry().size() - widget->size();
    setClientSize(forms::Size(size.Width - frame.width(), size.Height - frame.height()));
}

void Form::applyGeometry() {
    // Applies the stored clientSize_, not the widget's current size.
    if (QWidget* widget = handle().widget()) widget->resize(clientSize_.Width, clientSize_.Height);
}

forms::Size Form::clientSize() const {
    const QWidget* widget = handle().widget();
    // The live widget size wins; the stored value is used only once the widget is gone.
    return widget != nullptr ? forms::Size(widget->width(), widget->height()) : clientSize_;
}

void Form::setIcon(const forms::Icon& icon) {
    icon_ = icon;
    if (QWidget* widget = handle().widget())
        widget->setWindowIcon(icon.IsEmpty() ? QIcon() : QIcon(QString::fromStdString(icon.ResourcePath())));
}

void Form::PerformLayout() {
    QWidget* widget = handle().widget();
    // Layout is skipped while suspended or after the widget is gone.
    if (suspendDepth_ > 0 || widget == nullptr) return;
    // Positive design dimensions are required, which also keeps the factors from dividing by zero.
    const bool scaleByFont = autoScaleMode_ == forms::AutoScaleMode::Font &&
                             autoScaleDimensions_.Width > 0 && autoScaleDimensions_.Height > 0;
    if (scaleByFont && !autoScaled_) {
        // Once only: afterwards the positions are real pixels.
        const SizeF cell = detail::fontCell(*widget);
        // Design cell 6x13 and measured cell 7x15 give factors 1.1667 and 1.1538; a client size of
        // 284x261 becomes lround(331.3)=331 by lround(301.2)=301.
        const double xFactor = double(cell.Width) / autoScaleDimensions_.Width;
        const double yFactor = double(cell.Height) / autoScaleDimensions_.Height;
        for (Control* control : Controls) control->scale(xFactor, yFactor);
        clientSize_ = forms::Size(static_cast<int>(std::lround(clientSize_.Width * xFactor)),
                                  static_cast<int>(std::lround(clientSize_.Height * yFactor)));
        // Never cleared here, so a later font change does not rescale again.
        autoScaled_ = true;
    }
    // Children first, then the form, then the tab chain over the placed widgets.
    for (Control* control : Controls) control->applyGeometry();
    applyGeometry();
    applyTabOrder();
}

namespace {

std::vector<QWidget*> inTabOrder(const ControlCollection& controls) {
    std::vector<Control*> ordered(controls.begin(), controls.end());
    // stable_sort keeps the collection's order among equal TabIndex values.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Control* left, const Control* right) {
        return left->TabIndex.get() < right->TabIndex.get();
    });
    std::vector<QWidget*> widgets;
    for (const Control* control : ordered) {
        QWidget* widget = forms::detail::ControlAccess::handle(*control).widget();
        // Widgets that take no Tab focus are left out of the chain.
        if (widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0) widgets.push_back(widget);
    }
    return widgets;
}

}  // namespace

void Form::applyTabOrder() {
    const std::vector<QWidget*> widgets = inTabOrder(Controls);
    // Links each widget to the next; with zero or one widget nothing is set.
    for (std::size_t i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void Form::focusFirstControl() {
    for (QWidget* widget : inTabOrder(Controls)) {
        // The first enabled widget in tab order gets focus; if none is enabled, focus is left
        // alone.
        if (widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Form::Show() {
    // QPointer because Load handlers may dispose the form; it is checked again after they run.
    QPointer<QWidget> widget = handle().widget();
    if (widget == nullptr) return;
    const bool firstShow = !loaded_;
    if (firstShow) {
        // Set before raising Load so a Show called from a Load handler does not raise Load again.
        loaded_ = true;
        EventArgs e;
        Load.Raise(this, e);
        if (widget == nullptr) return;
    }
    widget->show();
    // Focus is set only on the first show; later shows keep the user's focus.
    if (firstShow) focusFirstControl();
}

void Form::Close() {
    if (QWidget* widget = handle().widget()) widget->close();
}

void Form::showUntilClosed() {
    QPointer<detail::FormWidget> widget = formWidget(handle());
    if (widget == nullptr) return;
    QEventLoop loop;
    // The loop quits on an accepted close or when the widget is destroyed.
    widget->closed = [&loop] { loop.quit(); };
    const auto connection = QObject::connect(widget, &QObject::destroyed, &loop, &QEventLoop::quit);
    Show();
    // If Load closed or disposed the form, no loop is entered, since nothing would ever quit it.
    if (widget != nullptr && widget->isVisible()) loop.exec();
    QObject::disconnect(connection);
    // Clears the callback, which refers to the local loop.
    if (widget != nullptr) widget->closed = nullptr;
}

// --- Form::BusyScope ---------------------------------------------------------

Form::BusyScope::BusyScope(Form& form) : form_(form) {
    // Post-increment compares the old depth, so only the outermost scope registers the window.
    if (form_.busyDepth_++ == 0) {
        if (QWidget* widget = form_.handle().widget()) BusyInputFilter::instance().add(widget);
    }
}

Form::BusyScope::~BusyScope() {
    // Only the end of the outermost scope unregisters the window.
    if (--form_.busyDepth_ == 0) BusyInputFilter::instance().remove(form_.handle().widget());
}

}  // namespace forms

#include "desktop.h"

#include "forms_qt.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace forms {

bool Desktop::OpenFolder(const std::u16string& path) {
    if (path.empty()) return false;
    detail::ensureApplication();
    // From a file path, never parsed as a URL: "#" and "%" belong to names.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(detail::toQString(path)).absoluteFilePath());
    return detail::openUrl(url);
}

}  // namespace forms

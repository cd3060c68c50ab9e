// The desktop shell: the one part of the layer that uses the GUI toolkit.
#include "win32/ShellAPI.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace win32 {

namespace {

class QtDesktopShell : public Shell {
public:
    bool OpenUrl(const std::string& url) override {
        const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                          QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme().isEmpty())
            return false;
        return QDesktopServices::openUrl(parsed);
    }
};

} // namespace

Shell& DesktopShell() {
    static QtDesktopShell shell;
    return shell;
}

} // namespace win32

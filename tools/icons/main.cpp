// icon-generator: draws the program icon and the browser emblem of the hop menu.
//
//   icon-generator OUTPUT_DIRECTORY
// writes OUTPUT_DIRECTORY/tracemap.png and OUTPUT_DIRECTORY/browser-emblem.png;
//   icon-generator --hicolor OUTPUT_DIRECTORY SIZE...
// writes the program icon as OUTPUT_DIRECTORY/SIZExSIZE/apps/tracemap.png for each size, as
// the hicolor icon theme lays it out.

#include "Emblems.h"

#include <QDir>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {

bool save(const QImage& image, const QDir& directory, const QString& name) {
    const QString path = directory.filePath(name);
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 4 && QString::fromLatin1(argv[1]) == QStringLiteral("--hicolor")) {
        const QDir theme(QString::fromLocal8Bit(argv[2]));
        for (int i = 3; i < argc; ++i) {
            bool number = false;
            const int side = QString::fromLatin1(argv[i]).toInt(&number);
            if (!number || side < 8 || side > 1024) {
                QTextStream(stderr) << "not an icon size: " << argv[i] << "\n";
                return 2;
            }
            const QString folder = QStringLiteral("%1x%1/apps").arg(side);
            if (!theme.mkpath(folder) ||
                !save(tracemap::tools::drawProgramIcon(side), QDir(theme.filePath(folder)),
                      QStringLiteral("tracemap.png")))
                return 1;
        }
        return 0;
    }
    if (argc != 2) {
        QTextStream(stderr) << "usage: icon-generator OUTPUT_DIRECTORY\n";
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const bool saved =
        save(tracemap::tools::drawProgramIcon(), directory, QStringLiteral("tracemap.png")) &&
        save(tracemap::tools::drawBrowserEmblem(), directory, QStringLiteral("browser-emblem.png"));
    return saved ? 0 : 1;
}

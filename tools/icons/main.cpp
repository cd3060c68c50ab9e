// icon-generator: draws the program icon and the browser emblem of the hop menu.
//
//   icon-generator OUTPUT_DIRECTORY
// writes OUTPUT_DIRECTORY/tracemap.png and OUTPUT_DIRECTORY/browser-emblem.png.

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

#include "geo/CaptureFolder.h"

#include <QDir>
#include <QTemporaryDir>

const std::string& CaptureFolder() {
    static const QTemporaryDir folder(QDir::tempPath() + "/tracemap-XXXXXX");
    static const std::string path = folder.isValid() ? folder.path().toStdString() + "/" : "";
    return path;
}

// The pixmap search path. The places are tested in order; only the last one
// is handed to the loader without a test, as the loader reports a miss anyway.
#include "ui/kelq_pixmap.h"

#include "ui/kelq_application.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <sys/stat.h>

namespace {

bool isFile(const std::string &path)
{
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode);
}

} // namespace

std::string kelq_pixmapPath(const char *file)
{
    if (!file)
        return {};
    if (isFile(file))
        return file;
    if (const char *root = std::getenv("LWB_ROOT_NT")) {
        std::string dev = std::string(root) + "/src/qt/pixmaps/" + file;
        if (isFile(dev))
            return dev;
    }
    if (kelq_configDir().empty())
        return {};
    return kelq_rootDir() + "/pixmaps/" + file;
}

bool kelQPixmap::load(const char *file, const char *format, Qt::ImageConversionFlags flags)
{
    const std::string path = kelq_pixmapPath(file);
    if (path.empty()) {
        *this = kelQPixmap();
        return false;
    }
    return QPixmap::load(QFile::decodeName(path.c_str()), format, flags);
}

// A pixmap that finds its image file along the framework's search path: the
// name itself, the development tree named by LWB_ROOT_NT, then the pixmaps
// folder below the framework's configuration root.
// Not an image cache and not the built-in icons (kelq_icons.h).
#pragma once

#include <QPixmap>

#include <string>

// The file the search would load for a name: the name when such a file
// exists; else "$LWB_ROOT_NT/src/qt/pixmaps/<name>" when LWB_ROOT_NT is set
// and that file exists; else "<config>/kelqt/pixmaps/<name>", whether it
// exists or not. Empty for a NULL name or when no configuration directory is
// known and the first two places miss.
std::string kelq_pixmapPath(const char *file);

class kelQPixmap : public QPixmap {
public:
    kelQPixmap() = default;
    // From built-in XPM data; null when the data is not a valid image.
    explicit kelQPixmap(const char *const xpm[]) : QPixmap(xpm) {}

    // Loads the file found by kelq_pixmapPath with the toolkit's loader
    // (format NULL: from the file's content). False when nothing was found
    // or the file is not an image; the pixmap is then null.
    bool load(const char *file, const char *format = nullptr,
              Qt::ImageConversionFlags flags = Qt::AutoColor);
};

// Pixels of the built-in signs (32 x 32 XPM). The pixmaps are made on first
// use and live until the process ends, past the last window. A message sign
// whose data gives no image falls back to its file along the pixmap search
// path; the question sign has no file.
#include "ui/kelq_icons.h"

#include "ui/kelq_pixmap.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Each table is XPM text read by QPixmap's XPM constructor. A table it cannot parse gives a null
// pixmap, the case from which kelq_iconPixmap falls back.
const char *const kelq_warn_xpm[] = {
    "32 32 3 1",
    "  c None",
    ". c #000000",
    "y c #FFD700",
    "                                ",
    "                                ",
    "               ..               ",
    "               ..               ",
    "              ....              ",
    "              .yy.              ",
    "             ..yy..             ",
    "             .yyyy.             ",
    "            .yyyyyy.            ",
    "            .yyyyyy.            ",
    "           .yy....yy.           ",
    "           .yy....yy.           ",
    "          .yyy....yyy.          ",
    "         ..yyy....yyy..         ",
    "         .yyyy....yyyy.         ",
    "        ..yyyy....yyyy..        ",
    "        .yyyyy....yyyyy.        ",
    "       ..yyyyy....yyyyy..       ",
    "       .yyyyyy....yyyyyy.       ",
    "      .yyyyyyy....yyyyyyy.      ",
    "      .yyyyyyy....yyyyyyy.      ",
    "     .yyyyyyyy....yyyyyyyy.     ",
    "    ..yyyyyyyyyyyyyyyyyyyy..    ",
    "    .yyyyyyyyyyyyyyyyyyyyyy.    ",
    "   ..yyyyyyyyy....yyyyyyyyy..   ",
    "   .yyyyyyyyyy....yyyyyyyyyy.   ",
    "  ..yyyyyyyyyy....yyyyyyyyyy..  ",
    "  .yyyyyyyyyyy....yyyyyyyyyyy.  ",
    " .yyyyyyyyyyyyyyyyyyyyyyyyyyyy. ",
    " .............................. ",
    "                                ",
    "                                "
};

// Shown by kelq_infoPixmap; when this table yields no image, the file kelq_info.xpm is tried
// instead.
const char *const kelq_info_xpm[] = {
    "32 32 4 1",
    "  c None",
    ". c #000000",
    "b c #1E5AC8",
    "w c #FFFFFF",
    "                                ",
    "                                ",
    "           ..........           ",
    "         ..bbbbbbbbbb..         ",
    "       ..bbbbbbbbbbbbbb..       ",
    "      ..bbbbbbbbbbbbbbbb..      ",
    "     ..bbbbbbbbbbbbbbbbbb..     ",
    "    ..bbbbbbbbwwwwbbbbbbbb..    ",
    "    .bbbbbbbbbwwwwbbbbbbbbb.    ",
    "   .bbbbbbbbbbwwwwbbbbbbbbbb.   ",
    "   .bbbbbbbbbbwwwwbbbbbbbbbb.   ",
    "  .bbbbbbbbbbbbbbbbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbbbbbbbbbbbbbbbb.  ",
    "  .bbbbbbbbbwwwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbwwwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "   .bbbbbbbbbbwwwwbbbbbbbbbb.   ",
    "   .bbbbbbbbbbwwwwbbbbbbbbbb.   ",
    "    .bbbbbbbwwwwwwwwbbbbbbb.    ",
    "    ..bbbbbbwwwwwwwwbbbbbb..    ",
    "     ..bbbbbbbbbbbbbbbbbb..     ",
    "      ..bbbbbbbbbbbbbbbb..      ",
    "       ..bbbbbbbbbbbbbb..       ",
    "         ..bbbbbbbbbb..         ",
    "           ..........           ",
    "                                ",
    "                                "
};

// Shown by kelq_errorPixmap, whose fallback file is kelq_error2.xpm rather than a name following
// this table's.
const char *const kelq_error_xpm[] = {
    "32 32 4 1",
    "  c None",
    ". c #000000",
    "r c #D21E1E",
    "w c #FFFFFF",
    "                                ",
    "                                ",
    "           ..........           ",
    "         ..rrrrrrrrrr..         ",
    "       ..rrrrrrrrrrrrrr..       ",
    "      ..rrrrrrrrrrrrrrrr..      ",
    "     ..rrrrrrrrrrrrrrrrrr..     ",
    "    ..rrrrrrrrrrrrrrrrrrrr..    ",
    "    .rrrrrrrrrrrrrrrrrrrrrr.    ",
    "   .rrrrrrrrrrrrrrrrrrrrrrrr.   ",
    "   .rrrrrwwwwrrrrrrwwwwrrrrr.   ",
    "  .rrrrrrwwwwrrrrrrwwwwrrrrrr.  ",
    "  .rrrrrrrrwwwwrrwwwwrrrrrrrr.  ",
    "  .rrrrrrrrwwwwrrwwwwrrrrrrrr.  ",
    "  .rrrrrrrrrrwwwwwwrrrrrrrrrr.  ",
    "  .rrrrrrrrrrwwwwwwrrrrrrrrrr.  ",
    "  .rrrrrrrrrrwwwwwwrrrrrrrrrr.  ",
    "  .rrrrrrrrrrwwwwwwrrrrrrrrrr.  ",
    "  .rrrrrrrrwwwwrrwwwwrrrrrrrr.  ",
    "  .rrrrrrrrwwwwrrwwwwrrrrrrrr.  ",
    "  .rrrrrrwwwwrrrrrrwwwwrrrrrr.  ",
    "   .rrrrrwwwwrrrrrrwwwwrrrrr.   ",
    "   .rrrrrrrrrrrrrrrrrrrrrrrr.   ",
    "    .rrrrrrrrrrrrrrrrrrrrrr.    ",
    "    ..rrrrrrrrrrrrrrrrrrrr..    ",
    "     ..rrrrrrrrrrrrrrrrrr..     ",
    "      ..rrrrrrrrrrrrrrrr..      ",
    "       ..rrrrrrrrrrrrrr..       ",
    "         ..rrrrrrrrrr..         ",
    "           ..........           ",
    "                                ",
    "                                "
};

// Shown by kelq_questionPixmap with no fallback file, so if this table gives no image the question
// sign stays a null pixmap.
const char *const kelq_question_xpm[] = {
    "32 32 4 1",
    "  c None",
    ". c #000000",
    "b c #1E5AC8",
    "w c #FFFFFF",
    "                                ",
    "                                ",
    "           ..........           ",
    "         ..bbbbbbbbbb..         ",
    "       ..bbbbbbbbbbbbbb..       ",
    "      ..bbbbbbbbbbbbbbbb..      ",
    "     ..bbbbbbbbbbbbbbbbbb..     ",
    "    ..bbbbbbwwwwwwwwbbbbbb..    ",
    "    .bbbbbbbwwwwwwwwbbbbbbb.    ",
    "   .bbbbbbwwwwbbbbwwwwbbbbbb.   ",
    "   .bbbbbbwwwwbbbbwwwwbbbbbb.   ",
    "  .bbbbbbbbbbbbbbbwwwwbbbbbbb.  ",
    "  .bbbbbbbbbbbbbbbwwwwbbbbbbb.  ",
    "  .bbbbbbbbbbbbbwwwwbbbbbbbbb.  ",
    "  .bbbbbbbbbbbbbwwwwbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbwwwwbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbbbbbbbbbbbbbbbb.  ",
    "  .bbbbbbbbbbbbbbbbbbbbbbbbbb.  ",
    "   .bbbbbbbbbbwwwwbbbbbbbbbb.   ",
    "   .bbbbbbbbbbwwwwbbbbbbbbbb.   ",
    "    .bbbbbbbbbwwwwbbbbbbbbb.    ",
    "    ..bbbbbbbbwwwwbbbbbbbb..    ",
    "     ..bbbbbbbbbbbbbbbbbb..     ",
    "      ..bbbbbbbbbbbbbbbb..      ",
    "       ..bbbbbbbbbbbbbb..       ",
    "         ..bbbbbbbbbb..         ",
    "           ..........           ",
    "                                ",
    "                                "
};

// Makes a heap copy of kelq_iconPixmap's result, handed out by reference and never deleted. Each
// caller keeps it in a function-local static, so each sign is built once and no static destructor
// touches it at exit.
const QPixmap &made(const char *const *xpm, const char *fileName)
{
    return *new QPixmap(kelq_iconPixmap(xpm, fileName));
}

} // namespace

// Builds from the table first and reads a file only when that yields nothing, so a table that
// parses always wins over a file of the same sign. A null fileName skips the file.
QPixmap kelq_iconPixmap(const char *const *xpm, const char *fileName)
{
    QPixmap p(xpm);
    if (p.isNull() && fileName) {
        kelQPixmap file;
        // Only a successful load replaces p. A failed one leaves the null pixmap, so callers get a
        // null QPixmap, not an error.
        if (file.load(fileName))
            p = file;
    }
    return p;
}

// The first call builds the pixmap. C++ runs a local static's initializer once, even when calls
// race, and later calls return the same object.
const QPixmap &kelq_warnPixmap()
{
    static const QPixmap &p = made(kelq_warn_xpm, "kelq_warn.xpm");
    return p;
}

const QPixmap &kelq_infoPixmap()
{
    static const QPixmap &p = made(kelq_info_xpm, "kelq_info.xpm");
    return p;
}

const QPixmap &kelq_errorPixmap()
{
    static const QPixmap &p = made(kelq_error_xpm, "kelq_error2.xpm");
    return p;
}

const QPixmap &kelq_questionPixmap()
{
    // With nullptr as the file name, kelq_iconPixmap never tries a file here.
    static const QPixmap &p = made(kelq_question_xpm, nullptr);
    return p;
}

// A check mark drawn at run time rather than read from a table, 13 by 12 pixels, built once and
// kept like the other signs.
const QPixmap &kelq_tickPixmap()
{
    static const QPixmap &p = *new QPixmap([] {
        QPixmap pm(13, 12);
        // A new QPixmap's contents are undefined, so it is filled transparent first to let the
        // background show around the stroke.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 2 pixel dark green pen; with antialiasing on, the stroke edges blend into the
        // transparent pixels around them.
        painter.setPen(QPen(QColor(0, 160, 0), 2));
        // Two joined segments: from (2,6) down to the low point (5,9), then up to (11,2). Both
        // meet at (5,9), so the mark is one bent line, with y growing downwards.
        painter.drawLine(2, 6, 5, 9);
        painter.drawLine(5, 9, 11, 2);
        return pm;
    }());
    return p;
}

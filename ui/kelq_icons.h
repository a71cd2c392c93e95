// The built-in images of the message dialogs and the error report: warning,
// information, error and question signs, and the tick of list rows, made
// once per process.
// Not a general pixmap loader (kelq_pixmap.h searches files along a path).
#pragma once

class QPixmap;

// The image of built-in XPM data; when the data gives no image and a file
// name is given, the file found along the pixmap search path instead. May
// be null when both fail.
QPixmap kelq_iconPixmap(const char *const *xpm, const char *fileName);

const QPixmap &kelq_warnPixmap();
const QPixmap &kelq_infoPixmap();
const QPixmap &kelq_errorPixmap();
const QPixmap &kelq_questionPixmap();
// The green tick of 13 x 12 pixels that marks a switched-on row in a list.
const QPixmap &kelq_tickPixmap();

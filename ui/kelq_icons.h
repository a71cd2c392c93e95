// The built-in images of the message dialogs and the error report: warning,
// information, error and question signs, made once per process.
// Not a general pixmap loader (that searches files along a path).
#pragma once

class QPixmap;

const QPixmap &kelq_warnPixmap();
const QPixmap &kelq_infoPixmap();
const QPixmap &kelq_errorPixmap();
const QPixmap &kelq_questionPixmap();

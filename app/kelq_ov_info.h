// The about box: who made the program, and the facts a support call needs
// (version, user, build and toolkit, operating system, program and data
// directories). It changes nothing.
// Not the error report, which also carries the application information.
#pragma once

#include "ui/kelq_dialog.h"

#include <QString>

#include <utility>
#include <vector>

class kelqOV;
class kelQLabel;
class kelQPushButton;
class kelQTextBrowser;

class kelqOVInfo : public kelQDialog {
    Q_OBJECT
public:
    // Reads everything it shows from the main window, once; the main window
    // is its parent and centres it.
    explicit kelqOVInfo(kelqOV *ov);

    bool isOk() const { return ok_; }

    // What the box shows: the rich-text heading and the rows of the
    // information table (label, plain value).
    const QString &heading() const { return heading_; }
    const std::vector<std::pair<QString, QString>> &rows() const { return rows_; }
    kelQPushButton *closeButton() const { return close_; }

public slots:
    void init();

private:
    QString heading_;
    std::vector<std::pair<QString, QString>> rows_;
    kelQLabel *headingLabel_ = nullptr;
    kelQTextBrowser *table_ = nullptr;
    kelQPushButton *close_ = nullptr;
    bool ok_ = false;
};

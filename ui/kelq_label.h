// The framework's label: buddy label of every input widget, title of frames
// and group boxes. Adds printf-style texts and a look that underlines the '&'
// letter without a buddy (the toolkit shows the '&' itself then).
// Not a rich-text viewer; kelQTextBrowser is.
#pragma once

#include <QLabel>

class kelQLabel : public QLabel {
    Q_OBJECT
public:
    explicit kelQLabel(QWidget *parent = nullptr, const char *name = nullptr);
    // With a buddy: Alt plus the '&' letter gives the buddy the focus.
    kelQLabel(QWidget *buddy, const char *text, QWidget *parent, const char *name = nullptr);
    kelQLabel(const char *text, QWidget *parent, const char *name = nullptr);

    // printf-style text, no length limit, UTF-8.
    void setTextFmt(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // When on and the label has no buddy, the '&' letter is painted
    // underlined instead of showing the '&'.
    void setMnemonicLook(bool on);
    bool mnemonicLook() const { return mnemonicLook_; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool mnemonicLook_ = false;
};

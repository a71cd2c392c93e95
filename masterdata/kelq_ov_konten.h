// The accounts object: the chart of accounts of the current period, loaded
// from the period's "konten.xml" under the company's data key, which every
// form and the journal ask about accounts.
// Not the chart form, and not the chart file's schema (datafiles/ov_konten.h).
#pragma once

#include "datafiles/ov_konten.h"

#include <memory>
#include <string>

struct f_xml_firma;
struct kel_el_estack;

// What the accounts object reads of its owner (the main window's working
// state). The owner outlives the object.
class kelqOVKontenSource {
public:
    virtual ~kelqOVKontenSource() = default;
    // The current period directory; "konten.xml" lies in it.
    virtual std::string kontenPeriodDir() const = 0;
    // DATA_KEY of the current company (32 hexadecimal digits); NULL or empty
    // for plain files.
    virtual const char *kontenDataKey() const = 0;
    // The current company record, NULL while no company is open.
    virtual const f_xml_firma *kontenFirma() const = 0;
    // The application's error stack.
    virtual kel_el_estack *kontenErrorStack() const = 0;
};

class kelqOVKonten {
public:
    // Nothing is loaded yet. owner is borrowed.
    explicit kelqOVKonten(const kelqOVKontenSource *owner);
    ~kelqOVKonten();
    kelqOVKonten(const kelqOVKonten &) = delete;
    kelqOVKonten &operator=(const kelqOVKonten &) = delete;

    // Drops the loaded chart and reads "konten.xml" of the owner's current
    // period with the company's data key. 0 when loaded; 1 after pushing
    // "%s: ov_xml_konten_read() fails" on top of the reader's messages, and
    // no chart is held then.
    int loadKonten();

    // The loaded chart (owned by this object; others may read it and the
    // journal appends to it), or NULL before the first successful load and
    // after a failed one.
    ov_xml_konten *konten() const { return konten_.get(); }

    const kelqOVKontenSource *owner() const { return owner_; }

private:
    const kelqOVKontenSource *owner_;
    std::unique_ptr<ov_xml_konten> konten_;
};

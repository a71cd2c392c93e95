// Loading the accounts object's chart. The account queries join it here.
#include "masterdata/kelq_ov_konten.h"

#include "base/kel_err.h"

kelqOVKonten::kelqOVKonten(const kelqOVKontenSource *owner) : owner_(owner) {}

kelqOVKonten::~kelqOVKonten() = default;

int kelqOVKonten::loadKonten()
{
    konten_.reset();
    kel_el_estack *st = owner_->kontenErrorStack();
    const std::string path = owner_->kontenPeriodDir() + "/" + OV_KONTEN_FILE;
    konten_ = ov_xml_konten_read(path, owner_->kontenDataKey(), st);
    if (!konten_) {
        kel_err_push(st, -1, "%s: ov_xml_konten_read() fails",
                     kel_err_location("kelqOVKonten::loadKonten", __LINE__, "kelq_ov_konten.cpp").c_str());
        return 1;
    }
    return 0;
}

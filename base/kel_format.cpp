// Unbounded, locale-independent printf formatting: the one place where the
// base layer turns a format and arguments into text.
#include "base/kel_format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace {

// A "C" locale object shared by all threads; uselocale() switches only the
// calling thread, so formatting never depends on the application's setlocale.
locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

std::string kel_vformat(const char *fmt, va_list ap)
{
    if (!fmt)
        return std::string();
    locale_t old = uselocale(c_locale());
    va_list ap2;
    va_copy(ap2, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    std::string out;
    if (n < 0) {
        out.clear();
    } else if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    }
    va_end(ap2);
    uselocale(old);
    return out;
}

std::string kel_format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = kel_vformat(fmt, ap);
    va_end(ap);
    return s;
}

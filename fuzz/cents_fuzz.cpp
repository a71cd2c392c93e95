// libFuzzer target: arbitrary bytes as an amount text of a foreign file,
// read into cents both ways. An amount read back from the text it is
// written as is the same amount; the stored form reads as the loose one
// does; nothing overflows.
#include "base/kel_cents.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<int64_t> loose = kel_cents_read(text);
    const std::optional<int64_t> stored = kel_cents_stored(text);
    if (stored && stored != loose)
        std::abort();
    for (const std::optional<int64_t> &v : {loose, stored}) {
        if (!v)
            continue;
        const std::string written = kel_cents_text(*v);
        if (kel_cents_read(written) != v || kel_cents_stored(written) != v)
            std::abort();
        if (written == "-0.00")
            std::abort();
    }
    for (int places = 0; places <= 9; ++places)
        (void)kel_fixed_read(text, places);
    if (loose)
        (void)kel_cents_add(*loose, stored.value_or(*loose));
    return 0;
}

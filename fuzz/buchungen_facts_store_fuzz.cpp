// libFuzzer target: arbitrary bytes as the store of the bookings files'
// facts, which lies in the user's cache directory and may be damaged or
// foreign. Whatever it holds, loading it must not fail, and the memo
// saved afterwards loads back with the latest note intact.
#include "datafiles/ov_buchungen_facts.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string temp_path(const char *what)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/ov-facts-fuzz-" + std::to_string(getpid()) + what;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string in = temp_path(".in"), out = temp_path(".out");
    FILE *f = std::fopen(in.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ov_buchungen_facts_forget();
    ov_buchungen_facts_load(in);
    // A note the store does not hold yet, so that there is something to save.
    const std::string probe(64, 'f');
    const std::optional<ov_buchungen_facts> had = ov_buchungen_facts_known(probe);
    const ov_buchungen_facts mine{had ? had->bookings % 1000 + 1 : 7, 0, 0};
    ov_buchungen_facts_note(probe, mine);
    kel_el_estack *st = kel_err_new();
    const int rc = ov_buchungen_facts_save(out, st);
    kel_err_free(st);
    if (rc)
        std::abort();

    ov_buchungen_facts_forget();
    ov_buchungen_facts_load(out);
    if (ov_buchungen_facts_known(probe) != mine)
        std::abort();
    std::remove(in.c_str());
    std::remove(out.c_str());
    return 0;
}

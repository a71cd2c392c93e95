// libFuzzer target: arbitrary bytes into the XML parser, with and without a
// key, and whatever it read back out through the writer. The first byte
// chooses flags and key (xml_fuzz_common.h), the rest is the document.
// Each document is read twice, its sections in one piece and in two halves
// on two threads: the records and messages must be the same.
#include "fuzz/xml_fuzz_common.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ov_fuzz::read_both_ways(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1),
                            ov_fuzz::parse_flags(data[0]), data[0]);
    return 0;
}

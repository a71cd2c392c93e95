// libFuzzer target: arbitrary bytes as an answer of the transfer script,
// read for its first line. The line is a prefix of the answer without a
// line feed, and a carriage return goes only when a line feed follows it.
#include "exchange/ft/kel_ft_answer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view answer(reinterpret_cast<const char *>(data), size);
    const std::optional<std::string> line = kel_ft_first_line(answer);
    if (answer.empty() != !line)
        std::abort();
    if (!line)
        return 0;
    if (line->find('\n') != std::string::npos || answer.compare(0, line->size(), *line) != 0)
        std::abort();
    const std::string_view after = answer.substr(line->size());
    if (!(after.empty() || after[0] == '\n' || (after.size() >= 2 && after[0] == '\r' && after[1] == '\n')))
        std::abort();
    return 0;
}

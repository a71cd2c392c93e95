// First lines of the transfer script's answers.
#include "exchange/ft/kel_ft_answer.h"

std::optional<std::string> kel_ft_first_line(std::string_view answer)
{
    if (answer.empty())
        return std::nullopt;
    const size_t lf = answer.find('\n');
    if (lf == std::string_view::npos)
        return std::string(answer);
    std::string_view line = answer.substr(0, lf);
    // Only one carriage return is taken off, so "ok\r\n" gives "ok" while "ok\r\r\n" gives "ok\r".
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line);
}

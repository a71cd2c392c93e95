// Money decisions on "%18.8f" and "%f" texts, formatted under the "C"
// locale and read back with std::from_chars (also locale-free).
#include "base/kel_amount.h"

#include "base/kel_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace {

// The canonical text of an amount, blanks in front as printf puts them.
std::string canonical(double v)
{
    return kel_format("%18.8f", v);
}

// The number of a text printf made (leading blanks allowed).
double value_of(std::string_view text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return 0.0;
    double v = 0.0;
    std::from_chars(text.data() + start, text.data() + text.size(), v);
    return v;
}

// The text up to the decimal point (all of it when it has none).
std::string_view integer_part(std::string_view text)
{
    return text.substr(0, text.find('.'));
}

double pow10(int decimals)
{
    return std::pow(10.0, decimals);
}

int32_t saturate(double v)
{
    if (!(v >= std::numeric_limits<int32_t>::min())) // also NaN
        return v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

} // namespace

int kel_amount_equal(double a, double b)
{
    auto normal = [](double v) { return (v > -0.00000001 && v <= 0) ? 0.0 : v; };
    return canonical(normal(a)) == canonical(normal(b)) ? 1 : 0;
}

double kel_amount_trunc(int decimals, double value)
{
    double p = pow10(decimals);
    std::string text = kel_format("%f", value * p);
    // Adding +0.0 turns the "-0" of a small negative value into +0.
    return value_of(integer_part(text)) / p + 0.0;
}

double kel_amount_round(int decimals, double value)
{
    std::string text = canonical(value);
    // The digit behind the last kept decimal decides.
    size_t at = text.size() - 8 + static_cast<size_t>(decimals);
    double r = 0.0;
    if (decimals >= 0 && at < text.size() && text[at] >= '5' && text[at] <= '9')
        r = 1.0 / pow10(decimals);
    double v = value_of(text);
    v = value > 0 ? v + r : v - r;
    return kel_amount_trunc(decimals, v);
}

int32_t kel_amount_round_int(double value)
{
    std::string text = canonical(value);
    size_t point = text.find('.');
    int r = (point != std::string::npos && text[point + 1] >= '5') ? 1 : 0;
    double v = value_of(integer_part(text));
    return saturate(value > 0 ? v + r : v - r);
}

int32_t kel_amount_to_long(double value)
{
    return saturate(value_of(kel_format("%.0f", kel_amount_trunc(0, value))));
}

int kel_amount_near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= std::fabs(tolerance) ? 1 : 0;
}

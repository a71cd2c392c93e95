// The cell rules. Each converts the cell to the file's ISO-8859-1 bytes
// first, so that lengths and offsets count characters as the file has them.
#include "import/core/ov_import_rules.h"

#include "base/kel_format.h"
#include "base/kel_latin1.h"
#include "base/kel_string.h"
#include "base/kel_time.h"
#include "import/core/ov_import_number.h"

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The cell as ISO-8859-1 bytes; a text outside it (no table cell is) stays
// as it is.
std::string latin1(std::string_view cell)
{
    std::string out;
    if (!kel_utf8_to_latin1(cell, out))
        return std::string(cell);
    return out;
}

// The 6-character account form: '/' at offset 1 and an integer of at
// least 1 at offsets 2-5.
bool slashForm(const std::string &s)
{
    return s.size() == 6 && s[1] == '/' && ov_import_atoi(s.substr(2, 4)) >= 1;
}

} // namespace

std::string ov_import_check_date(std::string_view cell)
{
    const std::string s = latin1(cell);
    if (s.size() < 8)
        return "Ungültiges Datum";
    int day, month, year;
    if (s[2] == '.' && s[5] == '.') {
        day = ov_import_atoi(s.substr(0, 2));
        month = ov_import_atoi(s.substr(3, 2));
        year = s.size() == 8 ? 2000 + ov_import_atoi(s.substr(6, 2)) : ov_import_atoi(s.substr(s.size() - 4));
    } else if (s[4] == '-' && s[7] == '-') {
        year = ov_import_atoi(s.substr(0, 4));
        month = ov_import_atoi(s.substr(5, 2));
        day = ov_import_atoi(s.substr(s.size() - 2));
    } else {
        return "Unbekanntes Datumformat";
    }
    return kel_date_valid(year, month, day) ? std::string() : "Ungültiges Datum";
}

namespace {

// A "Betrag" cell as the number it should be: separators sorted out, the
// euro sign and blanks gone.
std::string amountText(std::string_view cell)
{
    std::string s = latin1(cell);
    if (s.find(',') != std::string::npos) {
        s = kel_strrep(s, ".", "");
        s = kel_strrep(s, ",", ".");
    }
    // The euro sign, as the cells hold it, and blanks are no part of the number.
    s = kel_strrep(s, "EUR", "");
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

} // namespace

double ov_import_amount(std::string_view cell)
{
    return ov_import_number(amountText(cell));
}

int64_t ov_import_amount_cents(std::string_view cell)
{
    return ov_import_cents(amountText(cell)).value_or(0);
}

std::string ov_import_check_amount(std::string_view cell)
{
    const std::optional<int64_t> cents = ov_import_amount_read(amountText(cell));
    return cents && *cents != 0 ? std::string() : "Ungültiges Betrag";
}

std::string ov_import_check_sh(std::string_view cell)
{
    return cell == "S" || cell == "H" ? std::string() : "Ungültiges Wert für S/H";
}

std::string ov_import_check_gkonto(std::string_view cell)
{
    const std::string s = latin1(cell);
    const bool ok = (s.size() <= 5 && ov_import_atoi(s) >= 1) || slashForm(s);
    return ok ? std::string() : "Ungültiges Gegenkonto";
}

std::string ov_import_check_konto(std::string_view cell)
{
    const std::string s = latin1(cell);
    const bool ok = (s.size() <= 5 && kel_str_isdigit(std::string_view(s))) || slashForm(s);
    return ok ? std::string() : "Ungültiges Konto";
}

std::string ov_import_datum(std::string_view cell)
{
    const std::string s = latin1(cell);
    std::string out;
    if (s.size() >= 8 && s[4] == '-' && s[7] == '-')
        out = kel_format("%02d.%02d.%02d", ov_import_atoi(s.substr(s.size() - 2)), ov_import_atoi(s.substr(5, 2)),
                         ov_import_atoi(s.substr(0, 4)));
    else if (s.size() == 8)
        out = s.substr(0, 5) + ".20" + s.substr(6);
    else
        return std::string(cell);
    return kel_latin1_to_utf8(out);
}

std::string ov_import_konto5(std::string_view cell)
{
    return kel_format("%05d", ov_import_atoi(kel_strrep(latin1(cell), "/", "")));
}

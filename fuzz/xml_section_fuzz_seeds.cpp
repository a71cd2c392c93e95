// Writes the seed corpus of the section fuzz target: a section's content
// as the writer makes it (lists of items with sub-records and attributes,
// texts with entities, a list after the items), in a few layouts, each
// prefixed with the mode byte.
// Usage: xml_section_fuzz_seeds <directory>
#include "fuzz/xml_fuzz_common.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string items(int from, int to, const char *eol)
{
    std::string t;
    for (int i = from; i < to; ++i) {
        const std::string n = std::to_string(i);
        t += std::string("\t\t<ITEM NR=\"") + n + "\" i_dml_hint=\"ins\">" + eol + "\t\t\t<KEY>" + n + "</KEY>" + eol +
             "\t\t\t<NAME>Name &amp; " + n + "</NAME>" + eol;
        if (i % 3 == 0)
            t += std::string("\t\t\t<ADR>") + eol + "\t\t\t\t<NAME>M\xFCller</NAME>" + eol + "\t\t\t</ADR>" + eol;
        t += std::string("\t\t</ITEM>") + eol;
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: xml_section_fuzz_seeds <directory>\n";
        return 2;
    }
    struct seed {
        const char *name;
        uint8_t mode;
        std::string plain;
    } seeds[] = {
        {"list", 0, std::string("\t<ITEM_LIST>\n") + items(0, 12, "\n") + "\t</ITEM_LIST>\n"},
        {"list-tags", ov_fuzz::MODE_LIST_SORT,
         std::string("\t<ITEM_LIST>\n") + items(0, 9, "\n") + "\t</ITEM_LIST>\n\t<TAG_LIST>\n\t\t<TAG>b</TAG>\n" +
             "\t\t<TAG>a</TAG>\n\t</TAG_LIST>\n"},
        {"crlf-comment", ov_fuzz::MODE_IGN_UNKNOWN,
         std::string("\t<ITEM_LIST>\r\n") + items(0, 5, "\r\n") + "<!--\r\n" + items(5, 7, "\r\n") + "-->\r\n" +
             items(7, 12, "\r\n") + "\t</ITEM_LIST>\r\n"},
        {"two-lists", ov_fuzz::MODE_RTRIM,
         std::string("\t<ITEM_LIST>\n") + items(0, 6, "\n") + "\t</ITEM_LIST>\n\t<ITEM_LIST>\n" + items(6, 12, "\n") +
             "\t</ITEM_LIST>\n"},
    };
    for (const seed &s : seeds)
        std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary) << static_cast<char>(s.mode) << s.plain;
    std::cout << sizeof seeds / sizeof seeds[0] << " seeds\n";
    return 0;
}

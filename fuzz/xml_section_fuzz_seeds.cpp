// Writes the seed corpus of the section fuzz target: a section's content
// as the writer makes it (lists of items with sub-records and attributes,
// or of plain markup only; texts with entities, a list after the items),
// in a few layouts, each prefixed with the mode byte.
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

// Items of plain markup only, as most records are written: no attributes.
std::string plain_items(int from, int to)
{
    std::string t;
    for (int i = from; i < to; ++i) {
        const std::string n = std::to_string(i);
        t += "\t\t<ITEM>\n\t\t\t<KEY>" + n + "</KEY>\n\t\t\t<NAME>M\xFCller &amp; S\xF6hne ]] " + n + "</NAME>\n";
        if (i % 3 == 0)
            t += "\t\t\t<ADR>\n\t\t\t\t<NAME>Stra\xDF" "e &lt;1&gt;</NAME>\n\t\t\t\t<ORT/>\n\t\t\t</ADR>\n";
        t += "\t\t</ITEM>\n";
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
        {"plain", ov_fuzz::MODE_LIST_SORT,
         std::string("\t<ITEM_LIST>\n") + plain_items(0, 12) + "\t</ITEM_LIST>\n\t<TAG_LIST>\n\t\t<TAG/>\n" +
             "\t\t<TAG>a&#252;</TAG>\n\t</TAG_LIST>\n\t<NOTE>n</NOTE>\n"},
        {"plain-comment", 0,
         std::string("\t<ITEM_LIST>\n") + plain_items(0, 5) + "\t\t<ITEM>\n\t\t\t<KEY>5</KEY><!-- x -->\n" +
             "\t\t</ITEM>\n" + plain_items(6, 12) + "\t</ITEM_LIST>\n"},
        {"two-lists", ov_fuzz::MODE_RTRIM,
         std::string("\t<ITEM_LIST>\n") + items(0, 6, "\n") + "\t</ITEM_LIST>\n\t<ITEM_LIST>\n" + items(6, 12, "\n") +
             "\t</ITEM_LIST>\n"},
    };
    for (const seed &s : seeds)
        std::ofstream(std::string(argv[1]) + "/" + s.name, std::ios::binary) << static_cast<char>(s.mode) << s.plain;
    std::cout << sizeof seeds / sizeof seeds[0] << " seeds\n";
    return 0;
}

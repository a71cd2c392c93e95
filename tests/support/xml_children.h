// The element order of a written plain document, for tests that check a
// file's layout: the direct children of the first element of a given name,
// by name or as their whole text. Works on the writer's own output (no
// comments, CDATA or processing instructions inside the element).
#pragma once

#include <string>
#include <vector>

namespace ov_test {

// One direct child: its name and where its text starts and ends in xml.
struct XmlChild {
    std::string name;
    size_t begin, end;
};

// The direct child elements of the first <element ...> in xml, in document
// order; empty when there is no such element.
inline std::vector<XmlChild> xml_children(const std::string &xml, const std::string &element)
{
    std::vector<XmlChild> out;
    size_t pos = 0;
    for (;;) {
        pos = xml.find("<" + element, pos);
        if (pos == std::string::npos)
            return out;
        char next = xml[pos + 1 + element.size()];
        if (next == '>' || next == ' ' || next == '/')
            break;
        ++pos;
    }
    pos = xml.find('>', pos);
    if (xml[pos - 1] == '/')
        return out;
    int depth = 0;
    while ((pos = xml.find('<', pos + 1)) != std::string::npos) {
        size_t end = xml.find('>', pos);
        bool closing = xml[pos + 1] == '/';
        bool empty = xml[end - 1] == '/';
        if (closing) {
            if (depth-- == 0)
                break;
            if (depth == 0)
                out.back().end = end + 1;
            continue;
        }
        if (depth == 0) {
            size_t name_end = xml.find_first_of(" />", pos + 1);
            out.push_back({xml.substr(pos + 1, name_end - pos - 1), pos, end + 1});
        }
        if (!empty)
            ++depth;
    }
    return out;
}

// Names of the direct child elements of the first <element ...> in xml.
inline std::vector<std::string> child_names(const std::string &xml, const std::string &element)
{
    std::vector<std::string> out;
    for (const XmlChild &c : xml_children(xml, element))
        out.push_back(c.name);
    return out;
}

// The whole text of each direct child element of the first <element ...>.
inline std::vector<std::string> child_texts(const std::string &xml, const std::string &element)
{
    std::vector<std::string> out;
    for (const XmlChild &c : xml_children(xml, element))
        out.push_back(xml.substr(c.begin, c.end - c.begin));
    return out;
}

} // namespace ov_test

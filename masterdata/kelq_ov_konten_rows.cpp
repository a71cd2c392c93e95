// Sort keys and group-row placement of the chart list.
#include "masterdata/kelq_ov_konten_rows.h"

#include "base/kel_format.h"
#include "base/kel_string.h"

#include <algorithm>

std::string kelq_ovDescSortKey(int digit, const std::string &desc)
{
    static const std::pair<const char *, const char *> plain[] = {
        {"ü", "u"}, {"Ü", "U"}, {"ä", "a"}, {"Ä", "A"}, {"ö", "o"}, {"Ö", "O"}, {"ß", "s"},
    };
    std::string d = desc;
    for (const auto &[from, to] : plain)
        d = kel_strrep(d, from, to);
    // The digit prefix keeps each type's rows together when rows are sorted by this key.
    return kel_format("%d %s", digit, d.c_str());
}

bool kelq_ovIsGroupKey(const std::string &key)
{
    // Keys shorter than five characters are never group keys. "30000" is one; "31000" is not.
    return key.size() >= 5 && key.compare(1, 4, "0000") == 0;
}

std::vector<int> kelq_ovGroupRowsInFront(const std::vector<std::string> &keys)
{
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    auto typeOf = [&](int row) { return keys[row].empty() ? '\0' : keys[row][0]; };
    auto isGroup = [&](int row) { return kelq_ovIsGroupKey(keys[row]); };
    // Moves the group row of the type to position at, when it stands behind.
    auto bringGroup = [&](char type, size_t at) {
        // The search starts at `at`, so group rows already placed before it are left alone. If
        // nothing is found, the order is unchanged.
        for (size_t g = at; g < order.size(); ++g) {
            if (isGroup(order[g]) && typeOf(order[g]) == type) {
                const int row = order[g];
                order.erase(order.begin() + static_cast<long>(g));
                order.insert(order.begin() + static_cast<long>(at), row);
                return;
            }
        }
    };
    if (order.empty())
        return order;
    if (!isGroup(order[0]))
        bringGroup(typeOf(order[0]), 0);
    // The loop works on the order as it is being changed. For example, the keys "20010", "10020",
    // "10000", "20000" become "20000", "20010", "10000", "10020".
    for (size_t i = 0; i + 1 < order.size(); ++i)
        if (typeOf(order[i]) != typeOf(order[i + 1]) && !isGroup(order[i + 1]))
            bringGroup(typeOf(order[i + 1]), i + 1);
    return order;
}

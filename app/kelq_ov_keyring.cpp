// One keyring entry per company, and the side file of retired entries.
#include "app/kelq_ov_keyring.h"

#include "app/kelq_ov_dirs.h"
#include "base/kel_datadir.h"
#include "base/kel_err.h"
#include "base/kel_string.h"

#include <map>

std::string kelq_ov_keyringRetiredPath(const std::string &datHome)
{
    return kel_dd_path(datHome, KEL_DD_USER, KEL_DD_KEYRING_RETIRED);
}

std::vector<std::unique_ptr<ov_xml_key_firma>>
kelq_ov_keyringDedupe(ov_xml_keyring &ring, const std::function<bool(const ov_xml_key_firma &)> &opens)
{
    // A missing FKN counts as 0, so every entry without one falls into a single group.
    auto value = [](const ov_xml_key_firma &f) { return f.FKN ? kel_atoll(f.FKN->c_str()) : 0LL; };
    // Entries per company number, in keyring order.
    std::map<long long, std::vector<size_t>> byValue;
    for (size_t i = 0; i < ring.FIRMA_LIST.size(); ++i)
        byValue[value(*ring.FIRMA_LIST[i])].push_back(i);

    std::map<size_t, size_t> placeOf; // first index of a number -> index of the entry that stays
    // opens is asked only when a number has several entries. It is asked in keyring order and
    // stops at the first entry for which it holds.
    for (const auto &[v, idx] : byValue) {
        size_t stays = idx.front();
        if (idx.size() > 1) {
            for (size_t i : idx)
                if (opens(*ring.FIRMA_LIST[i])) {
                    stays = i;
                    break;
                }
        }
        // The map is keyed by the first index so that the second pass can put the staying entry
        // where its number first appeared.
        placeOf[idx.front()] = stays;
    }

    std::vector<std::unique_ptr<ov_xml_key_firma>> dropped;
    kel_xml2_list<ov_xml_key_firma> kept;
    std::vector<std::unique_ptr<ov_xml_key_firma>> &all = ring.FIRMA_LIST;
    // Example: FKNs "5", "7", "005" with opens true only for the third give placeOf {0: 2, 1: 1}.
    // So kept is [third, second] and the first entry is dropped.
    for (size_t i = 0; i < all.size(); ++i) {
        auto p = placeOf.find(i);
        if (p != placeOf.end())
            kept.push_back(std::move(all[p->second]));
    }
    // Entries moved into kept are null now. The rest, still set, are the ones taken out, collected
    // in keyring order.
    for (auto &f : all)
        if (f)
            dropped.push_back(std::move(f));
    all = std::move(kept);
    return dropped;
}

int kelq_ov_keyringRetire(const std::string &datHome, const char *keyringKey,
                          const std::vector<const ov_xml_key_firma *> &entries, kel_el_estack *st,
                          const kel_atomic_before_rename &before)
{
    const std::string path = kelq_ov_keyringRetiredPath(datHome);
    std::unique_ptr<ov_xml_keyring> side;
    if (kelq_ov_isFile(path)) {
        side = ov_xml_keyring_read(path, keyringKey, st);
        // A side file that exists but does not read is left as it is; writing a new one in its
        // place would lose the entries it holds.
        if (!side) {
            kel_err_push(st, -1, "%s: ov_xml_keyring_read() fails", KEL_LOC_FN("kelq_ov_keyringRetire"));
            return 1;
        }
    } else {
        side = ov_xml_keyring_new();
    }
    for (const ov_xml_key_firma *e : entries)
        side->FIRMA_LIST.push_back(std::make_unique<ov_xml_key_firma>(*e));
    if (ov_xml_keyring_write(side.get(), path, keyringKey, st, before)) {
        kel_err_push(st, -1, "%s: ov_xml_keyring_write() fails", KEL_LOC_FN("kelq_ov_keyringRetire"));
        return 1;
    }
    return 0;
}

// Keeping the keyring to one entry per company: choosing the entry that
// stays when a company number occurs more than once, and the side file
// "etc/user/keyring_retired.xml" that keeps every entry taken out of the
// keyring, so that no company key is ever lost. The program never reads
// the side file; it is there for the data centre's support.
// Not the keyring file's format (datafiles/ov_keyring.h).
#pragma once

#include "datafiles/ov_keyring.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct kel_el_estack;

// "<datHome>/etc/user/keyring_retired.xml".
std::string kelq_ov_keyringRetiredPath(const std::string &datHome);

// Leaves one entry per company number in ring, matching FKN texts by their
// numeric value ("123" and "000123" are one company). Of several entries of
// one number the first for which opens(entry) holds stays, else the first;
// it takes the place of the number's first entry. Returns the entries taken
// out, in their keyring order (empty: ring unchanged).
std::vector<std::unique_ptr<ov_xml_key_firma>>
kelq_ov_keyringDedupe(ov_xml_keyring &ring, const std::function<bool(const ov_xml_key_firma &)> &opens);

// Appends copies of the entries to the side file (keyring format,
// encrypted as a whole with keyringKey, mode 0600), creating it when
// missing. 0, or 1 after pushing "%s: ov_xml_keyring_read() fails" (an
// existing side file that cannot be read stays untouched) or
// "%s: ov_xml_keyring_write() fails".
int kelq_ov_keyringRetire(const std::string &datHome, const char *keyringKey,
                          const std::vector<const ov_xml_key_firma *> &entries, kel_el_estack *st,
                          const kel_atomic_before_rename &before = nullptr);

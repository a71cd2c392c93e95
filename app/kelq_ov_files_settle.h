// The start's one rule for what a killed change of a company or period left,
// whatever the kind of change and whatever met the data directory since (a
// copy, a folder made again by hand, an older build's start): right after
// the login, with the keyring open, the keyring is held against the company
// and period folders. A folder and a key belong together by what the key
// proves (it reads the folder's newest firma.xml through its check block);
// a period folder's name is what its info.xml says. Where exactly one key
// proves exactly one folder, the folder gets the name its key and its files
// say, and anything in the way goes aside under "vorgefunden-" (never over
// anything, named in the record of a change before it moves, so that a kill
// in between still leaves the proof of where it went); a folder a killed new
// company left that no key reads goes aside too, so that its number can be
// used again. Anything else is named with its path and left as it is, once
// (not again at every start while it is the very same folder). The
// records the clean-up before the login kept are settled last, and what the
// start says of them is what the files hold then.
// Not the clean-up before the login (kelq_ovSettleKilledChanges), which
// finishes what a record proves without the keyring.
#pragma once

#include "app/kelq_ov_change_run.h"
#include "base/kel_owned.h"
#include "datafiles/ov_keyring.h"

#include <string>
#include <vector>

struct kel_el_estack;

// What the start after the login is to say and to open.
struct kelqOVStartSettled {
    // The sentences to say once (one box); empty: nothing to say.
    std::string told;
    // What stays that a record named and could not be proved the run's
    // (kel_owned_report_text), told after the sentences.
    kel_owned_report left;
    // The company to open and its period ("%08d", empty: the newest), the
    // one the sentences name; 0: the start's own choice.
    int open = 0;
    std::string openZr;
    // Companies whose deletion was told: the start does not say again that
    // the company last open is gone.
    std::vector<int> deleted;
    // A folder the files proved could not be given its name this time: no
    // new company is offered in its stead, the next start tries again.
    bool waiting = false;
};

// Settles by the keyring ring what the clean-up before the login (killed)
// and the files of datHome show of killed changes, and says so. Acts only
// where there is a sign of an unfinished change: a record read before the
// login, one set aside, a company folder that no key of its number reads
// or a key without a folder. What it names and leaves as it is, it names
// once: namedStore (a file outside the data directory; empty: none) keeps
// which folders were named. 0, or 1 after pushing what failed (what is done
// stays done; the rest is left for the next start).
int kelq_ovSettleByFiles(const std::string &datHome, const ov_xml_keyring &ring, kelqOVKilledChanges killed,
                         const std::string &namedStore, kelqOVStartSettled *out, kel_el_estack *st);

// The start-up clean-up of a data directory: the run records first, then a
// walk of exactly the folders the program writes into, each entered through
// an open descriptor that never follows a symbolic link.
#include "base/kel_leftovers.h"

#include "base/kel_atomic_file.h"
#include "base/kel_owned.h"
#include "base/kel_run_record.h"
#include "base/kel_string.h"
#include "base/kel_system.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <vector>

int kel_remove_leftovers(const std::string &datHome, kel_el_estack *st, int *removed, kel_owned_report *report)
{
    if (removed)
        *removed = 0;
    int rc = 0;
    for (const kel_dd_row &row : kel_dd_table) {
        if (!(row.start & KEL_DD_SETTLED))
            continue;
        int settled = 0;
        const size_t mark = report ? report->entries.size() : 0;
        // A record the keyring settles after the login stays for it.
        if (kel_run_record_recover(datHome, row.name, st, &settled, report, nullptr, row.start & KEL_DD_KEYS)) {
            kel_err_push(st, -1, "%s: kel_run_record_recover() fails", KEL_LOC);
            rc = 1;
        }
        if (report)
            report->label(mark, kel_leftovers_run_words(row.name));
        if (removed)
            *removed += settled;
    }

    struct stat sb;
    if (::stat(datHome.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode))
        return 1;
    // The data directory itself as the user named it, link or not; below it
    // nothing is entered through a link.
    auto temporaries = [&](const std::string &rel, const std::function<bool(std::string_view)> &ours) {
        if (kel_owned_remove_temporaries(datHome, rel, ours, removed, st))
            rc = 1;
    };
    std::vector<std::string_view> folders;
    for (const kel_dd_row &row : kel_dd_table)
        if ((row.start & KEL_DD_TEMPORARIES) &&
            std::find(folders.begin(), folders.end(), std::string_view(row.folder)) == folders.end())
            folders.emplace_back(row.folder);
    for (std::string_view pattern : folders)
        for (const std::string &rel : kel_dd_folders(datHome, pattern))
            temporaries(rel, [&rel](std::string_view target) { return kel_dd_temporary_target(rel, target); });
    // Only emptied: a data directory the start-up refuses gets nothing new.
    for (const kel_dd_row &row : kel_dd_table) {
        const std::string work = kel_dd_path(datHome, row.folder);
        if ((row.start & KEL_DD_EMPTIED) && ::lstat(work.c_str(), &sb) == 0 && kel_owned_renew_work_folder(work, st))
            rc = 1;
    }
    return rc;
}

std::string kel_leftovers_run_words(std::string_view record)
{
    if (record == KEL_RESTORE_RECORD)
        return "eine abgebrochene Wiederherstellung";
    if (record == KEL_IMPORT_RECORD)
        return "ein abgebrochener Import";
    if (record == KEL_DELETE_RECORD)
        return "das abgebrochene Löschen einer Firma";
    if (record == KEL_CHANGE_RECORD)
        return "eine abgebrochene Änderung einer Firma oder eines Buchungszeitraums";
    return "ein abgebrochener Lauf des Programms";
}

int kel_renew_dir(const std::string &path, kel_el_estack *st)
{
    return kel_owned_renew_work_folder(path, st);
}

// The data directory described once: every folder and file the program
// keeps there, with what it is, who writes it, whether a backup carries it,
// which runs may write, place or rename it, and what a start may remove
// there. The writers, the start-up clean-up (kel_leftovers.h), the backup,
// the restore and the pack import take their names and rules from this
// table; a name of the data directory is spelt here and nowhere else.
// Not the rules of proof themselves (kel_owned.h) nor the records
// (kel_run_record.h): the table says where they may act, they say how.
#pragma once

#include "base/kel_err.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Folders, as patterns relative to the data directory: "<N>" is a name of
// exactly N decimal digits (a company "<6>", a period "<8>", a list pack's
// sequence "<4>"); "." is the data directory itself.
inline constexpr char KEL_DD_HOME[] = ".";
inline constexpr char KEL_DD_ETC[] = "etc";
inline constexpr char KEL_DD_USER[] = "etc/user";
inline constexpr char KEL_DD_SPOOL[] = "spool";
inline constexpr char KEL_DD_COMPANY[] = "spool/<6>";
inline constexpr char KEL_DD_PERIOD[] = "spool/<6>/<8>";
inline constexpr char KEL_DD_JOURNAL_COPIES[] = "spool/<6>/<8>/backup";
// Its name in the period's folder.
inline constexpr char KEL_DD_JOURNAL_COPIES_NAME[] = "backup";
inline constexpr char KEL_DD_ARCHIV[] = "archiv";
inline constexpr char KEL_DD_LIST_COMPANY[] = "archiv/<6>";
inline constexpr char KEL_DD_LIST_PERIOD[] = "archiv/<6>/<8>";
inline constexpr char KEL_DD_LIST_PACK[] = "archiv/<6>/<8>/<4>";
inline constexpr char KEL_DD_BACKUPS[] = "backup";
inline constexpr char KEL_DD_MAIL[] = "mail";
inline constexpr char KEL_DD_TMP[] = "tmp";
inline constexpr char KEL_DD_DOC[] = "doc";
// What a start found under the name a killed change must give its folder
// back, moved aside beside it as "vorgefunden-<its name>-<UTC time>": no
// company's name, and never removed.
inline constexpr char KEL_DD_FOUND[] = "vorgefunden-*";

// Files, by their name in their folder.
// The data directory: the records of the multi-step runs.
inline constexpr char KEL_RESTORE_RECORD[] = ".ov-restore-record";
inline constexpr char KEL_IMPORT_RECORD[] = ".ov-import-record";
inline constexpr char KEL_DELETE_RECORD[] = ".ov-delete-record";
// A change of a company or period (its record, its number, a new company or
// period, a renamed period): the files it rewrites, the folders it renames
// and the trees it places.
inline constexpr char KEL_CHANGE_RECORD[] = ".ov-change-record";
inline constexpr char KEL_DD_LOCK[] = ".kelOvantaMutex.lock";
// Below the data directory and the program's directory alike.
inline constexpr char OV_UPDATE_RECORD_NAME[] = ".ov_update.record";
// "etc"
inline constexpr char KEL_DD_CONFIG[] = "config.xml";
inline constexpr char KEL_DD_STEUER[] = "steuer.xml";
inline constexpr char KEL_DD_NOTES[] = "notes.xml";
inline constexpr char KEL_DD_FAMT[] = "famt.xml";
inline constexpr char KEL_DD_CHART_KEL[] = "Konten_KEL.xml";
inline constexpr char KEL_DD_CHART_GMBH[] = "Konten_GMBH.xml";
inline constexpr char KEL_DD_CHART_SK03[] = "Konten_SK03.xml";
inline constexpr char KEL_DD_CHART_SK04[] = "Konten_SK04.xml";
inline constexpr char KEL_DD_CHART_OWN[] = "Konten_Eigene.xml";
inline constexpr char KEL_DD_KST_TEMPLATE[] = "Kostenstellen.xml";
inline constexpr char KEL_DD_UPDATE_NOTE[] = "ov_update_note.txt";
// "etc/user"
inline constexpr char KEL_DD_USER_FILE[] = "ov.xml";
inline constexpr char KEL_DD_KEYRING[] = "keyring.xml";
inline constexpr char KEL_DD_KEYRING_IMP[] = "keyring_imp.xml";
inline constexpr char KEL_DD_KEYRING_RETIRED[] = "keyring_retired.xml";
// A period's folder.
inline constexpr char KEL_DD_BUCHUNGEN[] = "buchungen.xml";
inline constexpr char KEL_DD_KONTEN[] = "konten.xml";
inline constexpr char KEL_DD_INFO[] = "info.xml";
inline constexpr char KEL_DD_FIRMA[] = "firma.xml";
inline constexpr char KEL_DD_KOSTENSTELLEN[] = "kostenstellen.xml";
inline constexpr char KEL_DD_TEXT[] = "text.xml";
// A company's folder: an export pack of the neighbouring program.
inline constexpr char KEL_DD_EXPORT_PACK[] = "~*.exp";
// A list pack's folder.
inline constexpr char KEL_DD_LIST_SUMS[] = "info.md5";
// Beside a file the update installs: its download, its compressed
// download and the previous file it keeps, "<target><ending>"; where
// something else holds that name, "<target>.<n><ending>" with n from 2 to
// KEL_DD_UPDATE_ALTERNATIVES.
inline constexpr char KEL_DD_UPDATE_DOWNLOAD[] = ".dl";
inline constexpr char KEL_DD_UPDATE_DOWNLOAD_GZ[] = ".dlgz";
inline constexpr char KEL_DD_UPDATE_KEPT[] = ".dlbk";
inline constexpr int KEL_DD_UPDATE_ALTERNATIVES = 99;

// What an entry is.
enum class kel_dd_kind : unsigned char {
    folder, // a folder; what is in it has rows of its own
    file,   // a regular file
    tree,   // a folder and whatever is in it (the work folder, a tree built aside)
};

// What a backup does with it.
enum class kel_dd_carry : unsigned char {
    no,
    company_tree,  // the tree of each chosen company, under its own name
    company_items, // the chosen companies' items, under the row's backup name
    whole,         // the file as it is, under its own name
};

// Which runs may write, place or rename it (bits of kel_dd_row::runs).
enum : unsigned {
    KEL_DD_BY_RESTORE = 1,  // a restore: trees placed, the keyring
    KEL_DD_BY_IMPORT = 2,   // a pack import: a period placed, the keyring, the import keys
    KEL_DD_BY_DELETE = 4,   // a company's deletion: its trees moved aside and removed, the keyring
    KEL_DD_BY_CHANGE = 8,   // a change of a company or period: files rewritten, folders renamed, trees placed
    // The update: files of its index, with its downloads and kept files
    // beside them; on a folder, also the files of its index this version
    // has no row for (a later version's, which brings their rows) and the
    // folders on the way to them.
    KEL_DD_BY_UPDATE = 16,
    KEL_DD_BY_LISTS = 32,   // the filing of received lists
};

// What a start may remove there (bits of kel_dd_row::start). Nothing is
// ever removed for its name alone but the exact temporaries of a file.
enum : unsigned {
    KEL_DD_KEEP = 0,
    KEL_DD_TEMPORARIES = 1, // the file's own temporaries of kel_atomic_file beside it
    KEL_DD_SETTLED = 2,     // a run record: finished or undone, or set aside as "<name>-<UTC time>"
    KEL_DD_EMPTIED = 4,     // the work folder: emptied
    KEL_DD_RECORDED = 8,    // only what a run's record names by identity
    KEL_DD_UPDATE_SETTLED = 16, // the update's record: settled by the update's clean-up (its own rules)
    // A run record that names companies' and periods' folders: what it cannot
    // prove the run's keeps it in place, unreported, for the start after the
    // login, which reads the keyring (app/kelq_ov_files_settle).
    KEL_DD_KEYS = 32,
};

struct kel_dd_row {
    const char *folder; // the folder's pattern (for a folder row, the folder itself)
    const char *name;   // the entry's pattern in folder; "" for a folder row
    kel_dd_kind kind;
    const char *what;
    const char *writer; // who writes it
    kel_dd_carry carry;
    const char *in_backup; // the name a backup gives it (company_items), else nullptr
    unsigned runs;
    unsigned start;
};

// Name patterns: "<N>" N decimal digits, "*" one or more of any characters,
// "<staging>" a name kel_run_record_staging_name gives; anything else
// itself. A row whose name starts with "~" compares its letters without
// regard to case.
#define KEL_DD_RECORD_ROW(name, what, runs, start)                                                               \
    kel_dd_row { KEL_DD_HOME, name, kel_dd_kind::file, what, "its run", kel_dd_carry::no, nullptr, runs,       \
                 KEL_DD_SETTLED | KEL_DD_TEMPORARIES | (start) }
#define KEL_DD_STAGING_ROW(folder, what, runs)                                                                   \
    kel_dd_row { folder, "<staging>", kel_dd_kind::tree, what, "the run that builds or moves it",               \
                 kel_dd_carry::no, nullptr, runs, KEL_DD_RECORDED }

inline constexpr kel_dd_row kel_dd_table[] = {
    // The data directory itself.
    {KEL_DD_HOME, "", kel_dd_kind::folder, "the data directory", "the user (tools/make-datadir)", kel_dd_carry::no,
     nullptr, KEL_DD_BY_UPDATE, KEL_DD_KEEP},
    {KEL_DD_HOME, KEL_DD_LOCK, kel_dd_kind::file, "the data directory's lock", "app/ov_instance_lock",
     kel_dd_carry::no, nullptr, 0, KEL_DD_KEEP},
    KEL_DD_RECORD_ROW(KEL_RESTORE_RECORD, "the record of a restore", KEL_DD_BY_RESTORE, 0),
    KEL_DD_RECORD_ROW(KEL_IMPORT_RECORD, "the record of a pack import", KEL_DD_BY_IMPORT, 0),
    KEL_DD_RECORD_ROW(KEL_DELETE_RECORD, "the record of a company's deletion", KEL_DD_BY_DELETE, KEL_DD_KEYS),
    KEL_DD_RECORD_ROW(KEL_CHANGE_RECORD, "the record of a change of a company or period", KEL_DD_BY_CHANGE,
                      KEL_DD_KEYS),
    {KEL_DD_HOME, OV_UPDATE_RECORD_NAME, kel_dd_kind::file, "the record of an update install",
     "exchange/ov_update_install", kel_dd_carry::no, nullptr, KEL_DD_BY_UPDATE, KEL_DD_UPDATE_SETTLED},

    // Settings and templates shared by all companies.
    {KEL_DD_ETC, "", kel_dd_kind::folder, "settings and templates", "tools/make-datadir", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_KEEP},
    {KEL_DD_ETC, KEL_DD_CONFIG, kel_dd_kind::file, "the settings", "app/kelq_ov_settings_slots", kel_dd_carry::no,
     nullptr, KEL_DD_BY_CHANGE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_STEUER, kel_dd_kind::file, "the tax rates", "masterdata/kelq_ov_steuer", kel_dd_carry::no,
     nullptr, KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_NOTES, kel_dd_kind::file, "the notes of all companies", "app/kelq_ov_notes",
     kel_dd_carry::no, nullptr, KEL_DD_BY_CHANGE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_FAMT, kel_dd_kind::file, "the tax offices", "the update", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_CHART_KEL, kel_dd_kind::file, "a chart template", "the update", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_CHART_GMBH, kel_dd_kind::file, "a chart template", "the update", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_CHART_SK03, kel_dd_kind::file, "a chart template", "the update", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_CHART_SK04, kel_dd_kind::file, "a chart template", "the update", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_CHART_OWN, kel_dd_kind::file, "the user's own chart template", "masterdata/kelq_ov_konten_form",
     kel_dd_carry::no, nullptr, 0, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_KST_TEMPLATE, kel_dd_kind::file, "the cost centres' template", "tools/make-datadir",
     kel_dd_carry::no, nullptr, KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},
    {KEL_DD_ETC, KEL_DD_UPDATE_NOTE, kel_dd_kind::file, "how the last update ended", "exchange/ov_update_outcome",
     kel_dd_carry::no, nullptr, KEL_DD_BY_UPDATE, KEL_DD_TEMPORARIES},

    // The user and the keys.
    {KEL_DD_USER, "", kel_dd_kind::folder, "the user's files", "tools/make-datadir", kel_dd_carry::no, nullptr, 0,
     KEL_DD_KEEP},
    {KEL_DD_USER, KEL_DD_USER_FILE, kel_dd_kind::file, "the user file (name, password, last company)",
     "app/kelq_ov_state", kel_dd_carry::no, nullptr, KEL_DD_BY_CHANGE, KEL_DD_TEMPORARIES},
    {KEL_DD_USER, KEL_DD_KEYRING, kel_dd_kind::file, "the keyring: each company's number, name and key",
     "app/kelq_ov_keyring", kel_dd_carry::company_items, KEL_DD_KEYRING,
     KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE, KEL_DD_TEMPORARIES},
    {KEL_DD_USER, KEL_DD_KEYRING_IMP, kel_dd_kind::file, "the keys typed for pack imports",
     "import/kelq_ov_import_dialog", kel_dd_carry::no, nullptr, KEL_DD_BY_IMPORT, KEL_DD_TEMPORARIES},
    {KEL_DD_USER, KEL_DD_KEYRING_RETIRED, kel_dd_kind::file, "the keyring's entries taken out twice",
     "app/kelq_ov_keyring", kel_dd_carry::no, nullptr, KEL_DD_BY_CHANGE, KEL_DD_TEMPORARIES},

    // The companies and their periods.
    {KEL_DD_SPOOL, "", kel_dd_kind::folder, "the companies", "tools/make-datadir", kel_dd_carry::no, nullptr,
     KEL_DD_BY_RESTORE, KEL_DD_RECORDED},
    KEL_DD_STAGING_ROW(KEL_DD_SPOOL, "a company built or moved aside",
                       KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE),
    {KEL_DD_SPOOL, KEL_DD_FOUND, kel_dd_kind::tree,
     "what held a company's or period's name when the start gave it its folder back, or a company no key reads",
     "the start (app/kelq_ov_files_settle)", kel_dd_carry::no, nullptr, 0, KEL_DD_KEEP},
    {KEL_DD_COMPANY, "", kel_dd_kind::folder, "a company", "app/kelq_ov_firma_new", kel_dd_carry::company_tree,
     nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE, KEL_DD_RECORDED},
    KEL_DD_STAGING_ROW(KEL_DD_COMPANY, "a period built aside", KEL_DD_BY_IMPORT | KEL_DD_BY_CHANGE),
    // Written by the neighbouring program, read by the EW-Modus start
    // (import/kelq_ov_daten_import); carried and moved with its company.
    {KEL_DD_COMPANY, KEL_DD_EXPORT_PACK, kel_dd_kind::file, "an export pack waiting for the EW-Modus start",
     "the neighbouring program", kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE,
     KEL_DD_RECORDED},
    {KEL_DD_PERIOD, "", kel_dd_kind::folder, "a period", "app/kelq_ov_newzr", kel_dd_carry::company_tree, nullptr,
     KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE, KEL_DD_RECORDED},
    {KEL_DD_PERIOD, KEL_DD_BUCHUNGEN, kel_dd_kind::file, "the journal", "journal/kelq_ov_buchungen_save",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_PERIOD, KEL_DD_KONTEN, kel_dd_kind::file, "the chart of accounts", "masterdata/kelq_ov_konten_dialog",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_PERIOD, KEL_DD_INFO, kel_dd_kind::file, "the period's state", "app/kelq_ov_state",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_PERIOD, KEL_DD_FIRMA, kel_dd_kind::file, "the company record", "app/kelq_ov_firma_edit",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_PERIOD, KEL_DD_KOSTENSTELLEN, kel_dd_kind::file, "the cost centres", "masterdata/kelq_ov_kostenstellen",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_PERIOD, KEL_DD_TEXT, kel_dd_kind::file, "the standard booking texts", "masterdata/kelq_ov_std_text_dialog",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_IMPORT | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_JOURNAL_COPIES, "", kel_dd_kind::folder, "the journal's copies", "journal/kelq_ov_buchungen_save",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE, KEL_DD_RECORDED},
    {KEL_DD_JOURNAL_COPIES, "<8>_<6>.xml", kel_dd_kind::file, "a copy of the journal",
     "journal/kelq_ov_buchungen_save", kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},

    // The received lists.
    {KEL_DD_ARCHIV, "", kel_dd_kind::folder, "the received lists", "exchange/ov_archive_file", kel_dd_carry::no,
     nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_LISTS, KEL_DD_RECORDED},
    KEL_DD_STAGING_ROW(KEL_DD_ARCHIV, "a company's lists built or moved aside",
                       KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE),
    {KEL_DD_LIST_COMPANY, "", kel_dd_kind::folder, "a company's lists", "exchange/ov_archive_file",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_CHANGE | KEL_DD_BY_LISTS,
     KEL_DD_RECORDED},
    {KEL_DD_LIST_PERIOD, "", kel_dd_kind::folder, "a period's lists", "exchange/ov_archive_file",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_LISTS, KEL_DD_RECORDED},
    {KEL_DD_LIST_PACK, "", kel_dd_kind::folder, "a list pack", "exchange/ov_archive_file", kel_dd_carry::company_tree,
     nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_LISTS, KEL_DD_RECORDED},
    {KEL_DD_LIST_PACK, KEL_DD_LIST_SUMS, kel_dd_kind::file, "the pack's sums", "exchange/ov_archive_file",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_LISTS,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},
    {KEL_DD_LIST_PACK, "~*.pdf.ov2", kel_dd_kind::file, "a received list", "exchange/ov_archive_file",
     kel_dd_carry::company_tree, nullptr, KEL_DD_BY_RESTORE | KEL_DD_BY_DELETE | KEL_DD_BY_LISTS,
     KEL_DD_TEMPORARIES | KEL_DD_RECORDED},

    // Archives made for the user and the data centre.
    {KEL_DD_BACKUPS, "", kel_dd_kind::folder, "the backups", "import/kelq_ov_backup", kel_dd_carry::no, nullptr, 0,
     KEL_DD_KEEP},
    {KEL_DD_BACKUPS, "~*.ov2", kel_dd_kind::file, "a backup", "import/kelq_ov_backup", kel_dd_carry::no, nullptr, 0,
     KEL_DD_TEMPORARIES},
    {KEL_DD_MAIL, "", kel_dd_kind::folder, "the packs to send", "app/kelq_ov_state", kel_dd_carry::no, nullptr, 0,
     KEL_DD_KEEP},
    {KEL_DD_MAIL, "~*.ov2", kel_dd_kind::file, "a pack to send", "exchange/kelq_ov_run", kel_dd_carry::no, nullptr, 0,
     KEL_DD_TEMPORARIES},

    // Work files of a run; emptied at each start.
    {KEL_DD_TMP, "", kel_dd_kind::tree, "the program's work folder", "every run", kel_dd_carry::no, nullptr, 0,
     KEL_DD_EMPTIED},
    // What the update's index names below the data directory's "doc".
    {KEL_DD_DOC, "", kel_dd_kind::tree, "the documents of the update", "the update", kel_dd_carry::no, nullptr,
     KEL_DD_BY_UPDATE, KEL_DD_KEEP},
};

#undef KEL_DD_RECORD_ROW
#undef KEL_DD_STAGING_ROW

// True when name (one component) matches pattern (see above).
bool kel_dd_name_matches(std::string_view pattern, std::string_view name);

// The row for rel, a path relative to the data directory (no "." or ".."
// parts, "." for the directory itself): the file or folder row it matches,
// or the tree row it lies in; nullptr when the table has none. A file of
// the update kept beside its target (kel_dd_update_name) counts as its
// target's when the target's row lets the update write it, and a record
// set aside ("<record>-<UTC time>") as its record's.
const kel_dd_row *kel_dd_find(std::string_view rel);

// The name the update keeps beside target with ending (one of
// KEL_DD_UPDATE_*): "<target><ending>" for n 1, "<target>.<n><ending>"
// for a further one.
std::string kel_dd_update_name(std::string_view target, int n, std::string_view ending);
// name is one that kel_dd_update_name gives target with ending, for n up to
// KEL_DD_UPDATE_ALTERNATIVES.
bool kel_dd_is_update_name(std::string_view target, std::string_view name, std::string_view ending);

// Whether the update may install, keep or remove the file rel (relative to
// the data directory), or make the folder rel on the way to one: its row
// lets the update write it (the update's record is none of the files it
// installs); a name without a row, a file a later version brings, only
// where the nearest folder above it that has a row lets the update write.
// So never a company's or period's file, the keyring, a run's record, the
// work folder or anything below a folder that belongs to another run.
bool kel_dd_update_may_write(std::string_view rel);

// True when a temporary of kel_atomic_file named for target lies rightly
// in the folder rel: target has a file row there that the start clears of
// its temporaries.
bool kel_dd_temporary_target(std::string_view rel, std::string_view target);

// Every folder below home that matches pattern, as a path relative to home:
// fixed parts are taken as they are (a missing one is the caller's
// business), "<N>" parts are the directories of that name, each listed
// through a descriptor that does not follow a link.
std::vector<std::string> kel_dd_folders(const std::string &home, std::string_view pattern);

// What a backup carries: the folders from which it takes each chosen
// company's tree ("spool", "archiv": the folder rows "<folder>/<6>" it
// carries), in the table's order; the row of the file whose items of the
// chosen companies it carries (the keyring, under its in_backup name); and
// the files it carries whole, under their own names.
std::vector<std::string> kel_dd_backup_areas();
const kel_dd_row &kel_dd_backup_items();
std::vector<const kel_dd_row *> kel_dd_backup_whole();
// Test seam: one more row carried whole after the table's (none of the
// table's is yet), until set to NULL. Production code never sets it.
void kel_dd_set_whole_row_for_test(const kel_dd_row *row);

// home + "/" + folder (a folder without "<N>" parts) [+ "/" + name].
std::string kel_dd_path(const std::string &home, std::string_view folder, std::string_view name = {});
// A company's folder "spool/%06d", its period's "spool/%06d/<period>", its
// lists' "archiv/%06d", below home.
std::string kel_dd_company(const std::string &home, long fkn);
std::string kel_dd_period(const std::string &home, long fkn, std::string_view period);
std::string kel_dd_list_company(const std::string &home, long fkn);

// Checks of writes into a data directory, for the tests: while root is
// watched, kel_dd_check_write refuses (1 after pushing "%s: %s; no row in
// the data directory's table") a target in one of the program's folders
// below root ("etc", "spool", ...) that kel_dd_find does not know; what
// lies directly in root or in another folder (a user's export, a test's
// input) is not checked. The one writer calls it before it makes its
// temporary.
void kel_dd_watch(const std::string &root);
void kel_dd_unwatch(const std::string &root);
int kel_dd_check_write(const std::string &target, kel_el_estack *st);

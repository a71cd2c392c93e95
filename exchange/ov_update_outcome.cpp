// The update's note and what a start makes of it. The note is a short
// text, one entry a line, fields separated by tabs: "ov_update note 1",
// then "version <v>", "target <path below the program directory> <md5|->",
// "files <unchanged|restored|mixed>", "reason <text>", "detail <text>",
// "installed <name>" (one a line).
#include "exchange/ov_update_outcome.h"

#include "base/kel_atomic_file.h"
#include "base/kel_datadir.h"
#include "base/kel_latin1.h"
#include "base/kel_system.h"
#include "base/kel_update_record.h"
#include "exchange/ov_update_rules.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kNoteHead = "ov_update note 1";

// Text for one field of the note: one line, no tab, ISO-8859-1 with '?'
// for what it lacks.
std::string noteField(const std::string &utf8)
{
    std::string latin1;
    for (size_t at = 0; at < utf8.size();) {
        size_t bad = 0;
        std::string part;
        if (kel_utf8_to_latin1(std::string_view(utf8).substr(at), part, &bad)) {
            latin1 += part;
            break;
        }
        latin1 += part;
        latin1 += '?';
        at += bad + 1;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
            ++at;
    }
    for (char &c : latin1)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return latin1;
}

const char *filesWord(ovUpdateFilesAfter files)
{
    switch (files) {
    case ovUpdateFilesAfter::Unchanged:
        return "unchanged";
    case ovUpdateFilesAfter::Restored:
        return "restored";
    case ovUpdateFilesAfter::Mixed:
        break;
    }
    return "mixed";
}

// The target is as the update brings it: the MD5 it was promised, or gone
// for a removal. Anything that cannot be read is not.
bool noteTargetNew(const std::string &path, const std::string &md5)
{
    struct stat sb;
    if (md5.empty())
        return ::lstat(path.c_str(), &sb) != 0 && errno == ENOENT;
    if (::lstat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
        return false;
    kel_el_estack *scratch = kel_err_new();
    const std::optional<std::string> now = ov_updateFileMd5(path, scratch);
    kel_err_free(scratch);
    return now && *now == md5;
}

// programHome still holds the record of an install that stands or falls
// as a whole and is to be undone: the start could not finish its undo.
bool noteUndoPending(const std::string &programHome)
{
    kel_el_estack *scratch = kel_err_new();
    ovUpdateRecord r;
    const int rc = ov_updateRecordRead(programHome, ovUpdateHome::program, &r, scratch);
    kel_err_free(scratch);
    return rc == 0 && r.whole && !r.installed;
}

// The roll-back the updater passed in the environment, taken once; none
// for anything but its two words.
std::optional<ovUpdateFilesAfter> noteTakePassedRollBack()
{
    const char *v = std::getenv(OV_UPDATE_ROLLED_BACK_VARIABLE);
    const std::string word = v ? v : "";
    ::unsetenv(OV_UPDATE_ROLLED_BACK_VARIABLE);
    if (word == "restored")
        return ovUpdateFilesAfter::Restored;
    if (word == "mixed")
        return ovUpdateFilesAfter::Mixed;
    return std::nullopt;
}

} // namespace

size_t ov_updateNoteFresh(const std::string &programHome, const ovUpdateNote &note)
{
    size_t fresh = 0;
    for (const auto &[rel, md5] : note.targets)
        fresh += noteTargetNew(programHome + "/" + rel, md5) ? 1 : 0;
    return fresh;
}

std::string ov_updateNotePath(const std::string &dataHome)
{
    return kel_dd_path(dataHome, KEL_DD_ETC, KEL_DD_UPDATE_NOTE);
}

int ov_updateNoteWrite(const std::string &dataHome, const ovUpdateNote &note, kel_el_estack *st)
{
    std::string text = std::string(kNoteHead) + "\n";
    if (!note.version.empty())
        text += "version\t" + noteField(note.version) + "\n";
    for (const auto &[path, md5] : note.targets) {
        std::string latin1;
        if (path.empty() || path.find_first_of("\t\n\r") != std::string::npos ||
            !kel_utf8_to_latin1(path, latin1)) {
            kel_err_push(st, -1, "%s: %s; cannot be noted", KEL_LOC, path.c_str());
            return 1;
        }
        text += "target\t" + latin1 + "\t" + (md5.empty() ? std::string("-") : noteField(md5)) + "\n";
    }
    if (note.files)
        text += std::string("files\t") + filesWord(*note.files) + "\n";
    if (!note.reason.empty())
        text += "reason\t" + noteField(note.reason) + "\n";
    if (!note.detail.empty())
        text += "detail\t" + noteField(note.detail) + "\n";
    for (const std::string &name : note.installedBefore)
        text += "installed\t" + noteField(name) + "\n";
    return kel_write_file_atomic(ov_updateNotePath(dataHome), text, st, 0600);
}

std::optional<ovUpdateNote> ov_updateNoteRead(const std::string &dataHome)
{
    std::ifstream in(ov_updateNotePath(dataHome), std::ios::binary);
    if (!in)
        return std::nullopt;
    ovUpdateNote note;
    std::string line;
    if (!std::getline(in, line) || line != kNoteHead)
        return note;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string key = line.substr(0, tab);
        const std::string value = kel_latin1_to_utf8(line.substr(tab + 1));
        if (key == "version") {
            note.version = value;
        } else if (key == "target") {
            const size_t sep = value.rfind('\t');
            if (sep == std::string::npos || sep == 0)
                continue;
            const std::string md5 = value.substr(sep + 1);
            note.targets.emplace_back(value.substr(0, sep), md5 == "-" ? std::string() : md5);
        } else if (key == "files") {
            if (value == "unchanged")
                note.files = ovUpdateFilesAfter::Unchanged;
            else if (value == "restored")
                note.files = ovUpdateFilesAfter::Restored;
            else if (value == "mixed")
                note.files = ovUpdateFilesAfter::Mixed;
        } else if (key == "reason") {
            note.reason = value;
        } else if (key == "detail") {
            note.detail = value;
        } else if (key == "installed" && !value.empty()) {
            note.installedBefore.push_back(value);
        }
    }
    return note;
}

int ov_updateNoteRemove(const std::string &dataHome, kel_el_estack *st)
{
    const std::string path = ov_updateNotePath(dataHome);
    if (kel_io_fault("remove") || (::unlink(path.c_str()) != 0 && errno != ENOENT))
        return kel_sys_error(st, KEL_LOC, path.c_str(), "unlink()");
    return kel_fsync_dir(kel_dd_path(dataHome, KEL_DD_ETC), st);
}

std::string ov_updateInstalledText(const std::vector<std::string> &names)
{
    if (names.empty())
        return std::string();
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " und " : ", ") + names[i];
    return (names.size() == 1 ? "Installiert wurde bereits: " : "Installiert wurden bereits: ") + list + ".";
}

std::optional<ovUpdateTold> ov_updateTakeOutcome(const std::string &programHome, const std::string &dataHome)
{
    const std::optional<ovUpdateNote> note = ov_updateNoteRead(dataHome);
    const std::optional<ovUpdateFilesAfter> passed = noteTakePassedRollBack();
    if (!note) {
        if (!passed)
            return std::nullopt;
        // The updater took the update back after the new version failed to
        // start, and had no room left to note it.
        ovUpdateTold told;
        told.text = *passed == ovUpdateFilesAfter::Restored
                        ? "Die Aktualisierung wurde nicht installiert: die neue Version von Ovanta ließ sich nicht "
                          "starten. Die bisherige Version von Ovanta wurde wiederhergestellt."
                        : "Die Aktualisierung wurde nicht vollständig installiert: die neue Version von Ovanta ließ "
                          "sich nicht starten. Die bisherige Version von Ovanta konnte nicht vollständig "
                          "wiederhergestellt werden. Bitte führen Sie die Aktualisierung erneut durch (Menüpunkt "
                          "'Extras > Programm aktualisieren').";
        return told;
    }
    // Told once: a start that cannot remove the note (a directory it cannot
    // write) tells it again next time rather than never.
    kel_el_estack *scratch = kel_err_new();
    ov_updateNoteRemove(dataHome, scratch);
    kel_err_free(scratch);

    ovUpdateTold told;
    told.detail = note->detail;
    const std::string why = note->reason.empty() ? std::string() : ": " + note->reason;
    // What the update dialog installed before the updater started stays
    // installed: an update whose updater did nothing is only half undone.
    const std::string before = ov_updateInstalledText(note->installedBefore);
    const char *notAll = "Die Aktualisierung wurde nicht vollständig installiert";
    if (note->targets.empty()) {
        // The updater had not checked the index yet: nothing of its part of
        // the update was changed.
        const std::string cause =
            why.empty() ? std::string(": das Aktualisierungsprogramm konnte sie nicht ausführen") : why;
        told.text = before.empty() ? "Die Aktualisierung wurde nicht installiert" + cause +
                                         ". Die Dateien von Ovanta wurden nicht verändert."
                                   : notAll + cause + ". " + before +
                                         " Die Programmdateien von Ovanta wurden nicht verändert.";
        return told;
    }
    const size_t fresh = ov_updateNoteFresh(programHome, *note);
    const std::string unfinished = why.empty() ? std::string(": sie konnte nicht abgeschlossen werden") : why;
    if (noteUndoPending(programHome)) {
        told.text = "Die Aktualisierung wurde nicht installiert" + unfinished +
                    ". Die bisherige Version von Ovanta konnte noch nicht vollständig wiederhergestellt werden; "
                    "das geschieht beim nächsten Start von Ovanta.";
        return told;
    }
    if (fresh == note->targets.size()) {
        told.installed = true;
        told.text = note->version.empty() ? "Die Aktualisierung wurde installiert."
                                          : "Die Aktualisierung wurde installiert: Ovanta hat jetzt die Version " +
                                                note->version + ".";
        told.detail.clear();
        return told;
    }
    if (fresh == 0) {
        std::string files = " Ovanta arbeitet mit der bisherigen Version weiter.";
        if (note->files == ovUpdateFilesAfter::Unchanged)
            files = before.empty() ? " Die Dateien von Ovanta wurden nicht verändert."
                                   : " Die Programmdateien von Ovanta wurden nicht verändert.";
        else if (note->files)
            files = " Die bisherige Version von Ovanta wurde wiederhergestellt.";
        told.text = before.empty() ? "Die Aktualisierung wurde nicht installiert" + unfinished + "." + files
                                   : notAll + unfinished + ". " + before + files;
        return told;
    }
    told.text = "Die Aktualisierung wurde nicht vollständig installiert" + unfinished +
                ". Ein Teil der Dateien von Ovanta ist neu, ein Teil alt. Bitte führen Sie die Aktualisierung "
                "erneut durch (Menüpunkt 'Extras > Programm aktualisieren').";
    return told;
}

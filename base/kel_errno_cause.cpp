// The one table of causes the user reads for a system error.
#include "base/kel_errno_cause.h"

#include "base/kel_format.h"

#include <cerrno>
#include <cstring>

namespace {

// at: a statement with {N}, {A} or {G} for the place in its case; null
// when the table says nothing of a place for the error.
struct Cause {
    int err;
    // The end of a "..., weil" sentence, returned by kel_errno_cause.
    const char *because;
    const char *at;
};

// find returns the first row for an error, so each errno appears at most once; different errors
// may share the same texts.
const Cause g_causes[] = {
    {ENOSPC, "der Datenträger voll ist", "der Datenträger {G} ist voll"},
    {EDQUOT, "der Speicherplatz Ihres Benutzers auf dem Datenträger erschöpft ist",
     "der Speicherplatz Ihres Benutzers auf dem Datenträger {G} ist erschöpft"},
    {EROFS, "der Datenträger schreibgeschützt ist", "{N} liegt auf einem schreibgeschützten Datenträger"},
    {EACCES, "Ihr Benutzer keine Schreibberechtigung hat", "Ihr Benutzer hat keine Schreibberechtigung für {A}"},
    {EPERM, "Ihr Benutzer keine Schreibberechtigung hat", "Ihr Benutzer hat keine Schreibberechtigung für {A}"},
    {EIO, "der Datenträger einen Lese- oder Schreibfehler gemeldet hat",
     "der Datenträger {G} hat einen Lese- oder Schreibfehler gemeldet"},
    {ENOENT, "eine Datei oder ein Ordner fehlt", nullptr},
    {EEXIST, "es schon einen Ordner dieses Namens gibt", nullptr},
    {ENOTEMPTY, "es schon einen Ordner dieses Namens gibt", nullptr},
};

const Cause *find(int err)
{
    for (const Cause &c : g_causes)
        if (c.err == err)
            return &c;
    return nullptr;
}

std::string fill(const char *pattern, const kel_errno_place &place)
{
    std::string out;
    for (const char *p = pattern; *p; ++p) {
        // A placeholder is exactly three characters. p[1] is tested before p[2] is read, so a
        // brace at the end of the pattern is copied as text. N selects the nominative, A the
        // accusative, and any other letter the genitive.
        if (p[0] == '{' && p[1] && p[2] == '}') {
            out += p[1] == 'N' ? place.nominative : p[1] == 'A' ? place.accusative : place.genitive;
            // Together with the loop's increment, this moves past the closing brace.
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

kel_errno_place kel_errno_folder(const std::string &folder)
{
    // For the folder "X", the ENOSPC row reads "der Datenträger des Ordners X ist voll".
    return {"der Ordner " + folder, "den Ordner " + folder, "des Ordners " + folder};
}

kel_errno_place kel_errno_data_dir(const std::string &dir)
{
    // Nominative and accusative coincide for this neuter noun.
    return {"das Datenverzeichnis " + dir, "das Datenverzeichnis " + dir, "des Datenverzeichnisses " + dir};
}

std::string kel_errno_cause(int err)
{
    if (const Cause *c = find(err))
        return c->because;
    // Errors outside the table still name a cause: the number and the C library's message for it.
    return kel_format("ein Systemfehler aufgetreten ist (%d: %s)", err, std::strerror(err));
}

std::string kel_errno_cause_at(int err, const kel_errno_place &place)
{
    const Cause *c = find(err);
    // A missing row and a row with no place statement both fall back to the generic statement,
    // filled in with the nominative.
    return fill(c && c->at ? c->at : "{N} kann nicht beschrieben werden", place);
}

std::string kel_errno_sentence_at(int err, const kel_errno_place &place)
{
    // Only an ASCII lower-case first letter is raised, so "der Ordner X ..." becomes "Der Ordner X
    // ..."; the full stop is then appended.
    std::string s = kel_errno_cause_at(err, place);
    // Every statement of the table starts with an ASCII letter.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s + ".";
}

// The journal's standard texts and suggestions as texts.
#include "journal/ov_journal_stdtext.h"

#include "base/kel_string.h"

namespace {

// Both the suggestion test and the filed test use this one folding, so a typed beginning and a
// stored text are compared alike.
std::string stdtextFolded(const QString &text)
{
    return kel_str_tolower_de(text.toStdString());
}

} // namespace

QString ov_journalStdTextKey(const QString &journal, bool accountJournal)
{
    // QString::left returns the whole text when it is shorter than five characters.
    return accountJournal ? journal.left(5) : journal;
}

QStringList ov_journalStdTexts(const ov_xml_std_text *doc, const QString &key)
{
    QStringList out;
    if (!doc)
        return out;
    const std::string k = key.toStdString();
    for (const auto &t : doc->TEXT_LIST)
        if (t->JID && *t->JID == k && t->TEXT)
            out << QString::fromStdString(*t->TEXT);
    return out;
}

QStringList ov_journalTextSuggestions(const ov_xml_tv *usage, const QString &key, const QString &typed)
{
    QStringList out;
    if (!usage)
        return out;
    const std::string k = key.toStdString();
    // Folded once, outside the loop.
    const std::string prefix = stdtextFolded(typed);
    for (const auto &t : usage->TV_LIST) {
        if (!t->JID || *t->JID != k || !t->TEXT)
            continue;
        const QString text = QString::fromStdString(*t->TEXT);
        // The length test compares unfolded QString lengths, so a text equal to typed, ignoring
        // case, is never offered: typed "mie" offers "Miete" but not "MIE".
        if (text.size() > typed.size() && stdtextFolded(text).compare(0, prefix.size(), prefix) == 0)
            out << text;
    }
    return out;
}

bool ov_journalStdTextFiled(const ov_xml_std_text &doc, const QString &key, const QString &text)
{
    const std::string k = key.toStdString();
    const std::string f = stdtextFolded(text);
    for (const auto &t : doc.TEXT_LIST)
        if (t->JID && *t->JID == k && t->TEXT && kel_str_tolower_de(*t->TEXT) == f)
            return true;
    return false;
}

QString ov_journalMenuText(QString text)
{
    // Qt reads a single '&' in a menu entry as a shortcut marker, so "A&B" becomes "A&&B" to show
    // as typed.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The journal's standard texts without widgets: the key a journal files its
// texts under, the texts of the popup, the suggestions for a typed beginning
// and the test whether a text is filed already. Case-blind tests use the
// base library's folding, as the rest of the program does.
// Not the file (datafiles/ov_std_text.h) and not the window's slots.
#pragma once

#include "datafiles/ov_std_text.h"

#include <QString>
#include <QStringList>

// An account's journal ("01200/Bank") files under its five-digit number,
// every other journal under its whole chooser text.
QString ov_journalStdTextKey(const QString &journal, bool accountJournal);

// The texts filed under key, in the order of the document (NULL: none).
QStringList ov_journalStdTexts(const ov_xml_std_text *doc, const QString &key);

// The usage list's texts of key (exact) that begin with typed, ignoring
// case, and are longer than typed; in list order (NULL: none).
QStringList ov_journalTextSuggestions(const ov_xml_tv *usage, const QString &key, const QString &typed);

// Whether the document files text under key already, ignoring case.
bool ov_journalStdTextFiled(const ov_xml_std_text &doc, const QString &key, const QString &text);

// A menu entry's text that shows text as it is ("&" doubled).
QString ov_journalMenuText(QString text);

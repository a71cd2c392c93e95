// Standard texts and text suggestions in the journal's text field. Filled
// in by the standard-text part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onInsertStandardText() {}

void kelqOVBuchungen::onOpenStdText() {}

void kelqOVBuchungen::onCloseStdText(int) {}

void kelqOVBuchungen::onTextvorschlaege() {}

void kelqOVBuchungen::onTextChanged(const QString &) {}

void kelqOVBuchungen::onSelectionChanged(int) {}

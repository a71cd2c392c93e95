// Deleting a booking with those tied to it, the list's context menu and F3.
// Filled in by the deleting part of the journal.
#include "journal/kelq_ov_buchungen.h"

void kelqOVBuchungen::onDeleteBuchung() {}

void kelqOVBuchungen::onDupBuchung() {}

void kelqOVBuchungen::onContextMenu(const QPoint &) {}

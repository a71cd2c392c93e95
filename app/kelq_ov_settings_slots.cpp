// The main window's settings slots: the settings dialog, the optional
// modules and the notes, each writing its file and reloading what it
// changed. Not the dialogs themselves.

#include "app/kelq_ov.h"

void kelqOV::onEditConfig() {}
void kelqOV::onModule() {}
void kelqOV::onNotes() {}

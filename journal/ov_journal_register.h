// Puts the journal window into the main window's neighbour table. Called once at program
// start, before the main window is built.
#pragma once

void ov_journalRegister();

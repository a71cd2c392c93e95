// Puts the master-data forms (chart of accounts, cost centres, tax rates,
// standard texts) into the main window's neighbour table. Called once at
// program start, before the main window is built.
#pragma once

void ov_masterdataRegister();

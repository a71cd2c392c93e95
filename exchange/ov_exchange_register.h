// Puts evaluation runs, the transfer to the data centre, the lists browser and the program update into the main window's neighbour table. Called once at program
// start, before the main window is built.
#pragma once

void ov_exchangeRegister();

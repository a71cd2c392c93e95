// Puts import, export, backup and restore into the main window's neighbour table. Called once at program
// start, before the main window is built.
#pragma once

void ov_importRegister();

// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "app/AppServices.h"

// The window's part of main(), in a module of its own: the program loads the GUI
// libraries only when it opens a window, never for a command or the check.
extern "C" {
using TarnwickWindowMain = int(int argc, char **argv, const AppServices::Options *options);
// argc and argv as main() received them (QGuiApplication keeps references to both).
int tarnwick_window_main(int argc, char **argv, const AppServices::Options *options);
}

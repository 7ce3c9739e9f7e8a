// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPalette>

namespace DarkPalette {

// The windows' colours where the desktop prefers dark ones, for the styles that draw with
// the palette (Fusion, Basic). Fields and boxes are lighter than the window, so that an
// empty check box stands out from it; text is light on both.
QPalette palette();

// Whether the Qt Quick Controls style in use draws with the palette.
bool suitsStyle(const QString &styleName);

} // namespace DarkPalette

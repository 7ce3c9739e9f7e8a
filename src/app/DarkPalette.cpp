// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DarkPalette.h"

#include <QColor>
#include <QString>

// Builds a fixed dark palette and tells which styles it fits; the two functions share no state, so
// building the palette does not check the style. Active and Inactive get the same colours, so a
// window keeps its look when it loses focus, while Disabled is filled in separately with dimmer
// ones. A role added to the loop does not reach Disabled, which needs its own line.
QPalette DarkPalette::palette()
{
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor text(0xf2, 0xf2, 0xf2);
    const QColor base(0x50, 0x50, 0x50);
    const QColor button(0x3c, 0x3c, 0x3c);
    const QColor highlight(0x3d, 0x8e, 0xe6);
    const QColor faint(0xa6, 0xa6, 0xa6);

    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        // 130 means 1.3 times the brightness: 0x1e (30) becomes 39, just above the window but well
        // below Base at 80.
        palette.setColor(group, QPalette::AlternateBase, window.lighter(130));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, faint);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Light, button.lighter(150));
        palette.setColor(group, QPalette::Midlight, button.lighter(125));
        // Scroll bars are drawn in these (Mid, Dark while pressed): light on the window.
        palette.setColor(group, QPalette::Mid, QColor(0x8c, 0x8c, 0x8c));
        palette.setColor(group, QPalette::Dark, QColor(0xb4, 0xb4, 0xb4));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        // 230 times 1.3 would pass 255, so Qt caps the brightness and takes the excess off the
        // saturation: the link comes out paler than the highlight.
        palette.setColor(group, QPalette::Link, highlight.lighter(130));
        palette.setColor(group, QPalette::LinkVisited, QColor(0xb4, 0x8e, 0xe6));
        palette.setColor(group, QPalette::ToolTipBase, button);
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    // 30 times 1.2 gives 36, so a disabled field nearly sinks into the window, where an enabled
    // one stands out at 80.
    palette.setColor(QPalette::Disabled, QPalette::Base, window.lighter(120));
    palette.setColor(QPalette::Disabled, QPalette::Button, window.lighter(120));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, faint);
    return palette;
}

// Compares whole names in any case: "fusion" passes, "Material" does not.
bool DarkPalette::suitsStyle(const QString &styleName)
{
    // No style named: the platform's default, Fusion on Linux.
    return styleName.isEmpty() ||
           styleName.compare(QLatin1String("Fusion"), Qt::CaseInsensitive) == 0 ||
           styleName.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0;
}

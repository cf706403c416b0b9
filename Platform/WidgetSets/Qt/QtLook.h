// The model's look in Qt's terms: fonts, colours, glyphs and how much room a text needs.
#pragma once

#include "Graphics.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

namespace QtLook {
// The screen's dots per inch against the 96 that forms are designed at.
double ScreenFactor();
// A present font for the model's font: Windows' own faces, which this machine lacks, become a
// sans face of a size whose text takes about the room the designed face took.
QFont FontOf(const TFont& font);
// A system colour takes the matching colour of Qt's palette; a fixed colour is itself.
QColor ColorOf(TColor color);
// The bitmap as a pixmap; with `transparent` its lower-left pixel's colour is drawn transparent.
// Of a strip of `numGlyphs` images side by side, the first.
QPixmap PixmapOf(const TBitmap& bitmap, bool transparent, int numGlyphs = 1);
// An icon of the model (.ico data); a null pixmap when it is empty or unreadable.
QPixmap PixmapOf(const TIcon& icon);
}  // namespace QtLook

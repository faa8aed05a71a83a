// SPDX-License-Identifier: MIT
#pragma once

// Frames of every format the check reads, written by the tests at run time: OpenEXR through
// its own writer (scan lines, tiles, two parts, deep), PNG, JPEG and TIFF through Qt's image
// writers, TIFF of both byte orders, with tiles and as BigTIFF, and DPX written by hand.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace frame_corpus {

// Writes the sound frames into folder; returns their names.
QStringList writeSoundFrames(const QString &folder);

// One frame of a rendered series, written by OpenEXR's writer: noise from its seed (or black),
// so that no two frames of other seeds are alike.
struct ExrFrame
{
    int seed = 1;
    int width = 64;
    int height = 64;
    // The display window's height where it is not the data window's.
    int displayHeight = 0;
    // Imf::Compression.
    int compression = 3;
    bool alpha = true;
    bool floats = false;
    bool black = false;
};
void writeExrFrame(const QString &path, const ExrFrame &frame);

// A PNG of noise from its seed (or black), of the given size.
QByteArray pngFrame(int seed, int width = 64, int height = 64, bool black = false);

// An OpenEXR file of 64 scan lines whose writer stopped after `lines` of them: what a renderer
// that crashed leaves behind.
void writeHalfWrittenExr(const QString &path, int lines);

// A TIFF written by hand: 32 by 32 grey pixels, in strips or tiles, in either byte order,
// classic or BigTIFF; the directory right after the header, the pixels at the end.
QByteArray handTiff(bool little, bool big, bool tiled);

// A DPX written by hand: a 2048-byte header and 16 by 16 pixels of 10-bit RGB.
QByteArray handDpx(bool little);

// Where the offset table of a one-part OpenEXR file begins: its first entry holds the end of
// the table. -1 when none is found.
qsizetype exrTableAt(const QByteArray &file, int chunks);

// Where the value of the named attribute of a one-part OpenEXR file begins; -1 for none.
qsizetype exrAttributeAt(const QByteArray &file, const QByteArray &name);

} // namespace frame_corpus

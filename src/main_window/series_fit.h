// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

namespace engine {
struct FoundSeries;
}

// Why the window's fields cannot hold a series found in a folder, in words for the user; the
// empty text when they can: its names are text in the code page, its numbers lie within the
// range the fields take and its digits within their count.
QString whyFieldsCannotHold(const engine::FoundSeries &series);

// Why the fields cannot take a name's parts: the same reasons, for a dropped file's name read
// as prefix, digits and number.
QString whyFieldsCannotHold(std::int32_t number, int digits);

// Bytes of the code page as text to show: what the code page cannot read is shown as the
// replacement mark U+FFFD, never a failure.
QString shownText(QByteArrayView bytes);

// Whether the code page reads the bytes as text.
bool isText(QByteArrayView bytes);

// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace cli {

// The version of the objects that --format json writes, the field "schema" of each.
constexpr int kJsonSchema = 1;

// The text as a JSON string, quotes included. A byte that was no character (an escaped byte of
// argumentText) is written as the escape of its lone surrogate, \udcXX.
QByteArray jsonString(const QString &text);

// The numbers as JSON: [[first,last],...], each a run of consecutive numbers.
QByteArray jsonRuns(const core::FrameSet &numbers);

// One JSON object, written field by field in the order given: {"a":1,"b":"x"}.
class JsonObject
{
  public:
    JsonObject &number(const char *key, qint64 value);
    JsonObject &boolean(const char *key, bool value);
    JsonObject &string(const char *key, const QString &text);
    // A value already written as JSON: an array, an object.
    JsonObject &raw(const char *key, QByteArrayView json);
    // The object with its closing brace; the object is empty again after.
    QByteArray take();

  private:
    void key(const char *key);

    QByteArray m_text;
};

} // namespace cli

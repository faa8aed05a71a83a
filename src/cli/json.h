// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace cli {

// The version of the objects that --format json writes, the field "schema" of each.
constexpr int kJsonSchema = 1;

// The text as a JSON string, quotes included. A byte that was no character (an escaped byte of
// argumentText) is written as the escape of its lone surrogate, \udcXX.
QByteArray jsonString(const QString &text);

// The missing numbers as JSON: [[first,last],...], each a run of consecutive numbers.
QByteArray jsonRuns(const core::FrameSet &missing);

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

// Reading back the lines this program writes (objects without blanks).
// The value of a top-level field of the object, a string's quotes included; empty when the key
// is not there.
QByteArrayView jsonField(QByteArrayView line, QByteArrayView key);
// A JSON string (quotes included) as its text, lone surrogates kept; false when it is none.
bool jsonText(QByteArrayView raw, QString &out);
// The bytes a JSON string of a name or a folder stands for (see argumentText).
bool jsonBytes(QByteArrayView raw, QByteArray &out);
// The bytes of each string of a JSON array of strings.
bool jsonByteStrings(QByteArrayView raw, std::vector<QByteArray> &out);
qint64 jsonNumber(QByteArrayView raw, bool *ok = nullptr);
// Names as a JSON array of strings.
QByteArray jsonNames(const std::vector<QByteArray> &names);

} // namespace cli

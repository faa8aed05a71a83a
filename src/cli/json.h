// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string_view>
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

// Names as a JSON array of strings.
QByteArray jsonNames(const std::vector<QByteArray> &names);

// The object of one series (--format json, and each series of a walk), written in two halves
// around its missing runs, which a scan of a pattern writes as it finds them: the head ends
// with "runs": and the tail starts with the comma after the runs' array.
struct SeriesJsonHead
{
    QString folder;
    QString pattern;
    QString front;
    int figure = 0;
    QString rear;
    bool ranged = false; // the range tested: start, end
    qint64 start = 0, end = 0;
    bool spanned = false; // the numbers of the files found: first, last
    qint64 first = 0, last = 0;
};
QByteArray seriesJsonHead(const SeriesJsonHead &head);

struct SeriesJsonTail
{
    QByteArray frames; // the frame list of the missing numbers
    qint64 tested = 0;
    qint64 missing = 0;
    QByteArray bad;            // with --check: the bad frames as JSON (jsonBad()); empty for none
    bool paddingKnown = false; // mixed_padding is written
    bool mixedPadding = false;
    QByteArray tiles; // of a tile series: its tiles as a JSON array; empty for none
};
QByteArray seriesJsonTail(const SeriesJsonTail &tail);

// The room a parse may read past the end of a line (the parser reads whole blocks): a line
// followed by at least this many readable bytes is parsed where it is, without a copy.
constexpr qsizetype kJsonPadding = 64;

// One line of JSON read back through a real parser (simdjson): blanks, the order of the keys
// and escapes are free, as a line edited by hand or passed through jq has them. A name's byte
// that was no character is written as the escape of its lone surrogate (\udcXX), which strict
// parsers refuse: such a line is handed over with each of those escapes made the second half
// of a pair of a private-use character that the line holds nowhere else, and the byte is
// taken back from it.
class JsonLine
{
  public:
    JsonLine();
    ~JsonLine();
    JsonLine(const JsonLine &) = delete;
    JsonLine &operator=(const JsonLine &) = delete;

    // Parses the line; false when it is not one whole JSON value (error() says why). When
    // padded, kJsonPadding bytes after the line may be read.
    bool parse(QByteArrayView line, bool padded = false);
    QString error() const;

    // The fields of the object the line holds (none when it holds no object).
    bool isObject() const;
    bool has(const char *key) const;
    // A string's characters as the parser gives them (UTF-8): to compare with another line's.
    bool rawString(const char *key, std::string_view &out) const;
    // A string as text, a byte that was no character as its lone surrogate (see argumentText).
    bool text(const char *key, QString &out) const;
    // The bytes a string of a name or a folder stands for (see argumentBytes).
    bool bytes(const char *key, QByteArray &out) const;
    // The bytes of each string of an array of strings, added to out.
    bool byteStrings(const char *key, std::vector<QByteArray> &out) const;
    // An integer; nullopt when the key is not there or holds no integer.
    std::optional<qint64> number(const char *key) const;

  private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace cli

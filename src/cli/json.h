// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_set.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The version of the objects that --format json writes, the field "schema" of each.
constexpr int kJsonSchema = 1;

// The text (UTF-8) as a JSON string, quotes included. A byte of a name that was no character
// stands in the text as its lone surrogate U+DC80 + the byte, in UTF-8's three bytes
// (ED B2 80 to ED B3 BF, as nameText() gives it), and is written as the escape \udcXX.
std::string jsonString(std::string_view text);

// A name or a path, as bytes, as a JSON string: decoded in the system's character set, each
// byte that is no character of it written as the escape of its lone surrogate, \udcXX, so that
// a reader that decodes with surrogate escapes gets the byte back.
std::string jsonName(std::string_view bytes);

// The text of a name's bytes (UTF-8), a byte that is no character as its lone surrogate in
// UTF-8's three bytes, as jsonString() takes it.
std::string nameText(std::string_view bytes);

// The missing numbers as JSON: [[first,last],...], each a run of consecutive numbers.
std::string jsonRuns(const core::FrameSet &missing);

// One JSON object, written field by field in the order given: {"a":1,"b":"x"}.
class JsonObject
{
  public:
    JsonObject &number(const char *key, std::int64_t value);
    JsonObject &boolean(const char *key, bool value);
    // A text, UTF-8 (see jsonString()).
    JsonObject &string(const char *key, std::string_view text);
    // A name or a path, as bytes (see jsonName()).
    JsonObject &name(const char *key, std::string_view bytes);
    // A value already written as JSON: an array, an object.
    JsonObject &raw(const char *key, std::string_view json);
    // The object with its closing brace; the object is empty again after.
    std::string take();

  private:
    void key(const char *key);

    std::string m_text;
};

// Names as a JSON array of strings.
std::string jsonNames(const std::vector<std::string> &names);

// The object of one series (--format json, and each series of a walk), written in two halves
// around its missing runs, which a scan of a pattern writes as it finds them: the head ends
// with "runs": and the tail starts with the comma after the runs' array.
struct SeriesJsonHead
{
    // Bytes, as the file system has them.
    std::string folder;
    std::string pattern;
    std::string front;
    int figure = 0;
    std::string rear;
    bool ranged = false; // the range tested: start, end
    std::int64_t start = 0, end = 0;
    bool spanned = false; // the numbers of the files found: first, last
    std::int64_t first = 0, last = 0;
};
std::string seriesJsonHead(const SeriesJsonHead &head);

struct SeriesJsonTail
{
    std::string frames; // the frame list of the missing numbers
    std::int64_t tested = 0;
    std::int64_t missing = 0;
    std::string bad;           // with --check: the bad frames as JSON (jsonBad()); empty for none
    bool paddingKnown = false; // mixed_padding is written
    bool mixedPadding = false;
    std::string tiles; // of a tile series: its tiles as a JSON array; empty for none
};
std::string seriesJsonTail(const SeriesJsonTail &tail);

// The room a parse may read past the end of a line (the parser reads whole blocks): a line
// followed by at least this many readable bytes is parsed where it is, without a copy.
constexpr std::size_t kJsonPadding = 64;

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

    // Parses the line text; false when it is not one whole JSON value (error() says why). When
    // padded, kJsonPadding bytes after the line may be read.
    bool parse(std::string_view text, bool padded = false);
    // Why the last parse failed, in English (UTF-8).
    std::string error() const;

    // The fields of the object the line holds (none when it holds no object).
    bool isObject() const;
    bool has(const char *key) const;
    // A string's characters as the parser gives them (UTF-8): to compare with another line's.
    bool rawString(const char *key, std::string_view &out) const;
    // A string as text (UTF-8), a byte that was no character as its lone surrogate (see
    // nameText()).
    bool text(const char *key, std::string &out) const;
    // The bytes a string of a name or a folder stands for.
    bool bytes(const char *key, std::string &out) const;
    // The bytes of each string of an array of strings, added to out.
    bool byteStrings(const char *key, std::vector<std::string> &out) const;
    // An integer; nullopt when the key is not there or holds no integer.
    std::optional<std::int64_t> number(const char *key) const;

  private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace cli

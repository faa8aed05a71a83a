// SPDX-License-Identifier: MIT
#pragma once

// A tree's walk written down and read back: the folder records of `-r --format json`, the
// earlier walk that `--since` takes unchanged folders from, the plan that splits a tree into
// shards for a job array, and the merge of the shards' answers.
#include "cli/tree_walk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Console;
struct UsageError;

class JsonLine;

// The whole of a file, with room after its end for the JSON parser, which reads whole blocks
// (kJsonPadding bytes, not part of it). Its bytes stay where they are when it is moved.
class AnswerFile
{
  public:
    std::string_view bytes() const { return std::string_view(m_data.get(), m_size); }

  private:
    friend AnswerFile readAnswerFile(const std::string &file, const char *what);
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

// The file that an option names (its path as bytes). Throws UsageError when it cannot be
// read, naming the option (what) and the file.
AnswerFile readAnswerFile(const std::string &file, const char *what);

// Whether the line holds nothing but blanks.
bool isBlankLine(std::string_view line);

// Each line of a file this program wrote (a walk's JSON lines, a plan), read through the JSON
// parser: take(line, json, type) for each, type its "type". Blank lines are passed over, and
// so is a last line cut short with no line end after it (a walk killed while writing): true
// when there was one. Throws UsageError when the file cannot be read, or when a line is no JSON
// or no object with a type, naming the file and the line; what names the option the file came
// from.
bool forEachRecord(const std::string &file, const char *what,
                   const std::function<void(std::string_view line, const JsonLine &json,
                                            std::string_view type)> &take);

// The refusal of a line of a file that is no answer of this program; why says what it is
// instead, when there is more to say.
UsageError notAnAnswer(const char *what, const std::string &file, std::ptrdiff_t line,
                       const std::string &why = std::string());

// The JSON line of one folder of a walk: its change time, entry count and sub-folders, or the
// failure that kept it from being read; with the options that shaped its answer when there are
// any (walkOptionsText()), so that --since never mixes answers of other options.
std::string folderRecord(const FolderAnswer &a, const std::string &options = std::string());

struct ScanRequest;
// The options of a walk that shape what it answers of a folder, as one text in a fixed order
// ("--min-size 10 --singles --end 9"); empty for none.
std::string walkOptionsText(const ScanRequest &request);

// Whether a series line this program wrote has a missing frame.
bool lineHasGap(std::string_view line);

// The time a walk's answer file holds as of (its modification time, which the walk set when it
// began; nanoseconds since the epoch), 0 when it cannot be asked.
std::int64_t answerTimeOf(const std::string &file);

// The folders of an earlier walk's JSON lines. Throws UsageError when the file cannot be read.
EarlierWalk readEarlierWalk(const std::string &file);

// One shard of a plan: sub-trees walked whole, and folders read alone.
struct PlanShard
{
    int shard = 0;
    int of = 0;
    std::vector<std::string> roots;
    std::vector<std::string> folders;
    std::int64_t estimatedEntries = 0;
    // Names the plan the shard is of (planHash()), so that shards of two plans are never merged.
    std::string plan;
};

// The line of a shard in its plan's file.
std::string planLine(const PlanShard &shard);

// Every shard of a plan's file, in the file's order, each with the plan's name (a hash of
// their lines as planLine() writes them, so that blanks or another order of the keys leave
// it as it was). Throws UsageError.
std::vector<PlanShard> readPlan(const std::string &file);

// Shard K of the plan's file. Throws UsageError.
PlanShard readPlanShard(const std::string &file, int shard);

// The last line of a shard's answer.
std::string shardDone(const PlanShard &shard, const std::vector<FolderAnswer> &answers,
                      double seconds);

// morvent-scan plan ROOT --shards N [--history EARLIER.jsonl] [-o FILE]
int runPlan(const std::vector<std::string> &arguments, const Console &console);

// morvent-scan merge FILE... [--plan PLAN] [-o FILE]
int runMerge(const std::vector<std::string> &arguments, const Console &console);

} // namespace cli

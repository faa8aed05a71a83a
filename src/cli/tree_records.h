// SPDX-License-Identifier: MIT
#pragma once

// A tree's walk written down and read back: the folder records of `-r --format json`, the
// earlier walk that `--since` takes unchanged folders from, the plan that splits a tree into
// shards for a job array, and the merge of the shards' answers.
#include "cli/tree_walk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

namespace cli {

struct Console;
struct UsageError;

class JsonLine;

// Each line of a file this program wrote (a walk's JSON lines, a plan), read through the JSON
// parser: take(line, json, type) for each, type its "type". Blank lines are passed over, and
// so is a last line cut short with no line end after it (a walk killed while writing): true
// when there was one. Throws UsageError when the file cannot be read, or when a line is no JSON
// or no object with a type, naming the file and the line; what names the option the file came
// from.
bool forEachRecord(const QString &file, const char *what,
                   const std::function<void(QByteArrayView line, const JsonLine &json,
                                            std::string_view type)> &take);

// The refusal of a line of a file that is no answer of this program; why says what it is
// instead, when there is more to say.
UsageError notAnAnswer(const char *what, const QString &file, qsizetype line,
                       const QString &why = QString());

// The JSON line of one folder of a walk: its change time, entry count and sub-folders, or the
// failure that kept it from being read; with the options that shaped its answer when there are
// any (walkOptionsText()), so that --since never mixes answers of other options.
QByteArray folderRecord(const FolderAnswer &a, const QString &options = QString());

struct ScanRequest;
// The options of a walk that shape what it answers of a folder, as one text in a fixed order
// ("--min-size 10 --singles --end 9"); empty for none.
QString walkOptionsText(const ScanRequest &request);

// Whether a series line this program wrote has a missing frame.
bool lineHasGap(QByteArrayView line);

// The time a walk's answer file holds as of (its modification time, which the walk set when it
// began; nanoseconds since the epoch), 0 when it cannot be asked.
qint64 answerTimeOf(const QString &file);

// The folders of an earlier walk's JSON lines. Throws UsageError when the file cannot be read.
EarlierWalk readEarlierWalk(const QString &file);

// One shard of a plan: sub-trees walked whole, and folders read alone.
struct PlanShard
{
    int shard = 0;
    int of = 0;
    std::vector<QByteArray> roots;
    std::vector<QByteArray> folders;
    qint64 estimatedEntries = 0;
    // Names the plan the shard is of (planHash()), so that shards of two plans are never merged.
    QByteArray plan;
};

// The line of a shard in its plan's file.
QByteArray planLine(const PlanShard &shard);

// Every shard of a plan's file, in the file's order, each with the plan's name (a hash of
// their lines as planLine() writes them, so that blanks or another order of the keys leave
// it as it was). Throws UsageError.
std::vector<PlanShard> readPlan(const QString &file);

// Shard K of the plan's file. Throws UsageError.
PlanShard readPlanShard(const QString &file, int shard);

// The last line of a shard's answer.
QByteArray shardDone(const PlanShard &shard, const std::vector<FolderAnswer> &answers,
                     double seconds);

// morvent-scan plan ROOT --shards N [--history EARLIER.jsonl] [-o FILE]
int runPlan(const QStringList &arguments, const Console &console);

// morvent-scan merge FILE... [--plan PLAN] [-o FILE]
int runMerge(const QStringList &arguments, const Console &console);

} // namespace cli

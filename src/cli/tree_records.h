// SPDX-License-Identifier: MIT
#pragma once

// A tree's walk written down and read back: the folder records of `-r --format json`, the
// earlier walk that `--since` takes unchanged folders from, the plan that splits a tree into
// shards for a job array, and the merge of the shards' answers.
#include "cli/tree_walk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace cli {

struct Console;

// Every line of a file this program wrote; what names the option it came from. Throws
// UsageError when the file cannot be read.
QByteArrayList recordLines(const QString &file, const char *what);

// The JSON line of one folder of a walk: its change time, entry count and sub-folders, or the
// failure that kept it from being read; with the options that shaped its answer when there are
// any (walkOptionsText()), so that --since never mixes answers of other options.
QByteArray folderRecord(const FolderAnswer &a, const QString &options = QString());

struct ScanRequest;
// The options of a walk that shape what it answers of a folder, as one text in a fixed order
// ("--min-size 10 --singles --end 9"); empty for none.
QString walkOptionsText(const ScanRequest &request);

// Whether a series line this program wrote has a missing frame; whether a folder's line
// says that it could not be read.
bool lineHasGap(QByteArrayView line);
bool lineHasError(QByteArrayView line);

// The type and the folder (as bytes) of a line that this program wrote; false for another.
bool recordHead(QByteArrayView line, QByteArray &type, QByteArray &folder);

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

// A short name of a plan: a hash of its shards' lines, as readPlanShard() and merge read them.
QByteArray planHash(const QByteArrayList &planLines);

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

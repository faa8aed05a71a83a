#!/bin/bash
# SPDX-License-Identifier: MIT
# Fails, naming the lines, where the folder given (the engine's sources) mentions Qt: its
# name, a header, a class (QString, QByteArray …), a macro (Q_ASSERT, QT_…), its integer
# types (qint64, quint32, qsizetype, uchar, ushort) or a library target (Qt6::Core).
set -u
folder=${1:?the folder to look through}
pattern='Qt|\bQ[A-Z][A-Za-z0-9_]*|\bQ_[A-Z]|\bq(u?int(8|16|32|64)|sizetype|real|Debug|Warning|Printable|Max|Min|Abs)\b|\bu(char|short)\b|#[[:space:]]*include[[:space:]]*<Q'
if found=$(grep -rnIE "$pattern" "$folder"); then
    echo "Qt in $folder:" >&2
    echo "$found" >&2
    exit 1
fi
files=$(find "$folder" -type f | wc -l)
if [ "$files" -eq 0 ]; then
    echo "nothing to look through in $folder" >&2
    exit 1
fi
echo "no Qt in the $files files of $folder"

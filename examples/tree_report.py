#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every numbered series of a tree as CSV, one series a line, with the frames missing.

    tree_report.py /render > report.csv
"""
import csv
import sys

import morvent

root = sys.argv[1] if len(sys.argv) > 1 else "."
found = morvent.find_series(root, recursive=True)
out = csv.writer(sys.stdout)
out.writerow(["folder", "pattern", "first", "last", "present", "missing", "frames missing"])
for s in found:
    out.writerow([s.folder, s.pattern, s.first, s.last, s.present, len(s.missing), str(s.missing)])
for error in found.errors:
    print(f"tree_report: {error.filename}: {error.strerror}", file=sys.stderr)
sys.exit(1 if found.errors else 0)

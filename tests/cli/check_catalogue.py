#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Every message of the command line, tr("source") or tr("source", "disambiguation") in its
# sources, has its Japanese in the catalogue: a message added without one would be English
# under a Japanese locale.
#   check_catalogue.py SOURCE_FOLDER CATALOGUE.po
import re, sys, glob
src_dir, po = sys.argv[1], sys.argv[2]
def unq(s):
    return bytes(s, 'utf-8').decode('unicode_escape').encode('latin-1').decode('utf-8')
lit = r'"(?:[^"\\]|\\.)*"'
pat = re.compile(r'(?<![A-Za-z_])tr\(\s*((?:' + lit + r'\s*)+)(?:,\s*((?:' + lit + r'\s*)+))?[,)]')
found = set()
for f in sorted(glob.glob(src_dir + '/*.cpp') + glob.glob(src_dir + '/*.h')):
    text = open(f, encoding='utf-8').read()
    text = re.sub(r'//[^\n]*', lambda m: '' if '"' not in m.group(0) else m.group(0), text)
    for m in pat.finditer(text):
        src = ''.join(unq(x[1:-1]) for x in re.findall(lit, m.group(1)))
        ctx = ''.join(unq(x[1:-1]) for x in re.findall(lit, m.group(2))) if m.group(2) else ''
        found.add((ctx, src, f))
entries = set()
cur = {}
key = None
for line in open(po, encoding='utf-8'):
    line = line.rstrip('\n')
    m = re.match(r'(msgctxt|msgid|msgid_plural|msgstr(?:\[\d\])?) (".*")$', line)
    if m:
        key = m.group(1); cur[key] = unq(m.group(2)[1:-1]); continue
    if line.startswith('"') and key:
        cur[key] += unq(line[1:-1]); continue
    if not line.strip():
        if 'msgid' in cur: entries.add((cur.get('msgctxt', ''), cur['msgid']))
        cur = {}; key = None
if 'msgid' in cur: entries.add((cur.get('msgctxt', ''), cur['msgid']))
missing = [(c, s, f) for c, s, f in found if (c, s) not in entries and ('', s) not in entries]
for c, s, f in sorted(missing):
    print('%s: no Japanese for %r%s' % (f, s, ' (%s)' % c if c else ''))
print(len(found), 'messages,', len(missing), 'without Japanese')
sys.exit(1 if missing else 0)

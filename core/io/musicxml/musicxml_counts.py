#!/usr/bin/env python3
"""Counts parts, measures and sounding pitched notes of a MusicXML file.

Prints "parts measures notes" for each file named, one line each. A part is counted when its id matches a
score-part; measures are those of the first such part; notes are the note
elements with a pitch or an unpitched sound that start a sound (no rest, no
cue, not the end of a tie unless a grace note), within the first part's
measures. A time-wise score prints "timewise".
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET


def score_text(path):
    data = open(path, 'rb').read()
    if not data.startswith(b'PK'):
        return data
    z = zipfile.ZipFile(path)
    names = z.namelist()
    if 'META-INF/container.xml' in names:
        root = ET.fromstring(z.read('META-INF/container.xml'))
        for el in root.iter():
            if el.tag.endswith('rootfile'):
                full = el.get('full-path')
                if full:
                    return z.read(full)
    for n in names:
        if not n.startswith('META-INF') and (n.endswith('.xml') or n.endswith('.musicxml')):
            return z.read(n)
    return b''


def ends_tie(note):
    ties = note.findall('tie')
    if ties:
        return any(t.get('type') == 'stop' for t in ties)
    for n in note.findall('notations'):
        for t in n.findall('tied'):
            if t.get('type') == 'stop':
                return True
    return False


def parse(data):
    if data.startswith(b'\xfe\xff') or data.startswith(b'\xff\xfe'):
        text = data.decode('utf-16')
    else:
        text = data.decode('utf-8', errors='replace')
    # The text is decoded already; a declared encoding (sometimes wrong) is moot.
    text = re.sub(r'^(\ufeff?<\?xml[^>]*?)\sencoding="[^"]*"', r'\1', text)
    return ET.fromstring(text)


def counts(path):
    root = parse(score_text(path))
    if root.tag == 'score-timewise':
        return 'timewise'

    score_parts = {}
    plist = root.find('part-list')
    order = [] if plist is None else [sp for sp in plist.findall('score-part')]
    matched = []
    used = set()
    for part in root.findall('part'):
        pid = part.get('id', '?')
        for i, sp in enumerate(order):
            if i not in used and sp.get('id', '') == pid:
                used.add(i)
                matched.append((part, sp))
                break
    matched = matched[:256]
    measures = len(matched[0][0].findall('measure')) if matched else 0
    notes = 0
    for part, sp in matched:
        for m in part.findall('measure')[:measures]:
            for note in m.findall('note'):
                if note.find('rest') is not None or note.find('cue') is not None:
                    continue
                if note.find('pitch') is None and note.find('unpitched') is None:
                    continue
                if note.find('grace') is None and ends_tie(note):
                    continue
                notes += 1
    return '%d %d %d' % (len(matched), measures, notes)


for path in sys.argv[1:]:
    try:
        print(counts(path))
    except Exception:
        print('unreadable')

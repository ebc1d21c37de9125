#!/usr/bin/env python3
"""Counts read straight from a GPIF score document, as evidence for the reader's tests.

For each file given, prints "file <path>" and then one "name value..." line each: tracks, staves, masterbars, onsets (notes
that do not continue a tie, grace notes included), beats (ordinary beats with
at least one such note) and lengths (per master bar, the longest voice in ticks).
"""
import sys
import xml.etree.ElementTree as ET

TICKS = {"Long": 15360, "DoubleWhole": 7680, "Whole": 3840, "Half": 1920, "Quarter": 960,
         "Eighth": 480, "16th": 240, "32nd": 120, "64th": 60, "128th": 30, "256th": 15}


def ids(text):
    out = []
    for item in (text or "").split():
        try:
            out.append(int(item))
        except ValueError:
            break
    return out


def pool(root, parent, name):
    found = {}
    p = root.find(parent)
    if p is not None:
        for e in p.findall(name):
            found[int(e.get("id"))] = e
    return found


def duration(rhythm):
    if rhythm is None:
        return 960.0
    base = TICKS.get(rhythm.findtext("NoteValue", "Quarter"), 960)
    value = float(base)
    dot = rhythm.find("AugmentationDot")
    if dot is not None:
        value *= {1: 1.5, 2: 1.75, 3: 1.875}.get(int(dot.get("count", "1")), 1.0)
    for name in ("PrimaryTuplet", "SecondaryTuplet"):
        t = rhythm.find(name)
        if t is not None:
            num, den = int(t.get("num", "1")), int(t.get("den", "1"))
            if num > 0 and den > 0:
                value = value * den / num
    return value


def string_of(note):
    for p in note.findall("Properties/Property"):
        if p.get("name") == "String":
            return p.findtext("String")
    return None


def report(path):
    root = ET.parse(path).getroot()
    tracks = root.find("Tracks").findall("Track")
    staves = sum(max(1, len(t.findall("Staves/Staff"))) for t in tracks)
    bars, voices = pool(root, "Bars", "Bar"), pool(root, "Voices", "Voice")
    beats, notes, rhythms = pool(root, "Beats", "Beat"), pool(root, "Notes", "Note"), pool(root, "Rhythms", "Rhythm")
    masters = root.find("MasterBars").findall("MasterBar")
    onsets = beat_count = 0
    waiting = {}  # grace notes wait for the next ordinary beat of their staff and voice
    lengths = []
    for master in masters:
        longest = 0.0
        for staff, bar_id in enumerate(ids(master.findtext("Bars"))):
            bar = bars.get(bar_id)
            if bar is None:
                continue
            for slot, voice_id in enumerate(ids(bar.findtext("Voices"))[:4]):
                voice = voices.get(voice_id)
                if voice is None:
                    continue
                position = 0.0
                grace_strings = set()
                for beat_id in ids(voice.findtext("Beats")):
                    beat = beats.get(beat_id)
                    if beat is None:
                        continue
                    fresh = 0
                    grace = beat.find("GraceNotes") is not None
                    for note_id in ids(beat.findtext("Notes")):
                        note = notes.get(note_id)
                        if note is None:
                            continue
                        tie = note.find("Tie")
                        string = string_of(note)
                        # A main note tied from its own grace note starts anew.
                        if tie is None or tie.get("destination", "false") != "true" or \
                                (not grace and string is not None and string in grace_strings):
                            fresh += 1
                        if grace and string is not None:
                            grace_strings.add(string)
                    if grace:
                        waiting[(staff, slot)] = waiting.get((staff, slot), 0) + fresh
                        continue
                    onsets += fresh + waiting.pop((staff, slot), 0)
                    grace_strings = set()
                    if fresh:
                        beat_count += 1
                    ref = beat.find("Rhythm")
                    position += duration(rhythms.get(int(ref.get("ref"))) if ref is not None else None)
                longest = max(longest, position)
        lengths.append(longest)
    print("file", path)
    print("tracks", len(tracks))
    print("staves", staves)
    print("masterbars", len(masters))
    print("onsets", onsets)
    print("beats", beat_count)
    print("lengths", " ".join("%.2f" % v for v in lengths))


for name in sys.argv[1:]:
    report(name)

#!/usr/bin/env python3
"""Counts read straight from a GPIF score document, as evidence for the reader's tests.

For each file given, prints "file <path>" and then one "name value..." line each: tracks, staves, masterbars, onsets (notes
that do not continue a tie, grace notes included), beats (ordinary beats with
at least one such note) and lengths (per master bar, the longest voice in ticks).
"""
import re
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


def props(element):
    return {p.get("name"): p for p in element.findall("Properties/Property")}


def note_features(note, beat, grace):
    """What a player hears of one note, by the names the model's flags carry."""
    found = set()
    p = props(note)
    if "PalmMuted" in p:
        found.add("palmMute")
    if "Muted" in p:
        found.add("deadNote")
    if "Tapped" in p:
        found.add("tap")
    if note.find("LetRing") is not None:
        found.add("letRing")
    if note.findtext("AntiAccent", "")[:1] in ("n", "N"):
        found.add("ghost")
    accent = int(note.findtext("Accent", "0") or 0)
    if accent & 1:
        found.add("staccato")
    if accent & 8:
        found.add("accent")
    if "HarmonicType" in p and p["HarmonicType"].findtext("HType") in ("Natural", "Pinch", "Semi", "Artificial", "Tap"):
        found.add("harmonic")
    if "Slide" in p and int(p["Slide"].findtext("Flags", "0") or 0) & 63:
        found.add("slide")
    if "Bended" in p and any(abs(float(q.findtext("Float", "0"))) >= 0.25
                             for name, q in p.items() if name.startswith("Bend") and name.endswith("Value")):
        found.add("bend")
    if grace:
        found.add("grace")
    bp = props(beat)
    if note.find("Vibrato") is not None or (not grace and (beat.find("Vibrato") is not None or "VibratoWTremBar" in bp)):
        found.add("vibrato")
    if not grace:
        if beat.findtext("Tremolo") in ("1/2", "1/4", "1/8"):
            found.add("tremolo")
        if "Brush" in bp or beat.find("Arpeggio") is not None:
            found.add("strum")
        if "PickStroke" in bp:
            found.add("pickStroke")
    return found


def leading_int(text, default):
    m = re.match(r"\s*([+-]?\d+)", text or "")
    return int(m.group(1)) if m else default


def leading_float(text, default):
    m = re.match(r"\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)", text or "")
    return float(m.group(1)) if m else default


def bar_line(master):
    """A master bar as: numerator denominator hasKey fifths minor repeatStart
    repeatCount endings marks jump jumpTarget toCoda section."""
    time = master.findtext("Time", "4/4")
    num = leading_int(time, 4)
    den = leading_int(time.split("/", 1)[1], 4) if "/" in time else 4
    has_key = fifths = minor = 0
    key = master.find("Key")
    if key is not None:
        count = leading_int(key.findtext("AccidentalCount"), 0)
        if -7 <= count <= 7:
            has_key, fifths, minor = 1, count, int(key.findtext("Mode", "Major") == "Minor")
    start = count = 0
    repeat = master.find("Repeat")
    if repeat is not None:
        start = int(repeat.get("start", "false") == "true")
        if repeat.get("end", "false") == "true":
            count = min(64, max(1, leading_int(repeat.get("count", "2"), 2)))
    endings = 0
    for n in ids(master.findtext("AlternateEndings")):
        if 1 <= n <= 16:
            endings |= 1 << (n - 1)
    marks = jump = target = to_coda = 0
    for d in master.findall("Directions/*"):
        word = (d.text or "").split()[0] if (d.text or "").split() else ""
        if d.tag == "Target":
            marks |= {"Segno": 1, "SegnoSegno": 2, "Coda": 4, "DoubleCoda": 8, "Fine": 16}.get(word, 0)
        elif d.tag == "Jump":
            if word == "DaCoda":
                to_coda |= 1
            elif word == "DaDoubleCoda":
                to_coda |= 2
            else:
                for prefix, j in (("DaSegnoSegno", 3), ("DaSegno", 2), ("DaCapo", 1)):
                    if word.startswith(prefix):
                        jump = j
                        target = {"AlCoda": 1, "AlDoubleCoda": 2, "AlFine": 3}.get(word[len(prefix):], 0)
                        break
    section = master.find("Section")
    name = ""
    if section is not None:
        name = (section.findtext("Text") or "").strip() or (section.findtext("Letter") or "").strip()
    return [num, den, has_key, fifths, minor, start, count, endings, marks, jump, target, to_coda, int(bool(name))]


def tempo_line(root, masters):
    """Initial tempo and the number of later tempo changes."""
    initial, later, open_initial = 120.0, 0, True
    for a in root.findall("MasterTrack/Automations/Automation"):
        if a.findtext("Type") != "Tempo":
            continue
        value = a.findtext("Value", "")
        bpm = leading_float(value, 0.0)
        parts = value.split()
        if len(parts) > 1:
            bpm *= {1: 0.5, 2: 1.0, 3: 1.5, 4: 2.0, 5: 3.0}.get(leading_int(parts[1], 0), 1.0)
        bar = leading_int(a.findtext("Bar"), 0)
        position = leading_float(a.findtext("Position"), 0.0)
        if bpm < 1 or bpm > 2000 or bar < 0 or bar >= len(masters):
            continue
        if bar == 0 and position <= 0 and open_initial:
            initial, open_initial = bpm, False
        else:
            later += 1
    return initial, later


def track_lines(root):
    """Tuning (highest string first) and capo of each track, in playing order."""
    tracks = {int(t.get("id")): t for t in root.findall("Tracks/Track")}
    order = [i for i in ids(root.findtext("MasterTrack/Tracks")) if i in tracks] or sorted(tracks)
    lines = []
    for i in order:
        t = tracks[i]
        staff = t.find("Staves/Staff")
        tuning = capo = None
        for owner in ([staff] if staff is not None else []) + [t]:
            p = props(owner)
            if tuning is None and "Tuning" in p and p["Tuning"].find("Pitches") is not None:
                tuning = ids(p["Tuning"].findtext("Pitches"))[:16]
            if capo is None and "CapoFret" in p:
                capo = leading_int(p["CapoFret"].findtext("Fret"), 0)
        capo = capo if capo is not None and 0 <= capo <= 24 else 0
        lines.append([capo] + list(reversed(tuning or [])))
    return lines


def drum_maps(root):
    """Per staff position of a master bar's bar list: the articulation notes of a drum kit, else None."""
    tracks = {int(t.get("id")): t for t in root.findall("Tracks/Track")}
    order = [i for i in ids(root.findtext("MasterTrack/Tracks")) if i in tracks] or sorted(tracks)
    maps = []
    for i in order:
        t = tracks[i]
        kit = None
        if t.findtext("InstrumentSet/Type") == "drumKit":
            kit = []
            for a in t.findall("InstrumentSet/Elements/Element/Articulations/Articulation"):
                inputs = ids(a.findtext("InputMidiNumbers"))
                kit.append(inputs[0] if inputs else leading_int(a.findtext("OutputMidiNumber"), 0))
        maps += [kit] * max(1, len(t.findall("Staves/Staff")))
    return maps


def report(path):
    root = ET.parse(path).getroot()
    tracks = root.find("Tracks").findall("Track")
    staves = sum(max(1, len(t.findall("Staves/Staff"))) for t in tracks)
    bars, voices = pool(root, "Bars", "Bar"), pool(root, "Voices", "Voice")
    beats, notes, rhythms = pool(root, "Beats", "Beat"), pool(root, "Notes", "Note"), pool(root, "Rhythms", "Rhythm")
    masters = root.find("MasterBars").findall("MasterBar")
    onsets = beat_count = 0
    kits = drum_maps(root)
    drum_pitches = []
    features = {}
    kept = []  # feature sets of every note put, counted at the end
    last = {}  # (staff, voice, string): the feature set of the note a tie continues
    texts = {"lyric": 0, "text": 0}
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
                    found = []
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
                            found.append(note_features(note, beat, grace))
                            kit = kits[staff] if staff < len(kits) else None
                            article = leading_int(note.findtext("InstrumentArticulation"), -1)
                            if kit is not None and not grace and 0 <= article < len(kit):
                                drum_pitches.append(kit[article])
                            if not grace and string is not None:
                                last[(staff, slot, string)] = found[-1]
                        elif not grace and (staff, slot, string) in last:
                            # A slide on the tie's end belongs to the note it continues.
                            slide = props(note).get("Slide")
                            if slide is not None and int(slide.findtext("Flags", "0") or 0) & 15:
                                last[(staff, slot, string)].add("slide")
                        if grace and string is not None:
                            grace_strings.add(string)
                    if grace:
                        waiting.setdefault((staff, slot), []).extend(found)
                        continue
                    found += waiting.pop((staff, slot), [])
                    onsets += len(found)
                    kept += found
                    line = beat.find("Lyrics/Line")
                    if fresh and line is not None and (line.text or "").strip(" -+\t\r\n"):
                        texts["lyric"] += 1
                    if fresh and beat.findtext("FreeText"):
                        texts["text"] += 1
                    grace_strings = set()
                    if fresh:
                        beat_count += 1
                    ref = beat.find("Rhythm")
                    position += duration(rhythms.get(int(ref.get("ref"))) if ref is not None else None)
                longest = max(longest, position)
        lengths.append(longest)
    for names in kept:
        for name in names:
            features[name] = features.get(name, 0) + 1
    print("file", path)
    print("tracks", len(tracks))
    print("staves", staves)
    print("masterbars", len(masters))
    print("onsets", onsets)
    print("beats", beat_count)
    print("lengths", " ".join("%.2f" % v for v in lengths))
    print("drums", " ".join(str(v) for v in sorted(drum_pitches)))
    for master in masters:
        print("bar", " ".join(str(v) for v in bar_line(master)))
    initial, later = tempo_line(root, masters)
    print("tempo %.4f %d" % (initial, later))
    for line in track_lines(root):
        print("track", " ".join(str(v) for v in line))
    for name, count in sorted(list(features.items()) + list(texts.items())):
        print("feature", name, count)


for name in sys.argv[1:]:
    report(name)

#!/usr/bin/env python3
"""Writes sine.sf2 and sine.sf3: a looped 440 Hz sine (preset 0:0) and a short
decaying noise hit on key 36 (preset 128:0). The SF3 copy stores each sample as
its own Ogg Vorbis stream made by oggenc (vorbis-tools); mixed.sf3 stores the
sine as Ogg Vorbis and the hit as 16-bit values after it. Run from this folder."""
import math, os, random, struct, subprocess, tempfile, wave

SINE_RATE, SINE_LEN, LOOP = 44000, 4400, (1000, 4000)
HIT_RATE, HIT_LEN = 32000, 3200

def sine():
    return [int(20000 * math.sin(2 * math.pi * i / 100)) for i in range(SINE_LEN)]

def hit():
    rnd = random.Random(7)
    return [int(25000 * math.exp(-i / 600) * (rnd.random() * 2 - 1)) for i in range(HIT_LEN)]

def chunk(cid, body):
    return cid + struct.pack('<I', len(body)) + body

def lst(form, body):
    return chunk(b'LIST', form + body)

def name(s):
    return s.encode().ljust(20, b'\0')[:20]

def pdta(samples):
    # samples: (name, start, end, loopStart, loopEnd, rate, pitch, type)
    phdr = name('Sine') + struct.pack('<HHHIII', 0, 0, 0, 0, 0, 0)
    phdr += name('Kit') + struct.pack('<HHHIII', 0, 128, 1, 0, 0, 0)
    phdr += name('EOP') + struct.pack('<HHHIII', 0, 0, 2, 0, 0, 0)
    pbag = struct.pack('<HH', 0, 0) + struct.pack('<HH', 1, 0) + struct.pack('<HH', 2, 0)
    pgen = struct.pack('<HH', 41, 0) + struct.pack('<HH', 41, 1) + struct.pack('<HH', 0, 0)
    inst = name('SineInst') + struct.pack('<H', 0) + name('HitInst') + struct.pack('<H', 1) + name('EOI') + struct.pack('<H', 2)
    ibag = struct.pack('<HH', 0, 0) + struct.pack('<HH', 2, 0) + struct.pack('<HH', 5, 0)
    igen = struct.pack('<HH', 54, 1) + struct.pack('<HH', 53, 0)
    igen += struct.pack('<HBB', 43, 36, 36) + struct.pack('<HH', 58, 36) + struct.pack('<HH', 53, 1)
    igen += struct.pack('<HH', 0, 0)
    shdr = b''
    for (n, s, e, ls, le, rate, pitch, typ) in samples:
        shdr += name(n) + struct.pack('<IIIIIBbHH', s, e, ls, le, rate, pitch, 0, 0, typ)
    shdr += name('EOS') + bytes(26)
    body = b''.join(chunk(c, b) for c, b in [(b'phdr', phdr), (b'pbag', pbag), (b'pmod', bytes(10)), (b'pgen', pgen),
                                             (b'inst', inst), (b'ibag', ibag), (b'imod', bytes(10)), (b'igen', igen),
                                             (b'shdr', shdr)])
    return lst(b'pdta', body)

def font(smpl, samples, version):
    info = lst(b'INFO', chunk(b'ifil', struct.pack('<HH', version, 4)) + chunk(b'INAM', b'Zarn test\0'))
    return chunk(b'RIFF', b'sfbk' + info + lst(b'sdta', chunk(b'smpl', smpl)) + pdta(samples))

def ogg(values, rate, folder):
    wav = os.path.join(folder, 'x.wav')
    out = os.path.join(folder, 'x.ogg')
    with wave.open(wav, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
        w.writeframes(struct.pack('<%dh' % len(values), *values))
    subprocess.run(['oggenc', '--quiet', '-q', '8', '-o', out, wav], check=True)
    return open(out, 'rb').read()

s, h = sine(), hit()
pad = [0] * 46
data = s + pad + h + pad
hs = len(s) + 46
with open('sine.sf2', 'wb') as f:
    f.write(font(struct.pack('<%dh' % len(data), *data),
                 [('sine', 0, len(s), LOOP[0], LOOP[1], SINE_RATE, 69, 1),
                  ('hit', hs, hs + len(h), hs, hs, HIT_RATE, 36, 1)], 2))
with tempfile.TemporaryDirectory() as tmp:
    a, b = ogg(s, SINE_RATE, tmp), ogg(h, HIT_RATE, tmp)
with open('sine.sf3', 'wb') as f:
    f.write(font(a + b, [('sine', 0, len(a), LOOP[0], LOOP[1], SINE_RATE, 69, 0x11),
                         ('hit', len(a), len(a) + len(b), 0, 0, HIT_RATE, 36, 0x11)], 3))

# mixed.sf3: the Ogg sine, padding to an even length, then the hit as 16-bit values.
body = a + bytes(len(a) % 2)
first = len(body) // 2
hitValues = h + pad
body += struct.pack('<%dh' % len(hitValues), *hitValues)
with open('mixed.sf3', 'wb') as f:
    f.write(font(body, [('sine', 0, len(a), LOOP[0], LOOP[1], SINE_RATE, 69, 0x11),
                        ('hit', first, first + len(h), first, first, HIT_RATE, 36, 1)], 3))

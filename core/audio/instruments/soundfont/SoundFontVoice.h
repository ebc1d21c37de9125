#pragma once

// Voice and envelope steps shared by the note, channel and render code of the
// SoundFont synthesizer. None of them allocates.

#include "core/audio/instruments/soundfont/SoundFont.h"

namespace kv {

// Moves the envelope on to its next non-empty segment after `from`.
void envelopeNextSegment(SoundFontEnvelope* env, int32_t from, float rate);
// Advances by n samples, changing segment when the count runs out.
void envelopeAdvance(SoundFontEnvelope* env, uint32_t n, float rate);
// Enters the release segment with the given release time (at least 0.01 s).
void envelopeRelease(SoundFontEnvelope* env, float releaseSeconds, float rate);

// Releases a voice (stops a loop-until-release) and ends it quickly.
void voiceRelease(SoundFontVoice* voice, float rate);
void voiceEndQuickly(SoundFontVoice* voice, float rate);

// Pitch of a voice with an extra shift in semitones (0: none).
void voiceSetPitch(const SoundFont* font, SoundFontVoice* voice, double shift);
// Pan of a voice for a pan value of region pan plus offset.
void voiceSetPan(SoundFontVoice* voice, float pan);

// Low-pass coefficients for an absolute cutoff in cents; false (off) at or
// above 13500 cents or a normalised cutoff of 0.499.
bool filterSetCutoff(SoundFontFilter* filter, double cents, float rate);

// The channel's pitch shift in semitones from its wheel, range and tuning.
double channelPitchShift(const SoundFontChannel* channel);

// The record of a channel, or null when it does not exist.
SoundFontChannel* channelAt(SoundFont* font, int32_t channel);
const SoundFontChannel* channelAt(const SoundFont* font, int32_t channel);

}  // namespace kv

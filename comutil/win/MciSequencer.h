// The sequencer device: standard MIDI files played by FluidSynth's
// synthesiser and MIDI player with a General MIDI sound font, out through
// FluidSynth's audio driver, or rendered into a file by FluidSynth's file
// renderer where no sound card is wanted.
#pragma once

#include "Mci.h"

#include <memory>
#include <string>

struct SequencerOutput {
    // FluidSynth's audio driver ("pulseaudio", "alsa", ...) and its device;
    // empty takes FluidSynth's defaults.
    std::string audioDriver;
    std::string audioDevice;
    // Not empty: the sound is rendered into this file instead (raw, signed
    // 16-bit little-endian stereo frames at 44100 Hz), and no audio driver
    // is opened.
    std::string renderFile;
    // With a render file: render at the playing speed (as a sound card
    // would take the sound) rather than as fast as possible.
    bool renderInRealTime = false;
    // The sound font; empty takes Debian's General MIDI font.
    std::string soundFont;
};

constexpr int kSequencerSampleRate = 44100;

// A backend with the sequencer device only; the Qt Multimedia backend
// stands beside it for waveform audio.
std::shared_ptr<CMciBackend> MakeSequencerBackend(SequencerOutput output = {});

// The General MIDI sound font the sequencer loads by default; empty when
// none is installed.
std::string DefaultSequencerSoundFont();

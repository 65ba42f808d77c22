// Sound devices in place of the media control interface: a device is
// opened by its type name with a file, played with a notification to a
// window, and closed. Waveform audio goes out through Qt Multimedia, the
// sequencer (MIDI files) through FluidSynth (MciSequencer.h); tests install
// a backend of their own, or a sequencer that renders into a file, so
// nothing is heard. Error numbers are ours, in the media control
// interface's range.
#pragma once

#include "Win32Types.h"

#include <functional>
#include <memory>
#include <string>

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

// Device types.
constexpr UINT MCI_DEVTYPE_WAVEFORM_AUDIO = 522;
constexpr UINT MCI_DEVTYPE_SEQUENCER = 523;

// The message posted to the notify window when playback ends: wParam one
// of the MCI_NOTIFY_ codes, lParam the device id.
constexpr UINT MM_MCINOTIFY = 0x03B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 12;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;

// One opened file on a device. Destroying it stops the playback.
class CMciPlayer {
public:
    virtual ~CMciPlayer() = default;
    // Starts playing; done runs once on the user-interface thread when the
    // playback ends (true) or fails (false). 0 or an error number.
    virtual MCIERROR Play(std::function<void(bool)> done) = 0;
};

class CMciBackend {
public:
    virtual ~CMciBackend() = default;
    // Whether a device of the type is installed.
    virtual bool HasDevice(UINT deviceType) = 0;
    // Opens a readable file on a device of the type; null with the error.
    virtual std::unique_ptr<CMciPlayer> Open(UINT deviceType, const std::string& file, MCIERROR* error) = 0;
};

// Replaces the backend; null restores the default one (Qt Multimedia for
// waveform audio, FluidSynth for the sequencer).
void SetMciBackend(std::shared_ptr<CMciBackend> backend);

// The device type of a type name ("waveaudio", "sequencer", any case), 0
// for none; and the device name of a type (null for none).
UINT MciDeviceTypeOfName(const char* name);
const char* MciDeviceNameOfType(UINT deviceType);

MCIERROR MciOpen(const char* typeName, const char* file, MCIDEVICEID* id);
MCIERROR MciPlay(MCIDEVICEID id, HWND notify);
MCIERROR MciClose(MCIDEVICEID id);
// The name of the first installed device of a type, cut to the buffer.
MCIERROR MciFirstDeviceName(UINT deviceType, char* buffer, UINT size);
// The text of an error number; FALSE for an unknown one.
BOOL MciGetErrorString(MCIERROR error, char* buffer, UINT size);

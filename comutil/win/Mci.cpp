#include "Mci.h"

#include "MciSequencer.h"

#include "Messages.h"
#include "OutsideFile.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <unistd.h>

namespace {

class QtPlayer final : public CMciPlayer {
public:
    explicit QtPlayer(const std::string& file)
    {
        player_.setAudioOutput(&output_);
        player_.setSource(QUrl::fromLocalFile(QString::fromUtf8(file.c_str())));
    }

    MCIERROR Play(std::function<void(bool)> done) override
    {
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this, done](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia && !finished_) {
                                 finished_ = true;
                                 done(true);
                             }
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, [this, done](QMediaPlayer::Error) {
            if (!finished_) {
                finished_ = true;
                done(false);
            }
        });
        player_.play();
        return 0;
    }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
    bool finished_ = false;
};

class QtBackend final : public CMciBackend {
public:
    bool HasDevice(UINT deviceType) override
    {
        // Qt Multimedia plays sampled sound; it has no MIDI sequencer.
        return deviceType == MCI_DEVTYPE_WAVEFORM_AUDIO && QCoreApplication::instance() &&
               !QMediaDevices::audioOutputs().isEmpty();
    }

    std::unique_ptr<CMciPlayer> Open(UINT deviceType, const std::string& file, MCIERROR* error) override
    {
        if (!HasDevice(deviceType)) {
            *error = MCIERR_CANNOT_LOAD_DRIVER;
            return nullptr;
        }
        return std::make_unique<QtPlayer>(file);
    }
};

// Waveform audio through Qt Multimedia, the sequencer through FluidSynth.
class DefaultBackend final : public CMciBackend {
public:
    bool HasDevice(UINT deviceType) override { return For(deviceType).HasDevice(deviceType); }
    std::unique_ptr<CMciPlayer> Open(UINT deviceType, const std::string& file, MCIERROR* error) override
    {
        return For(deviceType).Open(deviceType, file, error);
    }

private:
    CMciBackend& For(UINT deviceType)
    {
        return deviceType == MCI_DEVTYPE_SEQUENCER ? *sequencer_ : wave_;
    }
    QtBackend wave_;
    std::shared_ptr<CMciBackend> sequencer_ = MakeSequencerBackend();
};

struct State {
    std::shared_ptr<CMciBackend> backend;
    std::map<MCIDEVICEID, std::unique_ptr<CMciPlayer>> devices;
    MCIDEVICEID next = 1;
};

State& Get()
{
    static State state;
    return state;
}

CMciBackend& Backend()
{
    State& s = Get();
    if (!s.backend) {
        s.backend = std::make_shared<DefaultBackend>();
    }
    return *s.backend;
}

void CopyCut(const char* text, char* buffer, UINT size)
{
    const std::size_t n = std::min<std::size_t>(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

struct ErrorText {
    MCIERROR error;
    const char* text;
};

const ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "無効なデバイス ID が使われました。"},
    {MCIERR_INVALID_DEVICE_NAME, "指定されたデバイスは認識されていません。"},
    {MCIERR_CANNOT_LOAD_DRIVER, "指定された種類のサウンド デバイスがありません。"},
    {MCIERR_PARAM_OVERFLOW, "結果を入れるバッファが小さすぎます。"},
    {MCIERR_FILE_NOT_FOUND, "指定されたファイルが見つかりません。"},
    {MCIERR_DEVICE_NOT_READY, "デバイスの準備ができていません。"},
    {MCIERR_OUTOFRANGE, "指定された値が範囲外です。"},
    {MCIERR_INVALID_FILE, "ファイルの形式が正しくないため再生できません。"},
};

}  // namespace

void SetMciBackend(std::shared_ptr<CMciBackend> backend)
{
    State& s = Get();
    s.devices.clear();
    s.backend = std::move(backend);
}

UINT MciDeviceTypeOfName(const char* name)
{
    if (!name) {
        return 0;
    }
    if (::strcasecmp(name, "waveaudio") == 0) {
        return MCI_DEVTYPE_WAVEFORM_AUDIO;
    }
    if (::strcasecmp(name, "sequencer") == 0) {
        return MCI_DEVTYPE_SEQUENCER;
    }
    return 0;
}

const char* MciDeviceNameOfType(UINT deviceType)
{
    switch (deviceType) {
    case MCI_DEVTYPE_WAVEFORM_AUDIO:
        return "waveaudio";
    case MCI_DEVTYPE_SEQUENCER:
        return "sequencer";
    default:
        return nullptr;
    }
}

MCIERROR MciOpen(const char* typeName, const char* file, MCIDEVICEID* id)
{
    const UINT type = MciDeviceTypeOfName(typeName);
    if (type == 0) {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    if (!file || !*file) {
        return MCIERR_FILE_NOT_FOUND;
    }
    const int fd = outside_file::Open(file);
    if (fd < 0) {
        return MCIERR_FILE_NOT_FOUND;
    }
    ::close(fd);
    MCIERROR error = 0;
    std::unique_ptr<CMciPlayer> player = Backend().Open(type, file, &error);
    if (!player) {
        return error ? error : MCIERR_DEVICE_NOT_READY;
    }
    State& s = Get();
    const MCIDEVICEID newId = s.next++;
    s.devices[newId] = std::move(player);
    if (id) {
        *id = newId;
    }
    return 0;
}

MCIERROR MciPlay(MCIDEVICEID id, HWND notify)
{
    State& s = Get();
    const auto it = s.devices.find(id);
    if (it == s.devices.end()) {
        return MCIERR_INVALID_DEVICE_ID;
    }
    return it->second->Play([notify, id](bool ok) {
        if (notify) {
            PostMessage(notify, MM_MCINOTIFY, ok ? MCI_NOTIFY_SUCCESSFUL : MCI_NOTIFY_FAILURE,
                        static_cast<LPARAM>(id));
        }
    });
}

MCIERROR MciClose(MCIDEVICEID id)
{
    State& s = Get();
    const auto it = s.devices.find(id);
    if (it == s.devices.end()) {
        return MCIERR_INVALID_DEVICE_ID;
    }
    s.devices.erase(it);
    return 0;
}

MCIERROR MciFirstDeviceName(UINT deviceType, char* buffer, UINT size)
{
    const char* name = MciDeviceNameOfType(deviceType);
    if (!name || !Backend().HasDevice(deviceType)) {
        return MCIERR_OUTOFRANGE;
    }
    if (!buffer || size == 0) {
        return MCIERR_PARAM_OVERFLOW;
    }
    CopyCut(name, buffer, size);
    return std::strlen(name) < size ? 0 : MCIERR_PARAM_OVERFLOW;
}

BOOL MciGetErrorString(MCIERROR error, char* buffer, UINT size)
{
    if (!buffer || size == 0) {
        return FALSE;
    }
    for (const ErrorText& e : kErrorTexts) {
        if (e.error == error) {
            CopyCut(e.text, buffer, size);
            return TRUE;
        }
    }
    buffer[0] = '\0';
    return FALSE;
}

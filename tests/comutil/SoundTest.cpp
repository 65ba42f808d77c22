// Sound devices and files of ombcom, through a backend that records what
// would be played; nothing is heard.
#include "OmbCom.h"

#include "MessageBox.h"
#include "Messages.h"
#include "NonRegularFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string> opened;
    std::vector<std::function<void(bool)>> playing;
    int closed = 0;
    bool wave = true;
    bool midi = false;
    MCIERROR playError = 0;
};

class RecordingPlayer final : public CMciPlayer {
public:
    explicit RecordingPlayer(Recorder* r) : r_(r) {}
    ~RecordingPlayer() override { ++r_->closed; }
    MCIERROR Play(std::function<void(bool)> done) override
    {
        if (r_->playError) {
            return r_->playError;
        }
        r_->playing.push_back(std::move(done));
        return 0;
    }

private:
    Recorder* r_;
};

class RecordingBackend final : public CMciBackend {
public:
    explicit RecordingBackend(Recorder* r) : r_(r) {}
    bool HasDevice(UINT type) override
    {
        return (type == MCI_DEVTYPE_WAVEFORM_AUDIO && r_->wave) || (type == MCI_DEVTYPE_SEQUENCER && r_->midi);
    }
    std::unique_ptr<CMciPlayer> Open(UINT type, const std::string& file, MCIERROR* error) override
    {
        if (!HasDevice(type)) {
            *error = MCIERR_CANNOT_LOAD_DRIVER;
            return nullptr;
        }
        r_->opened.push_back(file);
        return std::make_unique<RecordingPlayer>(r_);
    }

private:
    Recorder* r_;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMciBackend(std::make_shared<RecordingBackend>(&rec));
        std::ofstream(dir.file("ding.wav")) << "RIFF";
    }
    void TearDown() override { SetMciBackend(nullptr); }
    Recorder rec;
    TempDir dir;
};

TEST_F(SoundTest, PlayNotifiesTheWindowAndStopCloses)
{
    CRecordingWindow window;
    int id = 0;
    ASSERT_EQ(PlayWavFile(window.GetSafeHwnd(), dir.file("ding.wav").c_str(), &id), 0u);
    EXPECT_GT(id, 0);
    ASSERT_EQ(rec.opened.size(), 1u);
    ASSERT_EQ(rec.playing.size(), 1u);
    rec.playing[0](true);
    DispatchPostedMessages();
    ASSERT_EQ(window.Count(MM_MCINOTIFY), 1);
    EXPECT_EQ(window.Messages().back().wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(window.Messages().back().lParam, id);
    EXPECT_EQ(StopMciFile(id), 0u);
    EXPECT_EQ(rec.closed, 1);
    EXPECT_EQ(StopMciFile(id), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(SoundTest, OpenErrorsComeBackUnchanged)
{
    int id = -5;
    EXPECT_EQ(PlayWavFile(nullptr, dir.file("none.wav").c_str(), &id), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(id, -5);
    EXPECT_EQ(PlayMciFile(nullptr, dir.file("ding.wav").c_str(), "cdaudio", &id), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(PlayMciFile(nullptr, dir.file("ding.wav").c_str(), "Sequencer", &id), MCIERR_CANNOT_LOAD_DRIVER);
    EXPECT_TRUE(rec.opened.empty());
}

TEST_F(SoundTest, AFifoOrADeviceIsNoSoundFile)
{
    const std::string path = dir.file("special.wav");
    for (const non_regular_files::Kind kind : {non_regular_files::Kind::kFifo, non_regular_files::Kind::kZeroLink}) {
        ASSERT_TRUE(non_regular_files::Plant(path, kind));
        int id = -5;
        ASSERT_TRUE(non_regular_files::EndsWithin([&] { PlayWavFile(nullptr, path.c_str(), &id); }))
            << non_regular_files::Name(kind);
        EXPECT_EQ(PlayWavFile(nullptr, path.c_str(), &id), MCIERR_FILE_NOT_FOUND) << non_regular_files::Name(kind);
        EXPECT_EQ(id, -5);
    }
    EXPECT_TRUE(rec.opened.empty());
}

TEST_F(SoundTest, AFailedPlayClosesTheDevice)
{
    rec.playError = MCIERR_DEVICE_NOT_READY;
    int id = 0;
    EXPECT_EQ(PlayWavFile(nullptr, dir.file("ding.wav").c_str(), &id), MCIERR_DEVICE_NOT_READY);
    EXPECT_EQ(rec.closed, 1);
    EXPECT_EQ(StopMciFile(id), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(SoundTest, DevicesByType)
{
    char name[32];
    EXPECT_EQ(GetMciDevice(MCI_DEVTYPE_WAVEFORM_AUDIO, name, sizeof name), 0u);
    EXPECT_STREQ(name, "waveaudio");
    EXPECT_EQ(GetMciDevice(MCI_DEVTYPE_SEQUENCER, name, sizeof name), MCIERR_OUTOFRANGE);
    EXPECT_EQ(IsMciInstall("WaveAudio"), 1);
    EXPECT_EQ(IsMciInstall("Sequencer"), 0);
    EXPECT_EQ(IsMciInstallFromType(MCI_DEVTYPE_WAVEFORM_AUDIO), 1);
    EXPECT_EQ(IsMciInstallFromType(MCI_DEVTYPE_SEQUENCER), 0);
    rec.midi = true;
    EXPECT_EQ(IsMciInstallFromType(MCI_DEVTYPE_SEQUENCER), 1);
    std::ofstream(dir.file("tune.mid")) << "MThd";
    int id = 0;
    EXPECT_EQ(PlayMciFileFromType(nullptr, dir.file("tune.mid").c_str(), MCI_DEVTYPE_SEQUENCER, &id), 0u);
    EXPECT_EQ(StopMciFile(id), 0u);
    EXPECT_EQ(PlayMciFileFromType(nullptr, dir.file("tune.mid").c_str(), 999, &id), MCIERR_OUTOFRANGE);
}

TEST(SoundFileTypeTest, TypeFromTheExtension)
{
    int type = -1;
    EXPECT_EQ(GetMciDeviceTypeFromFileName("song.mid", &type), 1);
    EXPECT_EQ(type, 523);
    EXPECT_EQ(GetMciDeviceTypeFromFileName("C:\\sound\\ding.Wav", &type), 1);
    EXPECT_EQ(type, 522);
    EXPECT_EQ(GetMciDeviceTypeFromFileName("notes.txt", &type), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(GetMciDeviceTypeFromFileName("odd.wavmid", &type), 1);
    EXPECT_EQ(type, 523);  // the later match wins
}

TEST(SoundMessageTest, MciMsgBoxShowsTheErrorText)
{
    CScopedMessageBoxAnswer answer(IDOK);
    EXPECT_EQ(MciMsgBox(nullptr, MCIERR_FILE_NOT_FOUND, "音", MB_OK), IDOK);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Last().text, "指定されたファイルが見つかりません。");
    EXPECT_EQ(answer.Last().caption, "音");
}

TEST(DefaultSoundTest, TheDefaultBackendRefusesMissingFiles)
{
    SetMciBackend(nullptr);
    int id = 0;
    EXPECT_EQ(PlayWavFile(nullptr, "/nonexistent/ding.wav", &id), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(PlayMciFile(nullptr, "/nonexistent/tune.mid", "Sequencer", &id), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(id, 0);
}

}  // namespace

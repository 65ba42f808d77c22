// MIDI files on the sequencer device through FluidSynth, heard by nobody:
// the sound is rendered into a file by FluidSynth's file renderer, or the
// audio driver is pointed at a sound card that does not exist.
#include "OmbCom.h"

#include "MciSequencer.h"
#include "Messages.h"
#include "TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifndef COMUTIL_FIXTURES
#error "COMUTIL_FIXTURES must name tests/fixtures/comutil"
#endif

namespace {

// tests/tools/make_midi_fixtures.py: the end-of-track tick times the tempo
// over the division.
constexpr double kTuneSeconds = 2.5;
constexpr double kLongSeconds = 8.0;

std::string Fixture(const char* name)
{
    return std::string(COMUTIL_FIXTURES) + "/" + name;
}

// Pumps the event loop and the posted messages until the condition holds
// or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents();
        DispatchPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Signed 16-bit stereo frames of a raw rendering.
std::vector<int16_t> ReadSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

double Seconds(const std::vector<int16_t>& samples)
{
    return static_cast<double>(samples.size()) / 2.0 / kSequencerSampleRate;
}

// Root mean square of the samples from t0 to t1 seconds, full scale 1.
double Rms(const std::vector<int16_t>& samples, double t0, double t1)
{
    const auto a = static_cast<std::size_t>(t0 * kSequencerSampleRate) * 2;
    const auto b = std::min(samples.size(), static_cast<std::size_t>(t1 * kSequencerSampleRate) * 2);
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) / 32768.0 : 0.0;
}

class SequencerTest : public ::testing::Test {
protected:
    void TearDown() override { SetMciBackend(nullptr); }
    void UseRenderer(bool realTime)
    {
        SequencerOutput out;
        out.renderFile = rendering;
        out.renderInRealTime = realTime;
        SetMciBackend(MakeSequencerBackend(out));
    }
    TempDir dir;
    std::string rendering = dir.file("rendered.raw");
    CRecordingWindow window;
};

TEST_F(SequencerTest, AMidiFilePlaysToItsEndAndTheWindowIsNotified)
{
    ASSERT_FALSE(DefaultSequencerSoundFont().empty()) << "fluid-soundfont-gm is not installed";
    UseRenderer(false);
    EXPECT_EQ(IsMciInstall("Sequencer"), 1);
    int id = 0;
    ASSERT_EQ(PlayMciFileFromType(window.GetSafeHwnd(), Fixture("tune.mid").c_str(), 523, &id), 0u);
    ASSERT_TRUE(PumpUntil([&] { return window.Count(MM_MCINOTIFY) > 0; }, std::chrono::seconds(30)));
    ASSERT_EQ(window.Count(MM_MCINOTIFY), 1);
    EXPECT_EQ(window.Messages().back().wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(window.Messages().back().lParam, id);
    EXPECT_EQ(StopMciFile(id), 0u);

    const std::vector<int16_t> samples = ReadSamples(rendering);
    // The whole tune and no more: the playback ends at the end-of-track
    // event; the renderer works in blocks of 64 frames (1.5 ms).
    EXPECT_NEAR(Seconds(samples), kTuneSeconds, 0.01);
    // Every note sounds: C4, E4 and G4 a half second each, then the chord
    // for a second. (The piano's quietest half second measures about 0.008
    // of full scale, silence 0.)
    for (double t = 0; t < kTuneSeconds; t += 0.5) {
        EXPECT_GT(Rms(samples, t, t + 0.5), 0.002) << "silent from " << t << " s";
    }
}

TEST_F(SequencerTest, StopEndsThePlaybackAndNoNotificationFollows)
{
    UseRenderer(true);
    int id = 0;
    ASSERT_EQ(PlayMciFile(window.GetSafeHwnd(), Fixture("long.mid").c_str(), "sequencer", &id), 0u);
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(StopMciFile(id), 0u);
    const double played = Seconds(ReadSamples(rendering));
    EXPECT_GT(played, 0.0);
    EXPECT_LT(played, kLongSeconds / 2);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(window.Count(MM_MCINOTIFY), 0);
    EXPECT_EQ(Seconds(ReadSamples(rendering)), played);
    EXPECT_EQ(StopMciFile(id), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(SequencerTest, WithoutASoundCardTheSequencerIsNotInstalledAndPlayFails)
{
    SequencerOutput out;
    out.audioDriver = "alsa";
    out.audioDevice = "hw:VarkolinNoSuchCard";
    SetMciBackend(MakeSequencerBackend(out));
    char name[32] = "unchanged";
    EXPECT_EQ(GetMciDevice(523, name, sizeof name), MCIERR_OUTOFRANGE);
    EXPECT_EQ(IsMciInstall("Sequencer"), 0);
    EXPECT_EQ(IsMciInstallFromType(523), 0);
    int id = -5;
    EXPECT_EQ(PlayMciFileFromType(window.GetSafeHwnd(), Fixture("tune.mid").c_str(), 523, &id), MCIERR_OUTOFRANGE);
    EXPECT_EQ(PlayMciFile(window.GetSafeHwnd(), Fixture("tune.mid").c_str(), "Sequencer", &id),
              MCIERR_CANNOT_LOAD_DRIVER);
    EXPECT_EQ(id, -5);
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(window.Count(MM_MCINOTIFY), 0);
}

TEST_F(SequencerTest, AFileThatIsNotMidiIsRefusedAtOpen)
{
    UseRenderer(false);
    std::ofstream(dir.file("notes.mid")) << "not a MIDI file\n";
    int id = -5;
    EXPECT_EQ(PlayMciFile(window.GetSafeHwnd(), dir.file("notes.mid").c_str(), "Sequencer", &id),
              MCIERR_INVALID_FILE);
    EXPECT_EQ(PlayMciFile(window.GetSafeHwnd(), dir.file("none.mid").c_str(), "Sequencer", &id),
              MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(id, -5);
}

}  // namespace

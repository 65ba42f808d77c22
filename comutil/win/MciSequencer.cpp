#include "MciSequencer.h"

#include <QCoreApplication>
#include <QTimer>

#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// FluidSynth reports its failures on the standard error; here every
// failure comes back to the caller as an error number instead.
void QuietenFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
    });
}

bool Readable(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// Settings for one playback: sample-driven player timing (needed for the
// file renderer and exact with a driver too), the output chosen.
fluid_settings_t* NewSettings(const SequencerOutput& out)
{
    fluid_settings_t* s = new_fluid_settings();
    if (!s) {
        return nullptr;
    }
    fluid_settings_setnum(s, "synth.sample-rate", kSequencerSampleRate);
    fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(s, "synth.lock-memory", 0);
    fluid_settings_setstr(s, "player.timing-source", "sample");
    if (!out.renderFile.empty()) {
        fluid_settings_setstr(s, "audio.file.name", out.renderFile.c_str());
        fluid_settings_setstr(s, "audio.file.type", "raw");
        fluid_settings_setstr(s, "audio.file.format", "s16");
        fluid_settings_setstr(s, "audio.file.endian", "little");
    } else {
        if (!out.audioDriver.empty()) {
            fluid_settings_setstr(s, "audio.driver", out.audioDriver.c_str());
            if (!out.audioDevice.empty()) {
                const std::string key = "audio." + out.audioDriver + ".device";
                fluid_settings_setstr(s, key.c_str(), out.audioDevice.c_str());
            }
        }
    }
    return s;
}

class SequencerPlayer final : public CMciPlayer {
public:
    ~SequencerPlayer() override
    {
        timer_.reset();
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (driver_) {
            delete_fluid_audio_driver(driver_);
        }
        if (player_) {
            fluid_player_stop(player_);
            delete_fluid_player(player_);
        }
        if (renderer_) {
            delete_fluid_file_renderer(renderer_);
        }
        if (synth_) {
            delete_fluid_synth(synth_);
        }
        if (settings_) {
            delete_fluid_settings(settings_);
        }
    }

    // Everything up to the opened output; 0 or the error of the step that
    // failed.
    MCIERROR Open(const SequencerOutput& out, const std::string& file)
    {
        settings_ = NewSettings(out);
        synth_ = settings_ ? new_fluid_synth(settings_) : nullptr;
        if (!synth_ || fluid_synth_sfload(synth_, out.soundFont.c_str(), 1) == FLUID_FAILED) {
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        player_ = new_fluid_player(synth_);
        if (!player_ || fluid_player_add(player_, file.c_str()) != FLUID_OK) {
            return MCIERR_INVALID_FILE;
        }
        if (!out.renderFile.empty()) {
            renderer_ = new_fluid_file_renderer(synth_);
            toFile_ = true;
            realTime_ = out.renderInRealTime;
            return renderer_ ? 0 : MCIERR_CANNOT_LOAD_DRIVER;
        }
        driver_ = new_fluid_audio_driver(settings_, synth_);
        return driver_ ? 0 : MCIERR_CANNOT_LOAD_DRIVER;
    }

    MCIERROR Play(std::function<void(bool)> done) override
    {
        if (fluid_player_play(player_) != FLUID_OK) {
            return MCIERR_DEVICE_NOT_READY;
        }
        if (toFile_) {
            thread_ = std::thread([this] { Render(); });
        }
        // The end is noticed on the user-interface thread, which is where
        // the notification has to come from.
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(20);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, done] {
            const bool ended = toFile_ ? rendered_.load() : Ended();
            if (ended && !finished_) {
                finished_ = true;
                timer_->stop();
                done(true);
            }
        });
        timer_->start();
        return 0;
    }

private:
    // The sequence has ended at its end-of-track event. FluidSynth's player
    // goes on for a few seconds of silence after it (for the notes' release)
    // before it calls itself done; the notification does not wait for that.
    bool Ended()
    {
        if (fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING) {
            return true;
        }
        const int total = fluid_player_get_total_ticks(player_);
        return total > 0 && fluid_player_get_current_tick(player_) >= total;
    }

    void Render()
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        int periodSize = 64;
        fluid_settings_getint(settings_, "audio.period-size", &periodSize);
        long long frames = 0;
        while (!stop_ && !Ended()) {
            if (fluid_file_renderer_process_block(renderer_) != FLUID_OK) {
                break;
            }
            frames += periodSize;
            if (realTime_) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / kSequencerSampleRate));
            }
        }
        // Closing the renderer completes the file before anyone is told.
        delete_fluid_file_renderer(renderer_);
        renderer_ = nullptr;
        rendered_ = true;
    }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    fluid_file_renderer_t* renderer_ = nullptr;
    bool toFile_ = false;  // the renderer belongs to the render thread once it runs
    bool realTime_ = false;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> rendered_{false};
    std::unique_ptr<QTimer> timer_;
    bool finished_ = false;
};

class SequencerBackend final : public CMciBackend {
public:
    explicit SequencerBackend(SequencerOutput out) : out_(std::move(out))
    {
        QuietenFluidSynth();
        if (out_.soundFont.empty()) {
            out_.soundFont = DefaultSequencerSoundFont();
        }
    }

    bool HasDevice(UINT deviceType) override
    {
        if (deviceType != MCI_DEVTYPE_SEQUENCER || !QCoreApplication::instance() || !Readable(out_.soundFont)) {
            return false;
        }
        if (!out_.renderFile.empty()) {
            return true;
        }
        // The sound card is there when the audio driver opens on it.
        fluid_settings_t* settings = NewSettings(out_);
        fluid_synth_t* synth = settings ? new_fluid_synth(settings) : nullptr;
        fluid_audio_driver_t* driver = synth ? new_fluid_audio_driver(settings, synth) : nullptr;
        const bool ok = driver != nullptr;
        if (driver) {
            delete_fluid_audio_driver(driver);
        }
        if (synth) {
            delete_fluid_synth(synth);
        }
        if (settings) {
            delete_fluid_settings(settings);
        }
        return ok;
    }

    std::unique_ptr<CMciPlayer> Open(UINT deviceType, const std::string& file, MCIERROR* error) override
    {
        if (deviceType != MCI_DEVTYPE_SEQUENCER || !QCoreApplication::instance() || !Readable(out_.soundFont)) {
            *error = MCIERR_CANNOT_LOAD_DRIVER;
            return nullptr;
        }
        if (!fluid_is_midifile(file.c_str())) {
            *error = MCIERR_INVALID_FILE;
            return nullptr;
        }
        auto player = std::make_unique<SequencerPlayer>();
        *error = player->Open(out_, file);
        return *error ? nullptr : std::move(player);
    }

private:
    SequencerOutput out_;
};

}  // namespace

std::string DefaultSequencerSoundFont()
{
    for (const char* path : kSoundFonts) {
        if (Readable(path)) {
            return path;
        }
    }
    return {};
}

std::shared_ptr<CMciBackend> MakeSequencerBackend(SequencerOutput output)
{
    return std::make_shared<SequencerBackend>(std::move(output));
}

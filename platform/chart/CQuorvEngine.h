// A chart engine as the chart program's control hosts it: one text method,
// the drawing switch and events. Our engine (CQuorvane) and the recording
// double of the program's tests (CRecordingQuorvEngine) both are one; the
// control (CQuorv) makes the one that its class identifier names.
//
// Events are never raised inside Execute: an engine queues them, asks its
// host once to wake it (the wake-up function; CQuorv posts itself a
// message), and hands them to the sink, in the order they were queued, when
// the host calls DeliverEvents. A sink may call Execute; events that this
// queues wait for the next delivery.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct tagORBIT;
using tagOmbOrbit = tagORBIT;

// The control's events, by the numbers the program knows them.
class CQuorvEventSink {
public:
    virtual ~CQuorvEventSink() = default;
    virtual void OnObjectPicked(const std::string& /*path*/) {}                 // 1
    virtual void OnChartUpdated() {}                                          // 2
    virtual void OnOperationEnded() {}                                        // 3
    virtual void OnViewMoved() {}                                             // 4
    virtual void OnMouseMove(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}  // -606
    virtual void OnMouseDown(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}  // -605
    virtual void OnMouseUp(int /*button*/, int /*shift*/, int /*x*/, int /*y*/) {}    // -607
};

struct COmbEvent {
    enum Id {
        kObjectPicked = 1,
        kChartUpdated = 2,
        kOperationEnded = 3,
        kViewMoved = 4,
        kMouseDown = -605,
        kMouseMove = -606,
        kMouseUp = -607,
    };
    COmbEvent() = default;
    explicit COmbEvent(int id0, std::string text0 = std::string()) : id(id0), text(std::move(text0)) {}
    COmbEvent(int id0, int button0, int shift0, int x0, int y0)
        : id(id0), button(button0), shift(shift0), x(x0), y(y0)
    {
    }

    int id = 0;
    std::string text;
    int button = 0;
    int shift = 0;
    int x = 0;
    int y = 0;
};

class CQuorvEngine {
public:
    // The class identifier the chart program uses by default: our engine.
    static constexpr const char* kDefaultClassId = "{1F7B1206-52F6-11D6-80B5-00104B1394AB}";

    using Factory = std::function<std::unique_ptr<CQuorvEngine>()>;

    virtual ~CQuorvEngine();

    // Carries out every statement of the text and gives the reply.
    virtual std::string Execute(std::string_view text) = 0;
    // Property 1 of the control: false while a chart is set up.
    virtual void SetDrawEnabled(bool enabled) = 0;
    virtual bool IsDrawEnabled() const = 0;
    // The element set at an address that the engine gave in reply to
    // "? path.Element.Ptr", when that address is one of its loaded sets;
    // null otherwise. Read nothing from an address this refuses.
    virtual const tagOmbOrbit* LookUpElement(std::uintptr_t address) const = 0;

    // Progress of long work (the first read of the star data, a whole-sky
    // frame), in the host's status-bar terms: code 0 starts (value: the
    // text), 1 a whole percentage, 2 ends (value: a text or 0), 4 a text.
    // Texts are UTF-8 and live while the call runs. The host answers
    // non-zero to ask for a stop. Reported synchronously, on the thread of
    // the work.
    using ProgressSink = std::function<int(int code, std::intptr_t value)>;
    void SetProgressSink(ProgressSink sink) { progress_ = std::move(sink); }
    int ReportProgress(int code, std::intptr_t value) const { return progress_ ? progress_(code, value) : 0; }
    int ReportProgress(int code, const char* text) const
    {
        return ReportProgress(code, reinterpret_cast<std::intptr_t>(text));
    }

    void SetEventSink(CQuorvEventSink* sink) { sink_ = sink; }
    void SetEventWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }
    // Hands the events queued so far to the sink; the number handed.
    int DeliverEvents();
    int PendingEvents() const { return static_cast<int>(queue_.size()); }

    // The engine classes by identifier (compared without case).
    static void RegisterClass(const std::string& classId, Factory factory);
    static std::unique_ptr<CQuorvEngine> CreateByClass(const std::string& classId);

protected:
    // Queues an event (kViewMoved at most once until the next delivery).
    void PostEvent(COmbEvent event);

private:
    CQuorvEventSink* sink_ = nullptr;
    std::function<void()> wakeup_;
    ProgressSink progress_;
    std::deque<COmbEvent> queue_;
};

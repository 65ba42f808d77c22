#include "CQuorvEngine.h"

#include "OmbValue.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct ClassTable {
    std::mutex mutex;
    std::vector<std::pair<std::string, CQuorvEngine::Factory>> entries;
};

ClassTable& Classes()
{
    static ClassTable table;
    return table;
}

}  // namespace

CQuorvEngine::~CQuorvEngine() = default;

void CQuorvEngine::PostEvent(COmbEvent event)
{
    if (event.id == COmbEvent::kViewMoved) {
        for (const COmbEvent& e : queue_) {
            if (e.id == COmbEvent::kViewMoved) {
                return;
            }
        }
    }
    const bool wasEmpty = queue_.empty();
    queue_.push_back(std::move(event));
    if (wasEmpty && wakeup_) {
        wakeup_();
    }
}

int CQuorvEngine::DeliverEvents()
{
    std::deque<COmbEvent> batch;
    batch.swap(queue_);
    int delivered = 0;
    for (const COmbEvent& e : batch) {
        ++delivered;
        if (!sink_) {
            continue;
        }
        switch (e.id) {
        case COmbEvent::kObjectPicked:
            sink_->OnObjectPicked(e.text);
            break;
        case COmbEvent::kChartUpdated:
            sink_->OnChartUpdated();
            break;
        case COmbEvent::kOperationEnded:
            sink_->OnOperationEnded();
            break;
        case COmbEvent::kViewMoved:
            sink_->OnViewMoved();
            break;
        case COmbEvent::kMouseMove:
            sink_->OnMouseMove(e.button, e.shift, e.x, e.y);
            break;
        case COmbEvent::kMouseDown:
            sink_->OnMouseDown(e.button, e.shift, e.x, e.y);
            break;
        case COmbEvent::kMouseUp:
            sink_->OnMouseUp(e.button, e.shift, e.x, e.y);
            break;
        default:
            break;
        }
    }
    return delivered;
}

void CQuorvEngine::RegisterClass(const std::string& classId, Factory factory)
{
    ClassTable& t = Classes();
    std::lock_guard lock(t.mutex);
    for (auto& e : t.entries) {
        if (OmbSameWord(e.first, classId)) {
            e.second = std::move(factory);
            return;
        }
    }
    t.entries.emplace_back(classId, std::move(factory));
}

std::unique_ptr<CQuorvEngine> CQuorvEngine::CreateByClass(const std::string& classId)
{
    Factory factory;
    {
        ClassTable& t = Classes();
        std::lock_guard lock(t.mutex);
        for (const auto& e : t.entries) {
            if (OmbSameWord(e.first, classId)) {
                factory = e.second;
                break;
            }
        }
    }
    return factory ? factory() : nullptr;
}

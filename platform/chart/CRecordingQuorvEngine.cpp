/*
 * Stands in for a chart engine by logging what it receives and replying from a lookup table.
 * Execute stores the raw text, then its statements, and looks up queries under the same normalised
 * keys that SetAnswer writes. Element addresses handed out as text can later be resolved by
 * LookUpElement.
 */
#include "CRecordingQuorvEngine.h"

#include "OmbStatement.h"
#include "OmbValue.h"

#include <cinttypes>
#include <cstdio>

namespace {

CRecordingQuorvEngine* g_last = nullptr;

[[maybe_unused]] const bool kRegistered = [] {
    CQuorvEngine::RegisterClass(CRecordingQuorvEngine::kClassId,
                                [] { return std::make_unique<CRecordingQuorvEngine>(); });
    return true;
}();

}  // namespace

CRecordingQuorvEngine::CRecordingQuorvEngine()
{
    g_last = this;
}

CRecordingQuorvEngine::~CRecordingQuorvEngine()
{
    // An older engine destroyed after a newer one was made must not reset the newer one's pointer.
    if (g_last == this) {
        g_last = nullptr;
    }
}

CRecordingQuorvEngine* CRecordingQuorvEngine::Last()
{
    return g_last;
}

std::string CRecordingQuorvEngine::Execute(std::string_view text)
{
    texts_.emplace_back(text);
    std::string reply;
    for (const std::string_view s : OmbSplitStatements(text)) {
        statements_.emplace_back(s);
        if (s.front() == '?') {
            // "? View.Angle" becomes the key "view.angle"; a later query in the text overwrites
            // the earlier reply, even with the default.
            const auto it = answers_.find(OmbLower(OmbTrim(s.substr(1))));
            reply = it != answers_.end() ? it->second : defaultAnswer_;
        }
    }
    return reply;
}

void CRecordingQuorvEngine::SetDrawEnabled(bool enabled)
{
    drawEnabled_ = enabled;
    drawCalls_.push_back(enabled);
}

void CRecordingQuorvEngine::SetAnswer(const std::string& path, const std::string& reply)
{
    answers_[OmbLower(OmbTrim(path))] = reply;
}

std::string CRecordingQuorvEngine::AddElement(const tagOmbOrbit& set)
{
    elements_.push_back(set);
    char buf[32];
    // The address stays valid because appending to a deque does not move its existing elements.
    std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(&elements_.back()));
    return buf;
}

const tagOmbOrbit* CRecordingQuorvEngine::LookUpElement(std::uintptr_t address) const
{
    // Comparing against stored elements means an unknown address gives null and is never
    // dereferenced.
    for (const tagOmbOrbit& e : elements_) {
        if (reinterpret_cast<std::uintptr_t>(&e) == address) {
            return &e;
        }
    }
    return nullptr;
}

void CRecordingQuorvEngine::Clear()
{
    // Answers, elements and the draw state survive, so addresses already given out still resolve.
    statements_.clear();
    texts_.clear();
    drawCalls_.clear();
}

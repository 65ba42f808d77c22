// A recording engine for the chart program's tests: it keeps every
// statement it is sent, answers queries from a table, and raises the
// control's events when a test asks. Select it for a CQuorv with its class
// identifier (CQuorv::SetClassId(CRecordingQuorvEngine::kClassId)).
#pragma once

#include "COmbElementFile.h"
#include "CQuorvEngine.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

class CRecordingQuorvEngine : public CQuorvEngine {
public:
    static constexpr const char* kClassId = "{B4D1E8A2-6C37-4F09-9E15-2A7C0D3F6B84}";

    CRecordingQuorvEngine();
    ~CRecordingQuorvEngine() override;

    // Each statement of the text is recorded (trimmed, in order); the reply
    // is the table's answer to the text's last query ("" when none).
    std::string Execute(std::string_view text) override;
    void SetDrawEnabled(bool enabled) override;
    bool IsDrawEnabled() const override { return drawEnabled_; }
    const tagOmbOrbit* LookUpElement(std::uintptr_t address) const override;

    // The reply to a query path ("View.Angle"; matched without case and
    // without the "? "); paths without an answer reply the default.
    void SetAnswer(const std::string& path, const std::string& reply);
    void SetDefaultAnswer(const std::string& reply) { defaultAnswer_ = reply; }
    // Keeps an element set and gives its address as the engine writes it
    // ("0x..."), for the Element.Ptr answers of a test.
    std::string AddElement(const tagOmbOrbit& set);

    const std::vector<std::string>& Statements() const { return statements_; }
    const std::vector<std::string>& Texts() const { return texts_; }  // one per Execute
    const std::vector<bool>& DrawEnabledCalls() const { return drawCalls_; }
    void Clear();

    // Queues an event as the engine would (delivered after Execute returns).
    void Raise(const COmbEvent& event) { PostEvent(event); }

    // The most recent recording engine that is still alive, for tests that
    // make it through a control.
    static CRecordingQuorvEngine* Last();

private:
    std::unordered_map<std::string, std::string> answers_;
    std::string defaultAnswer_;
    std::vector<std::string> statements_;
    std::vector<std::string> texts_;
    std::vector<bool> drawCalls_;
    bool drawEnabled_ = true;
    std::deque<tagOmbOrbit> elements_;  // never moved once added
};

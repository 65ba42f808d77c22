// Paints over a control in its parent's client coordinates: after the
// control has drawn itself, the handler draws with a CDC whose origin is
// the parent's client origin, clipped to the control. Dialogs use it to
// draw pictures into a frame control.
#pragma once

#include <functional>
#include <memory>

class CDC;
class CWnd;

class CPaintFilter {
public:
    using Handler = std::function<void(CDC& dc)>;

    CPaintFilter();
    ~CPaintFilter();
    CPaintFilter(const CPaintFilter&) = delete;
    CPaintFilter& operator=(const CPaintFilter&) = delete;

    // A second call replaces the first; nothing for a control without a
    // widget.
    void Install(CWnd* control, Handler handler);
    void Remove();

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

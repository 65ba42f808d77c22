// The busy cursor (arrow with an hourglass) over the whole application,
// shown and taken back explicitly, for work that goes on while the user
// keeps working (a preview that renders band by band). Showing it twice
// shows it once; the destructor takes it back.
#pragma once

class CBusyCursor {
public:
    CBusyCursor() = default;
    ~CBusyCursor() { Restore(); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

    void Show();
    // The cursor from before Show.
    void Restore();
    bool IsShown() const { return shown_; }

private:
    bool shown_ = false;
};

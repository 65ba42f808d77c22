// Linked into every test program: a window message, message box or message
// pump on a thread other than the user-interface thread stops the program
// (the check of WindowThread.h, made fatal as in debug builds).
#include "WindowThread.h"

namespace {

const bool g_fatal = [] {
    SetOffThreadWindowCallsFatal(true);
    return true;
}();

}  // namespace

// What the command line asks of the program: the application's
// ParseCommandLine hands every argument to ParseParam (a switch without its
// "-" and with flag TRUE), and ProcessShellCommand acts on the result: a
// new document, a file to open, or nothing.
#pragma once

#include "CString.h"
#include "Win32Types.h"

class CCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FileNothing = -1 };

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;

    // The base takes the first argument that is not a switch as the file to
    // open; switches are ignored.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    ShellCommand m_nShellCommand = FileNew;
    CString m_strFileName;
};

// The query of the Minor Planet Center's checker: one observation line per
// detected object goes to the checker's form by HTTP POST (form encoded),
// and the answer page is saved to a file.
//
// Each request runs on a worker thread of its own (libcurl); the calling
// user-interface thread dispatches messages until the worker is done, with
// every child window of the parent disabled. The worker writes the error
// code and then the completion flag (release); the caller reads the flag
// (acquire) and only then the code. A redirect (301, 302, 303) posts the
// form again to the address it names, resolved against the request's
// address, at most kMaxRedirects times. Only http and https are spoken.
//
// Settings under "Dialog\Identify": "MPCheckerURL" (the checker's address)
// and "MPCheckerTimeout" (seconds in which nothing is sent or received, or
// a connection is not made, before a request is given up; 60 unless set,
// and a value of 0 or below means 60 too).
#pragma once

#include "CMPCObs.h"
#include "CString.h"

#include <atomic>
#include <functional>

class CWnd;

class CMPChecker {
public:
    static constexpr const char* kSettingsKey = "Dialog\\Identify";
    static constexpr const char* kUrlValue = "MPCheckerURL";
    static constexpr const char* kTimeoutValue = "MPCheckerTimeout";
    static constexpr const char* kDefaultUrl = "https://minorplanetcenter.net/~cgi/MPCheck.COM";
    static constexpr int kDefaultTimeout = 60;
    static constexpr int kMaxRedirects = 5;
    static constexpr const char* kAgent = "VK-MPCheck";

    // Reads the settings.
    CMPChecker();
    virtual ~CMPChecker();
    CMPChecker(const CMPChecker&) = delete;
    CMPChecker& operator=(const CMPChecker&) = delete;

    // Posts the observations and saves the answer page (status 200) to
    // outputPath, replacing the file. 1 when the page was saved; 0
    // otherwise (no observations, a bad address, no connection, a timeout,
    // too many redirects, another status, a file error, a cancel). It tells
    // the user nothing itself.
    int Query(CWnd* parent, const char* outputPath, const CMPCObsArray& obs, double limitMag);

    // Asked while a request runs; true cancels it (Query then returns 0 and
    // WasCanceled says so).
    void SetCancelTest(std::function<bool()> canceled) { m_cancelTest = std::move(canceled); }
    bool WasCanceled() const { return m_bCanceled; }

    // Where the answer page goes: "VK-MPChecker.html" in a folder of this
    // process's own in the temporary folder (made on the first call, only
    // the user may enter it, removed when the program ends); empty when
    // it cannot be made.
    static CString GetOutputPath();

    const CString& GetServiceUrl() const { return m_strUrl; }
    long GetTimeoutMs() const { return m_nTimeoutMs; }

    // The form fields of a query: the fixed fields, the limiting magnitude
    // and the lines, each form encoded and ended by an encoded CR LF, the
    // code "XXX" sent as "500".
    static CString BuildRequestBody(const CMPCObsArray& obs, double limitMag);
    // Letters and digits stay, a white-space byte becomes "+", any other
    // byte "%XX" (upper-case hexadecimal).
    static CString EncodeFormText(const char* text);

private:
    CString m_strUrl;
    long m_nTimeoutMs;
    std::function<bool()> m_cancelTest;
    bool m_bCanceled = false;
};

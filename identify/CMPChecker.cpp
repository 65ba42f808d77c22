/*
 * Posts observation lines to a web form and stores the answer page, one libcurl request per round
 * of the loop in Query. BuildRequestBody turns the observations into a single body, which is sent
 * again unchanged after a redirect. In each round Query keeps a Transfer on its own stack, and the
 * worker reaches it through OnBody and OnProgress, so the worker has to be joined before the round
 * ends. A cancel takes the same path: the caller raises a flag in the Transfer and OnProgress ends
 * the request.
 */
#include "CMPChecker.h"

#include "CLocale.h"
#include "CRegistry.h"
#include "CWnd.h"
#include "CWorkerWait.h"
#include "IdentifyReports.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kFixedFields =
    "year=&month=&day=&ra=&decl=&which=obs&radius=5&oc=&sort=d&mot=h&tmot=s&needed=f&pdes=u&ps=n&type=p";

void InitCurlOnce()
{
    // Global set-up has to come before other libcurl calls; the flag lets several checkers be
    // constructed with one initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one request shares between the user-interface thread and its
// worker. The worker writes the body while it runs; the user-interface
// thread reads it only after it has seen the completion flag.
struct Transfer {
    std::string response;
    std::atomic<int> error{CURLE_OK};
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    // Worker only: how long the server may stay silent, and since when it
    // has been (the last byte sent or received).
    long silenceLimitMs = 0;
    // No real byte count is -1, so the first progress call counts as movement and restarts the
    // silence clock.
    curl_off_t lastUp = -1;
    curl_off_t lastDown = -1;
    std::chrono::steady_clock::time_point lastByte{};
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    // The data has no terminating null, so its length is passed; returning a different count would
    // make libcurl fail the transfer.
    static_cast<Transfer*>(user)->response.append(data, size * count);
    return size * count;
}

// Ends the transfer on a cancel, or when nothing went either way for the
// silence limit (libcurl calls this at least once a second).
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->cancel.load(std::memory_order_acquire)) {
        return 1;
    }
    // The steady clock keeps a change of the system time from ending or prolonging a request. With
    // a limit of 60000 ms, unchanged counters end it once more than 60 s have passed since
    // lastByte.
    const auto now = std::chrono::steady_clock::now();
    if (down != transfer->lastDown || up != transfer->lastUp) {
        transfer->lastDown = down;
        transfer->lastUp = up;
        transfer->lastByte = now;
        return 0;
    }
    return now - transfer->lastByte > std::chrono::milliseconds(transfer->silenceLimitMs) ? 1 : 0;
}

// The scheme of an absolute URL, lower case; empty when it does not parse.
std::string SchemeOf(const char* url)
{
    CURLU* u = curl_url();
    std::string scheme;
    char* part = nullptr;
    // With flags 0 libcurl guesses no scheme, so an address such as "host/path" fails here and
    // Query refuses it.
    if (u && curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
        scheme = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
    return scheme;
}

// The parent's child controls that are enabled now are disabled until the
// object goes, and then enabled again; owned windows (a progress window)
// are left alone.
class DisabledChildren {
public:
    explicit DisabledChildren(CWnd* parent)
    {
        for (CWnd* child = parent ? parent->GetWindow(GW_CHILD) : nullptr; child;
             child = child->GetWindow(GW_HWNDNEXT)) {
            if ((child->GetStyle() & WS_CHILD) && child->IsWindowEnabled()) {
                child->EnableWindow(FALSE);
                hwnds_.push_back(child->GetSafeHwnd());
            }
        }
    }
    ~DisabledChildren()
    {
        for (HWND hwnd : hwnds_) {
            if (CWnd* child = CWnd::FromHandle(hwnd)) {
                child->EnableWindow(TRUE);
            }
        }
    }
    DisabledChildren(const DisabledChildren&) = delete;
    DisabledChildren& operator=(const DisabledChildren&) = delete;

private:
    std::vector<HWND> hwnds_;
};

// The process's private folder for answer pages, removed at the end.
class PrivateFolder {
public:
    PrivateFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/VK-MPChecker-XXXXXX";
        // mkdtemp overwrites the six X in place, so it needs a writable buffer. On failure path_
        // stays empty, which GetOutputPath passes on as an empty path and the destructor takes as
        // nothing to remove.
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
        }
    }
    ~PrivateFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

CString CMPChecker::GetOutputPath()
{
    static PrivateFolder folder;
    return folder.Path().empty() ? CString() : CString(folder.Path() + "/VK-MPChecker.html");
}

CMPChecker::CMPChecker()
{
    InitCurlOnce();
    CRegistry::Read(kSettingsKey, kUrlValue, kDefaultUrl, m_strUrl);
    int seconds = kDefaultTimeout;
    CRegistry::Read(kSettingsKey, kTimeoutValue, kDefaultTimeout, &seconds);
    if (seconds <= 0) {
        seconds = kDefaultTimeout;
    }
    m_nTimeoutMs = static_cast<long>(seconds) * 1000L;
}

CMPChecker::~CMPChecker() = default;

CString CMPChecker::EncodeFormText(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        // The unsigned value keeps bytes from 0x80 up to two hexadecimal digits. For example, "A
        // 1+" becomes "A+1%2B".
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += static_cast<char>(c);
        } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
            out += '+';
        } else {
            out += clocale_io::Format("%%%02X", c);
        }
    }
    return CString(out);
}

CString CMPChecker::BuildRequestBody(const CMPCObsArray& obs, double limitMag)
{
    std::string body = kFixedFields;
    body += clocale_io::Format("&limit=%.1f", limitMag);
    body += "&TextArea=";
    for (const CMPCObs* o : obs) {
        if (!o) {
            continue;
        }
        std::string line(o->m_szLine);
        // Offsets 77 to 79 are the last three characters of an 80-column line; shorter lines pass
        // unchanged. The replacement is made in a copy, so the observation itself keeps "XXX".
        if (line.size() >= 80 && line.compare(77, 3, "XXX") == 0) {
            line.replace(77, 3, "500");
        }
        body += EncodeFormText(line.c_str()).str();
        // Appended already encoded, since EncodeFormText would turn CR and LF into "++".
        body += "%0D%0A";
    }
    return CString(body);
}

int CMPChecker::Query(CWnd* parent, const char* outputPath, const CMPCObsArray& obs, double limitMag)
{
    m_bCanceled = false;
    if (obs.GetSize() == 0 || !outputPath || !*outputPath) {
        return 0;
    }
    // Built outside the loop because CURLOPT_POSTFIELDS keeps just the pointer: the body has to
    // stay alive and unchanged while a request runs.
    const std::string body = BuildRequestBody(obs, limitMag).str();
    std::string url = m_strUrl.str();
    for (int redirects = 0;; ++redirects) {
        const std::string scheme = SchemeOf(url.c_str());
        if (scheme != "http" && scheme != "https") {
            return 0;
        }
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            return 0;
        }
        curl_slist* list = nullptr;
        list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded");
        list = curl_slist_append(list, "Cache-Control: no-cache");
        list = curl_slist_append(list, "Pragma: no-cache");
        // A name with nothing after the colon removes libcurl's own header, so a large body is
        // sent without first waiting for a "100 Continue".
        list = curl_slist_append(list, "Expect:");
        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(list, curl_slist_free_all);

        Transfer transfer;
        CURL* h = curl.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // The loop follows redirects itself, since libcurl would by default go on with a GET after
        // 301, 302 or 303 and drop the form.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, kAgent);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // No answer for the timeout: while connecting, or not one byte sent
        // or received for that long.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, m_nTimeoutMs);
        transfer.silenceLimitMs = m_nTimeoutMs;
        transfer.lastByte = std::chrono::steady_clock::now();

        {
            // Both objects outlive the worker, which uses wait by reference: the join below comes
            // before either is destroyed. The controls are enabled again at the end of this block,
            // before the result is looked at.
            const DisabledChildren disabled(parent);
            CWorkerWait wait;
            transfer.error.store(CURLE_OK, std::memory_order_relaxed);
            transfer.done.store(false, std::memory_order_relaxed);
            std::thread worker([h, &transfer, &wait] {
                const CURLcode rc = curl_easy_perform(h);
                // Relaxed order is enough because the release store of done that follows publishes
                // the error and the body as well.
                transfer.error.store(rc, std::memory_order_relaxed);
                transfer.done.store(true, std::memory_order_release);
                wait.Wake();
            });
            wait.Wait([&] {
                if (!transfer.cancel.load(std::memory_order_relaxed) && m_cancelTest && m_cancelTest()) {
                    // Raising the flag does not end the wait; the worker still has to return from
                    // curl_easy_perform and set done.
                    transfer.cancel.store(true, std::memory_order_release);
                }
                return transfer.done.load(std::memory_order_acquire);
            });
            worker.join();
        }
        // Looked at before the error, since a cancelled transfer also ends with one. A cancel that
        // came too late to stop the request still discards the page.
        if (transfer.cancel.load(std::memory_order_relaxed)) {
            m_bCanceled = true;
            return 0;
        }
        if (transfer.error.load(std::memory_order_relaxed) != CURLE_OK) {
            return 0;
        }
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status == 301 || status == 302 || status == 303) {
            // curl resolves the Location value (its line end cut) against
            // the request's address.
            char* location = nullptr;
            // The handle owns the text behind location, so it is copied into url before the round
            // ends. redirects counts from 0: with a maximum of 5 a sixth request may be sent, but
            // a redirect in its answer gives 0.
            if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location || !*location ||
                redirects >= kMaxRedirects) {
                return 0;
            }
            url = location;
            continue;
        }
        if (status != 200) {
            return 0;
        }
        return IdentifyReports::ReplaceFile(outputPath, transfer.response) ? 1 : 0;
    }
}

#include "CHttpSocket.h"

#include <cstring>
#include <strings.h>

namespace {

bool StartsWithNoCase(const CString& line, const char* prefix)
{
    return ::strncasecmp(line.GetString(), prefix, std::strlen(prefix)) == 0;
}

// A decimal count without sign or other characters.
bool ParseLength(const CString& text, long long* out)
{
    const std::string& s = text.str();
    if (s.empty() || s.size() > 18) {
        return false;
    }
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

CHttpSocket::~CHttpSocket()
{
    Close();
}

void CHttpSocket::Close()
{
    m_nBuffered = 0;
    CSocket::Close();
}

int CHttpSocket::ReadLine(CString& line)
{
    line.Empty();
    for (;;) {
        const void* lf = std::memchr(m_buffer, '\n', static_cast<std::size_t>(m_nBuffered));
        int take = 0;
        if (lf) {
            take = static_cast<int>(static_cast<const char*>(lf) - m_buffer) + 1;
        } else if (m_nBuffered == kBufferSize) {
            take = kBufferSize;
        } else {
            const int n = Receive(m_buffer + m_nBuffered, kBufferSize - m_nBuffered);
            if (n < 0) {
                m_nBuffered = 0;
                return -1;
            }
            if (n > 0) {
                m_nBuffered += n;
                continue;
            }
            take = m_nBuffered;  // the end of the data: the rest is the last line
            if (take == 0) {
                return 0;
            }
        }
        line = CString(m_buffer, take);
        std::memmove(m_buffer, m_buffer + take, static_cast<std::size_t>(m_nBuffered - take));
        m_nBuffered -= take;
        return take;
    }
}

void CHttpSocket::SkipHeaders()
{
    CString line;
    int dropped = 0;
    for (;;) {
        const int n = ReadLine(line);
        if (n <= 0) {
            return;
        }
        dropped += n;
        if (dropped >= kMaxHeaderBytes) {
            return;
        }
    }
}

int CHttpSocket::ReadHeaderLine(CString& line, int& budget)
{
    line.Empty();
    CString piece;
    for (;;) {
        const int n = ReadLine(piece);
        if (n <= 0) {
            return n < 0 ? -1 : line.GetLength();
        }
        if (n > budget) {
            return -1;
        }
        budget -= n;
        line += piece;
        if (piece[n - 1] == '\n') {
            return line.GetLength();
        }
    }
}

int CHttpSocket::ReadResponseHeader(CString& url, long long* contentLength)
{
    int budget = kMaxHeaderBytes;
    CString line;
    if (ReadHeaderLine(line, budget) <= 0 || line.Left(4) != "HTTP") {
        return kHeaderFailed;
    }
    const int blank = line.Find(' ');
    if (blank < 0) {
        return kHeaderFailed;
    }
    int codeStart = blank;
    while (codeStart < line.GetLength() && line[codeStart] == ' ') {
        ++codeStart;
    }
    const CString status = line.Mid(codeStart, 3);

    for (int lines = 1;; ++lines) {
        if (lines >= kMaxHeaderLines || ReadHeaderLine(line, budget) <= 0) {
            return kHeaderFailed;  // too long, or the data ended before the empty line
        }
        line.TrimRight(" \t\r\n");
        if (line.IsEmpty()) {
            return status == "200" ? kHeaderOk : kHeaderStatus;
        }
        if (StartsWithNoCase(line, "Location:")) {
            url = line.Mid(9);
            url.Trim();
            SkipHeaders();
            return kHeaderRedirect;
        }
        if (StartsWithNoCase(line, "Content-Length:")) {
            CString value = line.Mid(15);
            value.Trim();
            long long length = 0;
            if (!ParseLength(value, &length)) {
                return kHeaderFailed;
            }
            if (contentLength) {
                *contentLength = length;
            }
        }
    }
}

int CHttpSocket::ReceiveData(void* buffer, int length, int /*flags*/)
{
    if (length <= 0) {
        return 0;
    }
    if (m_nBuffered > 0) {
        const int n = length < m_nBuffered ? length : m_nBuffered;
        std::memcpy(buffer, m_buffer, static_cast<std::size_t>(n));
        std::memmove(m_buffer, m_buffer + n, static_cast<std::size_t>(m_nBuffered - n));
        m_nBuffered -= n;
        return n;
    }
    return Receive(buffer, length);
}

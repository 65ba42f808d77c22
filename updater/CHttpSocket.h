// The updater's HTTP/1.0 connection: a stream socket with a 1024-byte
// receive buffer, read line by line for the response header and the
// control file, and block by block for data.
#pragma once

#include "CSocket.h"
#include "CString.h"

class CHttpSocket : public CSocket {
public:
    enum HeaderResult {
        kHeaderOk = 0,        // status 200, the body follows
        kHeaderFailed = 1,    // no status line, a malformed line, or the data ended early
        kHeaderRedirect = 2,  // a Location line; url holds it
        kHeaderStatus = 3,    // a status other than 200
    };

    static constexpr int kBufferSize = 1024;
    // The most a response header may take (status line, header lines and
    // the empty line), and the most lines it may have. A longer header
    // fails; so much is also the most dropped after a Location line.
    static constexpr int kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxHeaderLines = 100;

    ~CHttpSocket() override;
    // Closes the connection and drops what the buffer holds.
    void Close() override;

    // One line, up to and including its line feed, into line: its length,
    // 0 at the end of the data, -1 on a receive error. A last line without
    // a line feed comes whole; a line longer than the buffer comes in
    // pieces of the buffer's size.
    int ReadLine(CString& line);
    // Reads and drops lines up to the end of the data, an error, or
    // kMaxHeaderBytes (what a server sends beyond that is left unread).
    void SkipHeaders();
    // Reads the status line and the header lines up to the empty line.
    // A Location line (any status) puts its URL into url and drops the rest
    // of the response (SkipHeaders); a Content-Length line puts its number
    // into *contentLength when the pointer is given (a value that is no
    // number fails the header). A header of more than kMaxHeaderBytes or
    // kMaxHeaderLines fails. A line longer than the buffer is read whole.
    int ReadResponseHeader(CString& url, long long* contentLength);
    // Body bytes: those already in the line buffer first, then from the
    // socket. The count, 0 at the end, -1 on error.
    int ReceiveData(void* buffer, int length, int flags = 0);

private:
    // One whole header line (its pieces joined) taking at most budget
    // bytes, which it lowers: its length, 0 at the end of the data, -1 on
    // a receive error or when the line does not fit the budget.
    int ReadHeaderLine(CString& line, int& budget);

    char m_buffer[kBufferSize] = {};
    int m_nBuffered = 0;
};

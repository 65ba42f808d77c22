// The element-data update dialog of the star-chart program. It shows the
// release date and the object count of the installed comet and
// minor-planet element files; on request it fetches the update control
// file from the update server over HTTP/1.0 (directly or through a proxy),
// downloads every listed element file that is newer than the installed one
// (gzip data), inflates each into the chart program's per-user data folder
// and records its release date under the chart program's settings key
// ("Dialog\Update"). The dialog stays open after installing; DoModal gives
// IDOK when files were installed and the user then closed it, otherwise
// IDCANCEL.
//
// Everything the server sends is checked before it replaces anything:
// only the control file's items for the system's element files are used
// (others are passed over and noted on the error output), each download
// must be no longer than its SIZE and be gzip data that inflates to whole
// element records within the size limit, and each file is replaced by one
// rename of a fully written copy. Every exchange has a deadline, and the
// windows are served while it runs.
// After a failure or a Cancel, every file not yet installed is exactly as
// it was.
//
// Settings under "Dialog\Update" besides the proxy ("UseProxy",
// "ProxyAddress", "ProxyPort") and the installed dates (one value per
// element file): "Debug" (non-zero: the test server), "Server" and
// "TestServer" (host or host:port of the update servers; empty: the
// built-in URLs), "ConnectTimeout" and "ReceiveTimeout" (seconds, default
// 30), "TransferTimeout" (seconds one whole exchange may take, default
// 600; a data file gets one more per 64 KB of its SIZE), "MaxFileSize"
// (megabytes a download or an inflated file may reach, default 1024).
// A download never brings more than its SIZE.
#pragma once

#include "CDialog.h"
#include "CString.h"

#include <vector>

class CHttpSocket;
class CProgressCtrl;

// One item of the update control file.
struct CUpdateObject {
    CString m_strSection;   // the item's section
    CString m_strFile;      // FILE: the element file it replaces
    CString m_strData;      // DATA: URL of the gzip data, relative to the control file's folder
    int m_nSize = 0;        // SIZE: bytes of the gzip data
    CString m_strDate;      // DATE: release date, YYYY?MM?DD
    CString m_strTempFile;  // the downloaded copy
};

class CDlgUpdate : public CDialog {
public:
    explicit CDlgUpdate(CWnd* parent = nullptr);
    ~CDlgUpdate() override;

    int IsDebugMode();
    // Pumps the pending messages once.
    void DispatchWindowsMessage();
    // The status line: a blank, then the text of the id or the text.
    void DisplayMessage(int id);
    void DisplayMessage(const char* text);
    void GetNetworkSettings();

    // Splits "http://host[:port][/path]": 1 with host, path ("/" when
    // empty) and port (80 when none is written); 0 for any other form, a
    // port outside 1 to 65535, or a URL holding blanks or control
    // characters.
    int AnalyzeURL(const char* url, CString& host, CString& path, int* port);
    // Connects the socket to host and port, or to the proxy when one is
    // used; 0 after telling the user why not.
    int OpenHttpConnection(CHttpSocket& socket, const char* host, int port);

    // Reads the item of a section of the control file: 0 when FILE is not
    // an element file of the system, SIZE is not a count of bytes or DATE
    // does not have the form YYYY?MM?DD. The item's file is the element
    // file's own name, or FILE as written when it names no element file.
    int GetUpdateObject(CUpdateObject& item, const char* controlFile, const char* section);
    // 1 when the item's date is later than the installed date of its file.
    int IsThisLatestFile(const CUpdateObject& item);
    // A DATA URL relative to the folder of the control file.
    CString MakeUrl(const char* relative);
    // Fetches url into localFile. expectedBytes is the item's SIZE: a body
    // announced or found to be longer fails before anything beyond SIZE is
    // written (-1: only MaxFileSize bounds it). The whole exchange must end
    // within TransferTimeout seconds, plus one for each 64 KB of SIZE.
    int DownloadOneFile(const char* url, const char* localFile, long long bytesBefore, long long totalBytes,
                        CProgressCtrl* progress, long long expectedBytes = -1);
    int DownloadAllFiles(long long totalBytes);
    void DeleteTemporaryFiles();
    // The installed path of an element file: the chart's per-user data folder.
    CString MakeTargetFileName(const char* file);
    int InflateAndInstallFiles();
    int UpdateAsControlFile(const char* controlFile);
    int GetNetworkControlFile(CString& path);

    CString FormatUpdateDate(const char* date);
    CString GetObjectDataCountMsg(const char* file, char kind);
    void ShowLastUpdate();
    void PreUpdateRegistryDate();

    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnNetcfgSetup();

    int m_bInstalled = 0;
    int m_bBusy = 0;
    int m_bCancel = 0;
    CString m_strControlUrl;
    std::vector<CUpdateObject> m_arrUpdate;
    CString m_strTempFolder;
    int m_bUseProxy = 0;
    CString m_strProxyAddress;
    int m_nProxyPort = 0;

private:
    // Connects, sends the request and reads the response header, following
    // at most five redirects (url becomes the last Location). TRUE when the
    // body of a 200 response follows; otherwise the user has been told why.
    BOOL OpenExchange(CHttpSocket& socket, CString& url, long long* contentLength, UINT badUrlMessage);
    // Tells the user why a socket call failed: Cancel, or the message given.
    void ReportSocketFailure(const CHttpSocket& socket, UINT message);
    void SetProgress(long long done, long long total);
    CProgressCtrl* GetProgress();

    int m_nConnectTimeout = 30;
    int m_nReceiveTimeout = 30;
    int m_nTransferTimeout = 600;
    long long m_nMaxFileBytes = 0;
};

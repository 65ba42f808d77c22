// The search settings dialog "探索設定": the search root, the observatory
// (code, name, longitude, latitude, altitude, telescope, magnitude band),
// the observers and the contact data of the Minor Planet Center reports.
// It edits the settings it is given on OK; the caller stores them.
//
// Longitude and latitude are shown as degrees, minutes and whole seconds.
// A value whose fields are left as they were shown keeps its stored
// value, so opening and closing the dialog never cuts it to whole seconds.
//
// Settings under "Dialog\Setting": the window position.
#pragma once

#include "CString.h"
#include "CZelDialog.h"

class CDlgZelSetting : public CZelDialog {
public:
    CDlgZelSetting(CZelInfo* info, CZelFile* file, CWnd* parent);
    ~CDlgZelSetting() override;

    // Sign (+1 east or north, -1 west or south), degrees, minutes and whole
    // seconds of an angle; seconds within a thousandth of the next whole
    // second count as that second.
    struct Dms {
        int sign = 1;
        int d = 0;
        int m = 0;
        int s = 0;
        bool operator==(const Dms&) const = default;
    };
    static Dms SplitAngle(double degrees);
    static double JoinAngle(const Dms& dms);

    // 1 when some line of the code list file begins with the three
    // characters of code (letter case counts); 1 too when the file cannot
    // be read; 0 otherwise.
    static int IsListedObsCode(const CString& code, const char* listPath);
    // The observatory-code list the check reads: obscode.txt in the
    // program's data folder, else beside the program.
    static CString GetObsCodeListPath();

    int CheckValue() override;
    void UpdateRegistry(int save, const char* key) override;

    void OnBrowse();
    // A click on an up-down arrow (delta +1 up, -1 down).
    void OnDeltaposSpin(int spinId, int delta);

    // The fields.
    CString m_strRoot;
    CString m_strObsCode;
    CString m_strObsName;
    int m_nLonWest = 0;
    int m_nLonDeg = 0;
    int m_nLonMin = 0;
    int m_nLonSec = 0;
    int m_nLatSouth = 0;
    int m_nLatDeg = 0;
    int m_nLatMin = 0;
    int m_nLatSec = 0;
    int m_nHeight = 0;
    CString m_strTelescope;
    int m_nBand = 1;
    CString m_strObserver;
    CString m_strMeasurer;
    CString m_strPersonalCode;
    int m_nPersonalCodeNo = 0;
    CString m_strContactName;
    CString m_strContactAddress;
    CString m_strContactMail;
    // The search root as the dialog opened.
    CString m_strOpenRoot;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ClampFields();
    Dms LongitudeFields() const;
    Dms LatitudeFields() const;

    Dms m_openLon;
    Dms m_openLat;
};

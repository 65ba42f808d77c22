// One orbit-determination job: what the caller fills before CIdentify::Doit
// and what the result dialog and the report writers read. The caller owns it.
#pragma once

#include "AstroTypes.h"
#include "CString.h"

#include <cstdint>
#include <functional>

class CJobInfo {
public:
    static constexpr int kMaxSearches = 10;

    CString m_strObsCode;        // MPC header COD; "XXX": no code of one's own
    CString m_strObsName;        // written as a COM line when the code is "XXX"
    CString m_strPersonalCode;   // prefix of new object names
    std::int32_t m_nPersonalNo = 0;  // next personal number; read back after a run that returned 1
    CString m_strObjectFolder;   // output folder of the object reports: search root + "/Object"
    CString m_strSearchFolder;   // base folder of the search folders: search root + "/Search"
    CString m_strObsCodeFile;    // the observatory-code file
    tagSITE m_Site{0.0, 0.0, 0.0};  // latitude, east longitude (degrees), height (metres)
    CString m_strObserver;       // OBS
    CString m_strTelescope;      // TEL
    CString m_strCatalog;        // NET
    CString m_strContact;        // CON; empty when the user gave no contact
    CString m_strSearchId[kMaxSearches];  // folder names under the search folder; ends at the first empty one
    double m_dResidualLimit = 4.0;  // arcseconds
    CString m_strMeasurer;       // MEA
    int m_nSavedObjects = 0;     // set by the result view: objects whose files it wrote
    // The caller's own changes that go with the objects' files (the
    // projects' orbit flags): called inside the save (CIdentifySave), so
    // that what it writes below the search root is replaced with them as
    // one, or not at all.
    std::function<void()> m_fnSaveWith;
};

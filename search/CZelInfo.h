// The search program's settings that belong to the user and the observatory
// rather than to one project, kept in the settings section "Setting".
#pragma once

#include "CString.h"

class CZelInfo {
public:
    CZelInfo() = default;
    CZelInfo(const CZelInfo&) = default;
    CZelInfo& operator=(const CZelInfo&) = default;
    virtual ~CZelInfo() = default;

    // Reads (0) or writes (1) every member; reading gives the stored value or
    // the default. Writing replaces the settings file once; 0 when it
    // cannot be written (the user is told, naming the file), else 1.
    int Update(int save);

    CString m_ImageDir;
    CString m_ProjectDir;  // the search root, holding "Search" and "Object"
    CString m_ObsCode;
    CString m_ObsName;
    double m_Longitude = 0.0;
    double m_Latitude = 0.0;
    int m_Height = 0;
    CString m_Telescope;
    char m_MagBand = 'V';
    CString m_Observer;
    CString m_Measurer;
    CString m_PersonalCode;
    int m_PersonalCodeNo = 1;
    CString m_ContactName;
    CString m_ContactAddress;
    CString m_ContactMail;
    CString m_Catalogue;
    CString m_GscPath;
};

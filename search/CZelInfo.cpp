#include "CZelInfo.h"

#include "CRegistry.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "Messages.h"

int CZelInfo::Update(int save)
{
    const char* key = "Setting";
    // Read once, or written once.
    CRegistrySave batch;
    CRegistry::UpdateReg(key, "ImageDir", "", m_ImageDir, save);
    CRegistry::UpdateReg(key, "ProjectDir", "", m_ProjectDir, save);
    CRegistry::UpdateReg(key, "ObsCode", "XXX", m_ObsCode, save);
    CRegistry::UpdateReg(key, "ObsName", "", m_ObsName, save);
    CRegistry::UpdateReg(key, "Longitude", 0.0, m_Longitude, save);
    CRegistry::UpdateReg(key, "Latitude", 0.0, m_Latitude, save);
    CRegistry::UpdateReg(key, "Height", 0, m_Height, DATATYPE_INTEGER, save);
    CRegistry::UpdateReg(key, "Telescope", "", m_Telescope, save);
    CRegistry::UpdateReg(key, "MagBand", 'V', m_MagBand, save);
    CRegistry::UpdateReg(key, "Observer", "", m_Observer, save);
    CRegistry::UpdateReg(key, "Measurer", "", m_Measurer, save);
    CRegistry::UpdateReg(key, "PersonalCode", "", m_PersonalCode, save);
    CRegistry::UpdateReg(key, "PersonalCodeNo", 1, m_PersonalCodeNo, DATATYPE_INTEGER, save);
    CRegistry::UpdateReg(key, "ContactName", "", m_ContactName, save);
    CRegistry::UpdateReg(key, "ContactAddress", "", m_ContactAddress, save);
    CRegistry::UpdateReg(key, "ContactMail", "", m_ContactMail, save);
    CRegistry::UpdateReg(key, "Catalogue", "", m_Catalogue, save);
    CRegistry::UpdateReg(key, "GscPath", "", m_GscPath, save);
    if (save && !batch.Commit()) {
        FileioMsgBox(GetMainWindow(), FIO_WRITE_ERROR, AfxGetAppName(), CRegistry::GetStorePath(),
                     MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

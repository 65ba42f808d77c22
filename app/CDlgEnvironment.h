// The environment settings of the main window ("環境設定"): automatic zoom
// and automatic level when an image opens, and the image memory (its
// folder, the largest disk size, block size, memory left to the system,
// memory ratio). The main window presets the members and copies them back
// after OK; the settings apply from the next start.
//
// Linux has no drive letters: the image memory's place is a folder, and
// the disk size it may use is limited by the free space of the volume
// that holds that folder (plus the swap in use when the folder is the one
// the dialog opened with). Window position under "Dialog\Environment".
#pragma once

#include "CPymDialog.h"
#include "CVmManager.h"

constexpr UINT IDD_ENVIRONMENT = 1003;
constexpr int IDC_ENV_DEFAULTS = 10300;
constexpr int IDC_ENV_AUTO_LEVEL = 10301;
constexpr int IDC_ENV_AUTO_ZOOM = 10302;
constexpr int IDC_ENV_BLOCK_SIZE = 10305;
constexpr int IDC_ENV_FOLDER = 10306;
constexpr int IDC_ENV_RATIO = 10307;
constexpr int IDC_ENV_RESERVE = 10308;
constexpr int IDC_ENV_MAX_DISK = 10309;
constexpr int IDC_ENV_MAX_DISK_SPIN = 10312;

class CDlgEnvironment : public CPymDialog {
public:
    explicit CDlgEnvironment(CWnd* parent);
    ~CDlgEnvironment() override;

    int m_bAutoZoom = 0;
    int m_bAutoLevel = 1;
    VMSTATUS m_VmStatus;

    static constexpr unsigned kMaxDiskSize = 99999;

    // Megabytes free to this program on the volume that holds the folder;
    // 0xFFFFFFFF when the figure does not fit, 0 when it cannot be asked.
    static DWORD FreeSpaceMB(const char* folder);
    // The index of the last value not larger than value, -1 when value is
    // below the first.
    static int LastNotLarger(const unsigned* values, int count, unsigned value);

    void UpdateRegistry(int save, const char* key) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SelectValues(const VMSTATUS& status);
    void OnDefaults();
    void OnSpin(int delta);

    CString m_strFolderAtStart;
};

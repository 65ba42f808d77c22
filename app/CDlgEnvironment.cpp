/*
 * Lets the user edit the image memory settings and two automatic options, and accepts them only if
 * the chosen folder has room for the disk size. The check boxes go through DoDataExchange; folder,
 * disk size and the three lists are moved by hand, from m_VmStatus in OnInitDialog and back into
 * it in OnOK. The caller must set the members before the dialog opens, since OnInitDialog also
 * remembers the folder that OnOK compares with. Each list is tied to a table of numbers by index,
 * so table and list must keep the same order.
 */
#include "CDlgEnvironment.h"

#include "CComboBox.h"
#include "CEdit.h"
#include "CSpinButtonCtrl.h"
#include "DataExchange.h"
#include "DialogTemplate.h"
#include "DiskSpace.h"
#include "FrameDefs.h"
#include "MessageBox.h"
#include "StringTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr UINT IDS_DISK_SIZE_TOO_LARGE = 1584;
constexpr const char* kKey = "Dialog\\Environment";

// These tables must ascend: SelectValue takes the last entry not above the current value, and
// TakeValue uses the list index as the table index.
const unsigned kBlockSizes[] = {128, 256, 512, 1024};
const unsigned kReserves[] = {20, 25, 30, 35, 40, 45, 50};
const unsigned kRatios[] = {50, 60, 70, 80, 90};

const StringTableEntry kStrings[] = {
    {IDS_DISK_SIZE_TOO_LARGE, "指定された仮想記憶ディスクサイズが、現在のドライブの空き容量を超えています。"},
};
const CStringTableRegistration kStringsRegistration(kStrings);

const DialogItemTemplate kItems[] = {
    {IDC_ENV_AUTO_ZOOM, DialogItemKind::Button, "表示倍率の自動設定", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10,
     8, 120, 10},
    {IDC_ENV_AUTO_LEVEL, DialogItemKind::Button, "自動ﾚﾍﾞﾙ調整", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 22,
     120, 10},
    {0, DialogItemKind::Static, "仮想記憶のﾌｫﾙﾀﾞ(&F)：", WS_VISIBLE, 10, 42, 80, 10},
    {IDC_ENV_FOLDER, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 92, 40, 150, 60},
    {0, DialogItemKind::Static, "最大ﾃﾞｨｽｸｻｲｽﾞ(&M)：", WS_VISIBLE, 10, 58, 80, 10},
    {IDC_ENV_MAX_DISK, DialogItemKind::Edit, "", WS_VISIBLE | WS_TABSTOP, 92, 56, 40, 13},
    {IDC_ENV_MAX_DISK_SPIN, DialogItemKind::Spin, "", WS_VISIBLE, 132, 56, 9, 13},
    {0, DialogItemKind::Static, "MB", WS_VISIBLE, 144, 58, 20, 10},
    {0, DialogItemKind::Static, "ﾌﾞﾛｯｸｻｲｽﾞ(&B)：", WS_VISIBLE, 10, 76, 80, 10},
    {IDC_ENV_BLOCK_SIZE, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 92, 74, 50, 60},
    {0, DialogItemKind::Static, "KB", WS_VISIBLE, 144, 76, 20, 10},
    {0, DialogItemKind::Static, "ｼｽﾃﾑ用ﾒﾓﾘ(&S)：", WS_VISIBLE, 10, 94, 80, 10},
    {IDC_ENV_RESERVE, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 92, 92, 50, 60},
    {0, DialogItemKind::Static, "MB", WS_VISIBLE, 144, 94, 20, 10},
    {0, DialogItemKind::Static, "ﾒﾓﾘ使用率(&R)：", WS_VISIBLE, 10, 112, 80, 10},
    {IDC_ENV_RATIO, DialogItemKind::ComboBox, "", WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 92, 110, 50, 60},
    {0, DialogItemKind::Static, "%", WS_VISIBLE, 144, 112, 20, 10},
    {0, DialogItemKind::Static, "※設定内容は、次回の起動時から有効になります。", WS_VISIBLE, 10, 132, 232, 10},
    {IDC_ENV_DEFAULTS, DialogItemKind::Button, "ﾃﾞﾌｫﾙﾄ値(&D)", WS_VISIBLE | WS_TABSTOP, 10, 150, 55, 14},
    {IDOK, DialogItemKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 80, 150, 50, 14},
    {IDCANCEL, DialogItemKind::Button, "ｷｬﾝｾﾙ", WS_VISIBLE | WS_TABSTOP, 136, 150, 50, 14},
    {ID_HELP, DialogItemKind::Button, "ﾍﾙﾌﾟ", WS_VISIBLE | WS_TABSTOP, 192, 150, 50, 14},
};
const DialogTemplate kTemplates[] = {
    {IDD_ENVIRONMENT, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, 252, 172, "環境設定",
     kItems},
};
const CDialogTemplateRegistration kTemplatesRegistration(kTemplates);

// N comes from the array itself, so a table can grow without a separate count to keep in step.
template <std::size_t N>
void FillList(CComboBox* combo, const unsigned (&values)[N])
{
    if (!combo) {
        return;
    }
    combo->ResetContent();
    for (unsigned v : values) {
        combo->AddString(std::to_string(v).c_str());
    }
}

// A value between two entries selects the lower one: a block size of 300 shows 256. A value below
// the first entry gives -1, which leaves nothing selected.
template <std::size_t N>
void SelectValue(CComboBox* combo, const unsigned (&values)[N], unsigned value)
{
    if (combo) {
        combo->SetCurSel(CDlgEnvironment::LastNotLarger(values, static_cast<int>(N), value));
    }
}

// Without a selection the value stays as it was, so a setting below the first entry survives OK
// unless the user picks another.
template <std::size_t N>
void TakeValue(const CComboBox* combo, const unsigned (&values)[N], DWORD& value)
{
    const int sel = combo ? combo->GetCurSel() : CB_ERR;
    if (sel >= 0 && sel < static_cast<int>(N)) {
        value = values[sel];
    }
}

}  // namespace

CDlgEnvironment::CDlgEnvironment(CWnd* parent) : CPymDialog(IDD_ENVIRONMENT, parent)
{
    // Gives m_VmStatus defined contents even if the caller presets nothing.
    CVmManager::GetVmStatusDefault(&m_VmStatus);
}

CDlgEnvironment::~CDlgEnvironment()
{
    // The window goes while this class's overrides can still be reached; in a base class
    // destructor virtual calls would end at the base versions.
    DestroyWindow();
}

void CDlgEnvironment::UpdateRegistry(int save, const char*)
{
    CPymDialog::UpdateRegistry(save, kKey);
}

// Whole megabytes, rounded down: 5368709120 bytes give 5120. A null or empty folder is answered
// with 0 before the volume is asked.
DWORD CDlgEnvironment::FreeSpaceMB(const char* folder)
{
    ULONGLONG free = 0;
    if (!folder || !*folder || !GetDiskFreeSpaceEx(folder, &free, nullptr, nullptr)) {
        return 0;
    }
    const ULONGLONG mb = free / 1048576ULL;
    return mb > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<DWORD>(mb);
}

// With 128, 256, 512, 1024 and the value 600 the loop moves found to 0, 1 and 2 and returns 2. It
// does not stop early, so the result is the largest fitting entry only if the values ascend.
int CDlgEnvironment::LastNotLarger(const unsigned* values, int count, unsigned value)
{
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (values[i] <= value) {
            found = i;
        }
    }
    return found;
}

BOOL CDlgEnvironment::OnInitDialog()
{
    CPymDialog::OnInitDialog();
    // Kept for OnOK, which adds the swap in use to the free space only for this folder.
    m_strFolderAtStart = m_VmStatus.szDrive;
    if (auto* folder = dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_FOLDER))) {
        folder->ResetContent();
        folder->AddString(m_strFolderAtStart);
        std::error_code ec;
        // The overload with an error code reports failure through ec instead of throwing. The
        // temporary folder is offered only when it differs from the current one, so the list has
        // no duplicate.
        const std::string temp = std::filesystem::temp_directory_path(ec).string();
        if (!ec && !temp.empty() && temp != m_strFolderAtStart.str()) {
            folder->AddString(temp.c_str());
        }
    }
    FillList(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_BLOCK_SIZE)), kBlockSizes);
    FillList(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_RESERVE)), kReserves);
    FillList(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_RATIO)), kRatios);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_ENV_MAX_DISK))) {
        edit->SetLimitText(4);
    }
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_ENV_MAX_DISK_SPIN))) {
        spin->SetRange32(0, static_cast<int>(kMaxDiskSize));
    }
    // Has to follow FillList, since a selection needs the entries to be in the lists.
    SelectValues(m_VmStatus);
    // The disk size shown is what the folder's volume can hold now.
    const unsigned long long room =
        static_cast<unsigned long long>(FreeSpaceMB(m_VmStatus.szDrive)) + CVmManager::GetCurrentSwapSize() / 1048576u;
    // A maximum of 2000 MB with 1500 MB free and 300 MB of swap in use shows 1800. The sum is made
    // in 64 bits, so it does not wrap even when FreeSpaceMB returns its largest value.
    const unsigned long long shown = std::min<unsigned long long>(m_VmStatus.dwMaxDiskSize, room);
    SetDlgItemText(IDC_ENV_MAX_DISK, std::to_string(shown).c_str());
    return TRUE;
}

// Leaves the disk size to its callers, because they differ: OnInitDialog limits it to the room on
// the volume, OnDefaults shows the default as it is.
void CDlgEnvironment::SelectValues(const VMSTATUS& status)
{
    SetDlgItemText(IDC_ENV_FOLDER, status.szDrive);
    SelectValue(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_BLOCK_SIZE)), kBlockSizes, status.dwBlockSize);
    SelectValue(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_RESERVE)), kReserves, status.dwReserveMemory);
    SelectValue(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_RATIO)), kRatios, status.dwMemoryRatio);
}

// Only the two check boxes pass through here, so UpdateData neither loads nor stores the memory
// settings.
void CDlgEnvironment::DoDataExchange(CDataExchange* pDX)
{
    CPymDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_ENV_AUTO_ZOOM, m_bAutoZoom);
    DDX_Check(pDX, IDC_ENV_AUTO_LEVEL, m_bAutoLevel);
}

// Changes only the controls. m_VmStatus keeps its values until OnOK, so cancelling afterwards
// drops the defaults, and the check boxes are not touched.
void CDlgEnvironment::OnDefaults()
{
    VMSTATUS defaults;
    CVmManager::GetVmStatusDefault(&defaults);
    SelectValues(defaults);
    SetDlgItemText(IDC_ENV_MAX_DISK, std::to_string(defaults.dwMaxDiskSize).c_str());
}

// Steps from the number now in the field, so typed text counts; an empty field is read as 0. A
// step that would leave 0 to kMaxDiskSize is dropped, not cut to the limit: at 0 a step of -1
// changes nothing.
void CDlgEnvironment::OnSpin(int delta)
{
    CString text;
    GetDlgItemText(IDC_ENV_MAX_DISK, text);
    const long long value = std::strtoll(text.GetString(), nullptr, 10) + delta;
    if (value < 0 || value > static_cast<long long>(kMaxDiskSize)) {
        return;
    }
    SetDlgItemText(IDC_ENV_MAX_DISK, std::to_string(value).c_str());
}

BOOL CDlgEnvironment::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_ENV_DEFAULTS && HIWORD(wParam) == BN_CLICKED) {
        OnDefaults();
        return TRUE;
    }
    return CPymDialog::OnCommand(wParam, lParam);
}

// Catches the step notice of the disk size spin button before the base class sees it; other
// messages pass on unchanged.
LRESULT CDlgEnvironment::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->code == UDN_DELTAPOS && hdr->idFrom == static_cast<std::uintptr_t>(IDC_ENV_MAX_DISK_SPIN)) {
            OnSpin(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            // In Win32 a nonzero answer to UDN_DELTAPOS stops the control from moving its own
            // position, as OnSpin has already set the field.
            return 1;
        }
    }
    return CPymDialog::WindowProc(message, wParam, lParam);
}

void CDlgEnvironment::OnOK()
{
    // This already stores the check boxes in their members; the memory settings follow only after
    // the space check has passed.
    if (!UpdateData(TRUE)) {
        return;
    }
    CString folder;
    GetDlgItemText(IDC_ENV_FOLDER, folder);
    folder.Trim();
    CString text;
    GetDlgItemText(IDC_ENV_MAX_DISK, text);
    const unsigned long maxSize = std::strtoul(text.GetString(), nullptr, 10);
    unsigned long long free = FreeSpaceMB(folder);
    // The swap in use already takes up part of that volume, so it counts as room. With 500 MB free
    // and 200 MB of swap, 600 is accepted for the starting folder and refused for another on the
    // same volume.
    if (folder == m_strFolderAtStart) {
        free += CVmManager::GetCurrentSwapSize() / 1048576u;
    }
    if (free < maxSize) {
        AfxMessageBox(IDS_DISK_SIZE_TOO_LARGE, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Zero filling and copying at most one byte less than the buffer holds keep the text
    // terminated; a longer path is cut.
    std::memset(m_VmStatus.szDrive, 0, sizeof m_VmStatus.szDrive);
    std::strncpy(m_VmStatus.szDrive, folder.GetString(), sizeof m_VmStatus.szDrive - 1);
    m_VmStatus.dwMaxDiskSize = static_cast<DWORD>(maxSize);
    TakeValue(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_RESERVE)), kReserves, m_VmStatus.dwReserveMemory);
    TakeValue(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_RATIO)), kRatios, m_VmStatus.dwMemoryRatio);
    TakeValue(dynamic_cast<CComboBox*>(GetDlgItem(IDC_ENV_BLOCK_SIZE)), kBlockSizes, m_VmStatus.dwBlockSize);
    EndDialog(IDOK);
}

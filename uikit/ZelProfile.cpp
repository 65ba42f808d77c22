#include "ZelProfile.h"

#include "CLocale.h"
#include "AtomicGroup.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "Messages.h"
#include "PrivateProfile.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr DWORD kReadBuffer = 1024;

void WriteText(const char* file, const char* section, const char* key, const char* text)
{
    WritePrivateProfileString(section, key, text, file);
}

}  // namespace

CString GetProfileText(const char* file, const char* section, const char* key, const char* def)
{
    char buf[kReadBuffer];
    GetPrivateProfileString(section, key, def, buf, kReadBuffer, file);
    return CString(buf);
}

void UpdateProfileInt(const char* file, const char* section, const char* key, int def, int& value, int save)
{
    if (save) {
        CString text;
        text.Format("%d", value);
        WriteText(file, section, key, text);
    } else {
        value = static_cast<int>(GetPrivateProfileInt(section, key, def, file));
    }
}

void UpdateProfileDouble(const char* file, const char* section, const char* key, const char* format, double def,
                         double& value, int save)
{
    if (save) {
        WriteText(file, section, key, clocale_io::Format(format, value).c_str());
    } else {
        const std::string defText = clocale_io::Format(format, def);
        value = clocale_io::AtoF(GetProfileText(file, section, key, defText.c_str()));
    }
}

void UpdateProfileString(const char* file, const char* section, const char* key, const char* def, CString& value,
                         int save)
{
    if (save) {
        WriteText(file, section, key, value);
    } else {
        value = GetProfileText(file, section, key, def);
    }
}

void UpdateProfileBool(const char* file, const char* section, const char* key, int def, int& value, int save)
{
    if (save) {
        WriteText(file, section, key, value ? "yes" : "no");
    } else {
        const CString text = GetProfileText(file, section, key, def ? "yes" : "no");
        value = (text.CompareNoCase("yes") == 0 || text.CompareNoCase("true") == 0) ? 1 : 0;
    }
}

void UpdateProfileSize(const char* file, const char* section, const char* key, CSize def, CSize& value, int save)
{
    if (save) {
        CString text;
        text.Format("%d, %d", static_cast<int>(value.cx), static_cast<int>(value.cy));
        WriteText(file, section, key, text);
    } else {
        const std::string defText = clocale_io::Format("%d, %d", static_cast<int>(def.cx), static_cast<int>(def.cy));
        int cx = 0;
        int cy = 0;
        clocale_io::Scan(GetProfileText(file, section, key, defText.c_str()), "%d, %d", &cx, &cy);
        value = CSize(cx, cy);
    }
}

void UpdateProfilePoint(const char* file, const char* section, const char* key, const CfPoint& def, CfPoint& value,
                        int save)
{
    if (save) {
        CString text;
        text.Format("%.2f, %.2f", value.fx, value.fy);
        WriteText(file, section, key, text);
    } else {
        const std::string defText = clocale_io::Format("%.2f, %.2f", def.fx, def.fy);
        float x = 0.0f;
        float y = 0.0f;
        clocale_io::Scan(GetProfileText(file, section, key, defText.c_str()), "%f, %f", &x, &y);
        value.Set(static_cast<double>(x), static_cast<double>(y));
    }
}

void UpdateProfileRect(const char* file, const char* section, const char* key, CRect& value, int save)
{
    if (save) {
        CString text;
        text.Format("%d, %d, %d, %d", static_cast<int>(value.left), static_cast<int>(value.top),
                    static_cast<int>(value.right), static_cast<int>(value.bottom));
        WriteText(file, section, key, text);
    } else {
        int l = 0, t = 0, r = 0, b = 0;
        clocale_io::Scan(GetProfileText(file, section, key, "0, 0, 0, 0"), "%d, %d, %d, %d", &l, &t, &r, &b);
        value = CRect(l, t, r, b);
    }
}

void DeleteProfileSection(const char* file, const char* section)
{
    WritePrivateProfileString(section, nullptr, nullptr, file);
}

std::vector<CString> SplitProfileList(const CString& text)
{
    std::vector<CString> pieces;
    const std::string s = text.str() + ",";
    std::size_t start = 0;
    for (std::size_t comma = s.find(','); comma != std::string::npos; comma = s.find(',', start)) {
        CString piece(s.substr(start, comma - start));
        piece.Trim();
        pieces.push_back(piece);
        start = comma + 1;
    }
    return pieces;
}

int ReadProfileListCount(const char* file, const char* section, const char* entryPrefix)
{
    int count = 0;
    UpdateProfileInt(file, section, "Count", 0, count, 0);
    if (count <= 0 || !file || !section || !entryPrefix) {
        return 0;
    }
    const std::string prefix = entryPrefix;
    long highest = 0;
    for (const auto& [key, value] : inifile::Keys(file, section)) {
        if (key.size() <= prefix.size() || CString(key.substr(0, prefix.size())).CompareNoCase(prefix.c_str()) != 0) {
            continue;
        }
        const std::string digits = key.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        highest = std::max(highest, std::strtol(digits.c_str(), nullptr, 10));
    }
    return static_cast<int>(std::min<long>({static_cast<long>(count), highest, kZelMaxListCount}));
}

CZelProfileSave::CZelProfileSave(const char* file) : file_(file ? file : ""), batch_(file_) {}

int CZelProfileSave::Commit()
{
    if (batch_.Commit()) {
        return 1;
    }
    // A save group that holds the file tells it, once for all its files.
    if (!CAtomicGroup::TakeFailure(file_, FIO_WRITE_ERROR)) {
        FileioMsgBoxWithCause(GetMainWindow(), FIO_WRITE_ERROR, AfxGetAppName(), file_.c_str(), batch_.Error(),
                              MB_OK | MB_ICONEXCLAMATION);
    }
    return 0;
}

/*
 * Path and file name helpers for the search project. Paths have their backslashes turned into
 * slashes before they reach the system calls or the file_gate, outside_file and own_folder layers.
 * Names are matched with ASCII case folded and other bytes compared as they are. Failure comes
 * back as an empty string, an empty list, false or 0, and ZelMakeOwnFolder also tells the user.
 */
#include "ZelFileOps.h"

#include "FileGate.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "OutsideFile.h"
#include "OwnFolder.h"
#include "SearchResource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Normalised(const CString& path)
{
    std::string s = path.str();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool ZelSameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

bool ZelNameBefore(const std::string& a, const std::string& b)
{
    // Names that differ only in case are ordered by their bytes, so "A.fts" comes before "a.fts"
    // and only identical names tie.
    if (ZelSameName(a, b)) {
        return a < b;
    }
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto folded = [](char c) { return static_cast<unsigned char>(Lower(c)); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return folded(x) < folded(y); });
}

CString ZelFindNoCase(const CString& folder, const CString& name)
{
    std::string dir = Normalised(folder);
    if (dir.empty()) {
        dir = ".";
    }
    const std::string wanted = name.str();
    const std::string prefix = (dir.back() == '/') ? dir : dir + "/";
    struct stat st {};
    // The exact spelling wins over one that differs in case, whatever order the folder lists them
    // in. lstat also finds a link whose target is gone.
    if (::lstat((prefix + wanted).c_str(), &st) == 0) {
        return CString(prefix + wanted);
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return CString();
    }
    std::string found;
    while (const dirent* entry = ::readdir(d)) {
        if (ZelSameName(entry->d_name, wanted)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(d);
    return found.empty() ? CString() : CString(prefix + found);
}

bool ZelMoveNoReplace(const CString& from, const CString& to)
{
    const std::string a = Normalised(from);
    const std::string b = Normalised(to);
    // Both spell the same path, so nothing moves; the result tells whether something is there.
    if (a == b) {
        struct stat st {};
        return ::lstat(a.c_str(), &st) == 0;
    }
    return file_gate::MoveNoReplace(a, b);
}

std::vector<std::string> ZelListFiles(const CString& folder)
{
    std::vector<std::string> names;
    const std::string dir = Normalised(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return names;
    }
    while (const dirent* entry = ::readdir(d)) {
        struct stat st {};
        const std::string full = dir + "/" + entry->d_name;
        // lstat does not follow links, so links are left out along with folders. The names keep
        // the order readdir gives, unsorted.
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(d);
    return names;
}

bool ZelReadFile(const CString& path, std::string& bytes)
{
    return outside_file::Read(Normalised(path).c_str(), outside_file::kNoLimit, bytes);
}

int ZelMakeOwnFolder(const CString& folder)
{
    if (own_folder::MakeReal(Normalised(folder).c_str())) {
        return 1;
    }
    FileioMsgBox(GetMainWindow(), FIO_CREATE_ERROR, AfxGetAppName(), folder, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int ZelRefusesChange(const CString& path)
{
    std::string folder;
    // The sense turns round here: 0 from the gate means the change may go on. Otherwise the
    // message names the folder it filled in.
    if (file_gate::MayChange(Normalised(path), &folder) == 0) {
        return 0;
    }
    CString text;
    text.Format(IDS_ZEL_PROJECT_IN_USE, own_folder::ShownName(folder).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

CString ZelLastComponent(const CString& path)
{
    std::string s = Normalised(path);
    // Trailing slashes are dropped first, so "a/b//" gives "b"; a lone "/" is kept by the size
    // test and gives an empty name.
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    const std::size_t slash = s.rfind('/');
    return CString(slash == std::string::npos ? s : s.substr(slash + 1));
}

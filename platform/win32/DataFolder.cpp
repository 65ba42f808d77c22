#include "DataFolder.h"

#include "OwnFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kMaker = "Quenwick";

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DataHome()
{
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules ask.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share";
}

}  // namespace

CString GetProgramFolder()
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return CString();
    }
    const std::string path(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return CString();
    }
    return CString(path.substr(0, slash + 1));
}

CString GetUserDataFolder(const char* program)
{
    return CString(DataHome() + "/" + kMaker + "/" + (program ? program : "") + "/");
}

BOOL CreateUserDataFolder(const char* program)
{
    const std::string folder = GetUserDataFolder(program).str();
    for (std::size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1)) {
        const std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return FALSE;
        }
    }
    // The program's own folder is written into: a link planted at its name
    // is refused rather than followed to another place.
    return own_folder::IsReal(folder.c_str()) ? TRUE : FALSE;
}

CString FindProgramDataFile(const char* program, const char* name)
{
    const std::string file = name ? name : "";
    const std::string own = GetUserDataFolder(program).str() + file;
    if (IsFile(own)) {
        return CString(own);
    }
    const CString programFolder = GetProgramFolder();
    if (!programFolder.IsEmpty() && IsFile(programFolder.str() + file)) {
        return programFolder + file.c_str();
    }
    return CString(own);
}

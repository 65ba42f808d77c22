#include "FolderPath.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace folder_path {

std::string_view FolderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string_view();
    }
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view BaseOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string Join(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

int KeyOf(int at, const std::string& path, FolderKey* key, bool folderOnly)
{
    struct stat st {};
    const int found = path.empty() ? ::fstatat(at, "", &st, AT_EMPTY_PATH) : ::fstatat(at, path.c_str(), &st, 0);
    if (found != 0) {
        return errno ? errno : EIO;
    }
    if (folderOnly && !S_ISDIR(st.st_mode)) {
        return ENOTDIR;
    }
    *key = {st.st_dev, st.st_ino};
    return 0;
}

namespace {

bool IsSearchName(std::string_view name)
{
    constexpr std::string_view search = "search";
    if (name.size() != search.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != search[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> ProjectFoldersOf(const std::string& path)
{
    std::vector<std::string> folders;
    if (path.empty()) {
        return folders;
    }
    std::filesystem::path full(path);
    if (full.is_relative()) {
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        if (ec) {
            return folders;
        }
        full = here / full;
    }
    full = full.lexically_normal();
    std::string walked;
    std::string previous;
    for (const std::filesystem::path& part : full) {
        const std::string name = part.string();
        if (name.empty()) {
            continue;  // the empty name a trailing "/" leaves
        }
        walked = walked.empty() ? name : Join(walked, name);
        if (name != "/" && IsSearchName(previous)) {
            folders.push_back(walked);
        }
        previous = name;
    }
    return folders;
}

}  // namespace folder_path

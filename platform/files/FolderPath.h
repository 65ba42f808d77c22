// The one way the file layer splits a path and knows a folder.
//
// A path is split at its last "/": the folder part and the name. A folder
// is known by its device and inode (FolderKey), whatever path reaches it,
// so that a folder reached through a link, a relative path or after a
// rename is still the same one.
//
// A search project lies in a folder directly inside a folder named
// "Search" (any letter case): the program opens no project elsewhere and
// holds no other folder (CMainFrame::OpenSearchProject, CZelFile::New). So
// the project folder of a path can be told from the path's names alone,
// however deep below that folder the path goes (ProjectFoldersOf).
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace folder_path {

// The folder part of path: "" when it has no "/", "/" for a name at the
// top, else everything before its last "/".
std::string_view FolderOf(std::string_view path);
// The name after the last "/" (the whole path when it has none).
std::string_view BaseOf(std::string_view path);
// folder + "/" + name; name alone when folder is "".
std::string Join(std::string_view folder, std::string_view name);

using FolderKey = std::pair<dev_t, ino_t>;
// The key of what path names relative to the folder open as at (AT_FDCWD:
// the working folder); an empty path names at itself. 0 when found, else
// the errno value (ENOTDIR when it is no folder and folderOnly is set).
int KeyOf(int at, const std::string& path, FolderKey* key, bool folderOnly = true);

// The project folders a change of path falls in, outermost first: each
// folder on the way to path (path itself included) that stands directly
// inside a folder named "Search", as the path names it (made absolute
// against the working folder, "." and ".." taken away by name).
std::vector<std::string> ProjectFoldersOf(const std::string& path);

}  // namespace folder_path

// The program's own folders: the folders it makes and fills inside a
// search root or a project (Object and each object's folder, a search's
// folder, Temp, Mask) and its per-user data folder. Files there are
// replaced in one step so that a link planted at a file's name is replaced,
// not written through (AtomicFile.h); these calls do the same for the
// folders, so that no write follows a link planted at a folder's name to
// some other place. The folders above them (the search root a user chose,
// the home folder) are the user's and are followed as usual.
#pragma once

#include <string>
#include <string_view>

namespace own_folder {

// True when path (a trailing '/' ignored) names a symbolic link, whether
// or not it leads anywhere.
bool IsLink(const char* path);

// True when path names a folder that is not a symbolic link.
bool IsReal(const char* path);

// Makes path a real folder of its own: a missing one is made (the folder
// above must exist); a symbolic link standing at its name is removed first
// and a new, empty folder made in its place (what the link led to is left
// as it was). True when path is a real folder afterwards.
bool MakeReal(const char* path);

// A name that can stand as one entry of a folder without leading out of
// it: not empty, no '/', '\\' or control character (NUL included), and not
// "." or "..". The whole sized text is looked at, so a NUL inside it is
// seen.
bool IsPlainName(std::string_view name);

// A name as the programs show it: a tab, a line feed and a carriage
// return as "\t", "\n" and "\r", any other control character (DEL and
// U+0080 to U+009F included) and every byte that is no UTF-8 as "\xNN" (a
// byte each), a backslash as "\\", all other text as it stands. A name
// holding a tab or a line break is so seen as it is, and no two names are
// shown alike.
std::string ShownName(std::string_view name);

}  // namespace own_folder

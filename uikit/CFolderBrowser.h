// The folder picker of the kit: the framework's folder browser captioned
// "ﾌｫﾙﾀﾞの選択", rooted at rootFolder (the whole file system when empty or
// not found), starting at initialFolder, with the selected path in its
// status line. BrowseForFolder returns the chosen folder, or an empty text
// when cancelled.
#pragma once

#include "CString.h"
#include "Win32Types.h"

class CFolderBrowser {
public:
    static CString BrowseForFolder(HWND owner, CString initialFolder, CString rootFolder, CString title,
                                   UINT flags);

    // A path for a status area: as it is when textWidth fits areaWidth;
    // otherwise n + 3 leading characters are dropped, with n = length x
    // excess / textWidth, and "..." put in front.
    static CString ShortenPath(const CString& path, int areaWidth, int textWidth);
};

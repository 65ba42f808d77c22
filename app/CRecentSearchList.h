// The recent-file list of vrkapp: ten slots, the first five for search
// projects (".qpx") and the last five for images, each half its own
// most-recent-first list. In the menu the projects are numbered 1 to 5 and
// the images 6 to 9 and 0; a list without projects starts with the disabled
// header "最新の探索" (id start + 10), and a separator stands before the
// first image. The update of any item of the block rebuilds the block.
#pragma once

#include "CRecentFileList.h"

class CRecentSearchList : public CRecentFileList {
public:
    static constexpr int kSize = 10;
    static constexpr int kHalf = 5;

    CRecentSearchList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int maxDisplayLength = 30);

    void Add(LPCTSTR path) override;
    // Empties the slot; the later entries of the same half move up, so an
    // image never slides into the projects' half.
    void Remove(int index) override;
    void ReadList() override;
    void UpdateMenu(CCmdUI* ui) override;

    static BOOL IsProjectPath(LPCTSTR path);
};

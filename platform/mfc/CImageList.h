// A list of small pictures addressed by index, as tree and list controls
// show them beside their items, and the desktop's list of file pictures:
// the icon the file manager shows for a file or folder (and the "open"
// variant of a folder), each put once into one list for the whole program.
#pragma once

#include "Win32Types.h"

#include <QIcon>
#include <QString>

#include <vector>

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // The index of the new picture.
    int Add(const QIcon& icon);
    int GetImageCount() const { return static_cast<int>(icons_.size()); }
    // A null icon for an index outside the list.
    QIcon GetIcon(int index) const;

private:
    std::vector<QIcon> icons_;
};

// The program's list of file pictures (the desktop's small icons).
CImageList* GetSystemImageList();
// The index in that list of the picture for a path: the file type's icon,
// a folder's icon (open: the open-folder icon), a generic file icon for a
// path that does not exist. Each distinct picture is added once.
int GetFileIconIndex(const char* path, BOOL open);

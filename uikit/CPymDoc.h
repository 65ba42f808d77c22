// Opening new image documents from the dialogs and the kit: an empty image,
// an image shaped like another, or an image file read with its read
// parameters, each in a new window of the application's first document
// template. Also unique titles among the open documents, and the packing
// of a read type into a recent-file entry ("path<USF>" for FITS read as
// unsigned) and back. All static; the document class itself belongs to the
// program.
#pragma once

#include "CObject.h"
#include "CString.h"

class CDocument;
class COmbImage;
class CReadParam;

class CPymDoc : public CObject {
public:
    CPymDoc() = default;
    ~CPymDoc() override = default;

    // The full form: 1 on success, 0 on failure (nothing half-made stays
    // open). From a file (fromFile 1) the name is the path read with param;
    // else a new image of bits, width, height and planes is made, zero
    // filled on request, under a title made from the name ("NewImage.fts"
    // when empty). doc and image receive the new document and its image
    // when given.
    static int MakeNewDocument(int bits, int width, int height, int planes, CString name, CReadParam* param,
                               int fromFile, CDocument** doc, COmbImage** image, int zeroFill);
    static int MakeNewDocument(CString path, CReadParam* param, CDocument** doc, COmbImage** image);
    static int MakeNewDocument(int bits, int width, int height, int planes, CDocument** doc, COmbImage** image,
                               int zeroFill);
    static int MakeNewDocument(COmbImage* like, CDocument** doc, COmbImage** image);
    static int MakeNewDocument(int bits, int width, int height, int planes, CString title, CDocument** doc,
                               COmbImage** image, int zeroFill);

    // A title no open document bears: drive, folder, the name's base with
    // the suffix, and ext (the name's own extension when empty); while it is
    // taken, base + suffix with 1, 2, ... and ext, without drive or folder.
    // After 1001 candidates the last one is returned untested.
    static CString MakeTitle(CString name, CString suffix, CString ext);
    // 0 when a document of the first template has this title (path name),
    // compared without regard to case; else 1.
    static int IsUniqueTitle(CString title);
    static int IsUniquePathName(CString path);

    // The recent-file entry of a name and read parameters: "<USF>" appended
    // for read type 8.
    static CString MakeFileNameAndPrm(CString name, CReadParam* param);
    // Splits an entry back: the name without the suffix, and param reset
    // to the defaults with the type of the suffix ("<USF>": 8; another: 0)
    // or, without one, of the name's extension. Always 1.
    static int GetFileNameAndPrm(CString& name, CReadParam* param);
};

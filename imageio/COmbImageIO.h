// The image file operations of the system, all static.
//
// Paths use "/"; the path helpers also accept "\" as a separator on input
// and give "/" back.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "CReadParam.h"

#include <functional>

class CImage;
class COmbImage;

class COmbImageIO : public CObject {
public:
    COmbImageIO() = default;
    ~COmbImageIO() override = default;

    // --- File types ---------------------------------------------------------

    // The file type of a path, from its extension (the text after the last
    // "." of the file name itself, compared without regard to case), or 11
    // for the name "CLIPBOARD:". Never fails.
    static int GetFileType(const char* path);
    // 1 when every character is a decimal digit (an empty text included).
    static int IsSbigSerialType(const CString& text);
    // 1 for the types that can be written (FITS, Mutoh MTF and BIN, SBIG).
    static int IsFileFormatSaveable(int type);

    // --- Reading ------------------------------------------------------------

    // Reads the image of the type in param, converts it to bits (the system
    // passes -32) with BZERO and BSCALE folded into the values, and puts the
    // setting General\AutoLevelOnOpen into *autoLevel. Nonzero on success;
    // on failure the user has been told (a cancel tells nothing; a quiet
    // read leaves it to the caller, see CReadParam::SetQuiet) and the image
    // is empty.
    static int ReadFile(COmbImage* image, CString path, CReadParam* param, int bits, int* autoLevel);
    // Reads shape, bits, planes, scaling, header and file data without
    // pixels. Nonzero on success.
    static int ReadHeader(COmbImage* image, CString path, CReadParam* param);
    // The dispatch to the format readers, without conversion.
    static int ReadImageFile(COmbImage* image, const char* path, CReadParam* param);
    static int ReadImageHeader(COmbImage* image, const char* path, CReadParam* param);
    // Tells the user of a read's failure as the readers do (nothing for
    // FIO_OK or FIO_CANCELED): for the result of a quiet read.
    static void ReportReadError(int code, const char* path);
    // Whether the reader folds BSCALE and BZERO into float values: only
    // when they differ from 1 and 0 by more than 1e-6 (in float).
    static bool FoldsScaling(double bscale, double bzero);
    // The setting General\AutoLevelOnOpen (default 1).
    static int GetAutoLevel();

    // --- Writing ------------------------------------------------------------

    // Writes the image in the format its file name tells. With ask the
    // user's save choices are asked (see SaveImageChoices.h); without it
    // the depth of the file the image came from is used and values that
    // do not fit are clipped. The file is replaced only when the new one
    // was written whole. 1 on success; on failure the user has been told
    // (Cancel tells nothing).
    static int WriteImageFile(COmbImage* image, const char* path, int ask);

    // --- Paths --------------------------------------------------------------

    // The folder of a path without a trailing "/" (except the root "/" and
    // a drive's "X:/"); empty when the path has no folder.
    static CString GetPathName(const CString& path);
    // Name and extension.
    static CString GetFileName(const CString& path);
    // Name without extension.
    static CString GetBaseFileName(const CString& path);
    // The extension with its dot; empty when the name has none.
    static CString GetExtension(const CString& path);
    // Replaces the extension (appends it when there is none); ext may be
    // given with or without its dot.
    static void SetExtension(CString& path, const char* ext);
    // The text before the last separator, or all of it.
    static CString GetParentDirectroy(const CString& path);
    // 1 when the path names a regular file that opens for reading (not a
    // folder, FIFO or device; links followed).
    static int IsFileExist(const char* path);
    // 1 when the path (less one trailing separator) names a folder.
    static int IsDirectoryExist(const char* path);
    // Creates the folder and any missing folders above it. 1 when the
    // folder exists afterwards. A folder directly under a bare network
    // server name ("//server") is refused.
    static int CreateDirectoryA(const char* path);
    // Deletes every file and folder in the folder, then the folder. Symbolic
    // links are removed, never followed; a path that is itself a symbolic
    // link, an empty path and the root are refused. 0 when the folder cannot
    // be searched or something could not be deleted.
    static int DeleteDirectory(const char* path);
    // 0 when the name is empty or holds any of " * / : < > ? \ |.
    static int IsValidFileName(const char* name);
    // 0-based index of the first filter ("desc|pat;pat|desc|pat||") with a
    // pattern "*.ext" equal to ext without regard to case; -1 when none.
    static int GetFilterIndex(const char* filter, const char* ext);
    // The folder, a NUL, every file of the folder (names sorted, no
    // folders) each followed by a NUL, then a final NUL. 0 when the folder
    // cannot be searched or the names do not fit in len bytes.
    static int GetFileNameByDirectory(char* buf, int len, const char* dir);
    // Whether the setting IO\FileOpenDir is present.
    static int IsExistRegFileOpenDir();

    // --- File dialogs -------------------------------------------------------
    // Each returns 1 on OK and 0 on Cancel (or when the choice does not fit
    // the caller's buffer). Folders and types chosen are kept in the
    // settings section "IO". A dialog that remembers no folder starts in the
    // folder the start-folder source gives (the program's search root; the
    // project dialog in its "Search" folder when there is one), not in the
    // process's working folder unless no source is set.

    // The start folder's source; returns the one it replaces.
    using StartFolderSource = std::function<CString()>;
    static StartFolderSource SetStartFolderSource(StartFolderSource source);

    // Images, several at once, into buf in the form of
    // GetFileNameByDirectory. mode 8 (FITS read unsigned) has a filter and
    // settings of its own; byFormat offers one filter per format and puts
    // the file type of the chosen one into *type. dir null starts in the
    // folder chosen last.
    static int GetOpenImageFileName(char* buf, int len, int mode, const char* dir, int byFormat, int* type);
    // One search project file, one star list.
    static int GetOpenZelFileName(char* buf, int len);
    static int GetOpenCatFileName(char* buf, int len);
    // The path in is the proposal; out, the path chosen. With saveable 0 no
    // file type is chosen at the start.
    static int GetSaveImageFileName(char* path, int len, int saveable);

private:
    static int IsSbigType(const CString& ext);
    // The dispatch of ReadFile: ReadImageFile, except that a FITS file wanted
    // in -32 is read straight into floats with its scaling folded.
    static int ReadImageFileAs(COmbImage* image, const char* path, CReadParam* param, int bits);
    static int ChangeBits(COmbImage* image, int bits, HWND wnd);
    // The dark and flat corrections of a Bitran image with the frames its
    // file names. Each gives a FileioResult code: a frame that does not
    // read leaves the image uncorrected (0); a frame of another size than
    // the image, or a flat with a value at zero or below, fails the read.
    // wnd: the window that hears the progress (null for none).
    static int BitranDarkClb(COmbImage* image, const char* darkPath, int convert, HWND wnd);
    static int BitranFlatClb(COmbImage* image, const char* flatPath, int flatConvert, const char* flatDarkPath,
                             int flatDarkConvert, HWND wnd);
    static int WriteFitsFile(CImage* image, const char* path, int ask);
    static int WriteMutohFile(CImage* image, const char* path, int mutohType, int ask);
    static int WriteSbigFile(COmbImage* image, const char* path, int ask);
};

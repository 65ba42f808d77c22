// FITS images on CFITSIO: the primary array of a file, with 8-, 16- and
// 32-bit integer or 32- and 64-bit floating-point pixels, in one plane
// (NAXIS 2) or in planes along NAXIS3 (NAXIS 3, up to three planes: red,
// green, blue).
//
// When the primary array is empty, the first image extension with data is
// read instead (tile-compressed images are not read).
//
// Read keeps the raw values and hands BSCALE and BZERO to the image, so the
// caller decides when to fold them in; ReadFloat reads straight into floats
// for work. Every header card but END is
// kept in file order in the image's CFitsHeader.
//
// Row order: image row 0 is the first row stored in the file, unless the
// setting IO\FitsBottomUp is set, which makes it the last. Writing always
// stores image row 0 first.
//
// Results are FileioResult codes (FileioMsgBox.h).
#pragma once

#include "CImage.h"
#include "CRect.h"
#include "Win32Types.h"

#include <functional>
#include <memory>

class CFits {
public:
    // The format name the readers give their images ("FITS").
    static const char* FormatName();

    // Reads the image. isSigned 1 reads 16- and 32-bit integers as signed,
    // as FITS defines them; 0 reads their bits as unsigned (for cameras that
    // store unsigned data without the BZERO offset; data that carries the
    // standard offset reads the same either way). A non-empty part reads
    // only that rectangle of the image (cut to the image). The window gets
    // the progress report with the text and may cancel it. On failure the
    // image is left as it was.
    static int Read(CImage* image, const char* path, int isSigned, const CRect* part, HWND wnd,
                    const char* text);
    // Reads the image as it is taken for work: 32-bit floats, whatever the
    // file's depth, converted straight into the image's store as CFITSIO
    // converts them (one rounding to float per value; BLANK not looked
    // at). The data unit of a plain file is read directly and converted on
    // every core; a file CFITSIO unpacks is converted by CFITSIO. Files
    // that are not regular files are refused without waiting on them.
    // When foldScaling(BSCALE, BZERO)
    // says so (null: always), the scaling is folded into the values and
    // the image gets BSCALE 1 and BZERO 0; otherwise the values stay raw
    // and the image keeps the file's scaling. isSigned, part, the window
    // and the text are as for Read; the image's original depth is the
    // file's.
    static int ReadFloat(CImage* image, const char* path, int isSigned, const CRect* part, HWND wnd,
                         const char* text, bool (*foldScaling)(double bscale, double bzero));
    // Threads that read and convert the pixels in ReadFloat: 0 (the
    // default) one for every processor the process may run on. The floats are the same with any number.
    static void SetReadThreads(int threads);
    // Reads the shape, scaling, header and file data without pixels.
    static int ReadHeader(CImage* image, const char* path, HWND wnd, const char* text);

    // Writes the image in its own depth. Unsigned 16- and 32-bit data is
    // stored with the standard BZERO offset (32768, 2147483648); the image's
    // own BSCALE and BZERO are carried over so physical values stay. The
    // image's header cards follow the structural ones, in order (the cards
    // this writer sets itself are left out). The file is replaced only when
    // everything was written.
    static int Write(const CImage* image, const char* path, HWND wnd, const char* text);
};

// A FITS image file held open for reads of rectangles of its first plane,
// each read giving the floats ReadFloat gives for that part, bit for bit,
// without reading its header again. Only a plain file whose data unit can
// be read as it lies is taken: Open says FIO_UNSUPPORTED for the others (a
// file CFITSIO unpacks), which are read whole instead. Reads may run on
// several threads at once.
//
// Each read makes sure that it read the file as it stood when it was
// opened: the same file (device and inode), of the same size, with the
// same times of last modification and of last change. A write moves them,
// and so does much that leaves the values as they were: a hard link made
// (a snapshot backup), a mode or an extended attribute set, times set back
// (which moves the time of last change), the same bytes written again, a
// copy of the file renamed into place. Where they moved, the reader fails
// the read with FIO_CHANGED unless it was told how to compare the values
// (SetSameValues): then it reads the file now at the name whole and fails
// only when its values differ from those it held when it was opened
// (FIO_CHANGED), or when the file cannot be opened or read again for the
// comparison (with that failure's code: no open file left to the process,
// a read error, a file no longer readable); otherwise it takes the file as
// it stands now and goes on. A file whose
// last name is gone (removed) fails with FIO_NOT_FOUND. Check looks at the
// name as well: a name that leads to another file, or nowhere, while the
// file opened keeps another name.
//
// Release lets the descriptor go (a series may hold more images than the
// process may keep files open): each later read opens the file by its
// name, reads only when that is the file opened, as it stood then (or one
// of the same values, as above), and closes it again.
class CFitsPartReader {
public:
    CFitsPartReader();
    ~CFitsPartReader();
    CFitsPartReader(const CFitsPartReader&) = delete;
    CFitsPartReader& operator=(const CFitsPartReader&) = delete;

    // As ReadFloat takes isSigned and foldScaling; a FileioResult code.
    int Open(const char* path, int isSigned, bool (*foldScaling)(double bscale, double bzero));
    int Width() const;
    int Height() const;
    // The file's BITPIX, BSCALE and BZERO.
    int FileBits() const;
    double FileBScale() const;
    double FileBZero() const;
    // The rectangle [left, right) x [top, bottom), which must lie in the
    // image, row by row into out; a FileioResult code.
    int Read(int left, int top, int right, int bottom, float* out) const;
    // Whether the file is still the one opened, as it stood then (or of the
    // same values, as above), and its name still leads to it: FIO_OK, or
    // why not.
    int Check() const;
    // How the values are compared where the file's identity, size or times
    // moved: given a reader opened afresh on the name (of the same shape
    // and scaling), FIO_OK when its values are those the file held when it
    // was opened, FIO_CHANGED when they are not, or the code of the read
    // that could not be made (FIO_OPEN_ERROR, FIO_READ_ERROR, ...): the
    // read or check then fails with that code. Called with no other read of
    // this reader under way.
    using SameValues = std::function<int(const CFitsPartReader& now)>;
    void SetSameValues(SameValues same);
    // Closes the file; later reads open it for each read. Not while
    // another thread reads.
    void Release();
    // Whether the file is held open (opened, and not released).
    bool Held() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

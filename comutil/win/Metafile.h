// Windows metafiles (the 16-bit record format) played onto a device
// context, and the mapping and saved states of a context that playing one
// needs.
//
// A metafile is loaded from its bytes (the metafile header and the
// records; a placeable file's 22-byte header is the caller's to skip). The
// whole chain of records is checked when it is loaded: a record shorter
// than its own header or running past the end refuses the metafile, so
// nothing of a damaged file is drawn. Each record's parameters are read
// only within the record.
//
// Records draw with the context's state: the mapping from logical to
// device units, the pen, brush and font selected by earlier records, the
// text and background colours, the background mode, the pen's raster
// operation, the fill mode, the text alignment, the current position and
// the clipping rectangles. The objects a metafile creates live in the
// enumeration's handle table and are deleted when it ends.
#pragma once

#include "Gdi.h"

// What an enumeration hands its callback.
struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};
struct METARECORD {
    DWORD rdSize;  // in 16-bit words, the size and function included
    WORD rdFunction;
    WORD rdParm[1];
};
constexpr WORD META_EOF = 0x0000;
constexpr WORD META_ESCAPE = 0x0626;

struct HMETAFILE__;
using HMETAFILE = HMETAFILE__*;
// Returns non-zero to go on with the next record.
using MFENUMPROC = int (*)(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);

constexpr int MM_TEXT = 1;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// The state of a context (mapping, colours, selected pen, brush and font,
// modes, clipping) saved on a stack; RestoreDC takes a number SaveDC gave,
// or -n for the n-th most recent. 0 / FALSE on failure.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

// Mapping of logical to device units: device = (logical - window origin)
// x viewport extent / window extent + viewport origin, extents used in
// the isotropic and anisotropic modes only. A zero extent is refused.
int SetMapMode(HDC dc, int mode);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
// The device point of a logical point.
BOOL LPtoDP(HDC dc, POINT* points, int count);

// Null when the bytes are not a whole metafile.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
BOOL DeleteMetaFile(HMETAFILE metafile);
// Hands every record before the end record to the callback, each in its
// own aligned copy, with a handle table of the metafile's object count;
// stops when the callback returns 0. FALSE for a context or metafile that
// is not live, or when the callback stopped the enumeration.
BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data);
// Plays one record (rdSize words long) onto the context; objects is the
// size of the handle table. FALSE for records that are not understood or
// whose parameters do not fit in them.
BOOL PlayMetaFileRecord(HDC dc, HANDLETABLE* table, const METARECORD* record, UINT objects);
// Every record, in order.
BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);

// ombcom: the common utility library of the chart engine's product line.
// Plain functions with C linkage, exported by name and nothing else.
//
// Strings are zero-terminated byte strings; bytes 0x81-0x9F and 0xE0-0xFC
// lead a double-byte character of code page 932 (a lead byte followed by the
// terminating zero counts as a single byte). Buffers are the caller's unless
// a function returns a static one. Results are 1 for success and 0 for
// failure unless said otherwise. The library keeps static state (the
// tokeniser, the static buffers, the registry enumeration, the sound
// devices): calls from several threads must be serialised.
//
// docs/comutil.md says what the functions do with UTF-8 text and what
// stands in for the Windows facilities behind them.
#pragma once

#include "CRect.h"
#include "ComWinTypes.h"
#include "Gdi.h"
#include "GlobalMemory.h"
#include "Mci.h"
#include "Metafile.h"
#include "User.h"
#include "Win32Types.h"

// A registry root. Only the current user's values are kept.
struct HKEY__;
using HKEY = HKEY__*;
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// A keyword table for TblSearch and TblValueSearch, ended by a null name.
struct KEYWORD {
    char* name;
    int value;
};

// A sprite: its size and its monochrome mask (set bits are the sprite).
struct SPRITE {
    int width;
    int height;
    HBITMAP mask;
};

// Where a sprite was drawn last and where it is now.
struct SPRITEPOS {
    int prevX;
    int prevY;
    int x;
    int y;
};

// Entries of a directory-entry block: a 260-byte name and a "used" byte.
constexpr int DIRECTORY_ENTRY_NAME = 260;
constexpr int DIRECTORY_ENTRY_SIZE = 261;

#define OMBCOM_API extern "C" __attribute__((visibility("default")))

// Dialog items, text, tables and flags.
OMBCOM_API LRESULT SelectText(HWND dialog, int id);
OMBCOM_API int HideDlgItem(HWND dialog, int id);
OMBCOM_API int IsBlankField(HWND dialog, int id);
OMBCOM_API char* ustrtok(char* text, int flag);
OMBCOM_API int TblSearch(char* text, const KEYWORD* table, int* value);
OMBCOM_API char* TblValueSearch(const KEYWORD* table, int value);
OMBCOM_API int strcmp2(const char* upper, char* text);
OMBCOM_API int jstrcmp2(const char* a, const char* b);
// buffer: 32 bytes are always enough.
OMBCOM_API char* EditNumeric(unsigned long number, char* buffer);
OMBCOM_API int IsIncludeNonBlank(const char* text);
OMBCOM_API void CutTrailingSpace(char* text);
OMBCOM_API void AlphabetUpper(char* text);
OMBCOM_API BYTE SetFlagMode(BYTE flags, BYTE mask, int mode);
OMBCOM_API int GetFlagMode(BYTE flags, BYTE mask);

// File names (either separator) and files. Path buffers hold 260 bytes.
OMBCOM_API int SetExtension(char* path, const char* extension);
OMBCOM_API void GetBaseFileName(const char* path, char* buffer);
OMBCOM_API void GetFileName(const char* path, char* buffer);
OMBCOM_API void GetExtension(const char* path, char* buffer);
OMBCOM_API void GetPathName(const char* path, char* buffer);
OMBCOM_API int GetModulePathName(HINSTANCE module, char* buffer);
OMBCOM_API HGLOBAL GetDirectoryEntries(const char* pattern, int* count);
OMBCOM_API int GetDirectoryEntry(HGLOBAL block, int count, char* buffer);
OMBCOM_API HGLOBAL GetFileNames(const char* folder, const char* pattern, int* count);
OMBCOM_API int IsFileExist(const char* path);
OMBCOM_API int DoesFileExist(const char* path);
OMBCOM_API int FlushFile(const char* path);
OMBCOM_API DWORD GetFileSizeByName(const char* path);
OMBCOM_API int GetFileInformationByName(const char* path, BY_HANDLE_FILE_INFORMATION* information);
OMBCOM_API int GetFileTimeByName(const char* path, FILETIME* time);
OMBCOM_API int CompareFileTimeByName(const char* a, const char* b);
OMBCOM_API int nFgets(char* buffer, int length, HFILE file);
OMBCOM_API int ReadFileLine(HANDLE file, char* buffer, int length);
OMBCOM_API int ParseFileLine(char** fields, char* line);

// Profile values under the current user's root\section.
OMBCOM_API char* GetResourceSection(HINSTANCE module, UINT id);
OMBCOM_API char* GetResourceEntry(HINSTANCE module, UINT id);
OMBCOM_API int nGetProfile(HINSTANCE module, UINT sectionId, UINT valueId, int defaultValue, const char* root);
OMBCOM_API int nGetProfileSectionString(HINSTANCE module, const char* section, UINT valueId, int defaultValue,
                                        const char* root);
OMBCOM_API int nWriteProfile(HINSTANCE module, UINT sectionId, UINT valueId, int value, const char* root);
OMBCOM_API double fGetProfile(HINSTANCE module, UINT sectionId, UINT valueId, double defaultValue,
                              const char* root);
OMBCOM_API double fGetProfileSectionString(HINSTANCE module, const char* section, UINT valueId,
                                           double defaultValue, const char* root);
OMBCOM_API int fWriteProfile(HINSTANCE module, UINT sectionId, UINT valueId, double value, const char* root);
OMBCOM_API int bGetProfile(HINSTANCE module, UINT sectionId, UINT valueId, int defaultValue, const char* root);
OMBCOM_API int bGetProfileSectionString(HINSTANCE module, const char* section, UINT valueId, int defaultValue,
                                        const char* root);
OMBCOM_API int bWriteProfile(HINSTANCE module, UINT sectionId, UINT valueId, int flag, const char* root);
OMBCOM_API int bWriteProfileSectionString(HINSTANCE module, const char* section, UINT valueId, int flag,
                                          const char* root);
OMBCOM_API int GetProfile(HINSTANCE module, UINT sectionId, UINT valueId, const char* defaultText, char* buffer,
                          int size, const char* root);
OMBCOM_API int GetProfileSectionString(HINSTANCE module, const char* section, UINT valueId,
                                       const char* defaultText, char* buffer, int size, const char* root);
OMBCOM_API int GetProfileKeyString(HINSTANCE module, UINT sectionId, const char* valueName,
                                   const char* defaultText, char* buffer, int size, const char* root);
OMBCOM_API int GetProfileStrings(const char* section, const char* valueName, const char* defaultText,
                                 char* buffer, int size, const char* root);
OMBCOM_API int WriteProfile(HINSTANCE module, UINT sectionId, UINT valueId, const char* text, const char* root);
OMBCOM_API int WriteProfileStrings(const char* section, const char* valueName, const char* text,
                                   const char* root);
OMBCOM_API int GetRegEnumValue(int mode, HKEY key, const char* root, const char* section, char* name,
                               DWORD nameSize, char* data, DWORD dataSize);
OMBCOM_API int GetRegEnumKey(int mode, HKEY key, const char* root, const char* section, char* name,
                             DWORD nameSize);
OMBCOM_API int RemoveRegKey(const char* subKey, const char* root);
OMBCOM_API int GetWindowInitPosition(HWND window, HINSTANCE module, UINT sectionId, UINT valueId,
                                     const char* root);
OMBCOM_API int WriteWindowInitPosition(HWND window, HINSTANCE module, UINT sectionId, UINT valueId,
                                       const char* root);
OMBCOM_API int SaveWindowStatus(HWND window, const char* root, const char* section, const char* valueName);
OMBCOM_API int LoadWindowStatus(HWND window, const char* root, const char* section, const char* valueName);

// Geometry and windows.
OMBCOM_API void GetScreenRect(RECT* rect);
OMBCOM_API void ClientToScreenRect(HWND window, RECT* rect);
OMBCOM_API void ScreenToClientRect(HWND window, RECT* rect);
OMBCOM_API POINT MAKEPOINT(DWORD value);
OMBCOM_API void MakeRect(RECT* rect, int x1, int y1, int x2, int y2);
OMBCOM_API void NormalizeRect(RECT* rect);
OMBCOM_API int RectInRect(const RECT* outer, const RECT* inner);
OMBCOM_API int CenterOnScreen(HWND window);
OMBCOM_API int CenterOnParentWindow(HWND window);
OMBCOM_API int CascadeOnParentWindow(HWND window);
OMBCOM_API int MoveWindowNear(HWND window, POINT point, int offset);
OMBCOM_API int DrawHalfCaptionBar(HWND window, HDC dc);
OMBCOM_API int DrawMetaResource(HINSTANCE module, HDC dc, int a, int b, int c, int d, UINT id, int erase);
OMBCOM_API int EnumMetaFileProc(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data);
OMBCOM_API HMENU CreateSystemMenu(HWND window);

// Bitmaps and palettes.
OMBCOM_API int GetResBitmapSize(HINSTANCE module, UINT id, int* width, int* height);
OMBCOM_API int GetBitmapSize(HBITMAP bitmap, SIZE* size);
OMBCOM_API HBITMAP DuplicateBitmap(HBITMAP bitmap);
OMBCOM_API HBITMAP CropBitmap(HBITMAP bitmap, const RECT* rect);
OMBCOM_API int DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap, DWORD rop);
OMBCOM_API void TransparentBitBlt(HDC dc, int x, int y, HBITMAP bitmap, COLORREF key);
OMBCOM_API int SetBitmap(HDC dc, int left, int top, int right, int bottom, HBITMAP bitmap);
OMBCOM_API int SetClipboard(HWND window, HBITMAP bitmap, HPALETTE palette);
OMBCOM_API HPALETTE DuplicatePalette(HPALETTE palette);
OMBCOM_API int TptPatBlt(HDC dc, int x, int y, int width, int height, COLORREF color);

// Colour: hsv[0] hue in degrees, hsv[1] saturation, hsv[2] value; rgb
// components from 0 to 1.
OMBCOM_API void HsvToRgb(const double* hsv, double* rgb);
OMBCOM_API void RgbToHsv(const double* rgb, double* hsv);
OMBCOM_API int GetBrightRgb(BYTE red, BYTE green, BYTE blue);

// Sprites.
OMBCOM_API void CreateSprite(HBITMAP mask, SPRITE* sprite);
OMBCOM_API void DestroySprite(SPRITE* sprite);
OMBCOM_API SPRITEPOS* InitSpritePos(SPRITEPOS* position);
OMBCOM_API int DrawSprite(HDC target, SPRITEPOS* position, SPRITE* sprite, HDC background, HBRUSH brush,
                          HPALETTE palette);
OMBCOM_API void MoveSprite(HDC target, int x, int y, SPRITEPOS* position, SPRITE* sprite, HDC background,
                           HBRUSH brush, HPALETTE palette);
OMBCOM_API int HideSprite(HDC target, SPRITEPOS* position, const SIZE* size, HDC background);
OMBCOM_API int CopySprite(HDC target, SPRITEPOS* position, const SIZE* size, HDC background, HPALETTE palette);

// Sound.
OMBCOM_API MCIERROR PlayMciFile(HWND notify, const char* file, const char* deviceType, int* deviceId);
OMBCOM_API MCIERROR PlayWavFile(HWND notify, const char* file, int* deviceId);
OMBCOM_API MCIERROR PlayMciFileFromType(HWND notify, const char* file, UINT deviceType, int* deviceId);
OMBCOM_API MCIERROR StopMciFile(int deviceId);
OMBCOM_API int IsMciInstall(const char* deviceType);
OMBCOM_API int IsMciInstallFromType(UINT deviceType);
OMBCOM_API MCIERROR GetMciDevice(UINT deviceType, char* buffer, UINT size);
OMBCOM_API int GetMciDeviceTypeFromFileName(const char* file, int* deviceType);
OMBCOM_API int MciMsgBox(HWND window, MCIERROR error, const char* caption, UINT type);

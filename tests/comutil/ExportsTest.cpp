// The library exports exactly its 102 functions, by these names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

const char* const kExports[] = {
    // Strings, tables and files.
    "SelectText", "HideDlgItem", "IsBlankField", "ustrtok", "TblSearch", "TblValueSearch", "strcmp2",
    "jstrcmp2", "EditNumeric", "IsIncludeNonBlank", "CutTrailingSpace", "AlphabetUpper", "SetFlagMode",
    "GetFlagMode", "SetExtension", "GetBaseFileName", "GetFileName", "GetExtension", "GetPathName",
    "GetModulePathName", "GetDirectoryEntries", "GetDirectoryEntry", "GetFileNames", "IsFileExist",
    "DoesFileExist", "FlushFile", "GetFileSizeByName", "GetFileInformationByName", "GetFileTimeByName",
    "CompareFileTimeByName", "nFgets", "ReadFileLine", "ParseFileLine",
    // Profile values and window placement.
    "GetResourceSection", "GetResourceEntry", "nGetProfile", "nGetProfileSectionString", "nWriteProfile",
    "fGetProfile", "fGetProfileSectionString", "fWriteProfile", "bGetProfile", "bGetProfileSectionString",
    "bWriteProfile", "bWriteProfileSectionString", "GetProfile", "GetProfileSectionString",
    "GetProfileKeyString", "GetProfileStrings", "WriteProfile", "WriteProfileStrings", "GetRegEnumValue",
    "GetRegEnumKey", "RemoveRegKey", "GetWindowInitPosition", "WriteWindowInitPosition", "SaveWindowStatus",
    "LoadWindowStatus",
    // Windows, bitmaps, sprites, colour and sound.
    "GetScreenRect", "ClientToScreenRect", "ScreenToClientRect", "MAKEPOINT", "MakeRect", "NormalizeRect",
    "RectInRect", "CenterOnScreen", "CenterOnParentWindow", "CascadeOnParentWindow", "MoveWindowNear",
    "DrawHalfCaptionBar", "DrawMetaResource", "CreateSystemMenu", "GetResBitmapSize", "GetBitmapSize",
    "DuplicateBitmap", "CropBitmap", "DrawBitmap", "TransparentBitBlt", "SetBitmap", "SetClipboard",
    "DuplicatePalette", "TptPatBlt", "HsvToRgb", "RgbToHsv", "GetBrightRgb", "CreateSprite", "DestroySprite",
    "InitSpritePos", "DrawSprite", "MoveSprite", "HideSprite", "CopySprite", "PlayMciFile", "PlayWavFile",
    "PlayMciFileFromType", "StopMciFile", "IsMciInstall", "IsMciInstallFromType", "GetMciDevice",
    "GetMciDeviceTypeFromFileName", "MciMsgBox",
    // The metafile enumeration callback.
    "EnumMetaFileProc",
};

TEST(ExportsTest, NmListsExactlyTheLibrarysFunctions)
{
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    ASSERT_EQ(expected.size(), 102u);
    const std::string command = std::string("nm -D --defined-only ") + OMBCOM_LIBRARY_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> found;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char address[64];
        char kind[8];
        char name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) {
            found.insert(name);
        }
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(found, expected);
}

}  // namespace

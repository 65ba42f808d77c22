// The texts of the image file library's dialogs, in the chain of string
// tables from the moment the library is loaded.
#include "IoDialogResource.h"
#include "StringTable.h"

namespace {

const StringTableEntry kStrings[] = {
    {3100, "全てのﾌｧｲﾙ(*.*)|*.*|"},
    {3101, "Bitranﾌｧｲﾙ(*.ccd;*.drk;*.flt;*.fdk)|*.ccd;*.drk;*.flt;*.fdk|"},
    {3102, "FITSﾌｧｲﾙ(*.fts;*.fit;*.fits)|*.fts;*.fit;*.fits|"},
    {3103, "JPEGﾌｧｲﾙ(*.jpg;*.jpeg)|*.jpg;*.jpeg|Mutohﾌｧｲﾙ(*.mtf;*.bin)|*.mtf;*.bin|"},
    {3104, "SBIGﾌｧｲﾙ(*.st*;*.sbig)|*.st*;*.sbig|TIFFﾌｧｲﾙ(*.tif;*.tiff)|*.tif;*.tiff||"},
    {3105, "FITSﾌｧｲﾙ(*.fts)|*.fts;*.*|"},
    {3106, "Mutoh MTFﾌｧｲﾙ(*.mtf)|*.mtf;*.*|Mutoh BINﾌｧｲﾙ(*.bin)|*.bin;*.*|"},
    {3107, "SBIGﾌｧｲﾙ(*.st7)|*.st7;*.*|"},
    {3108, "TIFFﾌｧｲﾙ(*.tif)|*.tif;*.*|JPEGﾌｧｲﾙ(*.jpg)|*.jpg;*.*|"},
    {3109, "Bitranﾌｧｲﾙ(*.ccd)|*.ccd;*.*||"},
    {3110, "FITSﾌｧｲﾙ(*.fts)|*.fts;*.fit;*.fits|"},
    {3111, "Mutoh MTFﾌｧｲﾙ(*.mtf)|*.mtf|"},
    {3112, "Mutoh BINﾌｧｲﾙ(*.bin)|*.bin|"},
    {3113, "SBIGﾌｧｲﾙ(*.st4;*.st5;*.st6;*.st7;*.st8;*.st9)|*.st4;*.st5;*.st6;*.st7;*.st8;*.st9|"},
    {3114, "|"},
    {3138, "FITSﾌｧｲﾙ 符号なし整数(*.fts;*.fit;*.fits)|*.fts;*.fit;*.fits|全てのﾌｧｲﾙ(*.*)|*.*||"},
};

const CStringTableRegistration registration(kStrings);

}  // namespace

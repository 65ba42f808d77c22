// The value forms of the chart engine's statements: how a value is written
// after " = " and how the engine writes a value into a query's reply.
//
//   flag        TRUE, FALSE (any case)
//   number      a decimal number ("12", "-0.5", "1.25e-3"); an integer
//               property takes a whole number
//   file        a path between double quotation marks; "" is no file
//   colour      RGB(red,green,blue), each 0..255
//   position    Eqt(hours,degrees) (J2000), Hrz(azimuth,altitude),
//               Ecl(longitude,latitude), Gal(longitude,latitude), degrees;
//               "*" in place of a coordinate keeps its present value
//   time        JST(year,month,day,hour,minute,second), civil time UTC+9
//   view mode   Mode(EQT), Mode(HRZ), Mode(ECL), Mode(GAL)
//   name        one of the property's own words (a projection's name)
//
// Parsing is strict: blanks around the parts are allowed, anything else
// that does not fit refuses the value, and a refused value changes nothing.
// Numbers are read and written in the C locale; a reply writes a number
// with up to fifteen significant digits (as %.15g does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class OmbKind {
    Bool,
    Int,
    Double,
    File,
    Text,      // read-only texts: names, identifiers, object paths
    Color,     // COLORREF 0x00BBGGRR
    Position,
    Time,
    Mode,
    Name,
};

enum class OmbSystem { Eqt, Hrz, Ecl, Gal };

struct OmbPosition {
    OmbSystem system = OmbSystem::Eqt;
    double a = 0.0;  // first coordinate: hours for Eqt, else degrees
    double b = 0.0;  // second coordinate, degrees
    bool hasA = true;  // false: "*" keeps the present value
    bool hasB = true;
};

struct OmbCivilTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

struct OmbValue {
    OmbKind kind = OmbKind::Bool;
    bool flag = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;  // File, Text, Name, Mode (the word inside Mode(...))
    std::uint32_t color = 0;
    OmbPosition position;
    OmbCivilTime time;

    static OmbValue Flag(bool v);
    static OmbValue Integer(std::int64_t v);
    static OmbValue Number(double v);
    static OmbValue FileName(std::string path);
    static OmbValue Label(std::string text);
    static OmbValue Colour(std::uint32_t colorref);
    static OmbValue Place(OmbPosition p);
    static OmbValue Civil(OmbCivilTime t);
    static OmbValue ModeWord(std::string word);
    static OmbValue NameWord(std::string word);
};

constexpr std::uint32_t OmbRgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r & 0xFF) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
           (static_cast<std::uint32_t>(b & 0xFF) << 16);
}

// Reads text as a value of kind; names lists the words of a Name property
// (matched without case; the value takes the listed spelling). False when
// the text is not a value of that kind.
bool OmbParseValue(OmbKind kind, std::string_view text, const std::vector<std::string>* names, OmbValue& out);

// Single forms, for callers that know what they expect.
bool OmbParseFlag(std::string_view text, bool& out);
bool OmbParseNumber(std::string_view text, double& out);
bool OmbParseInteger(std::string_view text, std::int64_t& out);
bool OmbParseColor(std::string_view text, std::uint32_t& out);
bool OmbParseFile(std::string_view text, std::string& out);

// The reply text of a value: flags TRUE/FALSE, numbers to fifteen digits, colours RGB(r,g,b), files and texts as they stand, positions
// Eqt(...) and so on, times JST(...), modes Mode(...).
std::string OmbFormatReply(const OmbValue& value);
// The value as it stands after " = " in a statement that sets it again:
// like the reply, but a file between quotation marks.
std::string OmbFormatStatement(const OmbValue& value);
// A double with up to fifteen significant digits (C locale).
std::string OmbFormatNumber(double v);

// ASCII case folding and comparison, as the statement words use them.
std::string OmbLower(std::string_view text);
bool OmbSameWord(std::string_view a, std::string_view b);
std::string_view OmbTrim(std::string_view text);

// The names of identified objects. A name becomes the object's folder
// under the job's output folder and, through its designation field,
// columns 1-12 of every observation line written for the object; so a name
// is plain ASCII letters and digits (never a separator, a dot or a byte of
// a multi-byte character) and must fit the field the reports give it.
//
// Kinds of names (with the personal code of the job, "ABC" say):
// - automatic: the personal code followed by at least one character, all
//   digits ("ABC007"), made with "%s%03d";
// - numbered: one capital letter followed by digits, or digits only (a
//   packed or plain minor-planet number, "A0001", "12345");
// - any other name the user gives.
#pragma once

#include "CString.h"

class IdentifyNames {
public:
    static constexpr int kMaxNameLength = 15;

    // One capital A-Z followed by zero or more digits, or digits only; an
    // empty text is not numbered.
    static int IsNumberedName(const char* text);
    // The personal code followed by at least one character, all digits;
    // never with an empty personal code.
    static int IsAutoName(const char* name, const char* personalCode);
    static CString MakeAutoName(const char* personalCode, int number);
    // 1 to 15 characters, each an ASCII letter or digit.
    static int IsValidName(const char* name);
    // The same for a sized text: a NUL inside it makes it invalid.
    static int IsValidName(const CString& name);

    // The group of a name in the combined report: 0 automatic, 1 other,
    // 2 numbered.
    static int GetGroup(const char* name, const char* personalCode);

    // The designation field (12 columns) of the observation lines of an
    // object of this name and type ('C' comet, anything else a minor
    // planet):
    // - a minor planet: a numbered name in columns 1-12, any other in 6-12;
    // - a comet: a name that begins with a digit in columns 1-12, an
    //   automatic name in 6-12, any other in 5-12.
    static CString DesignationField(const char* name, char type, const char* personalCode);
    // How many characters of the name that field holds.
    static int DesignationWidth(const char* name, char type, const char* personalCode);
};

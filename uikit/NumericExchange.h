// Numeric edit fields of the dialogs: exchange functions that filter what
// the user types (digits, one point, a leading sign) and keep the caret
// where it was, so a dialog may run them on every change of the field.
// Numbers are formatted and read in the C locale.
#pragma once

#include "CDataExchange.h"
#include "CString.h"
#include "Win32Types.h"

// Removes the zeros at the end of a text that holds a point, then a point
// left at the end: "1.500000" gives "1.5", "2.000000" gives "2"; a text
// without a point ("100") is left alone.
void StripZero(char* text);

// Keeps what may stand in a number field and drops the rest: a sign only
// first (when allowSign), a point only once (when allowPoint), digits, and
// no second zero directly after a leading zero. Nonzero when something was
// dropped.
int FilterNumericText(CString& text, int allowPoint, int allowSign);

// The edit control's integer. The first exchange with a new maxLength sets
// that limit and the text "0". Save direction: the text is filtered (no
// point; a sign only with allowNegative) and read; without allowNegative a
// negative value becomes 0. Load direction: the value is written as "%d"
// unless the text already reads as that value, in which case the text is
// only filtered.
void DDX_Int(CDataExchange* pDX, int id, int& value, int allowNegative, UINT maxLength);
// DDX_Int without negatives.
void DDX_Uint(CDataExchange* pDX, int id, UINT& value, UINT maxLength);
// As DDX_Int with one point allowed; the value is written as "%f" without
// trailing zeros. Without allowNegative a value that is not >= 0 becomes 0.
void DDX_Double(CDataExchange* pDX, int id, double& value, int allowNegative, UINT maxLength);
// The text limit is set every time; save direction reads the text as a
// number without filtering, load direction writes the value in format.
void DDX_DoubleFmt(CDataExchange* pDX, int id, double& value, const char* format, UINT maxLength);

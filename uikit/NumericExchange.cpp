#include "NumericExchange.h"

#include "CEdit.h"
#include "CLocale.h"
#include "CWnd.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

// The text read from a field: at most 256 characters.
constexpr int kTextBuffer = 257;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// atoi in the C locale, held to the range of int.
int ToInt(const char* text)
{
    const long v = clocale_io::StrToL(text, nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

CEdit* PrepareEdit(CDataExchange* pDX, int id)
{
    auto* edit = dynamic_cast<CEdit*>(pDX->PrepareEditCtrl(id));
    if (!edit) {
        pDX->Fail();
    }
    return edit;
}

CString ReadText(const CEdit* edit)
{
    char buffer[kTextBuffer] = {};
    edit->GetWindowText(buffer, kTextBuffer);
    return CString(buffer);
}

// The common part of the integer and the decimal field: limit, filtering
// in both directions and the caret. parse reads a filtered text; format
// writes the value; clampNegative applies the field's sign rule.
template <typename T, typename Parse, typename Format, typename Clamp>
void ExchangeNumber(CDataExchange* pDX, int id, T& value, int allowPoint, int allowSign, UINT maxLength,
                    Parse parse, Format format, Clamp clampNegative)
{
    CEdit* edit = PrepareEdit(pDX, id);
    if (edit->GetLimitText() != maxLength) {
        edit->SetLimitText(maxLength);
        edit->SetWindowText("0");
    }
    int selStart = 0;
    int selEnd = 0;
    edit->GetSel(selStart, selEnd);

    CString text = ReadText(edit);
    if (pDX->m_bSaveAndValidate) {
        if (FilterNumericText(text, allowPoint, allowSign)) {
            edit->SetWindowText(text);
        }
        value = clampNegative(parse(text.GetString()));
    } else {
        value = clampNegative(value);
        if (value != parse(text.GetString())) {
            edit->SetWindowText(format(value).c_str());
        } else if (FilterNumericText(text, allowPoint, allowSign)) {
            edit->SetWindowText(text);
        }
    }
    edit->SetSel(selStart, selEnd);
}

}  // namespace

void StripZero(char* text)
{
    if (!text || !std::strchr(text, '.')) {
        return;
    }
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0') {
        text[--n] = '\0';
    }
    if (n > 0 && text[n - 1] == '.') {
        text[--n] = '\0';
    }
}

int FilterNumericText(CString& text, int allowPoint, int allowSign)
{
    const std::string& in = text.str();
    if (in.empty()) {
        return 0;
    }
    std::string out;
    bool changed = false;
    bool pointSeen = false;
    std::size_t i = 0;
    const char first = in[0];
    if ((first == '+' || first == '-') && allowSign) {
        out += first;
        i = 1;
    } else if (first == '.' && allowPoint) {
        out += first;
        pointSeen = true;
        i = 1;
    } else if (first == '0') {
        out += first;
        i = 1;
        while (i < in.size() && in[i] == '0') {
            changed = true;
            ++i;
        }
    } else if (first >= '1' && first <= '9') {
        out += first;
        i = 1;
    } else {
        // Dropped; the scan below looks at it again and drops it for good.
        changed = true;
    }
    for (; i < in.size(); ++i) {
        const char c = in[i];
        if (IsDigit(c)) {
            out += c;
        } else if (c == '.' && allowPoint && !pointSeen) {
            out += c;
            pointSeen = true;
        } else {
            changed = true;
        }
    }
    if (changed) {
        text = out;
    }
    return changed ? 1 : 0;
}

void DDX_Int(CDataExchange* pDX, int id, int& value, int allowNegative, UINT maxLength)
{
    ExchangeNumber(
        pDX, id, value, FALSE, allowNegative, maxLength, [](const char* t) { return ToInt(t); },
        [](int v) { return clocale_io::Format("%d", v); },
        [allowNegative](int v) { return (!allowNegative && v < 0) ? 0 : v; });
}

void DDX_Uint(CDataExchange* pDX, int id, UINT& value, UINT maxLength)
{
    int copy = static_cast<int>(value);
    DDX_Int(pDX, id, copy, FALSE, maxLength);
    value = static_cast<UINT>(copy < 0 ? 0 : copy);
}

void DDX_Double(CDataExchange* pDX, int id, double& value, int allowNegative, UINT maxLength)
{
    ExchangeNumber(
        pDX, id, value, TRUE, allowNegative, maxLength, [](const char* t) { return clocale_io::AtoF(t); },
        [](double v) {
            std::string s = clocale_io::Format("%f", v);
            StripZero(s.data());
            s.resize(std::strlen(s.c_str()));
            return s;
        },
        [allowNegative](double v) { return (!allowNegative && !(v >= 0)) ? 0.0 : v; });
}

void DDX_DoubleFmt(CDataExchange* pDX, int id, double& value, const char* format, UINT maxLength)
{
    CEdit* edit = PrepareEdit(pDX, id);
    edit->SetLimitText(maxLength);
    if (pDX->m_bSaveAndValidate) {
        value = clocale_io::AtoF(ReadText(edit).GetString());
    } else {
        edit->SetWindowText(clocale_io::Format(format ? format : "%f", value).c_str());
    }
}

// Dialog items, text, tables and flags.
#include "OmbCom.h"

#include "CWnd.h"
#include "Cp932.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

QWidget* DialogItemWidget(HWND dialog, int id, CWnd** item = nullptr)
{
    CWnd* window = CWnd::FromHandle(dialog);
    CWnd* control = window ? window->GetDlgItem(id) : nullptr;
    if (item) {
        *item = control;
    }
    return control ? control->GetWidget() : nullptr;
}

bool IsBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The tokeniser's state: the cursor in the text and whether it has ended.
struct Tokeniser {
    char* cursor = nullptr;
    bool ended = true;
};

Tokeniser& TokeniserState()
{
    static Tokeniser state;
    return state;
}

// A character code for comparison: a double-byte character as lead x 256 +
// trail, hiragana taken as its katakana form.
unsigned int CompareCode(const char* p, int length)
{
    const auto lead = static_cast<unsigned char>(p[0]);
    if (length == 1) {
        return lead;
    }
    unsigned int code = lead * 256u + static_cast<unsigned char>(p[1]);
    if (code >= 0x829F && code <= 0x82F1) {
        code += (code >= 0x82DE) ? 0xA2 : 0xA1;
    }
    return code;
}

}  // namespace

OMBCOM_API LRESULT SelectText(HWND dialog, int id)
{
    QWidget* w = DialogItemWidget(dialog, id);
    if (!w) {
        return 0;
    }
    w->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) {
        combo->lineEdit()->selectAll();
    } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
        text->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->selectAll();
    } else {
        return 0;
    }
    return 1;
}

OMBCOM_API int HideDlgItem(HWND dialog, int id)
{
    CWnd* item = nullptr;
    DialogItemWidget(dialog, id, &item);
    if (!item) {
        return 0;
    }
    item->EnableWindow(FALSE);
    item->ShowWindow(SW_HIDE);
    return 1;
}

OMBCOM_API int IsBlankField(HWND dialog, int id)
{
    char text[1025] = "";
    if (CWnd* window = CWnd::FromHandle(dialog)) {
        window->GetDlgItemText(id, text, static_cast<int>(sizeof text));
    }
    return IsIncludeNonBlank(text) ? 0 : 1;
}

OMBCOM_API char* ustrtok(char* text, int flag)
{
    Tokeniser& state = TokeniserState();
    char* p;
    if (text) {
        p = text;
        while (IsBlankOrTab(*p)) {
            ++p;
        }
        state.ended = false;
    } else {
        if (state.ended || !state.cursor) {
            return nullptr;
        }
        p = state.cursor;
    }
    char* token = p;
    bool seen = false;  // a character of the token has been met
    for (;;) {
        const char c = *p;
        if (c == '\0' || c == '\r') {
            state.ended = true;
            state.cursor = p;
            return token;
        }
        const int length = cp932::CharLength(p);
        if (length == 2) {
            if (!seen && static_cast<unsigned char>(p[0]) == 0x81 && static_cast<unsigned char>(p[1]) == 0x40) {
                p += 2;
                token = p;
                continue;
            }
            seen = true;
            p += 2;
            continue;
        }
        if (!seen && IsBlankOrTab(c)) {
            token = ++p;
            continue;
        }
        if (c == '"') {
            token = ++p;
            while (*p != '\0' && *p != '"') {
                p += cp932::CharLength(p);
            }
            if (*p == '\0') {
                state.ended = true;
                state.cursor = p;
                return token;
            }
            *p++ = '\0';
            // What follows up to the next separator is passed over.
            seen = true;
            continue;
        }
        if (IsBlankOrTab(c)) {
            *p++ = '\0';
            if (flag) {
                while (*p == ' ') {
                    ++p;
                }
                if (*p == ',') {
                    ++p;
                }
            }
            state.cursor = p;
            return token;
        }
        if (c == ',') {
            *p++ = '\0';
            state.cursor = p;
            return token;
        }
        seen = true;
        ++p;
    }
}

OMBCOM_API int TblSearch(char* text, const KEYWORD* table, int* value)
{
    if (!text || !table) {
        return 0;
    }
    cp932::UpperInPlace(text);
    for (const KEYWORD* k = table; k->name; ++k) {
        if (std::strcmp(k->name, text) == 0) {
            if (value) {
                *value = k->value;
            }
            return 1;
        }
    }
    return 0;
}

OMBCOM_API char* TblValueSearch(const KEYWORD* table, int value)
{
    for (const KEYWORD* k = table; k && k->name; ++k) {
        if (k->value == value) {
            return k->name;
        }
    }
    return nullptr;
}

OMBCOM_API int strcmp2(const char* upper, char* text)
{
    if (!upper || !text) {
        return 0;
    }
    cp932::UpperInPlace(text);
    return std::strcmp(upper, text) == 0 ? 1 : 0;
}

OMBCOM_API int jstrcmp2(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    const char* p = a;
    const char* q = b;
    while (*p && *q) {
        const int lp = cp932::CharLength(p);
        const int lq = cp932::CharLength(q);
        const unsigned int cp = CompareCode(p, lp);
        const unsigned int cq = CompareCode(q, lq);
        if (cp != cq) {
            return cp < cq ? -1 : 1;
        }
        p += lp;
        q += lq;
    }
    const std::size_t na = std::strlen(a);
    const std::size_t nb = std::strlen(b);
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

OMBCOM_API char* EditNumeric(unsigned long number, char* buffer)
{
    if (!buffer) {
        return nullptr;
    }
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lu", number);
    // At most 20 digits and 6 commas: 27 bytes with the zero.
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            buffer[out++] = ',';
        }
        buffer[out++] = digits[i];
    }
    buffer[out] = '\0';
    return buffer;
}

OMBCOM_API int IsIncludeNonBlank(const char* text)
{
    for (const char* p = text; p && *p; ++p) {
        if (*p != ' ') {
            return 1;
        }
    }
    return 0;
}

OMBCOM_API void CutTrailingSpace(char* text)
{
    if (!text) {
        return;
    }
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') {
        text[--n] = '\0';
    }
}

OMBCOM_API void AlphabetUpper(char* text)
{
    cp932::UpperInPlace(text);
}

OMBCOM_API BYTE SetFlagMode(BYTE flags, BYTE mask, int mode)
{
    switch (mode) {
    case 0:
        return static_cast<BYTE>(flags & ~mask);
    case 1:
        return static_cast<BYTE>(flags | mask);
    case 2:
        return (flags & mask) ? static_cast<BYTE>(flags & ~mask) : static_cast<BYTE>(flags | mask);
    default:
        return flags;
    }
}

OMBCOM_API int GetFlagMode(BYTE flags, BYTE mask)
{
    return (flags & mask) ? 1 : 0;
}

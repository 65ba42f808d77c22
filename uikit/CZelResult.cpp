#include "CZelResult.h"

#include "CLocale.h"
#include "PrivateProfile.h"
#include "ZelProfile.h"

#include <algorithm>
#include <vector>

// --- CZelSearchResultItem ----------------------------------------------------------

CZelSearchResultItem::CZelSearchResultItem() = default;

CZelSearchResultItem::~CZelSearchResultItem() = default;

bool CZelSearchResultItem::operator==(const CZelSearchResultItem& other) const
{
    return m_Shift.fcx == other.m_Shift.fcx && m_Shift.fcy == other.m_Shift.fcy && m_Pos.fx == other.m_Pos.fx &&
           m_Pos.fy == other.m_Pos.fy;
}

void CZelSearchResultItem::UpdateValue(const CString& file, const CString& section, const CString& key, int save)
{
    if (save) {
        CString text;
        text.Format("%d, %.1f, %.1f, %.1f, %.1f, %d, %5.2f, %d, %d", m_Number, m_Shift.fcx, m_Shift.fcy, m_Pos.fx,
                    m_Pos.fy, m_Peak, m_Extent, m_Condensation, m_Count);
        WritePrivateProfileString(section, key, text, file);
        return;
    }
    *this = CZelSearchResultItem();
    const std::vector<CString> pieces =
        SplitProfileList(GetProfileText(file, section, key, "0, 0.0, 0.0, 0.0, 0.0, 0, 0.0, -1, 0"));
    const auto piece = [&pieces](std::size_t k) -> const CString* {
        return k < pieces.size() ? &pieces[k] : nullptr;
    };
    if (const CString* p = piece(0)) {
        m_Number = clocale_io::AtoI(*p);
    }
    double sx = 0.0, sy = 0.0, px = 0.0, py = 0.0;
    if (const CString* p = piece(1)) {
        sx = clocale_io::AtoF(*p);
    }
    if (const CString* p = piece(2)) {
        sy = clocale_io::AtoF(*p);
    }
    if (const CString* p = piece(3)) {
        px = clocale_io::AtoF(*p);
    }
    if (const CString* p = piece(4)) {
        py = clocale_io::AtoF(*p);
    }
    m_Shift.Set(sx, sy);
    m_Pos.Set(px, py);
    if (const CString* p = piece(5)) {
        m_Peak = clocale_io::AtoI(*p);
    }
    if (const CString* p = piece(6)) {
        m_Extent = clocale_io::AtoF(*p);
    }
    if (const CString* p = piece(7)) {
        m_Condensation = clocale_io::AtoI(*p);
    }
    if (const CString* p = piece(8)) {
        m_Count = clocale_io::AtoI(*p);
    }
}

// --- CZelResult ----------------------------------------------------------------------

CZelResult::CZelResult(const CZelResult& other) : CArray<CZelSearchResultItem>()
{
    Copy(other);
}

CZelResult& CZelResult::operator=(const CZelResult& other)
{
    Copy(other);
    return *this;
}

CZelResult::~CZelResult() = default;

int CZelResult::Update(const CString& file, const CString& section, int save)
{
    const char* f = file;
    const char* s = section;
    // One read or one write of the file, whole.
    CZelProfileSave batch(f);
    if (save) {
        DeleteProfileSection(f, s);
        int count = GetSize();
        UpdateProfileInt(f, s, "Count", 0, count, 1);
        for (int i = 0; i < GetSize(); ++i) {
            CString key;
            key.Format("Object%03d", i + 1);
            ElementAt(i).UpdateValue(file, section, key, 1);
        }
        return batch.Commit();
    }
    RemoveAll();
    SetSize(ReadProfileListCount(f, s, "Object"));
    for (int i = 0; i < GetSize(); ++i) {
        CString key;
        key.Format("Object%03d", i + 1);
        ElementAt(i).UpdateValue(file, section, key, 0);
    }
    return 1;
}

void CZelResult::SortByPeak(CompareFunc compare)
{
    if (!compare) {
        compare = &CZelResult::Compare;
    }
    std::stable_sort(begin(), end(), [compare](const CZelSearchResultItem& a, const CZelSearchResultItem& b) {
        return compare(a, b) < 0;
    });
}

int CZelResult::Compare(const CZelSearchResultItem& a, const CZelSearchResultItem& b)
{
    if (a.m_Peak > b.m_Peak) {
        return -1;
    }
    return a.m_Peak < b.m_Peak ? 1 : 0;
}

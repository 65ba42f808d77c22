/*
 * Loads the observatory table and answers look-ups by code. LoadObsCodes cuts each line into
 * columns and stores it through Entry, which appends to records_ and points byCode_ at the new
 * record. FindObsCode goes through that map, and SetObserver uses it with SiteVector to turn a
 * code into a position. Record pointers handed out stay valid until RemoveAll or another load
 * empties the table.
 */
#include "CObsCodeTable.h"
#include "DataFolder.h"
#include "OutsideFile.h"

#include "AngleMath.h"
#include "AstroTime.h"
#include "FixedField.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kOwnCode = "247";

// Columns first..last (1-based) of a line; columns past its end are blanks.
std::string Columns(const std::string& line, std::size_t first, std::size_t last)
{
    // Columns 5 to 13 of a 10-character line give its last 6 characters and 3 blanks. The test
    // keeps substr from throwing on a start past the end.
    std::string s = first <= line.size() ? line.substr(first - 1, last - first + 1) : std::string();
    s.resize(last - first + 1, ' ');
    return s;
}

// Copies at most size - 1 bytes of a UTF-8 text, not splitting a
// character, and terminates it.
void CopyName(char* dest, std::size_t size, const std::string& src)
{
    // With room for 63 bytes and a two-byte character at offsets 62 and 63, src[63] is a
    // continuation byte, so n drops to 62 and the whole character is left out.
    std::size_t n = std::min(src.size(), size - 1);
    if (n < src.size()) {
        // Back up over continuation bytes of a character cut in two.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(dest, src.data(), n);
    dest[n] = '\0';
}

}  // namespace

CString CObsCodeTable::DefaultFilePath()
{
    return FindProgramDataFile("VarkolinPro", kFileName);
}

void CObsCodeTable::RemoveAll()
{
    byCode_.clear();
    records_.clear();
}

tagOBSCODE& CObsCodeTable::Entry(const std::string& code)
{
    records_.push_back(tagOBSCODE{});
    tagOBSCODE& r = records_.back();
    CopyFixed(r.code, code.c_str(), 3);
    // A repeated code now leads to its newest record. The key is read back from r.code, so it has
    // passed through CopyFixed just like the key in FindObsCode.
    byCode_[r.code] = &r;
    return r;
}

CString CObsCodeTable::UserFilePath()
{
    CString folder = GetUserDataFolder("VarkolinPro");
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/') {
        folder += "/";
    }
    return folder + kFileName;
}

int CObsCodeTable::LoadObsCodes(const char* path)
{
    RemoveAll();
    path_ = path ? path : "";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(outside_file::OpenStream(path), &std::fclose);
    if (!file) {
        return 0;
    }
    std::string line;
    int read = 0;
    while ((read = ReadTextLine(file.get(), line)) > 0) {
        tagOBSCODE& r = Entry(Columns(line, 1, 3));
        r.longitude = ParseFixedDouble(Columns(line, 5, 13).c_str(), 9);
        r.rhoCos = ParseFixedDouble(Columns(line, 14, 21).c_str(), 8);
        r.rhoSin = ParseFixedDouble(Columns(line, 22, 30).c_str(), 9);
        CopyName(r.name, sizeof r.name, line.size() > 30 ? line.substr(30) : std::string());
    }
    if (read < 0) {
        // A read error also drops the lines already stored, so no partial table remains.
        RemoveAll();
        return 0;
    }
    if (byCode_.find(kOwnCode) == byCode_.end()) {
        tagOBSCODE& r = Entry(kOwnCode);
        CopyName(r.name, sizeof r.name, "Roving Observer");
    }
    return 1;
}

void CObsCodeTable::SetOwnSite(const tagSITE& site)
{
    auto it = byCode_.find(kOwnCode);
    // An existing record is changed in place: pointers from FindObsCode see the new site, and the
    // name stays.
    tagOBSCODE& r = it != byCode_.end() ? *it->second : Entry(kOwnCode);
    r.longitude = site.longitude;
    SiteParallax(site, &r.rhoCos, &r.rhoSin);
}

const tagOBSCODE* CObsCodeTable::FindObsCode(const char* code) const
{
    if (code == nullptr) {
        return nullptr;
    }
    char key[4];
    CopyFixed(key, code, 3);
    const auto it = byCode_.find(std::strcmp(key, "XXX") == 0 ? std::string(kOwnCode) : std::string(key));
    return it == byCode_.end() ? nullptr : it->second;
}

void CObsCodeTable::SiteVector(const tagOBSCODE& record, double jdUtc, double out[3])
{
    GeocentricSite(jdUtc, record.longitude, record.rhoCos, record.rhoSin, out);
    for (int k = 0; k < 3; ++k) {
        out[k] = -out[k];
    }
}

void CObsCodeTable::SetObserver(tagATIME& t, const char* code, double jdUtc) const
{
    if (const tagOBSCODE* r = FindObsCode(code)) {
        SiteVector(*r, jdUtc, t.observer);
        // SiteVector gives the negated position, so the sign is turned back here.
        for (double& v : t.observer) {
            v = -v;
        }
    }
    // The longitude comes from t, so this works for an unknown code too.
    t.sidereal = LocalRotationAngle(jdUtc, t.longitude);
}

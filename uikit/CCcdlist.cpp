/*
 * Reads camera records from a comma-separated text file, one at a time. Open gets the stream, then
 * ReadNext hands lines to ParseLine, which overwrites the fields behind the getters, so a caller
 * copies what it needs before the next call. A short line closes the stream, while the end of the
 * file leaves it open until Close, another Open or the destructor.
 */
#include "CCcdlist.h"

#include "CLocale.h"
#include "DataFolder.h"
#include "OutsideFile.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kListName = "PYMCCD";
constexpr const char* kListExtension = "TXT";
constexpr int kFieldCount = 11;

std::string Trimmed(const std::string& s)
{
    const char* blanks = " \t";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// One whole line without its line end; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line)
{
    line.clear();
    // A line longer than 511 characters arrives in pieces, which are joined until one ends in
    // '\n'.
    char buffer[512];
    bool any = false;
    while (std::fgets(buffer, sizeof buffer, file)) {
        any = true;
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            break;
        }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    // An empty line gives true with empty text, which tells it from the end of the file.
    return any;
}

}  // namespace

CCcdlist::CCcdlist() : m_strPath(GetProgramFolder() + kListName + "." + kListExtension) {}

CCcdlist::CCcdlist(const char* path)
    : m_strPath(path ? CString(path) : GetProgramFolder() + kListName + "." + kListExtension)
{
}

CCcdlist::~CCcdlist()
{
    Close();
}

CString CCcdlist::GetProgramFolder()
{
    return ::GetProgramFolder();
}

int CCcdlist::Open()
{
    // Reopening starts again at the first line, and the earlier stream is not leaked.
    Close();
    if (m_strPath.IsEmpty()) {
        return 0;
    }
    m_pFile = outside_file::OpenStream(m_strPath.GetString());
    return m_pFile ? 1 : 0;
}

void CCcdlist::Close()
{
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

int CCcdlist::ReadNext()
{
    if (!m_pFile) {
        return 0;
    }
    // Comment lines are passed over; the first other line is the next
    // camera, and one of fewer than eleven fields ends the list.
    std::string line;
    while (ReadLine(m_pFile, line)) {
        // Only the first character counts: " #" with a leading blank goes to ParseLine.
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        if (!ParseLine(line.c_str())) {
            Close();
            return 0;
        }
        m_strLine = line;
        return 1;
    }
    return 0;
}

int CCcdlist::ParseLine(const char* line)
{
    std::vector<std::string> fields;
    std::string text = line ? line : "";
    // The added comma ends the last field too: "a,b" becomes "a,b," and gives two fields.
    text += ',';
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos && fields.size() < kFieldCount;
         comma = text.find(',', start)) {
        fields.push_back(Trimmed(text.substr(start, comma - start)));
        start = comma + 1;
    }
    // Leaving before the first assignment keeps the previous camera whole.
    if (fields.size() < kFieldCount) {
        return 0;
    }
    m_strMaker = fields[0];
    m_strModel = fields[1];
    m_nBinning = clocale_io::AtoI(fields[2].c_str());
    m_dChipW = clocale_io::AtoF(fields[3].c_str());
    m_dChipH = clocale_io::AtoF(fields[4].c_str());
    m_dPixelW = clocale_io::AtoF(fields[5].c_str());
    m_dPixelH = clocale_io::AtoF(fields[6].c_str());
    m_nPixelX = clocale_io::AtoI(fields[7].c_str());
    m_nPixelY = clocale_io::AtoI(fields[8].c_str());
    m_dAdu = clocale_io::AtoF(fields[9].c_str());
    m_dNoise = clocale_io::AtoF(fields[10].c_str());
    return 1;
}

// The project folder: making it, and renaming a whole search.
#include "CZelFile.h"

#include "AtomicFile.h"
#include "COmbImageIO.h"
#include "CZelNames.h"
#include "FileGate.h"
#include "SecondSearchFiles.h"
#include "ZelFileOps.h"
#include "ZelProfile.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The existing entry of folder named name in any case, else folder/name.
CString Child(const CString& folder, const CString& name)
{
    const CString found = ZelFindNoCase(folder, name);
    return found.IsEmpty() ? ZelJoinPath(folder, name) : found;
}

bool MakeFolder(const CString& path)
{
    return file_gate::MakeFolder(path.str());
}

// The lines of a text file without their endings, and the ending its lines
// use (that of its first line; CR LF when no line has one).
struct TextLines {
    std::vector<std::string> lines;
    std::string eol = "\r\n";
};

TextLines SplitLines(const std::string& bytes)
{
    TextLines text;
    bool eolKnown = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t nl = bytes.find('\n', start);
        if (nl == std::string::npos) {
            text.lines.push_back(bytes.substr(start));
            break;
        }
        std::size_t end = nl;
        const bool crlf = end > start && bytes[end - 1] == '\r';
        if (crlf) {
            --end;
        }
        if (!eolKnown) {
            text.eol = crlf ? "\r\n" : "\n";
            eolKnown = true;
        }
        text.lines.push_back(bytes.substr(start, end - start));
        start = nl + 1;
    }
    return text;
}

bool IsSeparatorLine(const std::string& line)
{
    return line.size() >= 10 && ZelSameName(line.substr(0, 10), "----------");
}

// Rewrites folder/fileName line by line; the new text replaces the file in
// one step (CAtomicFile), so a link standing at its name is replaced, not
// written through.
template <typename Rewrite>
int RewriteLines(const char* fileName, const CString& folder, Rewrite rewrite)
{
    if (!fileName || !CZelNames::IsValidFileName(fileName)) {
        return 0;
    }
    const CString path = ZelJoinPath(folder, fileName);
    std::string bytes;
    if (!ZelReadFile(path, bytes)) {
        return 1;  // nothing to rename
    }
    const TextLines text = SplitLines(bytes);
    std::string out;
    out.reserve(bytes.size() + text.lines.size() * 8);
    for (const std::string& line : text.lines) {
        out += rewrite(line);
        out += text.eol;
    }
    return CAtomicFile::Replace(path, out) ? 1 : 0;
}

// The folder a path names, resolved (links followed, "." and ".."
// folded); empty when it does not exist.
std::string Resolved(const std::string& path)
{
    char* real = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (!real) {
        return std::string();
    }
    std::string s = real;
    std::free(real);
    return s;
}

// The folder above a path given with either separator; "." when it has none.
std::string ParentOf(const CString& path)
{
    std::string s = path.str();
    std::replace(s.begin(), s.end(), '\\', '/');
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : s.substr(0, slash);
}

// A search renamed stays in the folder that holds it: the new folder's
// parent, resolved as a whole, must be the old folder's parent.
bool StaysBeside(const CString& oldFolder, const CString& newFolder)
{
    const std::string root = Resolved(ParentOf(oldFolder));
    return !root.empty() && Resolved(ParentOf(newFolder)) == root;
}

}  // namespace

CString CZelFile::GetProjectFileName(const CString& root, const CString& id)
{
    const CString folder = Child(Child(root, "Search"), id);
    return Child(folder, id + ".qpx");
}

CString CZelFile::MakeProjectFolder(const CString& root, const CString& id)
{
    if (!CZelNames::CheckId(id)) {
        return CString();
    }
    if (!COmbImageIO::CreateDirectoryA(root)) {
        return CString();
    }
    const CString search = Child(root, "Search");
    if (!MakeFolder(search)) {
        return CString();
    }
    const CString folder = Child(search, id);
    if (!MakeFolder(folder)) {
        return CString();
    }
    for (const char* name : {"Image", "Mask", "Temp"}) {
        if (!MakeFolder(Child(folder, name))) {
            return CString();
        }
    }
    return Child(folder, id + ".qpx");
}

int CZelFile::RenameSearch(const CString& oldFolder, const CString& newFolder)
{
    const CString oldId = ZelLastComponent(oldFolder);
    const CString newId = ZelLastComponent(newFolder);
    if (!CZelNames::CheckId(newId) || !StaysBeside(oldFolder, newFolder)) {
        return 0;
    }
    // 1. The project file must be there.
    const CString oldProject = ZelFindNoCase(oldFolder, oldId + ".qpx");
    if (oldProject.IsEmpty() || !COmbImageIO::IsFileExist(oldProject)) {
        return 0;
    }
    const CString projectName = ZelLastComponent(oldProject);
    // A save of the second search that a kill interrupted names its files
    // by the old ID: it is finished first, and no other program saves the
    // project while it is renamed.
    const auto lock = second_search_files::LockProject(oldProject);
    if (!lock) {
        return 0;
    }
    // 2. The folder.
    if (!ZelMoveNoReplace(oldFolder, newFolder)) {
        return 0;
    }
    // 3. and 4. The project file and its ID.
    const CString newProject = ZelJoinPath(newFolder, newId + ".qpx");
    if (!ZelMoveNoReplace(ZelJoinPath(newFolder, projectName), newProject)) {
        return 0;
    }
    CString idValue = newId;
    UpdateProfileString(newProject, "General", "ID", "", idValue, 1);
    // 5. The log file.
    const CString oldLog = ZelFindNoCase(newFolder, oldId + ".log");
    if (!oldLog.IsEmpty() && COmbImageIO::IsFileExist(oldLog)) {
        if (!ZelMoveNoReplace(oldLog, ZelJoinPath(newFolder, newId + ".log"))) {
            return 0;
        }
    }
    // 6. and 7. Designations and section names.
    if (!RenameObsTxt("obs.txt", newFolder, newId)) {
        return 0;
    }
    if (!RenamePosTxt("result_pos.txt", newFolder, newId)) {
        return 0;
    }
    // 8. The identification belongs to the old name.
    CAtomicGroup::RemoveFile(ZelJoinPath(newFolder, "identify.txt").str());
    // 9. Every cut-out <oldId>-*.fts of the Temp folder, the last one too.
    const CString temp = ZelFindNoCase(newFolder, "Temp");
    if (!temp.IsEmpty()) {
        const std::string prefix = oldId.str() + "-";
        for (const std::string& name : ZelListFiles(temp)) {
            if (name.size() < prefix.size() + 4 || !ZelSameName(name.substr(0, prefix.size()), prefix) ||
                !ZelSameName(name.substr(name.size() - 4), ".fts")) {
                continue;
            }
            const CString target = newId + CString(name.substr(oldId.GetLength()));
            if (!ZelMoveNoReplace(ZelJoinPath(temp, CString(name)), ZelJoinPath(temp, target))) {
                return 0;
            }
        }
    }
    return 1;
}

int CZelFile::RenameObsTxt(const char* fileName, const CString& folder, const CString& newId)
{
    if (!CZelNames::CheckId(newId)) {
        return 0;
    }
    const std::string id = newId.str();
    return RewriteLines(fileName, folder, [&id](const std::string& line) -> std::string {
        if (IsSeparatorLine(line)) {
            return "----------";
        }
        std::string designation = line.substr(0, 12);
        const std::size_t dash = designation.find('-');
        if (dash != std::string::npos) {
            designation = (id + designation.substr(dash)).substr(0, 12);
        }
        designation.resize(std::max<std::size_t>(designation.size(), 12), ' ');
        return designation + (line.size() > 12 ? line.substr(12) : std::string());
    });
}

int CZelFile::RenamePosTxt(const char* fileName, const CString& folder, const CString& newId)
{
    if (!CZelNames::CheckId(newId)) {
        return 0;
    }
    const std::string id = newId.str();
    return RewriteLines(fileName, folder, [&id](const std::string& line) -> std::string {
        if (IsSeparatorLine(line)) {
            return "----------";
        }
        const std::size_t dash = line.find('-');
        if (!line.empty() && line[0] == '[' && dash != std::string::npos) {
            return "[" + id + line.substr(dash);
        }
        return line;
    });
}

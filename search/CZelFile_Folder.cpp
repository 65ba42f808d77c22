// The project folder: making it, and renaming a whole search.
#include "CZelFile.h"

#include "COmbImageIO.h"
#include "CZelNames.h"
#include "ZelFileOps.h"
#include "ZelProfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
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
    if (::mkdir(path, 0777) == 0) {
        return true;
    }
    return COmbImageIO::IsDirectoryExist(path) != 0;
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

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Rewrites folder/fileName line by line through the work file
// folder/workName, which then replaces the file by a rename.
template <typename Rewrite>
int RewriteThroughWorkFile(const char* fileName, const CString& folder, const char* workName, Rewrite rewrite)
{
    if (!fileName || !CZelNames::IsValidFileName(fileName)) {
        return 0;
    }
    const CString path = ZelJoinPath(folder, fileName);
    const CString work = ZelJoinPath(folder, workName);
    std::string bytes;
    if (!ZelReadFile(path, bytes)) {
        return 1;  // nothing to rename
    }
    ::unlink(work);
    const int fd = ::open(work, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        return 0;
    }
    const TextLines text = SplitLines(bytes);
    std::string out;
    out.reserve(bytes.size() + text.lines.size() * 8);
    for (const std::string& line : text.lines) {
        out += rewrite(line);
        out += text.eol;
    }
    bool ok = WriteAll(fd, out);
    ok = (::fsync(fd) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(work, path) != 0) {
        ::unlink(work);
        return 0;
    }
    return 1;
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
    if (!CZelNames::CheckId(newId)) {
        return 0;
    }
    // 1. The project file must be there.
    const CString oldProject = ZelFindNoCase(oldFolder, oldId + ".qpx");
    if (oldProject.IsEmpty() || !COmbImageIO::IsFileExist(oldProject)) {
        return 0;
    }
    const CString projectName = ZelLastComponent(oldProject);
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
    ::unlink(ZelJoinPath(newFolder, "identify.txt"));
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
    return RewriteThroughWorkFile(fileName, folder, "obs.$$$", [&id](const std::string& line) -> std::string {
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
    return RewriteThroughWorkFile(fileName, folder, "pos.$$$", [&id](const std::string& line) -> std::string {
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

#include "SecondSearchFiles.h"

#include "COmbImageIO.h"
#include "CZelFile.h"
#include "CZelNames.h"
#include "CZelParam.h"
#include "FileioMsgBox.h"
#include "Kernel.h"
#include "MessageBox.h"
#include "Messages.h"
#include "OwnFolder.h"
#include "SearchResource.h"
#include "ZelFileOps.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace {

constexpr char kTemp[] = "Temp";
constexpr char kJournal[] = ".replace-journal";

bool SameNoCase(const std::string& a, std::size_t at, const std::string& b)
{
    if (a.size() < at + b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[at + i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Whether digits is what "%03d" writes for a number from 0 to INT_MAX.
bool IsNumberField(const std::string& digits)
{
    if (digits.size() < 3 || digits.size() > 10 || (digits.size() > 3 && digits[0] == '0')) {
        return false;
    }
    long long value = 0;
    for (const char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return value <= INT_MAX;
}

void TellSetAside(const std::string& projectFolder)
{
    const std::string folder = own_folder::ShownName(projectFolder);
    CString text;
    text.Format(IDS_ZEL_JOURNAL_SET_ASIDE, folder.c_str(), CAtomicGroup::SetAsideName(kJournal).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

namespace second_search_files {

std::string CutOutName(const std::string& id, int number, bool work)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return (work ? "~" : "") + id + "-" + digits + ".fts";
}

bool IsCutOutName(const std::string& name, const std::string& id, bool work)
{
    const std::string head = (work ? "~" : "") + id + "-";
    const std::string tail = ".fts";
    if (id.empty() || name.size() < head.size() + tail.size() || !SameNoCase(name, 0, head) ||
        !SameNoCase(name, name.size() - tail.size(), tail)) {
        return false;
    }
    return IsNumberField(name.substr(head.size(), name.size() - head.size() - tail.size()));
}

bool IsSaveFile(const std::string& name, const std::string& projectFile, const std::string& id, bool remove)
{
    if (name == projectFile || name == "result.txt") {
        return !remove;
    }
    if (name == "result_pos.txt") {
        return true;
    }
    const std::string temp = std::string(kTemp) + "/";
    if (name.compare(0, temp.size(), temp) != 0 || !CZelNames::IsValidId(id.c_str())) {
        return false;
    }
    const std::string file = name.substr(temp.size());
    return IsCutOutName(file, id, false) || IsCutOutName(file, id, true);
}

CAtomicGroup::Files SaveFiles(const CString& projectPath, const std::string& id)
{
    CAtomicGroup::Files files;
    files.folder = COmbImageIO::GetPathName(projectPath).str();
    files.journal = kJournal;
    std::string projectFile = COmbImageIO::GetFileName(projectPath).str();
    if (!own_folder::IsPlainName(projectFile)) {
        projectFile.clear();
    }
    files.owns = [projectFile, id](const std::string& name, bool remove) {
        return IsSaveFile(name, projectFile, id, remove);
    };
    files.folders = {"", kTemp};
    return files;
}

std::unique_ptr<CAtomicGroup> BeginSave(const CZelFile& project)
{
    return std::make_unique<CAtomicGroup>(SaveFiles(project.m_Path, project.m_Param.m_ID.str()));
}

int EndSave(CAtomicGroup& group)
{
    const bool ok = group.Commit();
    if (group.SetAside()) {
        TellSetAside(group.GetFiles().folder);
    }
    if (ok) {
        return 1;
    }
    FileioMsgBox(GetMainWindow(), FIO_WRITE_ERROR, AfxGetAppName(), group.Failed().c_str(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

void Recover(const CString& projectPath)
{
    // The ID names the cut-outs; a save never changes it, so the project
    // file tells it whether the journal's replacement of it is done or not.
    CZelParam param;
    if (COmbImageIO::IsFileExist(projectPath)) {
        param.Update(projectPath, 0);
    }
    const CAtomicGroup::Files files = SaveFiles(projectPath, param.m_ID.str());
    if (CAtomicGroup::Recover(files) == CAtomicGroup::Recovery::kSetAside) {
        TellSetAside(files.folder);
    }
}

void DeleteCutOuts(const CZelFile& project)
{
    const CString temp = project.GetTempPathName();
    const std::string id = project.m_Param.m_ID.str();
    for (const std::string& name : ZelListFiles(temp)) {
        if (IsCutOutName(name, id, false) || IsCutOutName(name, id, true)) {
            CAtomicGroup::RemoveFile(ZelJoinPath(temp, CString(name)).str());
        }
    }
}

int ClearLaterResults(CZelFile& project)
{
    project.m_SecondResult.RemoveAll();
    project.m_Param.m_bSecondSearch = 0;
    project.m_Param.m_bAstrometry = 0;
    if (!project.IsOpened()) {
        return 1;
    }
    // Nothing is removed through a link planted at Temp's name.
    const CString temp = project.GetTempPathName();
    if (own_folder::IsLink(temp.str().c_str()) && !ZelMakeOwnFolder(temp)) {
        return 0;
    }
    const std::unique_ptr<CAtomicGroup> group = BeginSave(project);
    DeleteCutOuts(project);
    CAtomicGroup::RemoveFile(project.GetResultPosFileName().str());
    project.Update(1);
    project.WriteResult();
    return EndSave(*group);
}

}  // namespace second_search_files

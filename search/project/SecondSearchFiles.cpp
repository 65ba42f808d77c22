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
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

namespace {

constexpr std::string_view kTemp = "Temp";

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// IsSaveFile for an ID already found to be one (CZelNames::IsValidId).
bool IsSaveFileOfValidId(std::string_view name, std::string_view projectFile, std::string_view id, bool remove)
{
    if ((!projectFile.empty() && name == projectFile) || name == "result.txt") {
        return !remove;
    }
    if (name == "result_pos.txt") {
        return true;
    }
    if (id.empty() || name.size() <= kTemp.size() || name.substr(0, kTemp.size()) != kTemp ||
        name[kTemp.size()] != '/') {
        return false;
    }
    const std::string_view file = name.substr(kTemp.size() + 1);
    return second_search_files::IsCutOutName(file, id, false) || second_search_files::IsCutOutName(file, id, true);
}

// Whether digits is what "%03d" writes for a number from 0 to INT_MAX.
bool IsNumberField(std::string_view digits)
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

// The project folder as the messages name it.
std::string Shown(const std::string& folder)
{
    return own_folder::ShownName(folder.empty() ? "." : folder);
}

void TellSetAside(const std::string& projectFolder, const std::string& setAsideAs)
{
    const std::size_t slash = setAsideAs.rfind('/');
    const std::string name = slash == std::string::npos ? setAsideAs : setAsideAs.substr(slash + 1);
    CString text;
    text.Format(IDS_ZEL_JOURNAL_SET_ASIDE, Shown(projectFolder).c_str(), own_folder::ShownName(name).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void TellInUse(const std::string& projectFolder)
{
    CString text;
    text.Format(IDS_ZEL_PROJECT_IN_USE, Shown(projectFolder).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// A journal that could not be carried out at an open, told once in the
// process (the project is opened again whenever a list selects it).
void TellNotFinished(const std::string& projectFolder, const CAtomicGroup::Outcome& outcome)
{
    static std::mutex mutex;
    static std::set<std::tuple<dev_t, ino_t, long long>> told;
    {
        std::lock_guard lock(mutex);
        if (!told.emplace(outcome.device, outcome.inode, outcome.changed).second) {
            return;
        }
    }
    CString text;
    text.Format(IDS_ZEL_JOURNAL_NOT_FINISHED, Shown(projectFolder).c_str(),
                own_folder::ShownName(outcome.failed).c_str(), FileioSystemErrorText(outcome.error).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// How the file layer reads a journal of the second search that it meets in
// a folder before another change there (CAtomicGroup::FinishJournal): the
// group of the project file named after the folder, with its ID.
bool SaveFilesIn(const std::string& folder, CAtomicGroup::Files* files)
{
    const CString name = ZelLastComponent(CString(folder.c_str()));
    const CString projectPath = ZelFindNoCase(CString(folder.c_str()), name + ".qpx");
    if (name.IsEmpty() || projectPath.IsEmpty() || !COmbImageIO::IsFileExist(projectPath)) {
        return false;
    }
    CZelParam param;
    param.Update(projectPath, 0);
    *files = second_search_files::SaveFiles(projectPath, param.m_ID.str());
    return true;
}

const struct KnowTheJournal {
    KnowTheJournal() { CAtomicGroup::KnowJournal(second_search_files::JournalName(), SaveFilesIn); }
} kKnowTheJournal;

}  // namespace

namespace second_search_files {

const std::string& JournalName()
{
    static const std::string name = ".replace-journal";
    return name;
}

std::string CutOutName(const std::string& id, int number, bool work)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return (work ? "~" : "") + id + "-" + digits + ".fts";
}

CString CutOutPath(const CZelFile& project, int number, bool work)
{
    return ZelJoinPath(project.GetTempPathName(), CString(CutOutName(project.m_Param.m_ID.str(), number, work)));
}

bool IsCutOutName(std::string_view name, std::string_view id, bool work)
{
    constexpr std::string_view tail = ".fts";
    const std::size_t head = (work ? 1 : 0) + id.size() + 1;
    if (id.empty() || name.size() < head + tail.size() || (work && name[0] != '~') ||
        !SameNoCase(name.substr(work ? 1 : 0, id.size()), id) || name[head - 1] != '-' ||
        !SameNoCase(name.substr(name.size() - tail.size()), tail)) {
        return false;
    }
    return IsNumberField(name.substr(head, name.size() - head - tail.size()));
}

bool IsSaveFile(std::string_view name, std::string_view projectFile, std::string_view id, bool remove)
{
    // An ID that could not name a file names no cut-out.
    const std::string_view cutOutId = CZelNames::IsValidId(std::string(id).c_str()) ? id : std::string_view();
    return IsSaveFileOfValidId(name, projectFile, cutOutId, remove);
}

CAtomicGroup::Files SaveFiles(const CString& projectPath, const std::string& id)
{
    CAtomicGroup::Files files;
    files.folder = COmbImageIO::GetPathName(projectPath).str();
    files.journal = JournalName();
    // The project file is the group's whatever its name holds (a folder
    // "DEMO<TAB>" holds "DEMO<TAB>.qpx"); only a name that is no file's
    // name in the folder is not.
    std::string projectFile = COmbImageIO::GetFileName(projectPath).str();
    if (projectFile.empty() || projectFile == "." || projectFile == ".." ||
        projectFile.find('/') != std::string::npos) {
        projectFile.clear();
    }
    const std::string cutOutId = CZelNames::IsValidId(id.c_str()) ? id : std::string();
    files.owns = [projectFile, cutOutId](std::string_view name, bool remove) {
        return IsSaveFileOfValidId(name, projectFile, cutOutId, remove);
    };
    files.folders = {"", std::string(kTemp)};
    return files;
}

std::unique_ptr<CAtomicGroup> BeginSave(const CZelFile& project)
{
    auto group = std::make_unique<CAtomicGroup>(SaveFiles(project.m_Path, project.m_Param.m_ID.str()));
    if (group->InUse()) {
        TellInUse(group->GetFiles().folder);
        return nullptr;
    }
    if (group->HasFailed()) {
        FileioMsgBoxWithCause(GetMainWindow(), FIO_OPEN_ERROR, AfxGetAppName(), Shown(group->Failed()).c_str(),
                              group->Error(), MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    return group;
}

int EndSave(CAtomicGroup& group)
{
    const bool ok = group.Commit();
    if (!group.SetAsideJournal().empty()) {
        TellSetAside(group.GetFiles().folder, group.SetAsideJournal());
    }
    if (ok) {
        return 1;
    }
    // A journal that stays is the next open's to finish: told as that open
    // tells it, once, so that the reading back after this failure is silent.
    if (const CAtomicGroup::Outcome* left = group.LeftJournal()) {
        TellNotFinished(group.GetFiles().folder, *left);
        return 0;
    }
    const int code = group.Code() != 0 ? group.Code() : FIO_WRITE_ERROR;
    FileioMsgBoxWithCause(GetMainWindow(), code, AfxGetAppName(), own_folder::ShownName(group.Failed()).c_str(),
                          group.Error(), MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

void ReadBack(CZelFile& project, const CAtomicGroup& save)
{
    const CString path = project.m_Path;
    // The save's journal that stays is what the files are to become: the
    // project in memory, which the save wrote, is that already, and the
    // files as they stand may be half of each.
    if (path.IsEmpty() || save.LeftJournal()) {
        return;
    }
    if (project.Open(path)) {
        project.ReadResult();
    }
}

bool Recover(const CString& projectPath)
{
    // The ID names the cut-outs; a save never changes it, so the project
    // file tells it whether the journal's replacement of it is done or not.
    CZelParam param;
    if (COmbImageIO::IsFileExist(projectPath)) {
        param.Update(projectPath, 0);
    }
    const CAtomicGroup::Files files = SaveFiles(projectPath, param.m_ID.str());
    CAtomicGroup::Outcome outcome;
    switch (CAtomicGroup::Recover(files, &outcome)) {
    case CAtomicGroup::Recovery::kSetAside:
        TellSetAside(files.folder, outcome.setAsideAs);
        break;
    case CAtomicGroup::Recovery::kFailed:
        TellNotFinished(files.folder, outcome);
        return false;
    default:
        break;
    }
    return true;
}

std::unique_ptr<CAtomicGroup::FolderLock> LockProject(const CString& projectPath)
{
    const std::string folder = COmbImageIO::GetPathName(projectPath).str();
    auto lock = std::make_unique<CAtomicGroup::FolderLock>(folder, CAtomicGroup::kLockWaitMs);
    if (!lock->Held()) {
        if (lock->Error() == EWOULDBLOCK) {
            TellInUse(folder);
        } else {
            FileioMsgBoxWithCause(GetMainWindow(), FIO_OPEN_ERROR, AfxGetAppName(), Shown(folder).c_str(),
                                  lock->Error(), MB_OK | MB_ICONEXCLAMATION);
        }
        return nullptr;
    }
    if (!Recover(projectPath)) {
        return nullptr;
    }
    return lock;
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
    if (!project.IsOpened()) {
        project.m_SecondResult.RemoveAll();
        project.m_Param.m_bSecondSearch = 0;
        project.m_Param.m_bAstrometry = 0;
        return 1;
    }
    // Nothing is removed through a link planted at Temp's name.
    const CString temp = project.GetTempPathName();
    if (own_folder::IsLink(temp.str().c_str()) && !ZelMakeOwnFolder(temp)) {
        return 0;
    }
    const std::unique_ptr<CAtomicGroup> group = BeginSave(project);
    if (!group) {
        return 0;
    }
    // What the project held, for a save that fails.
    const CZelResult results = project.m_SecondResult;
    const int secondSearch = project.m_Param.m_bSecondSearch;
    const int astrometry = project.m_Param.m_bAstrometry;
    project.m_SecondResult.RemoveAll();
    project.m_Param.m_bSecondSearch = 0;
    project.m_Param.m_bAstrometry = 0;
    DeleteCutOuts(project);
    CAtomicGroup::RemoveFile(project.GetResultPosFileName().str());
    project.Update(1);
    project.WriteResult();
    if (EndSave(*group)) {
        return 1;
    }
    project.m_SecondResult = results;
    project.m_Param.m_bSecondSearch = secondSearch;
    project.m_Param.m_bAstrometry = astrometry;
    return 0;
}

}  // namespace second_search_files

#include "IdentifySave.h"

#include "FileioMsgBox.h"
#include "FileGate.h"
#include "IdentifyNames.h"
#include "IdentifyResource.h"
#include "MessageBox.h"
#include "OwnFolder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The journal of the save, in the search root.
constexpr const char* kJournal = ".identify-journal";

// The search root and the two folders below it, as the group names them.
struct Layout {
    std::string root;      // "" for the working folder
    std::string objects;   // relative to root, "" for root itself
    std::string searches;  // the same
};

fs::path Normal(const std::string& folder)
{
    fs::path path = fs::path(folder.empty() ? "." : folder).lexically_normal();
    // A trailing separator leaves an empty last part.
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name.empty() ? std::string(".") : name;
    }
    if (name.empty()) {
        return folder;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Below(fs::path::const_iterator from, fs::path::const_iterator end)
{
    fs::path rest;
    for (; from != end; ++from) {
        if (*from != ".") {
            rest /= *from;
        }
    }
    return rest.string();
}

// The deepest folder that holds both folders, and their names below it.
Layout LayoutOf(const std::string& objectFolder, const std::string& searchFolder)
{
    fs::path objects = Normal(objectFolder);
    fs::path searches = Normal(searchFolder);
    if (objects.is_absolute() != searches.is_absolute()) {
        std::error_code ec;
        objects = fs::absolute(objects, ec).lexically_normal();
        searches = fs::absolute(searches, ec).lexically_normal();
    }
    fs::path root;
    auto o = objects.begin();
    auto s = searches.begin();
    while (o != objects.end() && s != searches.end() && *o == *s) {
        root /= *o;
        ++o;
        ++s;
    }
    Layout layout;
    layout.root = root == "." ? std::string() : root.string();
    layout.objects = Below(o, objects.end());
    layout.searches = Below(s, searches.end());
    return layout;
}

// Whether name lies below prefix ("" holds every name); rest takes what
// follows it.
bool Under(std::string_view name, const std::string& prefix, std::string_view* rest)
{
    if (prefix.empty()) {
        *rest = name;
        return true;
    }
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] == '/') {
        *rest = name.substr(prefix.size() + 1);
        return true;
    }
    return false;
}

// The files a save of an identification writes, named relative to the
// search root: <objects>/<name>/obs.txt and orbit.txt of a valid object
// name, <searches>/<ID>/identify.txt and <ID>.qpx of a plain search ID, and
// a report <searches>/<plain name>.txt. It removes nothing.
bool Owns(std::string_view name, bool remove, const std::string& objects, const std::string& searches)
{
    if (remove) {
        return false;
    }
    std::string_view rest;
    if (Under(name, objects, &rest)) {
        const std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos) {
            const std::string object(rest.substr(0, slash));
            const std::string_view file = rest.substr(slash + 1);
            if ((file == "obs.txt" || file == "orbit.txt") && IdentifyNames::IsValidName(object.c_str())) {
                return true;
            }
        }
    }
    if (Under(name, searches, &rest)) {
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return rest.size() > 4 && rest.substr(rest.size() - 4) == ".txt" && own_folder::IsPlainName(rest);
        }
        const std::string id(rest.substr(0, slash));
        const std::string_view file = rest.substr(slash + 1);
        return own_folder::IsPlainName(id) && (file == "identify.txt" || file == id + ".qpx");
    }
    return false;
}

CAtomicGroup::Files FilesOf(const Layout& layout, const std::vector<std::string>& folders)
{
    CAtomicGroup::Files files;
    files.folder = layout.root;
    files.journal = kJournal;
    files.owns = [objects = layout.objects, searches = layout.searches](std::string_view name, bool remove) {
        return Owns(name, remove, objects, searches);
    };
    files.folders = folders;
    // A search another program holds (or this one shows only) keeps its
    // files: a journal that names them waits.
    files.mayChange = [root = layout.root, searches = layout.searches](std::string_view folder) {
        std::string_view rest;
        if (!Under(folder, searches, &rest) || rest.empty() || rest.find('/') != std::string_view::npos) {
            return true;
        }
        return file_gate::MayChange(Join(root, std::string(folder)), nullptr, 0) != EWOULDBLOCK;
    };
    return files;
}

std::vector<std::string> PlainIds(const CJobInfo& job)
{
    std::vector<std::string> ids;
    for (const CString& id : job.m_strSearchId) {
        if (!id.IsEmpty() && own_folder::IsPlainName(id.str())) {
            ids.push_back(id.str());
        }
    }
    return ids;
}

}  // namespace

CIdentifySave::CIdentifySave(const CJobInfo& job, const std::vector<CString>& objectNames)
{
    const Layout layout = LayoutOf(job.m_strObjectFolder.str(), job.m_strSearchFolder.str());
    objects_ = Join(layout.root, layout.objects);
    searchFolder_ = Join(layout.root, layout.searches);
    const std::vector<std::string> ids = PlainIds(job);
    // Swept of the leftovers of a killed save: the folders it writes.
    std::vector<std::string> folders = {layout.searches};
    for (const std::string& id : ids) {
        folders.push_back(Join(layout.searches, id));
    }
    for (const CString& name : objectNames) {
        if (IdentifyNames::IsValidName(name)) {
            folders.push_back(Join(layout.objects, name.str()));
        }
    }
    for (std::string& folder : folders) {
        if (folder == ".") {
            folder.clear();
        }
    }
    group_ = std::make_unique<CAtomicGroup>(FilesOf(layout, folders));
    if (group_->InUse() || group_->HasFailed()) {
        Tell(IDS_IDENTIFY_NOT_SAVED, group_->InUse() ? Join(layout.root, "") : group_->Failed(),
             group_->InUse() ? EWOULDBLOCK : group_->Error());
        group_.reset();
        return;
    }
    // The root first, then the searches inside it, in one order.
    std::vector<std::string> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& id : sorted) {
        const std::string folder = Join(searchFolder_, id);
        // A search another program holds, or saves at this moment, is
        // refused at once, as the orbit dialog refuses it before a run.
        auto lock = std::make_unique<CAtomicGroup::FolderLock>(folder, 0);
        if (!lock->Held()) {
            Tell(IDS_IDENTIFY_NOT_SAVED, folder, lock->Error());
            searches_.clear();
            group_.reset();
            return;
        }
        searches_.push_back(std::move(lock));
    }
    open_ = true;
}

CIdentifySave::~CIdentifySave()
{
    if (open_) {
        // Dropped without a commit: nothing of it is written.
        group_.reset();
        searches_.clear();
        RemoveMade();
    }
}

CString CIdentifySave::ObjectFolder() const
{
    return CString(objects_);
}

CString CIdentifySave::SearchFolder() const
{
    return CString(searchFolder_);
}

bool CIdentifySave::MakeFolder(const CString& path, bool replaceLink)
{
    if (!open_ || !group_ || group_->HasFailed()) {
        return false;
    }
    const bool there = own_folder::IsReal(path);
    if (!replaceLink && own_folder::IsLink(path)) {
        Fail(path, ELOOP);
        return false;
    }
    bool made = false;
    if (replaceLink) {
        made = own_folder::MakeReal(path);
    } else {
        std::error_code ec;
        fs::create_directory(path.str(), ec);
        made = own_folder::IsReal(path);
    }
    if (!made) {
        const int error = errno;
        // Something other than a folder standing at the name says so.
        std::error_code ec;
        const bool standing = fs::symlink_status(path.str(), ec).type() != fs::file_type::not_found && !ec;
        Fail(path, standing ? ENOTDIR : error ? error : EIO);
        return false;
    }
    if (!there) {
        made_.push_back(path.str());
    }
    return true;
}

void CIdentifySave::Fail(const CString& path, int error)
{
    if (group_) {
        group_->Fail(path.str(), error);
    }
}

bool CIdentifySave::Commit()
{
    if (!open_) {
        return false;
    }
    open_ = false;
    const bool ok = group_->Commit();
    if (!ok) {
        if (group_->LeftJournal()) {
            Tell(IDS_IDENTIFY_NOT_FINISHED, group_->Failed(), group_->Error());
        } else {
            Tell(IDS_IDENTIFY_NOT_SAVED, group_->Failed(), group_->Error());
        }
    }
    const bool journalLeft = !ok && group_->LeftJournal();
    group_.reset();
    searches_.clear();
    if (!ok && !journalLeft) {
        RemoveMade();
    }
    return ok;
}

void CIdentifySave::RemoveMade()
{
    // Only folders left empty go (the deepest first).
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code ec;
        if (fs::is_empty(*it, ec) && !ec) {
            fs::remove(*it, ec);
        }
    }
    made_.clear();
}

void CIdentifySave::Tell(UINT id, const std::string& path, int error) const
{
    CString format;
    format.LoadString(id);
    CString text;
    text.Format(format.GetString(), own_folder::ShownName(path.empty() ? std::string(".") : path).c_str(),
                FileioSystemErrorText(error ? error : EIO).c_str());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

CAtomicGroup::Files CIdentifySave::Files(const std::string& objectFolder, const std::string& searchFolder)
{
    const Layout layout = LayoutOf(objectFolder, searchFolder);
    return FilesOf(layout, {layout.searches});
}

void CIdentifySave::Recover(const std::string& objectFolder, const std::string& searchFolder)
{
    CAtomicGroup::Recover(Files(objectFolder, searchFolder));
}

std::vector<CString> CIdentifySave::HeldSearches(const CString& searchFolder, const std::vector<CString>& ids)
{
    std::vector<CString> held;
    for (const CString& id : ids) {
        if (!id.IsEmpty() && own_folder::IsPlainName(id.str()) &&
            file_gate::MayChange(Join(searchFolder.str(), id.str()), nullptr, 0) == EWOULDBLOCK) {
            held.push_back(id);
        }
    }
    return held;
}

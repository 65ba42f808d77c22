// Opening a search project whose folder holds a journal of the second
// search's save: arbitrary bytes as the journal (after the journal's first
// line unless the input's first byte is odd), in a project folder with
// folders linked outside it (Mask always, Temp when the second byte is
// odd). Whatever the journal says, nothing outside the folder changes and
// the project file is still there; a finding aborts.
#include "CZelFile.h"
#include "FuzzSupport.h"

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Listing(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string bytes;
        if (it->is_regular_file()) {
            std::FILE* f = std::fopen(it->path().c_str(), "rb");
            char buffer[256];
            std::size_t n = 0;
            while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                bytes.append(buffer, n);
            }
            if (f) {
                std::fclose(f);
            }
        }
        files[fs::relative(it->path(), folder).string()] = bytes;
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path root = fuzz::Folder();
    const fs::path project = root / "Search" / "FUZZ";
    const fs::path outside = root / "outside";
    std::error_code ec;
    fs::remove_all(root / "Search", ec);
    fs::remove_all(outside, ec);
    fs::create_directories(project, ec);
    fs::create_directories(outside / "sub", ec);
    for (const char* name : {"FUZZ.qpx", "result.txt", "FUZZ-001.fts", "~FUZZ-002.fts", ".~FUZZ-002.fts.tmp-AAAAAA",
                             "sub/FUZZ-001.fts"}) {
        const std::string bytes = std::string("outside ") + name;
        fuzz::Write("outside/" + std::string(name), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    const bool linkedTemp = size > 1 && (data[1] & 1) != 0;
    if (linkedTemp) {
        fs::create_directory_symlink(outside, project / "Temp", ec);
    } else {
        fs::create_directories(project / "Temp", ec);
        fs::create_directory_symlink(outside / "sub", project / "Temp" / "sub", ec);
    }
    fs::create_directory_symlink(outside, project / "Mask", ec);
    const std::string qpx = "[File]\r\nOwner=Varkolin\r\nID=SearchIDFile\r\nVersion=1.0\r\n[General]\r\nID=FUZZ\r\n";
    for (const char* name : {"FUZZ.qpx", ".FUZZ.qpx.tmp-BBBBBB", "result.txt", ".result.txt.tmp-CCCCCC"}) {
        fuzz::Write("Search/FUZZ/" + std::string(name), reinterpret_cast<const std::uint8_t*>(qpx.data()), qpx.size());
    }
    if (!linkedTemp) {
        for (const char* name : {"FUZZ-001.fts", "~FUZZ-002.fts", ".~FUZZ-002.fts.tmp-DDDDDD"}) {
            fuzz::Write("Search/FUZZ/Temp/" + std::string(name), reinterpret_cast<const std::uint8_t*>(name), 4);
        }
    }
    std::string journal = size > 0 && (data[0] & 1) != 0 ? std::string() : std::string("VRK-REPLACE-GROUP 2\n");
    journal.append(reinterpret_cast<const char*>(data), size);
    fuzz::Write("Search/FUZZ/.replace-journal", reinterpret_cast<const std::uint8_t*>(journal.data()), journal.size());

    const auto before = Listing(outside);
    CZelFile opened;
    const int open = opened.Open(CString((project / "FUZZ.qpx").string()));
    if (Listing(outside) != before || !fs::is_regular_file(fs::symlink_status(project / "FUZZ.qpx")) || !open) {
        std::abort();
    }
    return 0;
}

// Shared parts of the libFuzzer targets: the inputs go to files in a
// folder of this process (the readers take file names), and every message
// box is answered with Cancel, as a person who wants to stop would.
#pragma once

#include "MessageBox.h"
#include "WindowDefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& Folder()
{
    // Never destroyed: the removal at exit runs after static objects go.
    static const std::string* folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vk-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::abort();
        }
        SetMessageBoxHandler([](const MessageBoxRequest&) { return IDCANCEL; });
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return new std::string(tmpl);
    }();
    return *folder;
}

// Writes bytes to name in the folder; its path.
inline std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::abort();
    }
    if (size > 0) {
        std::fwrite(data, 1, size, f);
    }
    std::fclose(f);
    return path;
}

inline std::string Write(const std::string& name, const std::string& bytes)
{
    return Write(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace fuzz

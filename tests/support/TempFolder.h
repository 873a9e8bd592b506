/*
 * writeFile replaces a file's content with raw bytes and throws if opening or writing fails.
 * TempFolder creates a unique folder with mkdtemp and removes it recursively on destruction,
 * ignoring errors. write() puts a named file inside the folder and returns its path. Copying is
 * deleted, so exactly one object removes each folder.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace precivox {

inline void writeFile(const std::filesystem::path& file, std::string_view content) {
    // binary keeps the bytes unchanged, and trunc drops any old content.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Checked after the write, so a failed open and a failed write both throw.
    if (!stream)
        throw std::runtime_error("cannot write " + file.string());
}

// A fresh folder under the system's temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "precivox-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(std::string_view name, std::string_view content) const {
        std::filesystem::path file = path_ / name;
        writeFile(file, content);
        return file;
    }

private:
    std::filesystem::path path_;
};

} // namespace precivox

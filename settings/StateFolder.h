#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace precivox {

// Where the program keeps what it makes itself (the console's certificate, the history):
// $STATE_DIRECTORY (the service's StateDirectory=), else $XDG_STATE_HOME/precivox, else
// ~/.local/state/precivox. The folder is made only when something first needs it, so that
// a program that keeps nothing leaves nothing behind.
class StateFolder {
public:
    struct Environment {
        std::optional<std::string> stateDirectory; // STATE_DIRECTORY
        std::optional<std::string> xdgStateHome;   // XDG_STATE_HOME
        std::string home;                          // the user's home folder
    };

    explicit StateFolder(const Environment& environment);
    // From this process's environment.
    static StateFolder ofProcess();

    const std::filesystem::path& path() const { return path_; }

    // The folder, made with mode 700 when missing; nothing when it cannot be made or
    // written, which is logged once, naming it.
    std::optional<std::filesystem::path> ready();

private:
    std::filesystem::path path_;
    std::optional<bool> usable_;
};

} // namespace precivox

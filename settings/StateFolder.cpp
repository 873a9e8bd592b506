/*
 * Chooses the state folder from the environment and makes it only on first need. An empty variable
 * counts as unset, so an empty STATE_DIRECTORY falls through to the next choice. The home folder
 * comes from HOME, else from the user database, else "/". ready() tries to make the folder once
 * and caches the answer, so a failure is logged once and every later call returns nothing without
 * touching the disk.
 */
#include "StateFolder.h"

#include "Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace precivox {

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::string homeFolder() {
    if (auto home = variable("HOME"))
        return *home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

// systemd hands a colon-separated list when the unit names several folders.
std::string firstOf(const std::string& list) {
    // With no colon, find gives npos and substr keeps the whole list; "/a:/b" gives "/a".
    return list.substr(0, list.find(':'));
}

// Raises nothing: the reason, or nothing when the folder is there and writable.
std::optional<std::string> makeWritable(const std::filesystem::path& folder) {
    std::error_code error;
    // Parents are made with the default mode; a failure here surfaces through the mkdir below.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::strerror(errno);
    if (!std::filesystem::is_directory(folder, error))
        return std::string("not a folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

} // namespace

StateFolder::StateFolder(const Environment& environment) {
    if (environment.stateDirectory)
        path_ = firstOf(*environment.stateDirectory);
    else if (environment.xdgStateHome)
        path_ = std::filesystem::path(*environment.xdgStateHome) / "precivox";
    else
        path_ = std::filesystem::path(environment.home) / ".local/state/precivox";
}

StateFolder StateFolder::ofProcess() {
    return StateFolder(
        Environment{variable("STATE_DIRECTORY"), variable("XDG_STATE_HOME"), homeFolder()});
}

std::optional<std::filesystem::path> StateFolder::ready() {
    if (!usable_) {
        const auto failure = makeWritable(path_);
        usable_ = !failure;
        if (failure)
            logError(lcSettings, "state folder " + path_.string() + " cannot be used (" + *failure +
                                     "): nothing is kept there");
    }
    if (!*usable_)
        return std::nullopt;
    return path_;
}

} // namespace precivox

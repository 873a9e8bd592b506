/*
 * Runs a throwaway MariaDB server for tests. The constructor makes a private temporary folder,
 * fills a data directory with mariadb-install-db, launches mariadbd on a loopback address, waits
 * until its Unix socket answers, and then gives root a password for TCP logins. The shared state
 * is pid_ and frozen_: start refuses a second launch, freeze and thaw stop and resume the process,
 * and kill, stop and the destructor all end in signalAndReap, which resets both fields. A failure
 * during construction kills the process and removes the folder before the exception leaves. Error
 * messages carry the install and server logs, read back from the folder.
 */
#include "PrivateServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mysql.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared here so posix_spawnp can hand the test's own environment to each child.
extern char** environ;

namespace precivox::test {

namespace {

// The password root gets for TCP logins. administrator() hands out the same password.
constexpr const char* kPassword = "precivox-private";
// How long waitUntilAnswering keeps polling a server that has started but does not answer yet.
constexpr auto kStartPatience = std::chrono::seconds(60);

// The effective user's name is passed as --user to both programs. A missing entry throws rather
// than passing an empty name.
std::string userName() {
    const passwd* entry = getpwuid(geteuid());
    if (!entry)
        throw std::runtime_error("no name for the current user");
    return entry->pw_name;
}

// Runs a program with its output appended to `logFile`; returns its pid.
pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& logFile) {
    // The child applies these actions in order. Stdout is opened on the log in append mode, then
    // stderr is made a copy of it so both streams land in one file. Stdin is /dev/null so the
    // child never reads from the test's terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // argv points into the strings of `arguments`, so they must outlive the spawn call. The
    // trailing nullptr ends the list, as posix_spawnp requires.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]. It returns an error number instead of setting errno,
    // which is why strerror is given `error`.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot run " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

int waitForExit(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait, so the child's real exit status is still
    // collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The deleter lets a Session close its connection on every exit path, thrown errors included.
struct MysqlClose {
    void operator()(MYSQL* mysql) const { mysql_close(mysql); }
};
using Session = std::unique_ptr<MYSQL, MysqlClose>;

// Root through the server's socket, which needs no password.
Session connectThroughSocket(const std::filesystem::path& socket) {
    Session session(mysql_init(nullptr));
    if (!session)
        throw std::runtime_error("mysql_init failed");
    // A null host with a socket path connects over the Unix socket. A refusal returns an empty
    // Session instead of throwing, so waitUntilAnswering can treat it as "not yet" and try again.
    if (!mysql_real_connect(session.get(), nullptr, "root", nullptr, nullptr, 0, socket.c_str(), 0))
        return nullptr;
    return session;
}

} // namespace

PrivateServer::PrivateServer(std::string address) : address_(std::move(address)) {
    if (!address_.starts_with("127."))
        throw std::runtime_error("the private server listens on loopback only, not " + address_);
    std::string pattern = (std::filesystem::temp_directory_path() / "precivox-server.XXXXXX");
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder, so
    // `pattern` then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the private server");
    folder_ = pattern;
    // The order matters: install creates the data that start launches on, and letRootInOverTcp
    // needs the running server's socket. A destructor does not run for a constructor that throws,
    // so the catch does the cleanup itself.
    try {
        install();
        start();
        letRootInOverTcp();
    } catch (...) {
        removeAll();
        throw;
    }
}

PrivateServer::~PrivateServer() {
    removeAll();
}

// The server's temporary tables go to a folder of its own: /tmp is shared with every other
// server the suite starts at the same time.
void PrivateServer::install() {
    // The tmp folder must exist before its path is passed as --tmpdir.
    std::filesystem::create_directories(folder_ / "tmp");
    const pid_t install =
        spawn({"mariadb-install-db", "--no-defaults", "--datadir=" + (folder_ / "data").string(),
               "--tmpdir=" + (folder_ / "tmp").string(), "--user=" + userName(),
               "--auth-root-authentication-method=normal"},
              folder_ / "install.log");
    const int status = waitForExit(install);
    // The install counts as failed unless it exited normally with status 0. The message includes
    // both logs.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mariadb-install-db failed: " + log());
}

// The data folder comes with a root for 127.0.0.1 that has no password.
void PrivateServer::letRootInOverTcp() {
    Session session = connectThroughSocket(folder_ / "mysqld.sock");
    for (const char* host : {"127.0.0.1", "%"}) {
        for (const std::string& statement :
             {std::string("CREATE OR REPLACE USER 'root'@'") + host + "' IDENTIFIED BY '" +
                  kPassword + "'",
              std::string("GRANT ALL ON *.* TO 'root'@'") + host + "' WITH GRANT OPTION"}) {
            // With no session, the server's own logs explain the failure. Otherwise the client's
            // error text does.
            if (!session || mysql_real_query(session.get(), statement.data(), statement.size()))
                throw std::runtime_error("cannot let root in over TCP: " +
                                         std::string(session ? mysql_error(session.get()) : log()));
        }
    }
}

// Called from the constructor's failure path and from the destructor. Errors during removal are
// ignored, so neither path throws.
void PrivateServer::removeAll() {
    if (pid_ > 0)
        signalAndReap(SIGKILL);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

ConnectionParameters PrivateServer::administrator() const {
    // Only the host and the password are set. The other fields keep the defaults of
    // ConnectionParameters, and the server listens on port 3306.
    ConnectionParameters parameters;
    parameters.host = address_;
    parameters.password = kPassword;
    return parameters;
}

void PrivateServer::kill() {
    // Gives the server no chance to shut down. stop() sends SIGTERM instead, so the server can
    // shut down itself. Both wait until the process has exited.
    signalAndReap(SIGKILL);
}

void PrivateServer::stop() {
    signalAndReap(SIGTERM);
}

void PrivateServer::start() {
    // start also works after stop or kill, because those reset pid_ to -1. It launches again on
    // the same data folder.
    if (pid_ > 0)
        throw std::runtime_error("the private server is running already");
    launch();
    waitUntilAnswering();
}

// Both wait for the change: a signal only asks for it.
void PrivateServer::freeze() {
    ::kill(pid_, SIGSTOP);
    int status = 0;
    // WUNTRACED makes waitpid return once the child has stopped, so freeze returns only when the
    // server is actually frozen.
    while (waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    frozen_ = true;
}

void PrivateServer::thaw() {
    ::kill(pid_, SIGCONT);
    int status = 0;
    // WCONTINUED likewise waits until the child has resumed.
    while (waitpid(pid_, &status, WCONTINUED) < 0 && errno == EINTR) {
    }
    frozen_ = false;
}

void PrivateServer::launch() {
    // The port is always 3306, so servers that run at the same time need different addresses.
    // --skip-name-resolve makes grants match by address. The latin1 character set matches the
    // databases TestDatabase creates. The server's stdout and stderr are appended to error.log
    // too.
    pid_ = spawn({"mariadbd", "--no-defaults", "--datadir=" + (folder_ / "data").string(),
                  "--tmpdir=" + (folder_ / "tmp").string(),
                  "--socket=" + (folder_ / "mysqld.sock").string(), "--port=3306",
                  "--bind-address=" + address_, "--user=" + userName(), "--skip-log-bin",
                  "--skip-name-resolve", "--log-error=" + (folder_ / "error.log").string(),
                  "--pid-file=" + (folder_ / "mysqld.pid").string(),
                  "--character-set-server=latin1", "--collation-server=latin1_swedish_ci"},
                 folder_ / "error.log");
}

void PrivateServer::waitUntilAnswering() {
    // Polls the socket every 50 ms, up to about 1200 tries in 60 seconds. If the server exits
    // meanwhile, WNOHANG reaps it and pid_ is cleared, so removeAll does not signal a pid that is
    // already gone.
    const auto deadline = std::chrono::steady_clock::now() + kStartPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (connectThroughSocket(folder_ / "mysqld.sock"))
            return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the private server ended at start: " + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the private server does not answer: " + log());
}

void PrivateServer::signalAndReap(int signal) {
    // Does nothing when no server is running.
    if (pid_ <= 0)
        return;
    ::kill(pid_, signal);
    // A stopped process does not act on SIGTERM until it is continued, so a frozen server also
    // gets SIGCONT. SIGKILL ends even a stopped process.
    if (frozen_ && signal != SIGKILL)
        ::kill(pid_, SIGCONT);
    waitForExit(pid_);
    pid_ = -1;
    frozen_ = false;
}

std::string PrivateServer::log() const {
    std::ostringstream text;
    // Concatenates install.log and then error.log, skipping any that cannot be opened. The result
    // is empty if neither can be opened.
    for (const char* name : {"install.log", "error.log"}) {
        if (std::ifstream file(folder_ / name); file)
            text << file.rdbuf();
    }
    return text.str();
}

} // namespace precivox::test

// What tests of packing ahead watch from outside: which files were read to their close, and
// how many threads the process has.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace dumfr::testing {

// Tells which of the watched files some reader has closed after opening them for reading.
class FileReads {
  public:
    FileReads() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FileReads() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    bool Watch(const std::string& path) {
        const int wd = ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE_NOWRITE);
        if (wd < 0) {
            return false;
        }
        paths_[wd] = path;
        return true;
    }

    // Every watched file closed after reading so far.
    std::set<std::string> Closed() {
        Drain(0);
        std::set<std::string> names;
        for (const auto& [path, count] : closed_) {
            names.insert(path);
        }
        return names;
    }

    // How often `path` was closed after reading so far.
    int Count(const std::string& path) {
        Drain(0);
        const auto it = closed_.find(path);
        return it == closed_.end() ? 0 : it->second;
    }

    // Waits up to `timeout` for `path` to have been closed after reading `times` times.
    bool WaitFor(const std::string& path, std::chrono::milliseconds timeout, int times = 1) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Count(path) < times) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            Drain(static_cast<int>(left.count()));
        }
        return true;
    }

    // Forgets what was seen.
    void Reset() {
        Drain(0);
        closed_.clear();
    }

  private:
    void Drain(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return;
        }
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            if (n <= 0) {
                return;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (auto it = paths_.find(event->wd); it != paths_.end()) {
                    ++closed_[it->second];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    std::map<int, std::string> paths_;
    std::map<std::string, int> closed_;
};

// The names made in a folder, from the watch's start on, however soon they went again.
class FolderCreations {
  public:
    explicit FolderCreations(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) >= 0;
    }
    ~FolderCreations() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderCreations(const FolderCreations&) = delete;
    FolderCreations& operator=(const FolderCreations&) = delete;

    bool watching() const { return watching_; }

    // Every name made so far, as often as it was made.
    std::multiset<std::string> Names() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            if (n <= 0) {
                return names_;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names_.insert(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int fd_;
    bool watching_ = false;
    std::multiset<std::string> names_;
};

// The number of this process's threads that pack ahead (they carry the name "dumfr pack").
inline int PackThreadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            count += name == "dumfr pack";
        }
        ::closedir(dir);
    }
    return count;
}

// The same once it has become `expected`, or after `patience`. A thread that was joined may
// stay listed for a moment while the system takes it away, and a new one names itself first.
inline int PackThreadsOnceThere(
    int expected, std::chrono::milliseconds patience = std::chrono::milliseconds(500)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    int count = PackThreadCount();
    while (count != expected && std::chrono::steady_clock::now() < end) {
        ::usleep(1000);
        count = PackThreadCount();
    }
    return count;
}

}  // namespace dumfr::testing

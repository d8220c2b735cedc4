#include "report/report_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vlefit {

ReportFile::ReportFile(std::string path) : target_(find_file_target(path)) {
    switch (target_.kind) {
        case FileTarget::Kind::refused:
            reason_ = target_.reason;
            return;
        case FileTarget::Kind::special:
            reason_ = check_writable(target_);
            return;
        case FileTarget::Kind::file:
            fd_ = create_temporary_for(target_.path, temporary_);
            if (fd_ < 0) fail(errno);
            return;
    }
}

ReportFile::~ReportFile() { discard(); }

ReportFile::ReportFile(ReportFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      fd_(std::exchange(other.fd_, -1)),
      text_(std::move(other.text_)),
      reason_(std::move(other.reason_)),
      written_(std::exchange(other.written_, false)),
      completed_(std::exchange(other.completed_, false)) {}

ReportFile& ReportFile::operator=(ReportFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::exchange(other.temporary_, std::string());
        fd_ = std::exchange(other.fd_, -1);
        text_ = std::move(other.text_);
        reason_ = std::move(other.reason_);
        written_ = std::exchange(other.written_, false);
        completed_ = std::exchange(other.completed_, false);
    }
    return *this;
}

void ReportFile::fail(int error_number) {
    reason_ = std::strerror(error_number);
    discard();
}

void ReportFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool ReportFile::write_out() {
    if (failed()) return false;
    if (target_.kind == FileTarget::Kind::special || written_) return written_ = true;
    if (fd_ < 0) return false;
    if (!write_all(fd_, text_)) {
        fail(errno);
        return false;
    }
    // The text is on its way to the file: only a special target needs it again.
    std::string().swap(text_);
    return written_ = true;
}

bool ReportFile::complete() {
    if (!write_out()) return false;
    if (target_.kind == FileTarget::Kind::special || completed_) return completed_ = true;
    if (fd_ < 0) return false;
    if (::fsync(fd_) != 0) {
        fail(errno);
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        fail(errno);
        return false;
    }
    return completed_ = true;
}

bool ReportFile::replace() {
    if (failed() || !completed_) return false;
    if (target_.kind == FileTarget::Kind::special) {
        const int fd = open_special(target_.path);
        if (fd < 0) {
            reason_ = open_special_failure(errno);
            return false;
        }
        const bool written = write_all(fd, text_);
        const int error = errno;
        if (::close(fd) != 0 && written) {
            fail(errno);
            return false;
        }
        if (!written) fail(error);
        return written;
    }
    if (temporary_.empty()) return false;
    if (std::rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        fail(errno);
        return false;
    }
    temporary_.clear();
    return true;
}

namespace {

// Files queued and not yet renamed, at most: each holds an open descriptor.
constexpr std::size_t most_queued_files = 256;

// The folder of a target's path, as a path to open ("." for none).
std::string folder_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncs a folder's entries to disk; empty when it worked, else the reason. A
// file system that cannot sync a folder (EINVAL) has nothing more to do.
std::string sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string reason;
    if (::fsync(fd) != 0 && errno != EINVAL) reason = std::strerror(errno);
    ::close(fd);
    return reason;
}

}  // namespace

CommitQueue::CommitQueue(std::size_t threads) {
    for (std::size_t t = 0; t < std::max<std::size_t>(threads, 1); ++t) threads_.emplace_back([this] { work(); });
}

CommitQueue::~CommitQueue() {
    finish();
    {
        const std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void CommitQueue::fail(std::size_t owner, std::string message) {
    const std::lock_guard<std::mutex> guard(lock_);
    failures_[owner].push_back(std::move(message));
}

std::string CommitQueue::commit(std::size_t owner, std::vector<Entry> group, bool last) {
    for (Entry& e : group)
        if (!e.file.write_out()) return e.message + e.file.reason();  // the group's temporary files go with it
    std::unique_lock<std::mutex> guard(lock_);
    progress_.wait(guard, [&] { return queued_files_ < most_queued_files; });
    queued_files_ += group.size();
    queued_.push_back(Group{owner, std::move(group), {}, last});
    work_.notify_one();
    return {};
}

void CommitQueue::sync_folders(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string reason = sync_folder(folder);
        if (reason.empty()) continue;
        std::set<std::size_t> owners;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            owners = folder_owners_[folder];
        }
        for (std::size_t owner : owners) fail(owner, "vlefit: cannot sync the folder \"" + folder + "\": " + reason);
    }
}

void CommitQueue::run(Group& group) {
    if (!group.folder.empty()) {
        sync_folders({group.folder});
        return;
    }
    for (Entry& e : group.entries) {
        if (!e.file.complete()) {
            fail(group.owner, e.message + e.file.reason());
            return;
        }
    }
    std::vector<std::string> renamed_into;
    for (bool special : {false, true}) {
        for (Entry& e : group.entries) {
            if (e.file.special() != special) continue;
            if (!e.file.replace()) {
                fail(group.owner, e.message + e.file.reason());
                return;
            }
            if (special) continue;
            const std::string folder = folder_of(e.file.target().path);
            const std::lock_guard<std::mutex> guard(lock_);
            folders_pending_.insert(folder);
            folder_owners_[folder].insert(group.owner);
            if (std::find(renamed_into.begin(), renamed_into.end(), folder) == renamed_into.end())
                renamed_into.push_back(folder);
        }
    }
    if (!group.last) return;
    // The owner's last group: its folders are synced now, beside the other
    // work, and by finish() only if renamed into again meanwhile.
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const std::string& folder : renamed_into) folders_pending_.erase(folder);
    }
    sync_folders(renamed_into);
}

void CommitQueue::work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        work_.wait(guard, [&] { return ending_ || !queued_.empty(); });
        if (queued_.empty()) return;  // ending
        Group group = std::move(queued_.front());
        queued_.pop_front();
        ++busy_;
        guard.unlock();
        run(group);
        const std::size_t files = group.entries.size();
        group.entries.clear();  // the temporary files of a failed group removed, outside the lock
        guard.lock();
        --busy_;
        queued_files_ -= files;
        progress_.notify_all();
    }
}

void CommitQueue::finish() {
    std::unique_lock<std::mutex> guard(lock_);
    progress_.wait(guard, [&] { return queued_.empty() && busy_ == 0; });
    // Every rename is done: each folder renamed into is synced once, on the
    // queue's threads at once.
    for (const std::string& folder : folders_pending_) queued_.push_back(Group{0, {}, folder, false});
    folders_pending_.clear();
    work_.notify_all();
    progress_.wait(guard, [&] { return queued_.empty() && busy_ == 0; });
    folder_owners_.clear();
}

std::vector<std::string> CommitQueue::failures(std::size_t owner) const {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = failures_.find(owner);
    return found == failures_.end() ? std::vector<std::string>() : found->second;
}

}  // namespace vlefit

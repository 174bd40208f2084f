/*
 * Writes output under a temporary name and renames it onto the target on Commit. OutputFile holds
 * the stream and remembers write errors, while TemporaryName owns the name and removes the file if
 * it was not committed. Write and Overwrite only record a failure; Commit reports it, so output
 * counts as written only once Commit has returned.
 */
#include "tools/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tools/tool_common.h"

TemporaryName::TemporaryName(std::string target) : target_(std::move(target)) {
    struct stat existing {};
    if (stat(target_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        path_ = target_;
        direct_ = true;
        return;
    }
    const size_t slash = target_.rfind('/');
    // The slash stays with the folder: "out/a.wav" gives "out/" and the pattern
    // "out/.a.wav.XXXXXX".
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    std::string name = folder + "." + target_.substr(folder.size()) + ".XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw ToolError("cannot create " + target_);
    // mkstemp makes the file private; the target gets what any new file would.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives the file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    path_ = pattern.data();
}

TemporaryName::~TemporaryName() {
    if (!committed_ && !direct_) std::remove(path_.c_str());
}

void TemporaryName::Commit() {
    // The bytes already went to the target itself, so there is nothing to rename, and the
    // destructor must not remove it.
    if (direct_) return;
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
        throw ToolError("cannot write " + target_);
    committed_ = true;
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
    if (target == "-") {
        file_ = stdout;
        return;
    }
    temporary_ = std::make_unique<TemporaryName>(target);
    file_ = std::fopen(temporary_->Path().c_str(), "wb");
    if (file_ == nullptr) throw ToolError("cannot create " + target);
}

OutputFile::~OutputFile() {
    // Closes the file before temporary_ is destroyed and removes it. stdout is not ours to close,
    // and after Commit file_ is null.
    if (temporary_ != nullptr && file_ != nullptr) std::fclose(file_);
}

void OutputFile::Write(const void* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

bool OutputFile::Overwrite(uint64_t offset, const void* data, size_t size) {
    if (IsStdout()) return false;
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
        failed_ = true;
        return false;
    }
    Write(data, size);
    // Back to the old end, so that the next Write appends again.
    if (std::fseek(file_, end, SEEK_SET) != 0) failed_ = true;
    return true;
}

void OutputFile::Commit() {
    // Flushing brings out errors on bytes still buffered, before the rename can replace the
    // target.
    if (std::fflush(file_) != 0 || failed_) throw ToolError("cannot write " + target_);
    if (IsStdout()) return;
    const int closed = std::fclose(file_);
    // Cleared before the throw below: fclose ends the stream even when it fails, and the
    // destructor must not close it twice.
    file_ = nullptr;
    if (closed != 0) throw ToolError("cannot write " + target_);
    temporary_->Commit();
}

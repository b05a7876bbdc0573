/*
 * Opens, searches and writes host files under DOS-style names, using plain POSIX calls on
 * descriptors. Names go through hostPath, which settles the spelling one component at a time;
 * reading and searching add a fallback to the data folders, while opening for writing stays with
 * hostPath's answer. fileOpen turns errno into DOS codes, and the byte calls after it report
 * failure by -1 or false. The atomic writer takes host names as they stand and must be driven in
 * the order open, write, commit.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>

namespace dustup::platform {

namespace {

// Only ASCII letters fold, whatever the locale; bytes of accented UTF-8 letters must match
// exactly.
char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string lowerName(std::string name) {
  for (char& c : name) c = lowerChar(c);
  return name;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  return true;
}

// stat follows symbolic links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// The component's spelling inside `dir`: itself when it exists, else the first entry that
// matches ignoring case, else itself.
std::string resolveComponent(const std::string& dir, const std::string& component) {
  const std::string base = dir.empty() ? "." : dir;
  const std::string joined = dir.empty() ? component : dir.back() == '/' ? dir + component : dir + "/" + component;
  // An exact spelling wins, so where two names differ only in case the caller gets the one asked
  // for, and the folder is scanned only when that fails.
  if (component == "." || component == ".." || exists(joined)) return component;
  DIR* d = ::opendir(base.c_str());
  if (!d) return component;
  std::string found = component;
  while (dirent* e = ::readdir(d)) {
    if (sameIgnoringCase(e->d_name, component)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

int32_t dosError(int err, const std::string& path) {
  switch (err) {
    // The system has one code for a missing file and a missing folder, DOS has two, so the parent
    // decides: for "res/x.p96" the answer is 2 when "res" exists, else 3. For "/x" the slash is at
    // 0 and one character is kept, making the parent "/".
    case ENOENT: {
      const size_t slash = path.rfind('/');
      const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
      return exists(dir) ? deFileNotFound : dePathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG: return dePathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return deAccessDenied;
    case EMFILE:
    case ENFILE: return deTooManyOpenFiles;
    case ENOMEM: return deOutOfMemory;
    default: return deGeneralFailure;
  }
}

// An empty name counts as not relative, which keeps readablePath from searching the data folders
// for it.
bool isRelative(const std::string& dosName) {
  return !dosName.empty() && dosName[0] != '/' && dosName[0] != '\\';
}

// The folder of the running executable, with a trailing separator; empty when unknown.
const std::string& programFolder() {
  static const std::string folder = [] {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating zero, so the string below is built from the returned length.
    if (n <= 0) return std::string();
    const std::string path(buffer, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }();
  return folder;
}

// The folders that may hold the game's data, in the order they are tried after the working
// directory: beside the executable (a build tree), the install prefix's share/dustup/ (the
// executable in <prefix>/bin/), then dustup/ in each folder of XDG_DATA_DIRS.
std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  const std::string& program = programFolder();
  if (!program.empty()) {
    folders.push_back(program);
    folders.push_back(program + "../share/dustup/");
  }
  const char* xdg = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = xdg && *xdg ? xdg : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= dirs.size()) {
    // A missing colon becomes the end of the string, so the last piece needs no special case. For
    // "/a:/b" the pieces end at 2 and 5, then start becomes 6, past the size of 5, and the loop
    // stops.
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, colon - start);
    if (!dir.empty() && dir[0] == '/') folders.push_back(dir + (dir.back() == '/' ? "" : "/") + "dustup/");
    start = colon + 1;
  }
  return folders;
}

// Where a name is read from: as given, or, for a relative name that the working directory does
// not have, from the first data folder that has it, so the game finds its res/ folder from any
// directory, built or installed.
std::string readablePath(const std::string& dosName) {
  const std::string path = hostPath(dosName);
  if (!isRelative(dosName) || exists(path)) return path;
  for (const std::string& folder : dataFolders()) {
    // The joined name goes through hostPath again, so case is ignored inside the data folders too.
    const std::string candidate = hostPath(folder + dosName);
    if (exists(candidate)) return candidate;
  }
  // With no match anywhere the working directory's path is returned, so a failing open reports on
  // the name that was asked for.
  return path;
}

}  // namespace

std::string hostPath(const std::string& dosName) {
  std::string result;
  std::string component;
  size_t i = 0;
  if (!dosName.empty() && (dosName[0] == '/' || dosName[0] == '\\')) {
    result = "/";
    i = 1;
  }
  // The loop runs one step past the end and treats that step as a separator, which flushes the
  // last component. "res\Title.P96" first gives "res", then "res/title.p96" if that is the stored
  // spelling; "res\" gives "res".
  for (; i <= dosName.size(); i++) {
    const bool end = i == dosName.size();
    const char c = end ? '/' : dosName[i];
    if (c != '/' && c != '\\') {
      component += c;
      continue;
    }
    if (component.empty()) continue;  // doubled or trailing separators
    // Each component is looked up inside the prefix already resolved, so the components must be
    // handled from left to right.
    const std::string spelled = resolveComponent(result, component);
    if (result.empty()) result = spelled;
    else if (result.back() == '/') result += spelled;
    else result += "/" + spelled;
    component.clear();
  }
  return result;
}

std::string readFailure(const std::string& name) {
  const int fd = ::open(readablePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  // Opening a folder for reading succeeds on POSIX, so the descriptor has to be asked what it is.
  struct stat st{};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return folder ? std::strerror(EISDIR) : "";
}

int32_t fileOpen(const std::string& name, tOpenMode mode, int32_t& error) {
  const std::string path = mode == omRead ? readablePath(name) : hostPath(name);
  int flags = 0;
  switch (mode) {
    case omRead: flags = O_RDONLY; break;
    case omWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case omReadWrite: flags = O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    // errno is passed by value, so the stat call inside dosError cannot disturb the code being
    // translated.
    error = dosError(errno, path);
    return -1;
  }
  struct stat st{};
  // Only omRead gets here with a folder; the writing modes already failed with EISDIR, which
  // dosError maps to the same code.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = deAccessDenied;
    return -1;
  }
  error = deNone;
  return fd;
}

void fileClose(int32_t handle) {
  // Negative handles are ignored, so the -1 of a failed fileOpen may be passed in.
  if (handle >= 0) ::close(handle);
}

int64_t fileRead(int32_t handle, void* buffer, uint64_t count) {
  uint64_t done = 0;
  // One read may deliver less than asked, as from a pipe, so only a result of 0 counts as the end.
  // An error after some bytes still gives -1, and the number already read is lost.
  while (done < count) {
    const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += uint64_t(n);
  }
  return int64_t(done);
}

int64_t fileWrite(int32_t handle, const void* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying it could loop for ever.
    if (n <= 0) return -1;
    done += uint64_t(n);
  }
  return int64_t(done);
}

bool fileSeek(int32_t handle, uint64_t position) {
  return ::lseek(handle, off_t(position), SEEK_SET) == off_t(position);
}

int64_t fileLength(int32_t handle) {
  struct stat st{};
  if (::fstat(handle, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool matchesWildcard(const std::string& name, const std::string& pattern) {
  // Without this case the dot would have to be present, and names such as "README" would drop out.
  if (pattern == "*.*") return true;
  // Iterative match with one backtrack point for the last "*".
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || lowerChar(pattern[p]) == lowerChar(name[n]))) {
      n++;
      p++;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "aab" against "*ab" the first try fails at the second "a"; the star then takes the first
      // "a" and "ab" matches. Earlier stars need no retry, because the last one can absorb
      // whatever they would.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') p++;
  return p == pattern.size();
}

std::vector<tDirEntry> findFiles(const std::string& pattern) {
  const size_t sep = pattern.find_last_of("/\\");
  const std::string dirPart = sep == std::string::npos ? "" : pattern.substr(0, sep + 1);
  const std::string namePattern = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  // A relative folder missing from the working directory is taken from the first data folder that
  // has it; listings of several folders are not merged.
  std::string dir = dirPart.empty() ? "." : readablePath(dirPart);
  if (dir.empty()) dir = "/";
  std::vector<tDirEntry> found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (!matchesWildcard(name, namePattern)) continue;
    struct stat st{};
    // Entries that cannot be examined, such as dangling links, are left out of the listing.
    if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
    const bool isDirectory = S_ISDIR(st.st_mode);
    found.push_back({name, isDirectory ? 0 : uint64_t(st.st_size), isDirectory});
  }
  ::closedir(d);
  // Host directories have no stable order; names sorted ignoring case make every listing repeatable.
  std::sort(found.begin(), found.end(), [](const tDirEntry& a, const tDirEntry& b) {
    const std::string x = lowerName(a.name), y = lowerName(b.name);
    // Names equal but for case are ordered by their exact bytes, otherwise their order would
    // depend on the host.
    return x != y ? x < y : a.name < b.name;
  });
  return found;
}

namespace {

bool writeAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, and the caller builds its message from errno.
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    size -= size_t(n);
  }
  return true;
}

// The permissions a newly created file gets (0666 less the umask), or those of the file replaced.
mode_t modeFor(const std::string& fileName) {
  struct stat st{};
  if (::stat(fileName.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can be read only by setting it, so it is put back at once. With 022 a new file gets
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool writeWholeFile(const std::string& fileName, const void* data, size_t size, std::string& error) {
  tAtomicFile file;
  return file.open(fileName, error) && file.write(data, size, error) && file.commit(error);
}

tAtomicFile::~tAtomicFile() { discard(); }

bool tAtomicFile::fail(int code, std::string& error) {
  // The first failure is kept and is never 0, so later steps see it and report the same reason.
  if (failure_ == 0) failure_ = code != 0 ? code : EIO;
  discard();
  error = std::strerror(failure_);
  return false;
}

// Can be repeated: it resets both members it acts on. For a device or pipe temporary_ is empty, so
// nothing is unlinked.
void tAtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool tAtomicFile::open(const std::string& fileName, std::string& error) {
  discard();
  failure_ = 0;
  fileName_ = fileName;
  struct stat st{};
  const bool special = ::stat(fileName.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
  if (special) {
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd_ >= 0 || fail(errno, error);
  }
  const size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // The temporary file shares the target's folder because rename cannot cross file systems:
  // "out/a.png" is written as "out/.a.png." plus six characters filled in by mkstemp.
  std::string temporary = folder + "." + leaf + ".XXXXXX";
  fd_ = ::mkstemp(temporary.data());
  if (fd_ < 0) return fail(errno, error);
  // Set only after mkstemp succeeded, so discard never unlinks a name this object did not create.
  temporary_ = temporary;
  // mkstemp makes the file accessible to its owner alone, so the intended permissions are set
  // explicitly.
  return ::fchmod(fd_, modeFor(fileName)) == 0 || fail(errno, error);
}

bool tAtomicFile::write(const void* data, size_t size, std::string& error) {
  // EBADF answers a write before open or after commit.
  if (failure_ != 0 || fd_ < 0) return fail(failure_ != 0 ? failure_ : EBADF, error);
  return writeAll(fd_, data, size) || fail(errno, error);
}

bool tAtomicFile::commit(std::string& error) {
  if (failure_ != 0 || fd_ < 0) return fail(failure_ != 0 ? failure_ : EBADF, error);
  const int fd = fd_;
  // Given up before the close, so that fail cannot close the same descriptor twice.
  fd_ = -1;
  // Some file systems report a failed write only at close, so this must succeed before the rename
  // replaces the older file.
  if (::close(fd) != 0) return fail(errno, error);
  if (!temporary_.empty() && ::rename(temporary_.c_str(), fileName_.c_str()) != 0) return fail(errno, error);
  temporary_.clear();
  return true;
}

std::string outputFolder() {
  static const std::string folder = [] {
    if (::access(".", W_OK) == 0) return std::string();
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (state && state[0] == '/') base = state;
    else if (home && home[0] == '/') base = std::string(home) + "/.local/state";
    else return std::string();
    const std::string dir = base + "/dustup";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Errors from creating the folder are ignored because this test decides; if it fails, the
    // answer falls back to the working directory.
    return ::access(dir.c_str(), W_OK) == 0 ? dir + "/" : std::string();
  }();
  return folder;
}

}  // namespace dustup::platform

#pragma once
// Files and directory search with DOS behaviour on a POSIX host: in a name both "\" and "/"
// separate directories and every component matches case-insensitively, so "res\Title.P96"
// finds res/title.p96. Failures come back as DOS error codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dustup::platform {

enum tDosError : int32_t {
  deNone = 0,
  deFileNotFound = 2,
  dePathNotFound = 3,
  deTooManyOpenFiles = 4,
  deAccessDenied = 5,
  deOutOfMemory = 8,
  deGeneralFailure = 31,
};

// The host path a DOS-style name refers to: existing components are matched ignoring case, the
// rest is kept as given (so a file can be created under its own spelling).
std::string hostPath(const std::string& dosName);

// Open modes: read an existing file, create (or empty) for writing, create (or empty) for
// reading and writing.
enum tOpenMode : int32_t { omRead = 0, omWrite = 1, omReadWrite = 2 };

// A handle (>= 0) or -1 with `error` set.
int32_t fileOpen(const std::string& name, tOpenMode mode, int32_t& error);
void fileClose(int32_t handle);
// Why `name` cannot be opened for reading as fileOpen would read it (the system's reason: "No
// such file or directory", "Is a directory"), or "" when it can.
std::string readFailure(const std::string& name);
// Bytes moved; fewer than asked at the end of the file; -1 on a failure of the host.
int64_t fileRead(int32_t handle, void* buffer, uint64_t count);
int64_t fileWrite(int32_t handle, const void* buffer, uint64_t count);
bool fileSeek(int32_t handle, uint64_t position);
int64_t fileLength(int32_t handle);

// Writes `size` bytes as the whole content of the host file `fileName`. A regular file (or a
// new one) is written under a temporary name in the same folder and renamed over the name only
// once every write and the close succeeded, so a full disk leaves the older file or none, never
// a part; a device or a pipe is written in place and never removed. On failure returns false
// with `error` set to the system's reason ("No space left on device").
bool writeWholeFile(const std::string& fileName, const void* data, size_t size, std::string& error);

// The same, for a file written piece by piece: open, write as often as needed, commit. Until the
// commit succeeds the file under the name is the one that was there (a device or a pipe is
// written in place); a writer destroyed without a commit, or whose write failed, removes what it
// wrote. Each step returns false with `error` set to the system's reason, and after a failure
// the later steps fail with the same reason.
class tAtomicFile {
 public:
  tAtomicFile() = default;
  ~tAtomicFile();
  tAtomicFile(const tAtomicFile&) = delete;
  tAtomicFile& operator=(const tAtomicFile&) = delete;

  bool open(const std::string& fileName, std::string& error);
  bool write(const void* data, size_t size, std::string& error);
  bool commit(std::string& error);

 private:
  bool fail(int code, std::string& error);
  void discard();
  std::string fileName_, temporary_;  // temporary_ empty: written in place
  int fd_ = -1;
  int failure_ = 0;  // errno of the first failure
};

struct tDirEntry {
  std::string name;  // as stored on the host
  uint64_t size = 0;  // 0 for a directory, as DOS reports it
  bool isDirectory = false;
};

// Entries of a directory matching a wildcard pattern ("res\*.a96"): "*" any run of characters,
// "?" one character, compared ignoring case; "*.*" matches every name. "." and ".." are listed
// like any other entry when they match. A missing directory gives no entries.
std::vector<tDirEntry> findFiles(const std::string& pattern);

// Where the program writes its log, pictures and recordings: "" (the working directory) when
// that is writable, else $XDG_STATE_HOME/dustup/ or ~/.local/state/dustup/ (made when missing),
// with a trailing separator. Decided once per run.
std::string outputFolder();

// Wildcard test of one name, ignoring case.
bool matchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace dustup::platform

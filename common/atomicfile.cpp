#include "common/atomicfile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kwfile {

std::string WriteError::Reason() const
{
  if (Op != "type")
    return std::strerror(Errno);
  switch (FileType) {
  case S_IFCHR:
    return "a character device, not a regular file";
  case S_IFBLK:
    return "a block device, not a regular file";
  case S_IFIFO:
    return "a FIFO, not a regular file";
  case S_IFSOCK:
    return "a socket, not a regular file";
  default:
    return "not a regular file";
  }
}

std::string WriteError::Text() const
{
  if (Op == "type")
    return "not replacing " + Path.string() + ": " + Reason();
  return Op + " " + Path.string() + ": " + Reason();
}

namespace {

constexpr std::string_view KTempInfix = ".tmp-";
constexpr std::size_t KTempRandom = 6; // the XXXXXX of mkostemp

// A write lock over the whole file, of this open file description: a second
// description conflicts with it also in the same process.
bool Lock(int fd, short type, bool wait)
{
  struct flock fl
  {
  };
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

// The process's umask, without changing it (two umask calls would race with
// files made meanwhile by other threads).
mode_t CurrentUmask()
{
  if (std::FILE *f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found)
      return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

bool IsTempOf(std::string_view name, std::string_view base)
{
  if (name.size() != base.size() + KTempInfix.size() + KTempRandom || !name.starts_with(base) ||
      name.substr(base.size(), KTempInfix.size()) != KTempInfix)
    return false;
  for (char c : name.substr(base.size() + KTempInfix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// A device, FIFO or socket at path: a write there would be taken by what
// it stands for, a rename over it would put a file in its place. Nothing,
// a regular file or a folder (which the rename refuses) is no refusal.
std::expected<void, WriteError> Replaceable(const std::filesystem::path &path,
                                            const std::filesystem::path &named)
{
  struct stat st
  {
  };
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ||
      S_ISLNK(st.st_mode))
    return {};
  return std::unexpected(WriteError{"type", named, 0, mode_t(st.st_mode & S_IFMT)});
}

} // namespace

std::expected<std::filesystem::path, WriteError> FollowLinks(const std::filesystem::path &path)
{
  std::filesystem::path p = path;
  // As many links as the kernel follows in one path.
  for (int hop = 0; hop <= 40; ++hop) {
    struct stat st
    {
    };
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return p;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec)
      return std::unexpected(WriteError{"follow", path, ec.value()});
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return std::unexpected(WriteError{"follow", path, ELOOP});
}

std::expected<void, WriteError> CheckReplaceable(const std::filesystem::path &path,
                                                 bool followLinks)
{
  if (!followLinks)
    return Replaceable(path, path);
  auto target = FollowLinks(path);
  if (!target)
    return std::unexpected(target.error());
  return Replaceable(*target, path);
}

AtomicWriter::AtomicWriter(std::filesystem::path path, mode_t mode)
    : FPath(std::move(path)), FMode(mode)
{
}

AtomicWriter::AtomicWriter(std::filesystem::path path, KeepReplacedMode mode)
    : FPath(std::move(path)), FMode(mode.New), FKeepReplaced(true)
{
}

AtomicWriter::~AtomicWriter()
{
  Discard();
}

void AtomicWriter::Discard()
{
  // The name goes while the lock is still held, so nobody takes it for a
  // stale one and removes a file of the same name made meanwhile.
  if (!FTemp.empty())
    ::unlink(FTemp.c_str());
  FTemp.clear();
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
}

std::unexpected<WriteError> AtomicWriter::Fail(const char *op)
{
  int err = errno;
  Discard();
  return std::unexpected(WriteError{op, FPath, err});
}

std::expected<void, WriteError> AtomicWriter::Open()
{
  Discard();
  FTarget = FPath;
  if (FKeepReplaced) {
    auto target = FollowLinks(FPath);
    if (!target)
      return std::unexpected(target.error());
    FTarget = *target;
  }
  if (auto r = Replaceable(FTarget, FPath); !r)
    return r;
  // A sweep of stale temporaries may remove a new one between its making and
  // its lock: then it has no name any more, and another is made.
  for (int attempt = 0;; ++attempt) {
    std::string tmp = FTarget.string() + std::string(KTempInfix) + std::string(KTempRandom, 'X');
    // Created 0600, so nobody reads it half-written; not handed to children
    // started while it is open.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
      return std::unexpected(WriteError{"create", tmp, errno});
    FFd = fd;
    FTemp = tmp;
    if (!Lock(FFd, F_WRLCK, true)) {
      // A file system without such locks: nothing sweeps there either.
      if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
        return Fail("lock");
      return {};
    }
    struct stat st
    {
    };
    if (::fstat(FFd, &st) != 0)
      return Fail("lock");
    if (st.st_nlink > 0)
      return {};
    ::close(FFd);
    FFd = -1;
    FTemp.clear();
    if (attempt >= 8) {
      errno = EAGAIN;
      return std::unexpected(WriteError{"create", tmp, errno});
    }
  }
}

std::expected<void, WriteError> AtomicWriter::Write(std::string_view content)
{
  if (FFd < 0) {
    errno = EBADF;
    return Fail("write");
  }
  const char *p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return Fail("write");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

mode_t AtomicWriter::FinalMode() const
{
  if (!FKeepReplaced)
    return FMode;
  // Permission bits only: set-id bits of a replaced file are not carried
  // over to a content they were not given for.
  struct stat st
  {
  };
  if (::stat(FTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return st.st_mode & 0777;
  return FMode & ~CurrentUmask() & 0777;
}

std::expected<void, WriteError> AtomicWriter::Commit()
{
  if (FFd < 0) {
    errno = EBADF;
    return Fail("write");
  }
  if (::fchmod(FFd, FinalMode()) != 0)
    return Fail("chmod");
  if (::fsync(FFd) != 0)
    return Fail("sync");
  // What was made there meanwhile is not replaced either.
  if (auto r = Replaceable(FTarget, FPath); !r) {
    Discard();
    return r;
  }
  // Renamed while still locked; closed after, when the synced content is in
  // place (a close can then report nothing that concerns the file).
  if (::rename(FTemp.c_str(), FTarget.c_str()) != 0)
    return Fail("rename");
  FTemp.clear();
  ::close(FFd);
  FFd = -1;
  // Make the rename itself durable; a failure here still leaves a whole file.
  std::filesystem::path dir = FTarget.parent_path();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path &named, bool followLinks)
{
  const std::filesystem::path path = followLinks ? FollowLinks(named).value_or(named) : named;
  const std::filesystem::path parent = path.parent_path();
  const std::string base = path.filename().string();
  if (base.empty())
    return 0;
  int dfd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0)
    return 0;
  DIR *dir = ::fdopendir(dfd);
  if (!dir) {
    ::close(dfd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent *e = ::readdir(dir))
    if (IsTempOf(e->d_name, base))
      names.emplace_back(e->d_name);
  std::size_t removed = 0;
  for (const std::string &name : names) {
    int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat held
    {
    }, now{};
    // A read lock is refused while a live writer holds its write lock.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        Lock(fd, F_RDLCK, false) && ::fstatat(dfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino &&
        ::unlinkat(dfd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

namespace {

std::expected<void, WriteError> WriteWith(AtomicWriter &w, std::span<const std::string_view> parts)
{
  if (auto r = w.Open(); !r)
    return r;
  for (std::string_view content : parts)
    if (auto r = w.Write(content); !r)
      return r;
  return w.Commit();
}

} // namespace

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::string_view content, mode_t mode)
{
  return WriteAtomically(path, std::span<const std::string_view>(&content, 1), mode);
}

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::span<const std::string_view> parts,
                                                mode_t mode)
{
  AtomicWriter w(path, mode);
  return WriteWith(w, parts);
}

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::string_view content, KeepReplacedMode mode)
{
  return WriteAtomically(path, std::span<const std::string_view>(&content, 1), mode);
}

std::expected<void, WriteError> WriteAtomically(const std::filesystem::path &path,
                                                std::span<const std::string_view> parts,
                                                KeepReplacedMode mode)
{
  AtomicWriter w(path, mode);
  return WriteWith(w, parts);
}

} // namespace kwfile

// SPDX-License-Identifier: GPL-2.0-or-later
// An entry is one file: a magic and a version, the media file's path, size and modification time,
// the envelope's shape, its sample count and its bins, and a CRC-32 of all that before it. The
// fields are written in the host's order; an entry from a machine of the other order fails its
// magic and is computed again.
#include "overview/envelope_cache.h"

extern "C" {
#include <libavutil/crc.h>
}

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "convert/file_descriptor.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Keeps finished envelopes on disk, one entry per media path, so that a sound need not be read
// again while its file is unchanged. Store encodes an envelope together with the media file's
// stamp and renames the finished entry into place. Load stamps the media file anew, and returns an
// envelope only if the entry's checksum, path, stamp and value ranges all hold. Load also renews
// the entry's modification time, which Trim reads as the time of last use when it removes entries
// by age and total size.
constexpr std::array<char, 8> kMagic = {'K', 'S', 'T', 'R', 'O', 'V', 'W', '\n'};
// 2: the stamp holds the device, the inode and the status-change time.
constexpr std::uint32_t kVersion = 2;
// Bounds no real entry comes near; a count beyond them is damage.
constexpr std::uint64_t kMaxBins = std::uint64_t{1} << 24;
// Store refuses a longer path, so no entry is written for it.
constexpr std::uint32_t kMaxPath = 65536;
// Together with kMaxBins this keeps the products in ShapeIsSane inside 64 bits: 2^24 bins of 2^36
// samples make 2^60.
constexpr std::int64_t kMaxSamplesPerBin = std::int64_t{1} << 36;

// The media file as it is on disk now: besides its size and modification time, which a
// replacement can copy (touch -r), the file itself (device and inode) and its status-change
// time, which no user can set.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t ctimeNs = 0;

    // Compares every field, so a change in any one of them turns the entry into a miss.
    bool operator==(const FileStamp&) const = default;
};

// The seconds are widened before the multiplication; 3 s and 5 ns give 3,000,000,005.
std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Follows symbolic links, so the stamp is that of the file a link leads to. Anything but a regular
// file has no stamp, and then Load and Store both give up.
std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.mtimeNs = Nanoseconds(st.st_mtim);
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.ctimeNs = Nanoseconds(st.st_ctim);
    return stamp;
}

// Works on the text of the path without resolving links: "/a/b/../c.mp3" and "/a/c.mp3" share one
// entry, while a link and its target get one each. If the path cannot be made absolute it is used
// as given.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// FNV-1a, 64 bits.
std::uint64_t PathHash(const std::string& path) {
    // The hash only names the entry's file. Two paths with the same hash share that name, and
    // DecodeEntry tells them apart by the full path stored inside.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Unsigned, because a signed char of 0x80 or more would be sign-extended and flip the upper
    // bits of the hash as well.
    for (const unsigned char c : path) {
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

// Starting from all ones lets leading zero bytes change the result too. EncodeEntry and
// DecodeEntry must both come through here to agree.
std::uint32_t Checksum(const std::uint8_t* data, std::size_t size) {
    return av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

class Writer {
  public:
    // Writes the raw bytes of T, so the argument's type fixes the width of the field on disk.
    // Callers cast where a type's width could differ between platforms.
    template <typename T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        PutBytes(&value, sizeof value);
    }
    void PutBytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads fields from an entry; every read past its end fails, and the reader stays failed.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <typename T>
    bool Get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        return GetBytes(&value, sizeof value);
    }
    bool GetBytes(void* out, std::size_t size) {
        // Compared with what is left rather than as pos_ + size, which could wrap for a huge size;
        // pos_ never passes size_, so the subtraction cannot.
        if (size > size_ - pos_) {
            return false;
        }
        std::memcpy(out, data_ + pos_, size);
        pos_ += size;
        return true;
    }
    std::size_t Left() const { return size_ - pos_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The order and widths here are the entry's format, and DecodeEntry must read them back in the
// same way. A change to either needs a new kVersion, so that entries already on disk are turned
// down instead of misread.
std::vector<std::uint8_t> EncodeEntry(const std::string& path, const FileStamp& stamp,
                                      const Envelope& envelope) {
    Writer w;
    w.PutBytes(kMagic.data(), kMagic.size());
    w.Put(kVersion);
    w.Put(static_cast<std::uint32_t>(path.size()));
    w.PutBytes(path.data(), path.size());
    w.Put(stamp.size);
    w.Put(stamp.mtimeNs);
    w.Put(stamp.device);
    w.Put(stamp.inode);
    w.Put(stamp.ctimeNs);
    const EnvelopeShape& shape = envelope.shape;
    w.Put(shape.rate);
    w.Put(shape.channels);
    // Two filler bytes after the 16-bit channel count; DecodeEntry reads them and ignores their
    // value.
    w.Put(std::uint16_t{0});
    w.Put(shape.samplesPerBin);
    w.Put(shape.startTime);
    w.Put(static_cast<std::int32_t>(shape.frameSize));
    w.Put(envelope.totalSamples);
    w.Put(static_cast<std::uint64_t>(envelope.bins.size()));
    // Field by field, twelve bytes a bin, which is the size DecodeEntry checks the remainder
    // against.
    for (const EnvelopeBin& bin : envelope.bins) {
        w.Put(bin.min);
        w.Put(bin.max);
        w.Put(bin.rms);
    }
    // Taken before the checksum itself is appended, so it covers exactly the bytes in front of it.
    const std::uint32_t crc = Checksum(w.Bytes().data(), w.Bytes().size());
    w.Put(crc);
    // Bytes() returns a reference, so without the move the whole entry would be copied.
    return std::move(w.Bytes());
}

// With min no greater than max, one bound on each is enough to keep both within -1..1.
bool BinIsSane(const EnvelopeBin& bin) {
    return std::isfinite(bin.min) && std::isfinite(bin.max) && std::isfinite(bin.rms) &&
           bin.min >= -1.0f && bin.max <= 1.0f && bin.min <= bin.max && bin.rms >= 0.0f &&
           bin.rms <= 1.0f;
}

// Store applies this test as well as DecodeEntry, so an entry whose shape Load would turn down is
// never written.
bool ShapeIsSane(const EnvelopeShape& shape, std::int64_t totalSamples, std::uint64_t binCount) {
    if (shape.rate == 0 || shape.channels == 0 || shape.samplesPerBin <= 0 ||
        shape.samplesPerBin > kMaxSamplesPerBin || shape.frameSize < 0 || totalSamples <= 0 ||
        binCount == 0 || binCount > kMaxBins) {
        return false;
    }
    // Every bin but the last is full, and the last holds at least one sample.
    const std::int64_t bins = static_cast<std::int64_t>(binCount);
    // With 64 samples a bin, three bins stand for 129 to 192 samples: 128 would fill only two, and
    // 193 would need a fourth.
    return totalSamples > (bins - 1) * shape.samplesPerBin &&
           totalSamples <= bins * shape.samplesPerBin;
}

std::optional<Envelope> DecodeEntry(const std::vector<std::uint8_t>& bytes, const std::string& path,
                                    const FileStamp& stamp) {
    // Without this test the subtraction below would wrap for a file shorter than its checksum.
    if (bytes.size() < kMagic.size() + sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    const std::size_t body = bytes.size() - sizeof(std::uint32_t);
    std::uint32_t crc = 0;
    std::memcpy(&crc, bytes.data() + body, sizeof crc);
    // Checked before any field is read, so a damaged or cut entry is dropped here whichever bytes
    // were hit.
    if (Checksum(bytes.data(), body) != crc) {
        return std::nullopt;
    }
    Reader r(bytes.data(), body);
    std::array<char, kMagic.size()> magic{};
    std::uint32_t version = 0;
    std::uint32_t pathSize = 0;
    // The stored length has to equal that of the wanted path before a string of that length is
    // allocated.
    if (!r.GetBytes(magic.data(), magic.size()) || magic != kMagic || !r.Get(version) ||
        version != kVersion || !r.Get(pathSize) || pathSize != path.size() || pathSize > r.Left()) {
        return std::nullopt;
    }
    std::string storedPath(pathSize, '\0');
    FileStamp storedStamp;
    if (!r.GetBytes(storedPath.data(), pathSize) || storedPath != path ||
        !r.Get(storedStamp.size) || !r.Get(storedStamp.mtimeNs) || !r.Get(storedStamp.device) ||
        !r.Get(storedStamp.inode) || !r.Get(storedStamp.ctimeNs) || !(storedStamp == stamp)) {
        return std::nullopt;
    }
    Envelope envelope;
    EnvelopeShape& shape = envelope.shape;
    std::uint16_t padding = 0;
    std::int32_t frameSize = 0;
    std::uint64_t binCount = 0;
    if (!r.Get(shape.rate) || !r.Get(shape.channels) || !r.Get(padding) ||
        !r.Get(shape.samplesPerBin) || !r.Get(shape.startTime) || !r.Get(frameSize) ||
        !r.Get(envelope.totalSamples) || !r.Get(binCount)) {
        return std::nullopt;
    }
    shape.frameSize = frameSize;
    // ShapeIsSane comes first because it bounds binCount, which keeps the product from
    // overflowing. The exact match then means that the bins allocated below are all present, with
    // nothing after them.
    if (!ShapeIsSane(shape, envelope.totalSamples, binCount) ||
        r.Left() != binCount * 3 * sizeof(float)) {
        return std::nullopt;
    }
    envelope.bins.resize(binCount);
    for (EnvelopeBin& bin : envelope.bins) {
        // These reads cannot fail, as the remaining size was matched to the bin count above.
        r.Get(bin.min);
        r.Get(bin.max);
        r.Get(bin.rms);
        if (!BinIsSane(bin)) {
            return std::nullopt;
        }
    }
    // The flag is not part of the entry; it holds because Store accepts only complete envelopes.
    envelope.complete = true;
    return envelope;
}

// The whole of a regular file no longer than `limit`; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path, std::size_t limit) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // The size and type are asked of the open descriptor, not of the path, so they belong to the
    // file being read even if a new entry is renamed over it meanwhile.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > limit) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the file became shorter after its size was taken; a partial entry is not
        // returned.
        if (n <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// A write may take only part of the bytes, so it is repeated from where the last one stopped.
bool WriteWhole(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes `folder` and its parents; the folders made are the user's alone.
bool MakeFolders(const fs::path& folder) {
    struct stat st {};
    // An existing folder ends the recursion; anything else under that name is a failure.
    if (::stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    // The root is its own parent, so the comparison keeps the recursion from running on there.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakeFolders(folder.parent_path())) {
        return false;
    }
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// An entry being written is renamed into place at once; one this old was left by a run that
// ended early.
constexpr std::int64_t kAsideAge = 24 * 3600;

constexpr std::size_t kMaxEntrySize =
    64 + kMaxPath + kMaxBins * 3 * sizeof(float) + 2 * sizeof(std::uint64_t);

}  // namespace

// Tries XDG_CACHE_HOME, then HOME, then the user's entry in the password database, and passes over
// any that is not an absolute path. The result is empty when none will do; a cache built with an
// empty folder loads and stores nothing.
std::string DefaultEnvelopeCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') {
        return std::string(xdg) + "/kestrova/overview";
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') {
        return {};
    }
    return std::string(home) + "/.cache/kestrova/overview";
}

EnvelopeCache::EnvelopeCache(std::string folder) : folder_(std::move(folder)) {}

// The name is 16 hex digits and ".env", 20 characters that fit the buffer with their ending zero.
// The path is made absolute first, so Load and Store reach the same entry from a relative or an
// absolute spelling.
std::string EnvelopeCache::EntryPath(const std::string& mediaPath) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.env",
                  static_cast<unsigned long long>(PathHash(AbsolutePath(mediaPath))));
    return folder_ + "/" + name;
}

// A missing, damaged or outdated entry, or a media file that cannot be stamped, gives nullopt
// alike. None of them is reported as an error.
std::optional<Envelope> EnvelopeCache::Load(const std::string& mediaPath) const {
    if (folder_.empty()) {
        return std::nullopt;
    }
    const std::optional<FileStamp> stamp = StampOf(mediaPath);
    if (!stamp) {
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> bytes =
        ReadWhole(EntryPath(mediaPath), kMaxEntrySize);
    if (!bytes) {
        return std::nullopt;
    }
    std::optional<Envelope> envelope = DecodeEntry(*bytes, AbsolutePath(mediaPath), *stamp);
    if (envelope) {
        // The entry's modification time is when it was last used: Trim keeps the used ones.
        ::utimensat(AT_FDCWD, EntryPath(mediaPath).c_str(), nullptr, 0);
    }
    return envelope;
}

// Removes in two passes: first what is too old, then what exceeds maxBytes. Both maxAge and now
// are in seconds, now on the clock of file times. Returns the paths actually removed, sorted; a
// folder that cannot be listed yields none.
std::vector<std::string> EnvelopeCache::Trim(std::uint64_t maxBytes, std::int64_t maxAge,
                                             std::int64_t now) const {
    struct Entry {
        std::string path;
        std::uint64_t size = 0;
        std::int64_t used = 0;
    };
    std::vector<Entry> entries;
    std::vector<std::string> removed;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        // lstat does not follow links, so a symbolic link in the folder is skipped, whatever it
        // points to.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        // Entries, and entries being written (".env.XXXXXX") left by a run that ended early.
        const bool entry = name.ends_with(".env");
        // The ending is 11 characters, ".env." and the six that mkostemp fills in. For
        // "0123456789abcdef.env.a1B2c3", 27 long, the comparison starts at 16.
        const bool aside = name.size() > 11 && name.compare(name.size() - 11, 5, ".env.") == 0;
        if (!entry && !aside) {
            continue;
        }
        const std::int64_t used = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        // An unfinished entry goes by kAsideAge whatever maxAge is, so a small maxAge does not
        // take away one that is still being written.
        if (now - used > (entry ? maxAge : kAsideAge)) {
            if (::unlink(it->path().c_str()) == 0) {
                removed.push_back(it->path().string());
            }
        } else if (entry) {
            entries.push_back({it->path().string(), static_cast<std::uint64_t>(st.st_size), used});
        }
    }
    // Beyond the cap, the entries used longest ago go first.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.used > b.used; });
    std::uint64_t total = 0;
    for (const Entry& e : entries) {
        total += e.size;
        // The total also counts removed entries, so once the cap is passed every older entry goes
        // too. With a cap of 100 and sizes 60, 50 and 10 from newest to oldest, the totals are 60,
        // 110 and 120, and only the first stays.
        if (total > maxBytes && ::unlink(e.path.c_str()) == 0) {
            removed.push_back(e.path);
        }
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

// Returns true only once the new entry is in place under its final name. Until then an earlier
// entry for the same path stays as it was.
bool EnvelopeCache::Store(const std::string& mediaPath, const Envelope& envelope) const {
    const std::string path = AbsolutePath(mediaPath);
    const std::optional<FileStamp> stamp = StampOf(mediaPath);
    // MakeFolders comes last, so an envelope that is turned down leaves no folders behind.
    if (folder_.empty() || !stamp || !envelope.complete || path.size() > kMaxPath ||
        !ShapeIsSane(envelope.shape, envelope.totalSamples, envelope.bins.size()) ||
        !MakeFolders(folder_)) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = EncodeEntry(path, *stamp, envelope);
    const std::string entry = EntryPath(mediaPath);
    // Placed in the entry's own folder, because a rename is atomic only within one file system.
    // Load then sees either the old entry or the new one, never half of one.
    std::string temporary = entry + ".XXXXXX";
    // Overwrites the six X in place, so temporary holds the real file name from here on.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return false;
    }
    const bool written = WriteWhole(fd.Get(), bytes);
    // Closed explicitly, since some write errors are reported only by close; Release gives up
    // ownership so that the descriptor is not closed twice.
    const int closed = ::close(fd.Release());
    if (!written || closed != 0 || ::rename(temporary.c_str(), entry.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace kestrova

// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/asf_protection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/file_descriptor.h"

namespace kestrova {
namespace {

using Guid = std::uint8_t[16];

// The GUIDs as they are stored: the first three fields little-endian.
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kContentEncryption = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                     0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr Guid kExtendedContentEncryption = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                             0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
constexpr Guid kAdvancedContentEncryption = {0x33, 0x85, 0x05, 0x43, 0x81, 0x69, 0xE6, 0x49,
                                             0x9B, 0x74, 0xAD, 0x12, 0xCB, 0x86, 0xD5, 0x8C};

constexpr std::size_t kObjectHeader = 24;  // GUID and 64-bit size
// Caps the allocation and the read whatever size the header declares; objects beyond the cap are
// not looked at.
constexpr std::size_t kMostHeaderRead = 16 * 1024 * 1024;

bool IsGuid(const std::uint8_t* at, const Guid& guid) {
    return std::memcmp(at, guid, sizeof(Guid)) == 0;
}

// Goes from the last byte down, so the last becomes the most significant: 1E 00 00 00 00 00 00 00
// gives 30.
std::uint64_t Le64(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | at[i];
    }
    return value;
}

std::uint32_t Le32(const std::uint8_t* at) {
    // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would
    // not fit after the shift by 24.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Walks the objects in [at, end); `inExtension` when they are a Header Extension's.
bool ObjectsAreProtected(const std::uint8_t* at, const std::uint8_t* end, bool inExtension) {
    // Leaves at least a GUID and a size to read. The pointers' difference cannot be negative,
    // since each step is cut to what is left.
    while (static_cast<std::size_t>(end - at) >= kObjectHeader) {
        const std::uint64_t size = Le64(at + 16);
        if (size < kObjectHeader) {
            return false;  // a broken size: nothing after it can be found
        }
        // All three are looked for at both levels, and before the length is cut, so an object
        // whose body runs past the end still counts.
        if (IsGuid(at, kContentEncryption) || IsGuid(at, kExtendedContentEncryption) ||
            IsGuid(at, kAdvancedContentEncryption)) {
            return true;
        }
        // An object that claims more than there is ends the walk: with 100 bytes left and a size
        // of 5000, the length is 100 and the next step lands on the end.
        const std::size_t left = static_cast<std::size_t>(end - at);
        const std::size_t length = size > left ? left : static_cast<std::size_t>(size);
        // The Header Extension: a reserved GUID, a reserved 16-bit field, its data's 32-bit size,
        // then objects.
        if (!inExtension && IsGuid(at, kHeaderExtension) && length >= kObjectHeader + 22) {
            const std::uint8_t* data = at + kObjectHeader + 22;
            // The size field lies 18 bytes into the object's data, and its claim is held to the
            // object: with a length of 100, a claim of 80 becomes 100 - 46 = 54.
            const std::size_t dataSize =
                std::min<std::size_t>(Le32(at + kObjectHeader + 18), length - kObjectHeader - 22);
            // Passing true keeps the recursion one level deep, however the data nests extensions.
            if (ObjectsAreProtected(data, data + dataSize, true)) {
                return true;
            }
        }
        at += length;
    }
    return false;
}

}  // namespace

bool AsfHeaderIsProtected(const std::uint8_t* header, std::size_t size) {
    // The Header Object: GUID, size, the number of objects (32 bits), two reserved bytes.
    constexpr std::size_t kHeaderStart = kObjectHeader + 6;
    if (size < kHeaderStart || !IsGuid(header, kHeaderObject)) {
        return false;
    }
    const std::uint64_t declared = Le64(header + 16);
    // Bytes after the declared header are left out. A declared size under 30, such as 10, is
    // raised to 30, so the walk gets an empty range and not an end before its start.
    const std::size_t end =
        declared < size ? static_cast<std::size_t>(std::max<std::uint64_t>(declared, kHeaderStart))
                        : size;
    return ObjectsAreProtected(header + kHeaderStart, header + end, false);
}

bool AsfFileIsProtected(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return file.Get() >= 0 && AsfDescriptorIsProtected(file.Get());
}

bool AsfDescriptorIsProtected(int fd) {
    std::vector<std::uint8_t> header(kObjectHeader);
    if (::pread(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        !IsGuid(header.data(), kHeaderObject)) {
        return false;
    }
    const std::uint64_t declared = Le64(header.data() + 16);
    // The minimum is taken in 64 bits, before the narrowing. A declared size under 24 leaves too
    // small a buffer and is refused next.
    header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(declared, kMostHeaderRead)));
    if (header.size() < kObjectHeader) {
        return false;
    }
    const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    if (got <= 0) {
        return false;
    }
    // Only the bytes actually read are passed on, so a file shorter than its declared header is
    // judged by what it holds.
    return AsfHeaderIsProtected(header.data(), static_cast<std::size_t>(got));
}

}  // namespace kestrova

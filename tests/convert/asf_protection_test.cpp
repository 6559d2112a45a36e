// SPDX-License-Identifier: GPL-2.0-or-later
// Protection is told by an ASF file's own header objects, never by a tag of any file.
#include "convert/asf_protection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "convert/audio_stream.h"
#include "support/fixtures.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// These GUIDs are the 16 bytes as they stand in the file; Object and Header copy them in front of
// the size field without reordering.
const Bytes kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Bytes kExtensionGuid = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Bytes kContentEncryption = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                  0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
const Bytes kExtendedEncryption = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                   0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
const Bytes kAdvancedEncryption = {0x33, 0x85, 0x05, 0x43, 0x81, 0x69, 0xE6, 0x49,
                                   0x9B, 0x74, 0xAD, 0x12, 0xCB, 0x86, 0xD5, 0x8C};
// Differs from kContentEncryption in its first byte alone (0xFC against 0xFB), so the case that
// uses it fails if a comparison ignores that byte.
const Bytes kSignature = {0xFC, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                          0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};

// Appends the low `width` bytes of `value`, lowest first: PutLe(b, 30, 4) adds 1E 00 00 00. Higher
// bytes are dropped without notice, and `width` must not exceed 8, as a shift by 64 bits or more
// is undefined.
void PutLe(Bytes& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// An object: its GUID, its size (24 + the body, unless `size` says otherwise) and its body.
Bytes Object(const Bytes& guid, const Bytes& body, std::uint64_t size = 0) {
    Bytes object = guid;
    // A `size` of 0 stands for the true size, so a stored size of 0 cannot be asked for. An empty
    // body gives 24; the broken cases pass 3, less than the object's own 24 bytes, or 1 << 62, far
    // beyond the data.
    PutLe(object, size ? size : 24 + body.size(), 8);
    object.insert(object.end(), body.begin(), body.end());
    return object;
}

// A Content Encryption object's body: no secret, a protection type, a key and a licence address.
Bytes EncryptionBody() {
    Bytes body;
    PutLe(body, 0, 4);
    // The lengths given to the constructors keep the closing zero of each text; without them a
    // string would end before it. The body comes to 4 + (4 + 4) + (4 + 2) + (4 + 2) = 24 bytes.
    for (const std::string& text :
         {std::string("DRM\0", 4), std::string("k\0", 2), std::string("u\0", 2)}) {
        PutLe(body, text.size(), 4);
        body.insert(body.end(), text.begin(), text.end());
    }
    return body;
}

// A Header Extension holding `objects`.
Bytes Extension(const Bytes& objects) {
    // 16 + 2 + 4 = 22 bytes come before the nested objects, which thus start 46 bytes into the
    // finished object, after its own 24.
    Bytes body(16, 0x11);
    PutLe(body, 6, 2);
    PutLe(body, objects.size(), 4);
    body.insert(body.end(), objects.begin(), objects.end());
    return Object(kExtensionGuid, body);
}

// Builds a whole header from top-level objects. The fixed part is 16 + 8 + 4 + 1 + 1 = 30 bytes
// and counts in the stored size, so one object of 34 bytes gives 64. Objects nested in an
// Extension are not in the count: they belong to its body.
Bytes Header(const std::vector<Bytes>& objects) {
    Bytes inner;
    for (const Bytes& o : objects) {
        inner.insert(inner.end(), o.begin(), o.end());
    }
    Bytes header = kHeaderGuid;
    PutLe(header, 30 + inner.size(), 8);
    PutLe(header, objects.size(), 4);
    header.push_back(1);
    header.push_back(2);
    header.insert(header.end(), inner.begin(), inner.end());
    return header;
}

TEST(AsfProtection, TheHeaderObjectsDecide) {
    // An object of no known kind, 34 bytes long, which a search has to step over by its size to
    // reach what follows.
    const Bytes other = Object(Bytes(16, 0x42), Bytes(10, 0));
    const struct {
        const char* what;
        Bytes header;
        bool is;
    } cases[] = {
        {"plain", Header({other}), false},
        {"content encryption", Header({other, Object(kContentEncryption, EncryptionBody())}), true},
        {"extended content encryption", Header({Object(kExtendedEncryption, Bytes(8, 0))}), true},
        {"advanced, in the extension", Header({Extension(Object(kAdvancedEncryption, {}))}), true},
        {"advanced outside the extension", Header({Object(kAdvancedEncryption, {})}), true},
        {"a signature alone", Header({Object(kSignature, Bytes(8, 0))}), false},
        {"an extension without it", Header({Extension(other)}), false},
        // The object's GUID in the body of another is data, not an object.
        {"inside another's body", Header({Object(Bytes(16, 0x42), kContentEncryption)}), false},
        // After an object whose size is broken nothing can be found, and nothing is read past
        // the end.
        {"after a broken size",
         Header({Object(Bytes(16, 0x42), {}, 3), Object(kContentEncryption, {})}), false},
        {"a size beyond the data", Header({Object(Bytes(16, 0x42), {}, 1ull << 62)}), false},
        {"not ASF", Bytes(200, 0), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.is, AsfHeaderIsProtected(c.header.data(), c.header.size()));
        // Every cut of it is read safely.
        for (std::size_t cut = 0; cut < c.header.size(); cut += 7) {
            // The answer is dropped because a cut may take away the very object that decides it;
            // only the reading itself is exercised, at lengths 0, 7, 14 and so on. The empty case
            // has no cuts.
            AsfHeaderIsProtected(c.header.data(), cut);
        }
    }
}

// A copy of the WMA file `media` at `path` with `object` added first in its header.
std::string WithHeaderObject(const std::string& media, const std::string& path,
                             const Bytes& object) {
    // Relies on the layout that Header writes: size at 16, object count at 24, two more bytes at
    // 28, first object at 30. Reads through at() throw if the file is shorter than these fields.
    Bytes bytes = test::ReadFile(media);
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i) {
        // Runs from the highest byte down, so each step moves the earlier bytes up by 8 bits: a
        // field of 1E 01 and six zeros gives 0x011E, or 286.
        size = size << 8 | bytes.at(16 + static_cast<std::size_t>(i));
    }
    // The top byte is widened to unsigned before its shift, as 128 or more shifted by 24 would not
    // fit a signed int.
    const std::uint32_t count = bytes.at(24) | bytes.at(25) << 8 | bytes.at(26) << 16 |
                                static_cast<std::uint32_t>(bytes.at(27)) << 24;
    Bytes patched(bytes.begin(), bytes.begin() + 16);
    // Size and count must both grow with the insertion, or the header would seem to end early or
    // to hold one object fewer. With the content encryption object, 24 + 24 bytes, the size rises
    // by 48. All other bytes are carried over as they were.
    PutLe(patched, size + object.size(), 8);
    PutLe(patched, count + 1, 4);
    patched.insert(patched.end(), bytes.begin() + 28, bytes.begin() + 30);
    patched.insert(patched.end(), object.begin(), object.end());
    patched.insert(patched.end(), bytes.begin() + 30, bytes.end());
    // The stream is a temporary that is closed at the end of this statement, so the data is
    // written out before the caller opens `path`.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(patched.data()),
               static_cast<std::streamsize>(patched.size()));
    return path;
}

// Holds the patched copies in a temporary folder that is removed after the test, even when an
// assertion has failed.
class Protection : public ::testing::Test {
  protected:
    void SetUp() override { folder_ = test::MakeTempFolder("drm"); }
    void TearDown() override { fs::remove_all(folder_); }
    std::string folder_;
};

// Four files carry only tags with telling names and must open. The other two are one ordinary WMA
// file with an encryption object spliced into its header, so that object is all that can make the
// answer differ.
TEST_F(Protection, TagsNamedEncryptionAreOnlyTags) {
    const std::string sine = "-f lavfi -i sine=f=440:d=1:r=44100 ";
    const std::string wma = test::WmaFixture(2, 44100, 2, 1.0);
    const struct {
        std::string path;
        bool protectedFile;
    } cases[] = {
        {test::Fixture("tag-encryption.wma", sine + "-c:a wmav2 -metadata encryption=yes"), false},
        {test::Fixture("tag-encryption.mp3",
                       sine + "-c:a libmp3lame -metadata ENCRYPTION=yes -id3v2_version 3"),
         false},
        {test::Fixture("tag-encryption.flac", sine + "-c:a flac -metadata Encryption=1"), false},
        {test::Fixture("tag-protection.wma",
                       sine + "-c:a wmav2 -metadata ASF_Protection_Type=DRM -metadata "
                              "ASF_Key_ID=k -metadata ASF_License_URL=u"),
         false},
        {WithHeaderObject(wma, folder_ + "/content-encryption.wma",
                          Object(kContentEncryption, EncryptionBody())),
         true},
        {WithHeaderObject(wma, folder_ + "/extended-encryption.wma",
                          Object(kExtendedEncryption, Bytes(8, 0))),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<std::unique_ptr<AudioStream>> opened = AudioStream::Open(c.path);
        if (c.protectedFile) {
            // A file that opens by mistake shows up as "(opened)" in the failure message, and
            // reason() is asked only of a failed result.
            EXPECT_EQ("it is protected (DRM)", opened.ok() ? "(opened)" : opened.reason());
        } else {
            EXPECT_TRUE(opened.ok()) << opened.reason();
        }
        // The direct check of the path must agree with what Open did, for the MP3 and FLAC files
        // as well as for the WMA ones.
        EXPECT_EQ(c.protectedFile, AsfFileIsProtected(c.path));
    }
    // These files are optional: without the folder the test still passes on the cases above,
    // rather than being skipped.
    if (const auto real = test::RealMediaFolder()) {
        EXPECT_TRUE(AsfFileIsProtected(*real + "/as_drm.wma"));
        EXPECT_FALSE(AsfFileIsProtected(*real + "/as_wma92-multiple-tags.wma"));
    }
}

}  // namespace
}  // namespace kestrova

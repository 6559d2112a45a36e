// SPDX-License-Identifier: GPL-2.0-or-later
// Whether an ASF file (.wma, .wmv, .asf) is protected: told by the objects of its header, found
// by their GUIDs. FFmpeg reports protection only as metadata keys ("encryption", ...), which any
// tag of any file can imitate, so no metadata decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova {

// Whether the ASF header in `header` (the file's first bytes, the whole header object or as much
// of it as there is) holds a Content Encryption, Extended Content Encryption or (in its Header
// Extension) Advanced Content Encryption object. False for data that is not an ASF header.
bool AsfHeaderIsProtected(const std::uint8_t* header, std::size_t size);

// The same for the file at `path`, reading at most its header (up to 16 MB); false when the file
// cannot be read or is not ASF.
bool AsfFileIsProtected(const std::string& path);
// The same for the file open as `fd`, read with pread (its offset is left as it is).
bool AsfDescriptorIsProtected(int fd);

}  // namespace kestrova

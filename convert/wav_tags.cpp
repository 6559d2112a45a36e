// SPDX-License-Identifier: GPL-2.0-or-later
#include "convert/wav_tags.h"

#include <cstring>
#include <string_view>

namespace kestrova {
namespace {

// Longer values are cut: a tag is a line of text, not a payload.
constexpr std::size_t kMaxValueBytes = 64 * 1024;

// Each row ties one member of SourceTags to its INFO sub-chunk id and its ID3 frame id. Empty,
// InfoListChunk and Id3Chunk loop over the rows, so a member without a row is never written and
// does not count as a tag.
struct TagField {
    std::string SourceTags::*member;
    // Both ids must be four characters long: Chunk and Id3Frame copy exactly four bytes without
    // checking.
    const char* infoId;
    const char* id3Frame;
};
constexpr TagField kFields[] = {
    {&SourceTags::title, "INAM", "TIT2"}, {&SourceTags::artist, "IART", "TPE1"},
    {&SourceTags::album, "IPRD", "TALB"}, {&SourceTags::date, "ICRD", "TDRC"},
    {&SourceTags::genre, "IGNR", "TCON"}, {&SourceTags::comment, "ICMT", "COMM"},
    {&SourceTags::track, "ITRK", "TRCK"},
};

// Least significant byte first, as RIFF sizes are stored: 0x0102 gives 02 01 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Seven bits to a byte, highest first, with the top bit clear, as ID3v2.4 stores sizes: 200 gives
// 00 00 01 48. Bits above the 28th are lost, which seven values of 64 KiB come nowhere near.
void PutSyncSafe(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
    }
}

void PutText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Cuts a value to kMaxValueBytes without splitting a UTF-8 sequence.
std::string Trimmed(const char* value) {
    std::string text(value);
    if (text.size() > kMaxValueBytes) {
        std::size_t cut = kMaxValueBytes;
        // `text[cut]` is the first byte dropped. While it is a continuation byte the cut would
        // fall inside a character, so it moves back to the lead byte: a three-byte character
        // starting at 65535 is dropped whole, leaving 65535 bytes.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text.resize(cut);
    }
    return text;
}

// All keys are tried in the container before the stream, so a later key there beats the first key
// of the stream. With flags 0 a key matches whole but in any case.
std::string Lookup(const AVDictionary* container, const AVDictionary* stream,
                   std::initializer_list<const char*> keys) {
    for (const AVDictionary* dict : {container, stream}) {
        for (const char* key : keys) {
            const AVDictionaryEntry* entry = av_dict_get(dict, key, nullptr, 0);
            // An empty value counts as missing, so the search goes on.
            if (entry && entry->value && entry->value[0] != '\0') {
                return Trimmed(entry->value);
            }
        }
    }
    return {};
}

// A chunk of `id` around `body`, padded to an even size.
std::vector<std::uint8_t> Chunk(const char* id, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> chunk;
    PutText(chunk, std::string_view(id, 4));
    // The size leaves out the pad byte: a body of 3 bytes states 3 but makes a chunk of 12.
    Put32(chunk, static_cast<std::uint32_t>(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) {
        chunk.push_back(0);
    }
    return chunk;
}

std::vector<std::uint8_t> Id3Frame(const char* id, const std::string& text, bool comment) {
    std::vector<std::uint8_t> body;
    body.push_back(3);  // UTF-8
    // A COMM frame has a language and a NUL-ended description before its text; the other text
    // frames go straight from the encoding byte to the text.
    if (comment) {
        PutText(body, "und");  // language not known
        body.push_back(0);     // empty description
    }
    PutText(body, text);
    std::vector<std::uint8_t> frame;
    PutText(frame, std::string_view(id, 4));
    // The size covers the body without the frame's ten-byte header: "Song" states 5, the encoding
    // byte and four letters.
    PutSyncSafe(frame, static_cast<std::uint32_t>(body.size()));
    frame.push_back(0);
    frame.push_back(0);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace

bool SourceTags::Empty() const {
    for (const TagField& field : kFields) {
        if (!(this->*field.member).empty()) {
            return false;
        }
    }
    return true;
}

SourceTags ReadSourceTags(const AVDictionary* container, const AVDictionary* stream) {
    SourceTags tags;
    tags.title = Lookup(container, stream, {"title"});
    tags.artist = Lookup(container, stream, {"artist", "author", "album_artist"});
    tags.album = Lookup(container, stream, {"album"});
    tags.date = Lookup(container, stream, {"date", "year"});
    tags.genre = Lookup(container, stream, {"genre"});
    tags.comment = Lookup(container, stream, {"comment", "description"});
    tags.track = Lookup(container, stream, {"track"});
    return tags;
}

std::vector<std::uint8_t> InfoListChunk(const SourceTags& tags) {
    if (tags.Empty()) {
        return {};
    }
    std::vector<std::uint8_t> body;
    PutText(body, "INFO");
    for (const TagField& field : kFields) {
        const std::string& value = tags.*field.member;
        if (value.empty()) {
            continue;
        }
        std::vector<std::uint8_t> text(value.begin(), value.end());
        // The NUL counts in the sub-chunk's size: "Rock" states 5 and, with its pad byte, takes 14
        // bytes.
        text.push_back(0);
        const auto sub = Chunk(field.infoId, text);
        body.insert(body.end(), sub.begin(), sub.end());
    }
    return Chunk("LIST", body);
}

std::vector<std::uint8_t> Id3Chunk(const SourceTags& tags) {
    if (tags.Empty()) {
        return {};
    }
    std::vector<std::uint8_t> frames;
    for (const TagField& field : kFields) {
        const std::string& value = tags.*field.member;
        if (!value.empty()) {
            const auto frame =
                Id3Frame(field.id3Frame, value, std::strcmp(field.id3Frame, "COMM") == 0);
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
    }
    std::vector<std::uint8_t> tag;
    PutText(tag, "ID3");
    tag.push_back(4);  // version 2.4.0
    tag.push_back(0);
    tag.push_back(0);  // no flags
    // Counts the frames only, not the tag's own ten-byte header.
    PutSyncSafe(tag, static_cast<std::uint32_t>(frames.size()));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return Chunk("id3 ", tag);
}

std::vector<std::uint8_t> TagTrailer(const SourceTags& tags, std::uint64_t dataSize) {
    if (tags.Empty()) {
        return {};
    }
    std::vector<std::uint8_t> trailer;
    // The pad is not part of the data size. It is added only when chunks follow, since they must
    // start at an even offset.
    if (dataSize % 2 != 0) {
        trailer.push_back(0);
    }
    const auto info = InfoListChunk(tags);
    const auto id3 = Id3Chunk(tags);
    trailer.insert(trailer.end(), info.begin(), info.end());
    trailer.insert(trailer.end(), id3.begin(), id3.end());
    return trailer;
}

}  // namespace kestrova

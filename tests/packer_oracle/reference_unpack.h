// A second, plain decoder of the packed stream for tests: reads a stream bit by bit with the
// marker register, checks every bound, and lists the tokens it met so that tests can compare
// token sequences and not only lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dumfr::oracle {

enum class TokenKind {
    LiteralWidth,  // value = width, base = base
    Literal,       // value = the byte written
    ZeroByte,
    NearCopy,  // one byte from offset 1..14
    ShortMatch,
    RepeatMatch,
    NormalMatch,
    LowWidth,  // value = new low-bit width
    RawBlock,  // one 256-byte block
    End,
};

struct Token {
    TokenKind kind;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t value = 0;
    uint32_t base = 0;
    uint32_t position = 0;  // bytes decoded before the token
    bool operator==(const Token&) const = default;
};

std::string Describe(const Token& token);
std::string Describe(const std::vector<Token>& tokens);

struct DecodedStream {
    bool ok = false;
    std::string error;  // why decoding failed
    uint32_t unpackedSize = 0;
    uint32_t checksumField = 0;
    std::vector<uint8_t> data;
    std::vector<Token> tokens;
    size_t bytesRead = 0;  // header plus the words up to the end token
};

// Decodes a stream; fails on anything a stream of ours never does, including a checksum field
// that does not match and bits after the end token that are not zero.
DecodedStream ReferenceUnpack(const uint8_t* stream, size_t length);

// Bytes a normal match adds to its stored length code, by offset.
uint32_t LengthAdjustment(uint32_t offset);
inline DecodedStream ReferenceUnpack(const std::vector<uint8_t>& stream) {
    return ReferenceUnpack(stream.data(), stream.size());
}

}  // namespace dumfr::oracle

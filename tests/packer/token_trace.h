// A second, plain decoder that lists the tokens of a stream, so tests can check what the
// compressor chose and not only how long the result is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dumfr::test {

enum class TokenKind {
    LiteralRange,  // value: width, offset: base
    Literal,       // value: the byte produced
    ZeroByte,
    ByteCopy,     // offset 1..14
    ShortMatch,   // offset, length
    RepeatMatch,  // offset (the last offset), length
    NormalMatch,  // offset, length
    LowBits,      // value: new width
    RawRun,       // length: number of 256-byte blocks
    End,
};

struct Token {
    TokenKind kind;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t value = 0;
    bool operator==(const Token&) const = default;
};

struct Trace {
    bool ok = false;  // false when the stream ran past its end or was malformed
    std::vector<Token> tokens;
    std::vector<uint8_t> output;
};

Trace TraceStream(const std::vector<uint8_t>& stream);

// One line per token, for failure messages.
std::string Describe(const std::vector<Token>& tokens);

// Shorthands for expected sequences.
Token LiteralRangeToken(uint32_t width, uint32_t base = 0);
Token LiteralToken(uint8_t byte);
Token ZeroToken();
Token ByteCopyToken(uint32_t offset);
Token ShortToken(uint32_t offset, uint32_t length);
Token RepeatToken(uint32_t offset, uint32_t length);
Token NormalToken(uint32_t offset, uint32_t length);
Token LowBitsToken(uint32_t width);
Token RawRunToken(uint32_t blocks);
Token EndToken();

}  // namespace dumfr::test

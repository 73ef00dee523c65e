/*
 * Reads sample files from a folder fixed at compile time and generates English-like text that
 * needs no folder. The folder functions answer with false or an empty result when something is
 * absent, and SampleFolderPresent decides once per process whether the folder is complete. Prose
 * keeps one Draw for a whole text and hands it to Sentence, so the seed drives words, punctuation,
 * repeats and paragraph breaks alike. Each draw moves that shared state, so adding or removing one
 * changes the text that follows.
 */
#include "samples.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace dumfr::samples {

namespace fs = std::filesystem;

namespace {

// The files that tests and benchmarks name.
const char* const kExpectedFiles[] = {"alice29.txt",
                                      "asyoulik.txt",
                                      "lcet10.txt",
                                      "plrabn12.txt",
                                      "random_org_10k.bin",
                                      "zeros",
                                      "quickfox_repeated",
                                      "64x",
                                      "x",
                                      "empty"};

// Most frequent first: the draw below favours the start of the list as real text does.
const char* const kWords[] = {
    "the",       "and",      "to",         "of",        "a",         "it",       "she",
    "in",        "was",      "that",       "you",       "I",         "said",     "as",
    "her",       "at",       "on",         "all",       "with",      "had",      "but",
    "for",       "so",       "be",         "not",       "they",      "very",     "what",
    "this",      "little",   "he",         "out",       "is",        "down",     "one",
    "up",        "there",    "his",        "if",        "about",     "them",     "know",
    "were",      "like",     "would",      "herself",   "again",     "when",     "could",
    "do",        "went",     "thought",    "or",        "time",      "see",      "into",
    "no",        "off",      "me",         "began",     "way",       "how",      "thing",
    "now",       "quite",    "first",      "head",      "just",      "who",      "then",
    "looked",    "more",     "think",      "come",      "your",      "which",    "other",
    "great",     "round",    "much",       "say",       "voice",     "never",    "get",
    "only",      "before",   "some",       "after",     "over",      "might",    "here",
    "such",      "long",     "eyes",       "last",      "door",      "found",    "tone",
    "should",    "moment",   "gone",       "upon",      "heard",     "looking",  "house",
    "turned",    "away",     "why",        "garden",    "well",      "large",    "while",
    "without",   "seemed",   "hand",       "once",      "through",   "tried",    "begun",
    "being",     "nothing",  "any",        "make",      "question",  "answer",   "morning",
    "evening",   "table",    "window",     "letter",    "river",     "road",     "castle",
    "forest",    "king",     "queen",      "master",    "servant",   "lady",     "father",
    "mother",    "brother",  "daughter",   "friend",    "stranger",  "soldier",  "sword",
    "crown",     "court",    "field",      "flower",    "water",     "fire",     "stone",
    "shadow",    "silence",  "journey",    "reason",    "matter",    "story",    "people",
    "world",     "country",  "city",       "bridge",    "market",    "winter",   "summer",
    "night",     "light",    "darkness",   "beautiful", "strange",   "curious",  "gentle",
    "angry",     "sudden",   "quiet",      "heavy",     "bright",    "ancient",  "wooden",
    "golden",    "hungry",   "tired",      "proud",     "honest",    "careful",  "foolish",
    "remember",  "believe",  "understand", "follow",    "carry",     "listen",   "whisper",
    "answered",  "replied",  "cried",      "asked",     "laughed",   "smiled",   "wondered",
    "promised",  "returned", "arrived",    "opened",    "closed",    "waited",   "walked",
    "watched",   "happened", "suppose",    "perhaps",   "certainly", "however",  "indeed",
    "therefore", "although", "because",    "between",   "against",   "towards",  "beneath",
    "behind",    "beside",   "beyond",     "within",    "machine",   "engine",   "signal",
    "measure",   "pressure", "surface",    "material",  "method",    "result",   "section",
    "column",    "figure",   "system",     "process",   "function",  "value",    "number",
    "library",   "document", "chapter",    "volume",    "edition",   "original", "printed"};

// Names inside a sentence are drawn from the whole list, but the speaker after a quotation only
// from the first four, so the order matters.
const char* const kNames[] = {"Alice", "Rosalind", "Orlando", "Celia",   "Oliver", "Adam",
                              "Satan", "Michael",  "Gabriel", "Raphael", "Duke",   "Jaques"};

const char* const kSpeech[] = {"said", "cried", "asked", "replied"};

// A small generator of its own, so that the text never depends on the standard library's.
class Draw {
  public:
    // The added constant keeps seed 0 from starting at state 0.
    explicit Draw(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        // The state only steps by a fixed odd constant, wrapping modulo 2^64, and the lines below
        // scramble a copy of it. The sequence therefore starts again only after 2^64 draws.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be 0.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    // An index below n, rank r drawn about as often as 1 / (r + 1).
    uint32_t Ranked(uint32_t n) {
        // u^3 on [0, 1) crowds the draws at the front of the list.
        double u = static_cast<double>(Next() >> 11) / static_cast<double>(1ull << 53);
        // min keeps the index inside the list should the product round up to n. n must be at least
        // 1, or n - 1 would wrap.
        return std::min(n - 1, static_cast<uint32_t>(u * u * u * n));
    }

  private:
    uint64_t state_;
};

std::string Sentence(Draw& draw) {
    std::string s;
    const uint32_t words = 4 + draw.Below(16);
    for (uint32_t i = 0; i < words; ++i) {
        // About one word in 25 is a name, each equally likely; the rest are drawn by rank, so
        // moving a word within kWords changes how often it comes up.
        std::string word = draw.Below(25) == 0
                               ? kNames[draw.Below(std::size(kNames))]
                               : kWords[draw.Ranked(static_cast<uint32_t>(std::size(kWords)))];
        // Names and the word "I" already have their capital, and the range test leaves them alone.
        if (i == 0 && word[0] >= 'a' && word[0] <= 'z')
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (i > 0)
            s += draw.Below(9) == 0 ? ", " : " ";
        s += word;
    }
    // Drawn once and tested twice, so "?" and "!" each end about one sentence in twelve and a full
    // stop ends the rest.
    const uint32_t end = draw.Below(12);
    s += end == 0 ? "?" : end == 1 ? "!" : ".";
    // About one sentence in six becomes quoted speech; its own end mark stays inside the quotes.
    if (draw.Below(6) == 0)
        s = "'" + s + "' " + kSpeech[draw.Below(std::size(kSpeech))] + " " + kNames[draw.Below(4)] +
            ".";
    return s;
}

}  // namespace

const std::string& SampleFolder() {
    // DUMFR_CORPUS_DIR must be defined as a string when this is compiled. The local static is
    // built on the first call, so it is ready however early it is asked for.
    static const std::string folder = DUMFR_CORPUS_DIR;
    return folder;
}

bool SampleFolderPresent() {
    // The lambda runs once and its answer is kept, so files added while the tests run go
    // unnoticed. Passing ec makes an absent folder give false in place of an exception.
    static const bool present = [] {
        std::error_code ec;
        for (const char* name : kExpectedFiles) {
            if (!fs::is_regular_file(fs::path(SampleFolder()) / name, ec))
                return false;
        }
        return true;
    }();
    return present;
}

std::string SampleFolderMissing() {
    return "the sample files are not in " + SampleFolder() +
           " (configure with -DDUMFR_CORPUS_DIR=<folder of sample files> to use them)";
}

std::vector<uint8_t> ReadSampleFile(const std::string& name) {
    // A file that cannot be opened gives an iterator already at its end. The result then looks the
    // same as for an empty file, so a test has to check the folder first.
    std::ifstream in(fs::path(SampleFolder()) / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<uint8_t> SampleSlice(const std::string& name, size_t offset, size_t length) {
    std::vector<uint8_t> all = ReadSampleFile(name);
    // Clamping first lets an offset past the end give an empty slice. In a file of 100 bytes,
    // offset 90 and length 20 give bytes 90 to 99.
    offset = std::min(offset, all.size());
    const size_t end = length == 0 ? all.size() : std::min(all.size(), offset + length);
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(offset),
                                all.begin() + static_cast<std::ptrdiff_t>(end));
}

std::vector<std::string> SampleFileNames() {
    std::vector<std::string> names;
    if (!SampleFolderPresent())
        return names;
    std::error_code ec;
    // The start and each step report into ec, so a folder that cannot be listed further ends the
    // loop with the names found so far.
    for (fs::directory_iterator it(SampleFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().filename() != "README.md")
            names.push_back(it->path().filename().string());
    }
    // A directory is listed in no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> Prose(uint64_t seed, size_t size) {
    Draw draw(seed);
    std::vector<std::string> said;  // earlier sentences, to be told again
    std::string text;
    // The extra room is for the last sentence, which may run past size before the final cut.
    text.reserve(size + 200);
    size_t column = 0;
    uint32_t inParagraph = 0;
    while (text.size() < size) {
        std::string sentence;
        // With nothing said yet the first sentence is always new. Later about one in thirty
        // repeats an earlier one, near or far, and a repeat is not stored again.
        if (!said.empty() && draw.Below(30) == 0) {
            sentence = said[draw.Below(static_cast<uint32_t>(said.size()))];
        } else {
            sentence = Sentence(draw);
            said.push_back(sentence);
        }
        // Words go onto lines of at most 72 columns.
        size_t start = 0;
        // column carries over from the sentence before, so this loop also puts the space between
        // two sentences.
        while (start < sentence.size()) {
            size_t space = sentence.find(' ', start);
            if (space == std::string::npos)
                space = sentence.size();
            const size_t length = space - start;
            // The 1 is the space before the word: at column 68 a word of three letters fits (72),
            // while one of four (73) starts a new line. Testing column > 0 keeps an overlong word
            // from adding an empty line.
            if (column > 0 && column + 1 + length > 72) {
                text += '\n';
                column = 0;
            } else if (column > 0) {
                text += ' ';
                ++column;
            }
            text.append(sentence, start, length);
            column += length;
            start = space + 1;
        }
        // The limit is drawn anew after every sentence and lies between 3 and 8, so a full
        // paragraph has at least three sentences and at most eight.
        if (++inParagraph >= 3 + draw.Below(6)) {
            text += "\n\n";
            column = 0;
            inParagraph = 0;
        }
    }
    // The loop ends at or past size; this cut makes the length exact, even in the middle of a
    // word.
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace dumfr::samples

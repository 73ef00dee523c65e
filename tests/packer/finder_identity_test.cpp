// The fast match finder must give the very stream the plain chain walk gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "pack_support.h"
#include "packer/compressor.h"
#include "reference_finder.h"

namespace dumfr::test {
namespace {

struct IdentityCase {
    std::string name;
    Bytes data;
    bool samples = false;  // read from the sample folder
};

// Test names carry the case; print only that.
void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes Prefix(const std::string& file, size_t n) {
    Bytes data = ReadCorpusFile(file);
    data.resize(std::min(n, data.size()));
    return data;
}

// Patterns of short and long periods over a few letters, so that keys recur inside a period
// and hashes meet, runs, noise, rare changed bytes and copies of earlier stretches.
Bytes PatternsAndCopies(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes d;
    while (d.size() < size) {
        uint32_t kind = rng.Below(5);
        size_t length = 1 + rng.Below(rng.Below(2) != 0 ? 300 : 20000);
        if (kind == 0) {
            for (size_t i = 0; i < length; ++i) {
                d.push_back(uint8_t(rng.Below(256)));
            }
        } else if (kind == 1) {
            d.insert(d.end(), length, uint8_t('a' + rng.Below(3)));
        } else {
            uint32_t period = 1 + rng.Below(kind == 2 ? 8 : kind == 3 ? 64 : 3000);
            uint32_t letters = 1 + rng.Below(4);
            Bytes pattern;
            for (uint32_t i = 0; i < period; ++i) {
                pattern.push_back(uint8_t('a' + rng.Below(letters)));
            }
            for (size_t i = 0; i < length; ++i) {
                d.push_back(pattern[i % period]);
                if (rng.Below(5000) == 0) {
                    d.back() ^= uint8_t(1 + rng.Below(255));
                }
            }
        }
        if (rng.Below(4) == 0 && d.size() > 100) {
            size_t from = rng.Below(uint32_t(d.size() - 50));
            size_t copy = 1 + rng.Below(uint32_t(std::min<size_t>(d.size() - from, 5000)));
            for (size_t i = 0; i < copy; ++i) {
                d.push_back(d[from + i]);
            }
        }
    }
    return d;
}

// Lines that share long beginnings and differ late, so that L passes the longest key: log
// lines with random request ids (a new second every `perSecond` lines), and lines of a few
// templates, most with one byte changed in their last quarter. The walk then looks for the
// next longer node on the chain of a key farther into the query, where keys that every line
// holds have hash neighbours, and lines nearer than that key's distance into the query are
// not on it yet.
Bytes LogLines(size_t size, uint32_t perSecond, uint64_t seed) {
    Random rng(seed);
    Bytes d;
    char line[128];
    for (uint32_t n = 0; d.size() < size; ++n) {
        int length = std::snprintf(line, sizeof line,
                                   "2026-12-22 14:07:%02u INFO server.request: handled request "
                                   "id=%08x status=200\n",
                                   n / perSecond % 60, uint32_t(rng.Next()));
        d.insert(d.end(), line, line + length);
    }
    return d;
}

Bytes LateDifferences(size_t size, uint32_t templates, uint32_t longest, uint64_t seed) {
    Random rng(seed);
    std::vector<Bytes> lines;
    for (uint32_t i = 0; i < templates; ++i) {
        Bytes t(2 + rng.Below(longest));
        for (uint8_t& b : t) {
            b = uint8_t('a' + rng.Below(4));
        }
        lines.push_back(t);
    }
    Bytes d;
    while (d.size() < size) {
        Bytes t = lines[rng.Below(templates)];
        if (rng.Below(10) < 7) {
            t[t.size() - 1 - rng.Below(uint32_t(t.size() + 3) / 4)] ^= uint8_t(1 + rng.Below(3));
        }
        d.insert(d.end(), t.begin(), t.end());
        d.push_back('\n');
    }
    return d;
}

std::vector<IdentityCase> IdentityCases() {
    std::vector<IdentityCase> cases = {
        {"Text", TextData(40000, 1)},
        {"Alice", Prefix("alice29.txt", 200000), true},
        {"Lcet10", Prefix("lcet10.txt", 100000), true},
        {"QuickFox", Prefix("quickfox_repeated", 12000), true},
        // The same kinds of text, made here.
        {"Prose", Prose(1, 152089)},
        {"LongProse", Prose(2, 100000)},
        {"RepeatedSentence",
         [] {
             const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
             Bytes d;
             while (d.size() < 12000) {
                 d.insert(d.end(), sentence.begin(), sentence.end());
             }
             d.resize(12000);
             return d;
         }()},
        {"Zeros", Bytes(9000, 0)},
        {"Runs", RunData(40000, 2)},
        {"Mixed", MixedData(80000, 3)},
        {"MixedOther", MixedData(80000, 4)},
        // Noise of 128 byte values past both widenings of the offsets' low bits (more than 48
        // and 64 KiB behind): nearly every token is a literal, and its blocks are not stored raw.
        // Text and noise of every byte value (stored raw) go before, so that neither the
        // blocks nor the analyses of the literal range begin where the width changes.
        {"NoiseOfSevenBits",
         [] {
             Bytes narrow = RandomData(0x14000, 5);
             for (uint8_t& b : narrow) {
                 b = uint8_t(0x20 + (b & 0x7F));
             }
             return Concat({TextData(3000, 5), RandomData(2000, 6), narrow});
         }()},
        // Noise of every byte value where a share of the bytes, from a quarter to three
        // quarters and changing every 256 bytes, repeats one of the 14 bytes before it: the
        // bits of a block of literals lie on both sides of its 256 bytes, so some blocks are
        // stored raw and others not, and a zero byte or a near one counted wrong changes that.
        {"NoiseNearTheRawBlock",
         [] {
             Random rng(12);
             Bytes d = TextData(1500, 12);
             for (uint32_t i = 0; i < 70000; ++i) {
                 uint32_t share = 4 + (i / 256 * 7 % 9);  // in sixteenths
                 if (rng.Below(16) < share) {
                     d.push_back(d[d.size() - 1 - rng.Below(14)]);
                 } else {
                     d.push_back(uint8_t(rng.Below(256)));
                 }
             }
             return d;
         }()},
        // Periodic stretches that end before the data does, and patterns that drift.
        {"PeriodicThenText",
         Concat({PeriodicData(3000, 2, 5), TextData(500, 6), PeriodicData(3000, 2, 5),
                 PeriodicData(2000, 3, 7), TextData(300, 8), PeriodicData(2500, 3, 7)})},
        {"NearlyPeriodic",
         [] {
             Bytes d = PeriodicData(12000, 4, 9);
             Random rng(10);
             for (int i = 0; i < 40; ++i) {
                 d[rng.Below(uint32_t(d.size()))] ^= uint8_t(1 + rng.Below(255));
             }
             return d;
         }()},
        {"LogLines", LogLines(90000, 150, 61)},
        {"LogLinesOneSecond", LogLines(40000, 100000, 62)},
        {"LateDifferences", LateDifferences(90000, 12, 200, 63)},
        // Short lines: the nearest copies lie closer than the longest key's distance into the
        // query.
        {"LateDifferencesShortLines", LateDifferences(60000, 3, 30, 64)},
        {"LongRunsOfTwoValues",
         [] {
             Bytes d;
             Random rng(11);
             while (d.size() < 30000) {
                 d.insert(d.end(), 1 + rng.Below(100), rng.Below(2) ? 'a' : 'b');
             }
             return d;
         }()},
        // Runs of two values taking turns, as in a picture of two colours: after a run of
        // eight or more the walk follows the chain of its run end, climbing as copies grow
        // past the next run; now and then a third value and a byte-wise repeat of the bytes
        // before, so that copies end inside runs and at their ends.
        {"AlternatingRunsOfTwoValues",
         [] {
             Bytes d;
             Random rng(12);
             while (d.size() < 30000) {
                 d.insert(d.end(), 1 + rng.Below(37), 'a');
                 d.insert(d.end(), 1 + rng.Below(11), rng.Below(40) == 0 ? 'c' : 'b');
                 if (rng.Below(30) == 0 && d.size() > 200) {
                     size_t length = 20 + rng.Below(150);
                     size_t from = d.size() - 1 - rng.Below(uint32_t(d.size() - length));
                     for (size_t i = 0; i < length; ++i) {
                         d.push_back(d[from - length + i]);
                     }
                 }
             }
             return d;
         }()},
    };
    // One long run broken by single bytes: every node of the run's chain matches up to a run
    // end. The breaking bytes are few distinct values, so that runs followed by the same byte
    // repeat at many distances; and runs of lengths around the limits of the walk.
    struct Sparse {
        const char* name;
        size_t every;     // a break after this many bytes on average
        uint32_t jitter;  // the distance between breaks varies by up to this
        uint32_t values;  // distinct breaking bytes
    };
    for (Sparse c : {Sparse{"SparseEvery100", 100, 0, 255}, Sparse{"SparseEvery1000", 1000, 0, 255},
                     Sparse{"SparseFewValues", 40, 30, 3}, Sparse{"SparseShortRuns", 12, 9, 2},
                     Sparse{"SparseAroundSixtyFour", 66, 4, 4}}) {
        Bytes d(90000, 'z');
        Random rng(c.every + c.values);
        for (size_t i = c.every; i < d.size();
             i += c.every - c.jitter / 2 + (c.jitter != 0 ? rng.Below(c.jitter + 1) : 0)) {
            d[i] = uint8_t('a' + rng.Below(c.values));
        }
        cases.push_back({c.name, d});
    }
    // Runs of two or three values taking turns, as in a picture of a few colours, longer
    // than the windows: the walk past a query's run follows the index of run ends. The
    // lengths lie around the longest key, so that the next run fits a key or does not, and
    // now and then the lengths of a stretch of runs before come again, all or all but the
    // last, so that older places agree with the query for several runs and then differ.
    struct Turns {
        const char* name;
        uint32_t values;
        uint32_t shortest;
        uint32_t longest;
        uint32_t echo;  // one in this many runs begins a stretch of earlier lengths; 0 never
    };
    for (Turns c :
         {Turns{"TwoValuesTakingTurns", 2, 1, 60, 0}, Turns{"ThreeValuesTakingTurns", 3, 1, 60, 0},
          Turns{"TurnsAroundTheKeyLength", 2, 8, 16, 0},
          Turns{"TurnsOfThreeAroundTheKeyLength", 3, 6, 14, 0},
          Turns{"TurnsWhoseLengthsComeAgain", 2, 1, 40, 6},
          Turns{"TurnsOfThreeWhoseLengthsComeAgain", 3, 8, 30, 4},
          Turns{"LongTurnsWhoseLengthsComeAgain", 2, 20, 300, 5},
          // Runs mostly shorter than those the run mode serves: the chains of the longest key
          // hold hundreds of nodes that agree for 12 bytes and differ later, or earlier.
          Turns{"ShortTurnsOfTwoValues", 2, 6, 16, 0}, Turns{"VeryShortTurns", 2, 1, 8, 0},
          Turns{"TurnsOfTwoToFive", 2, 2, 5, 0}, Turns{"ShortTurnsOfThree", 3, 1, 8, 0},
          Turns{"ShortTurnsWhoseLengthsComeAgain", 2, 2, 9, 5}}) {
        Random rng(c.values * 100 + c.shortest + c.longest + c.echo);
        const uint8_t values[3] = {0x00, 0xFF, 0x80};
        std::vector<uint32_t> lengths;
        Bytes d;
        while (d.size() < 90000) {
            if (c.echo != 0 && lengths.size() > 40 && rng.Below(c.echo) == 0) {
                // 2 to 13 runs as long as those from an earlier run of the same value on,
                // the last one a byte shorter or longer now and then.
                size_t from = lengths.size() - 1 - rng.Below(uint32_t(lengths.size() - 20));
                from -= (from + c.values - lengths.size() % c.values) % c.values;
                uint32_t n = 2 + rng.Below(12);
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t length = lengths[from + i];
                    if (i + 1 == n && rng.Below(2) == 0) {
                        length = length > 1 && rng.Below(2) == 0 ? length - 1 : length + 1;
                    }
                    lengths.push_back(length);
                    d.insert(d.end(), length, values[(lengths.size() - 1) % c.values]);
                }
                continue;
            }
            uint32_t length = c.shortest + rng.Below(c.longest - c.shortest + 1);
            lengths.push_back(length);
            d.insert(d.end(), length, values[(lengths.size() - 1) % c.values]);
        }
        cases.push_back({c.name, d});
    }
    // Text, then runs of two values taking turns, text again for longer than a window and the
    // runs once more: the index of run ends is begun late, and later goes on past a stretch
    // that left the window without a walk asking for it.
    {
        Random rng(71);
        Bytes d = TextData(3000, 71);
        for (int part = 0; part < 2; ++part) {
            for (uint32_t i = 0; d.size() < 20000 + 90000 * size_t(part); ++i) {
                d.insert(d.end(), 1 + rng.Below(50), i % 2 == 0 ? 'a' : 'b');
            }
            Bytes t = TextData(70000, 72 + part);
            d.insert(d.end(), t.begin(), t.end());
        }
        cases.push_back({"TextBetweenTurnsOfTwoValues", d});
    }
    // A run that begins at the start of the data or a few bytes later and goes on past the
    // first ring of a window below the ring's size (20000 in a ring of 32768): the copies
    // that cross the ring's end find there the links of the positions a ring before, which
    // are the run's only where the data began with it. Text before the run, and a break of
    // the run inside the ring's second round.
    struct RunFromStart {
        const char* name;
        size_t lead;   // text before the run
        size_t run;    // bytes of the run
        size_t breakAt;  // a changed byte there inside the run, 0 for none
    };
    for (RunFromStart c : {RunFromStart{"RunFromTheStart", 0, 90000, 0},
                           RunFromStart{"RunAfterOneByte", 1, 90000, 0},
                           RunFromStart{"RunAfterText", 3000, 90000, 0},
                           RunFromStart{"RunFromTheStartBroken", 0, 90000, 36000},
                           RunFromStart{"RunJustPastTheRing", 0, 32790, 0}}) {
        Bytes d = TextData(c.lead, 40 + c.lead);
        d.insert(d.end(), c.run, 'r');
        if (c.breakAt != 0) {
            d[c.breakAt] = 's';
        }
        Bytes tail = TextData(2000, 41);
        d.insert(d.end(), tail.begin(), tail.end());
        cases.push_back({c.name, d});
    }
    // Periods that do not divide the ring of a small window, repeated round it a few times
    // with one changed byte in between: a stretch copies its links from the largest multiple of
    // the period below the ring's size only once the bytes repeat for that far, which the
    // changed byte cuts short until they do again.
    {
        Bytes d;
        uint64_t seed = 50;
        for (size_t period : {3, 5, 43, 255, 300, 1000}) {
            Bytes pattern = TextData(period, seed++);
            size_t start = d.size();
            for (size_t i = 0; i < 3 * 4096 + 500; ++i) {
                d.push_back(pattern[i % period]);
            }
            d[start + 6000] ^= 0x21;
            Bytes text = TextData(200, seed++);
            d.insert(d.end(), text.begin(), text.end());
        }
        cases.push_back({"PeriodsRoundTheRing", d});
    }
    for (uint64_t seed : {12, 13, 14, 15}) {
        cases.push_back(
            {"PatternsAndCopies" + std::to_string(seed), PatternsAndCopies(80000, seed)});
    }
    for (size_t period = 1; period <= 8; ++period) {
        cases.push_back({"Period" + std::to_string(period), PeriodicData(6000, period, period)});
    }
    // Prose repeated with periods around half a small window and beyond it, each for a few
    // periods: the copies of one period are shorter than two of them.
    {
        Bytes d;
        uint64_t seed = 3;
        for (size_t period : {300, 511, 513, 700, 1000, 1023, 1500, 2047, 3000}) {
            Bytes text = Prose(seed++, period);
            for (size_t i = 0; i < 4 * period + 100; ++i) {
                d.push_back(text[i % text.size()]);
            }
        }
        cases.push_back({"LongPeriodsOfProse", d});
    }
    // Copies of one block of noise, each with its own few changed bytes and now and then a
    // byte more: at one place earlier copies match for different lengths, so the copy one
    // byte later often beats the current one, also by a length that reaches the longest a
    // copy can be in the small windows; and copies that run into the end of the data.
    for (uint64_t seed : {16, 17}) {
        Random rng(seed);
        Bytes block(600);
        for (uint8_t& b : block) {
            b = uint8_t(rng.Below(256));
        }
        Bytes d = block;
        for (int copy = 0; copy < 80; ++copy) {
            Bytes next = block;
            for (uint32_t changes = rng.Below(3); changes > 0; --changes) {
                next[rng.Below(uint32_t(next.size()))] ^= uint8_t(1 + rng.Below(255));
            }
            if (rng.Below(3) == 0) {
                next.insert(next.begin() + rng.Below(uint32_t(next.size())), uint8_t(rng.Below(256)));
            }
            d.insert(d.end(), next.begin(), next.end());
        }
        d.insert(d.end(), block.begin(), block.begin() + 500);
        cases.push_back({"EditedCopies" + std::to_string(seed), d});
    }
    // Noise, three of its bytes with the first changed, then the noise again with that change
    // up to the end: the current copy is those three bytes, and one byte later the noise
    // matches up to the end of the data.
    for (uint32_t length : {9u, 16u, 40u, 120u, 700u}) {
        Random rng(length);
        Bytes noise(length);
        for (uint8_t& b : noise) {
            b = uint8_t(rng.Below(256));
        }
        Bytes d = TextData(2000, length);
        d.insert(d.end(), noise.begin(), noise.end());
        Bytes changed = noise;
        changed[0] ^= 0x5A;
        d.insert(d.end(), changed.begin(), changed.begin() + 3);
        d.insert(d.end(), changed.begin(), changed.end());
        cases.push_back({"CopyOneByteLaterToTheEnd" + std::to_string(length), d});
    }
    return cases;
}

// Keys that turn hot and cold again: the finder keeps its longer chains only for 2-byte keys
// with more than kHotCount live positions, so these cases put keys just below, at and above
// that count, let them leave the window, and recall what lies before a key turned hot.
constexpr uint32_t kHotCount = pack_detail::FastFinder16::kHotCount;

Bytes RandomBytes(Random& rng, size_t n) {
    Bytes d(n);
    for (uint8_t& b : d) {
        b = uint8_t(rng.Below(256));
    }
    return d;
}

// A key repeated `count` times, each time followed by a few bytes of a small alphabet, so
// that the nodes share prefixes of many lengths.
Bytes Burst(Random& rng, uint8_t k0, uint8_t k1, uint32_t count) {
    Bytes d;
    for (uint32_t i = 0; i < count; ++i) {
        d.push_back(k0);
        d.push_back(k1);
        uint32_t tail = 1 + rng.Below(12);
        for (uint32_t j = 0; j < tail; ++j) {
            d.push_back(uint8_t('p' + rng.Below(3)));
        }
        d.push_back(uint8_t(rng.Below(256)));
    }
    return d;
}

// Stretches of text, noise long enough for every key to leave the window, bursts of one key
// around the hot count, copies of earlier stretches with a changed byte (so that the repeat
// offset is worth taking), and runs and periods of bytes not seen for a while.
Bytes HotAndCold(size_t size, uint64_t seed) {
    Random rng(seed);
    Bytes d;
    while (d.size() < size) {
        switch (rng.Below(6)) {
            case 0: {
                Bytes t = TextData(1 + rng.Below(6000), rng.Next());
                d.insert(d.end(), t.begin(), t.end());
                break;
            }
            case 1: {
                Bytes r = RandomBytes(rng, 1 + rng.Below(rng.Below(3) == 0 ? 70000 : 3000));
                d.insert(d.end(), r.begin(), r.end());
                break;
            }
            case 2: {
                uint32_t counts[] = {kHotCount - 1, kHotCount, kHotCount + 1, kHotCount + 2,
                                     3 * kHotCount};
                Bytes b = Burst(rng, uint8_t(rng.Below(256)), uint8_t(rng.Below(256)),
                                counts[rng.Below(5)]);
                d.insert(d.end(), b.begin(), b.end());
                break;
            }
            case 3: {
                if (d.size() < 64) {
                    break;
                }
                size_t back = 1 + rng.Below(uint32_t(std::min<size_t>(d.size() - 1, 70000)));
                size_t from = d.size() - back;
                size_t n = 8 + rng.Below(400);
                for (size_t i = 0; i < n; ++i) {
                    d.push_back(d[from + i]);
                    if (i == n / 2) {
                        d.back() ^= 0x5A;
                    }
                }
                break;
            }
            case 4:
                d.insert(d.end(), 1 + rng.Below(3000), uint8_t(rng.Below(256)));
                break;
            default: {
                uint32_t period = 2 + rng.Below(rng.Below(2) != 0 ? 6 : 600);
                Bytes pattern = RandomBytes(rng, period);
                size_t n = 1 + rng.Below(8000);
                for (size_t i = 0; i < n; ++i) {
                    d.push_back(pattern[i % period]);
                }
                break;
            }
        }
    }
    return d;
}

// Unique stretches that begin with one key, then that key so often that it turns hot, then
// the stretches again: the best match, and after a changed byte the repeat offset, lie before
// the key turned hot. `count` occurrences come between.
Bytes RecallBeforeHot(uint32_t count, uint64_t seed) {
    Random rng(seed);
    Bytes d = RandomBytes(rng, 300);
    std::vector<size_t> starts;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(d.size());
        d.push_back('Q');
        d.push_back('Z');
        Bytes r = RandomBytes(rng, 60);
        d.insert(d.end(), r.begin(), r.end());
    }
    Bytes b = Burst(rng, 'Q', 'Z', count);
    d.insert(d.end(), b.begin(), b.end());
    for (size_t start : starts) {
        for (size_t i = 0; i < 40; ++i) {
            d.push_back(d[start + i]);
            if (i == 20) {
                d.back() ^= 0x33;
            }
        }
        Bytes r = RandomBytes(rng, 5);
        d.insert(d.end(), r.begin(), r.end());
    }
    return d;
}

// A key with a long match far back, older nodes that share a few bytes of it beside, then
// nearer nodes sharing fewer or more bytes, `near` of them, before the key comes again: once
// a near node is the best, no farther node of its length can win, and the far long one must
// still be found, whether the key is cold or turned hot after the far nodes.
Bytes FarLongNearShort(uint32_t near, uint64_t seed) {
    Random rng(seed);
    Bytes d;
    for (int round = 0; round < 24; ++round) {
        uint8_t k0 = uint8_t(rng.Below(256));
        uint8_t k1 = uint8_t(rng.Below(256));
        Bytes match = RandomBytes(rng, 40);
        auto put = [&](size_t shared) {
            d.push_back(k0);
            d.push_back(k1);
            d.insert(d.end(), match.begin(), match.begin() + shared);
            Bytes r = RandomBytes(rng, 3);
            d.insert(d.end(), r.begin(), r.end());
        };
        put(1 + rng.Below(6));
        put(match.size());
        put(1 + rng.Below(6));
        Bytes filler = RandomBytes(rng, 200 + rng.Below(round % 2 == 0 ? 800 : 20000));
        d.insert(d.end(), filler.begin(), filler.end());
        for (uint32_t i = 0; i < near; ++i) {
            put(1 + rng.Below(6));
        }
        put(match.size());
        put(match.size() - 1);
    }
    return d;
}

std::vector<IdentityCase> HotKeyCases() {
    std::vector<IdentityCase> cases;
    for (uint32_t near : {1u, kHotCount - 1, kHotCount, kHotCount + 1, 3 * kHotCount}) {
        cases.push_back({"FarLongNearShort" + std::to_string(near), FarLongNearShort(near, near)});
    }
    for (uint64_t seed : {21, 22, 23}) {
        cases.push_back({"HotAndCold" + std::to_string(seed), HotAndCold(300000, seed)});
    }
    for (uint32_t count : {kHotCount / 2, kHotCount - 1, kHotCount, kHotCount + 1, 4 * kHotCount}) {
        cases.push_back({"RecallBeforeHotAfter" + std::to_string(count),
                         Concat({RecallBeforeHot(count, count), RecallBeforeHot(count, count + 1)})});
    }
    // Runs and periods that begin while their keys are cold, some after a few of their keys
    // came by, so that they turn hot inside the copy.
    {
        Random rng(31);
        Bytes d;
        for (uint32_t period : {1u, 2u, 3u, 4u, 7u, 64u, 300u, 2000u}) {
            for (uint32_t seen : {0u, kHotCount / 2, kHotCount}) {
                Bytes pattern = RandomBytes(rng, period);
                for (uint32_t i = 0; i < seen; ++i) {
                    d.insert(d.end(), pattern.begin(), pattern.begin() + std::min(period, 3u));
                    Bytes r = RandomBytes(rng, 20);
                    d.insert(d.end(), r.begin(), r.end());
                }
                for (size_t i = 0; i < 6 * size_t(period) + 5000; ++i) {
                    d.push_back(pattern[i % period]);
                }
                Bytes r = RandomBytes(rng, 1 + rng.Below(500));
                d.insert(d.end(), r.begin(), r.end());
            }
        }
        cases.push_back({"RunsAndPeriodsFromCold", d});
    }
    return cases;
}

using pack_detail::FastFinder16;
using pack_detail::FastFinder32;

// PackWindow with the finder's choice of counting keys made beforehand.
uint32_t PackForcingKeyCounting(const Bytes& data, Bytes& out, uint32_t window,
                                FastFinder16::KeyCounting counting) {
    uint32_t n = uint32_t(data.size());
    if (window <= 0x10000 || n <= 0x10000) {
        return pack_detail::PackWithPrepared<FastFinder16>(
            data.data(), n, out.data(), out.size(), window, HeapAllocate(), HeapRelease(), {},
            false, [&](FastFinder16& f) { f.SetKeyCounting(counting); });
    }
    return pack_detail::PackWithPrepared<FastFinder32>(
        data.data(), n, out.data(), out.size(), window, HeapAllocate(), HeapRelease(), {}, false,
        [&](FastFinder32& f) { f.SetKeyCounting(FastFinder32::KeyCounting(counting)); });
}

class FinderIdentity : public ::testing::TestWithParam<IdentityCase> {};

// The fast finder's stream at this window is the plain walk's, with the finder's own choice of
// counting keys (by the look of the data) and with each choice forced.
void ExpectSameStream(const Bytes& data, uint32_t window) {
    Bytes fast(PackBound(uint32_t(data.size())));
    Bytes reference(fast.size());
    uint32_t a = PackWindow(data.data(), uint32_t(data.size()), fast.data(), fast.size(), window,
                            HeapAllocate(), HeapRelease(), {}, false);
    uint32_t b =
        PackWindowReference(data.data(), uint32_t(data.size()), reference.data(),
                            reference.size(), window, HeapAllocate(), HeapRelease(), {}, false);
    fast.resize(a);
    reference.resize(b);
    ASSERT_EQ(a, b) << "window " << window;
    ASSERT_TRUE(fast == reference) << "window " << window;
    for (auto counting :
         {FastFinder16::KeyCounting::kAlways, FastFinder16::KeyCounting::kNever}) {
        Bytes forced(PackBound(uint32_t(data.size())));
        uint32_t c = PackForcingKeyCounting(data, forced, window, counting);
        forced.resize(c);
        ASSERT_TRUE(forced == reference)
            << "window " << window << ", keys counted "
            << (counting == FastFinder16::KeyCounting::kAlways ? "always" : "never");
    }
}

TEST_P(FinderIdentity, SameStreamAtEveryWindow) {
    if (GetParam().samples) {
        DUMFR_SKIP_WITHOUT_SAMPLES();
    }
    const Bytes& data = GetParam().data;
    for (uint32_t window : {1024u, 4096u, 20000u, 0x10000u, 0x30000u}) {
        ExpectSameStream(data, window);
        if (HasFatalFailure() || window >= data.size()) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, FinderIdentity, ::testing::ValuesIn(IdentityCases()),
                         [](const auto& info) { return info.param.name; });

// The same at the window of every pack level, from the smallest up.
class HotKeyIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(HotKeyIdentity, SameStreamAtEveryLevel) {
    for (int level = 0; level <= 8 && !HasFatalFailure(); ++level) {
        ExpectSameStream(GetParam().data, PackLevelWindow(level));
    }
}

INSTANTIATE_TEST_SUITE_P(Data, HotKeyIdentity, ::testing::ValuesIn(HotKeyCases()),
                         [](const auto& info) { return info.param.name; });

// Near the end of the data the longest copy a search can give is short, so there a copy one
// byte later, whose floor a copy just found sets, often cannot save more than the floor, and
// sometimes it just can. Short data over two or three letters, with stretches copied from
// before or from a period back, some with a changed byte, ends in every such way.
TEST(FinderIdentityAtTheEnd, SameStreamForShortData) {
    Random rng(41);
    for (int i = 0; i < 600 && !HasFatalFailure(); ++i) {
        uint32_t letters = 2 + rng.Below(2);
        Bytes d(8 + rng.Below(i % 2 == 0 ? 40 : 300));
        for (uint8_t& b : d) {
            b = uint8_t('a' + rng.Below(letters));
        }
        for (uint32_t copies = rng.Below(4); copies > 0; --copies) {
            // From anywhere before, or a period back, so that it goes on up to the end.
            size_t from = rng.Below(2) == 0 ? rng.Below(uint32_t(d.size() / 2))
                                            : d.size() - 1 - rng.Below(6);
            size_t n = 4 + rng.Below(60);
            for (size_t k = 0; k < n; ++k) {
                d.push_back(d[from + k]);
            }
            if (rng.Below(2) == 0) {
                d[d.size() - 1 - rng.Below(uint32_t(n))] ^= 0x20;
            }
        }
        ExpectSameStream(d, 1024);
    }
}

// Runs of one byte of many lengths, between them one or two bytes of a few values: copies
// from inside older runs, at the repeat offset or not, compete with those from their starts.
TEST(FinderIdentityInRuns, SameStreamForRunsOfManyLengths) {
    for (uint64_t seed = 51; seed <= 58 && !HasFatalFailure(); ++seed) {
        Random rng(seed);
        Bytes d;
        while (d.size() < 6000) {
            d.insert(d.end(), 1 + rng.Below(seed % 2 == 0 ? 40 : 150), 'b');
            for (uint32_t n = 1 + rng.Below(2); n > 0; --n) {
                d.push_back(uint8_t('c' + rng.Below(3)));
            }
        }
        ExpectSameStream(d, 1024);
    }
}

// Runs of two values taking turns, 12, 20 and 30 long, and the same runs again about a window
// later, the older ones at every distance around the window's edge: just before them a run as
// long as the query's first two put the walk onto the index of run ends, which must list the
// older run end as long as its node is in the window, however little of its run is, and
// wherever the run begins.
TEST(FinderIdentityInRuns, SameStreamForTurnsAtTheWindowEdge) {
    Bytes turns;
    turns.insert(turns.end(), 12, 'a');
    turns.insert(turns.end(), 20, 'b');
    turns.insert(turns.end(), 30, 'a');
    for (uint32_t distance = 1012; distance <= 1030 && !HasFatalFailure(); ++distance) {
        for (uint32_t lead = 200; lead < 204; ++lead) {
            Random rng(distance * 4 + lead);
            Bytes d = RandomBytes(rng, lead);
            size_t older = d.size();
            d.insert(d.end(), turns.begin(), turns.end());
            Bytes r = RandomBytes(rng, older + distance - 48 - d.size());
            d.insert(d.end(), r.begin(), r.end());
            d.insert(d.end(), 20, 'a');
            d.insert(d.end(), 25, 'b');
            r = RandomBytes(rng, 3);
            d.insert(d.end(), r.begin(), r.end());
            d.insert(d.end(), turns.begin(), turns.end());
            r = RandomBytes(rng, 20);
            d.insert(d.end(), r.begin(), r.end());
            ExpectSameStream(d, 1024);
        }
    }
}

// A query that starts with a run reaching the longest copy, just after a byte that ends an
// older copy (so no run lies at offset 1): the nodes inside older runs of every length, some
// longer than the copy can be, each one byte longer than the one after it, with a repeat offset
// now and then among them; the run goes on beyond the window or up to the end of the data.
TEST(FinderIdentityInRuns, SameStreamForARunThatReachesTheLongestCopy) {
    for (uint32_t older : {3u, 7u, 8u, 9u, 30u, 500u, 1017u, 1022u, 1023u, 1030u, 3000u}) {
        for (uint32_t variant = 0; variant < 4 && !HasFatalFailure(); ++variant) {
            Random rng(older * 4 + variant);
            Bytes d = RandomBytes(rng, 40);
            d.insert(d.end(), older, 'b');
            d.push_back('x');
            if (variant % 2 == 1) {
                // A copy of the end of the lead and half the older run sets the repeat offset
                // to the node in the middle of that run.
                Bytes copy(d.begin() + 20, d.begin() + 40 + older / 2);
                d.insert(d.end(), copy.begin(), copy.end());
                d.push_back('y');
            }
            // Up to the end of the data, or on for more than the window.
            d.insert(d.end(), variant < 2 ? 1100 + older % 7 : 3000, 'b');
            if (variant >= 2) {
                Bytes r = RandomBytes(rng, 20);
                d.insert(d.end(), r.begin(), r.end());
            }
            ExpectSameStream(d, 1024);
            ExpectSameStream(d, 0x10000);
        }
    }
}

// A run of k bytes that ends a few bytes before the end of the data, after longer runs of the
// same byte (the first of them where its key turns hot): the walk goes up the older runs from
// their ends, one byte longer at each node, up to where the end of the data stops the copies.
TEST(FinderIdentityAtTheEnd, SameStreamForARunBeforeTheEnd) {
    for (uint32_t k = 8; k <= 40 && !HasFatalFailure(); ++k) {
        for (uint32_t tail = 0; tail <= 5; ++tail) {
            for (uint32_t runsBefore : {1u, 2u}) {
                Random rng(k * 16 + tail * 2 + runsBefore);
                Bytes d = RandomBytes(rng, 100);
                for (uint32_t i = 0; i < runsBefore; ++i) {
                    d.insert(d.end(), k + 20 - 10 * i, 'b');
                    Bytes r = RandomBytes(rng, 40);
                    d.insert(d.end(), r.begin(), r.end());
                }
                d.insert(d.end(), k, 'b');
                Bytes r = RandomBytes(rng, 1 + tail);
                d.insert(d.end(), r.begin(), r.end());
                ExpectSameStream(d, 1024);
            }
        }
    }
}

}  // namespace
}  // namespace dumfr::test

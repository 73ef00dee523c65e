// Build step: turns one document into the stored form the program carries (32-bit length,
// packed flag, data) as a C++ source. With "pack" the data is a packed stream made by our own
// packer, exactly as the generator packs a user's file; "plain" stores the bytes as they are.
// NAME=VALUE arguments replace every "@NAME@" in the document first.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "packer/packer.h"

namespace {

bool ReadFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: embed_document INPUT OUTPUT.cpp SYMBOL pack|plain [NAME=VALUE...]\n";
        return 2;
    }
    const std::string mode = argv[4];
    std::string document;
    if (!ReadFile(argv[1], document)) {
        std::cerr << "embed_document: cannot read " << argv[1] << "\n";
        return 1;
    }
    for (int i = 5; i < argc; ++i) {
        const std::string setting = argv[i];
        const size_t eq = setting.find('=');
        if (eq == std::string::npos) {
            std::cerr << "embed_document: not NAME=VALUE: " << setting << "\n";
            return 2;
        }
        std::string placeholder = "@";
        placeholder.append(setting, 0, eq).push_back('@');
        Replace(document, placeholder, setting.substr(eq + 1));
    }

    const uint32_t length = static_cast<uint32_t>(document.size());
    std::vector<uint8_t> data(document.begin(), document.end());
    uint8_t flag = 0;
    if (mode == "pack") {
        std::vector<uint8_t> packed(dumfr::PackBound(length));
        dumfr::SetPackProgress({});
        const uint32_t n = dumfr::PackBuffer(data.data(), packed.data(), length, 9, packed.size());
        std::vector<uint8_t> check(length);
        if (n == 0 ||
            dumfr::UnpackBufferChecked(packed.data(), n, check.data(), check.size()) != length ||
            check != data) {
            std::cerr << "embed_document: packing " << argv[1] << " failed\n";
            return 1;
        }
        packed.resize(n);
        data.swap(packed);
        flag = 1;
    } else if (mode != "plain") {
        std::cerr << "embed_document: mode must be pack or plain\n";
        return 2;
    }

    std::vector<uint8_t> stored = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                   static_cast<uint8_t>(length >> 16),
                                   static_cast<uint8_t>(length >> 24), flag};
    stored.insert(stored.end(), data.begin(), data.end());

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Made by the build from " << argv[1] << "; do not edit.\n"
        << "#include <cstddef>\n#include <cstdint>\n\nnamespace dumfr {\n"
        << "extern const uint8_t " << argv[3] << "[];\n"
        << "extern const size_t " << argv[3] << "Size;\n"
        << "alignas(4) const uint8_t " << argv[3] << "[] = {";
    for (size_t i = 0; i < stored.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(stored[i]) << ",";
    }
    out << "\n};\nconst size_t " << argv[3] << "Size = " << stored.size()
        << ";\n}  // namespace dumfr\n";
    out.close();
    if (!out) {
        std::cerr << "embed_document: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

/*
 * Brings documents linked in as byte arrays into memory or onto disk. StoredForm picks the table
 * entry, and the memory form of ExtractDocument reads its five header bytes, then either points
 * straight into the array or unpacks into a buffer the result owns. The folder form builds on the
 * memory form and writes what it gives.
 */
#include "support/documents.h"

#include <new>

#include "base/file_system.h"
#include "packer/packer.h"

namespace dumfr {

// Stored forms, made by the build from the files in documents/.
extern const uint8_t kStoredDialog39[];
extern const size_t kStoredDialog39Size;
extern const uint8_t kStoredDialog400[];
extern const size_t kStoredDialog400Size;
extern const uint8_t kStoredHelpPage[];
extern const size_t kStoredHelpPageSize;

namespace {

constexpr size_t kStoredHeader = 5;

// Needs four readable bytes, so callers test the size first. The casts come before the shifts
// because a promoted byte is a signed int; bytes 16, 39, 0, 0 give 10000.
uint32_t StoredLength(const StoredDocument& d) {
    return static_cast<uint32_t>(d.bytes[0]) | static_cast<uint32_t>(d.bytes[1]) << 8 |
           static_cast<uint32_t>(d.bytes[2]) << 16 | static_cast<uint32_t>(d.bytes[3]) << 24;
}

bool IsPacked(const StoredDocument& d) {
    return d.bytes[4] == 1;
}

bool WriteNewFile(const std::string& path, const uint8_t* data, size_t size) {
    // Exclusive: a file that appeared since the size query is left alone too.
    const sys::FileHandle fd = sys::CreateNewFile(path);
    if (fd == sys::kNoFile) {
        return false;
    }
    bool ok = sys::WriteAll(fd, data, size);
    // Closing can report a write that failed late, so it counts towards success.
    if (!sys::Close(fd)) {
        ok = false;
    }
    if (!ok) {
        // A partial file left here would be taken for an existing document by the next extraction,
        // which would then never replace it.
        sys::Remove(path);
    }
    return ok;
}

}  // namespace

const StoredDocument& StoredForm(Document document) {
    // Indexed by the enum value, so the rows must stay in the order of Document.
    static const StoredDocument kDocuments[] = {
        {"Entpacken.pb", kStoredDialog39, kStoredDialog39Size},
        {"Entpacken_400.pb", kStoredDialog400, kStoredDialog400Size},
        {"Datenumformer.html", kStoredHelpPage, kStoredHelpPageSize},
    };
    return kDocuments[static_cast<int>(document)];
}

std::optional<DocumentBuffer> ExtractDocument(const StoredDocument& document) {
    if (document.size < kStoredHeader) {
        return std::nullopt;
    }
    const uint32_t length = StoredLength(document);
    const uint8_t* data = document.bytes + kStoredHeader;
    const size_t dataSize = document.size - kStoredHeader;
    if (!IsPacked(document)) {
        if (dataSize < length) {
            return std::nullopt;
        }
        return DocumentBuffer(std::string_view(reinterpret_cast<const char*>(data), length));
    }
    // Asks for at least one byte, so an empty document also has a buffer to point to.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[length == 0 ? 1 : length]);
    if (!buffer) {
        return std::nullopt;
    }
    if (UnpackBufferChecked(data, dataSize, buffer.get(), length) != length) {
        return std::nullopt;
    }
    return DocumentBuffer(std::move(buffer), length);
}

std::optional<DocumentBuffer> ExtractDocument(Document document) {
    return ExtractDocument(StoredForm(document));
}

int ExtractDocument(const StoredDocument& document, const std::string& folder) {
    std::string path = folder;
    if (path.empty() || !sys::IsSeparator(path.back())) {
        path += sys::kSeparator;
    }
    path += document.name;
    // A size of 0 counts as existing, so an empty file is kept too.
    if (NativePathSize(path) >= 0) {
        return 2;
    }
    if (std::optional<DocumentBuffer> doc = ExtractDocument(document)) {
        WriteNewFile(path, reinterpret_cast<const uint8_t*>(doc->bytes().data()),
                     doc->bytes().size());
    }
    return 1;
}

int ExtractDocument(Document document, const std::string& folder) {
    return ExtractDocument(StoredForm(document), folder);
}

DialogTemplates PrepareDialogTemplates() {
    DialogTemplates templates;
    templates.pb39 = ExtractDocument(Document::kDialog39);
    templates.pb400 = ExtractDocument(Document::kDialog400);
    return templates;
}

}  // namespace dumfr

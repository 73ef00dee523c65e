#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dumfr {

// The documents the program carries inside itself, each in the stored form the generated
// sources use for their files: unpacked length (32 bits, little-endian), packed flag (one
// byte: 0 plain, 1 packed stream), then the data.
enum class Document {
    kDialog39,   // "Entpacken.pb", the extraction dialog for PureBasic 3.9x, stored plain
    kDialog400,  // "Entpacken_400.pb", the same for PureBasic 4.00, stored packed
    kHelpPage,   // "Datenumformer.html", stored packed
};

struct StoredDocument {
    const char* name;
    const uint8_t* bytes;  // the stored form, header included
    size_t size;
};

const StoredDocument& StoredForm(Document document);

// A document brought into memory: a plain one is used in place, a packed one owns the buffer
// it was unpacked into.
class DocumentBuffer {
  public:
    DocumentBuffer(std::string_view inPlace) : view_(inPlace) {}
    DocumentBuffer(std::unique_ptr<uint8_t[]> owned, size_t size)
        : owned_(std::move(owned)), view_(reinterpret_cast<const char*>(owned_.get()), size) {}

    std::string_view bytes() const { return view_; }

  private:
    std::unique_ptr<uint8_t[]> owned_;
    std::string_view view_;
};

// Mode 1, to memory: the unpacked document, or nothing when a packed one does not unpack to
// exactly its stored length or no memory can be had.
std::optional<DocumentBuffer> ExtractDocument(const StoredDocument& document);
std::optional<DocumentBuffer> ExtractDocument(Document document);

// Mode 0, to a file: writes folder + the document's name (native path; a separator is added
// when missing) unless a file of that name exists. Gives 2 when it exists, else 1, also when
// the file could not be written; an existing file is never overwritten.
int ExtractDocument(const StoredDocument& document, const std::string& folder);
int ExtractDocument(Document document, const std::string& folder);

// The two dialog templates, made ready once at start-up and kept for the whole run.
struct DialogTemplates {
    std::optional<DocumentBuffer> pb39;
    std::optional<DocumentBuffer> pb400;
};
DialogTemplates PrepareDialogTemplates();

}  // namespace dumfr

/*
 * Converts a TokenConfig recipe to and from its XML document using pugixml. serializeDocument
 * writes a ZERDA_TOKEN root with the Version attribute, then a CodeSection whose children each
 * carry a VALUE attribute, then a DataSection holding DATA. parseDocument checks the size, refuses
 * any DOCTYPE, and requires the exact Version and a CodeSection. It then overlays the values it
 * reads on a copy of `base`. The EAT values are partition records packed into one byte each.
 */
#include "builder/model/ConfigDocument.h"

#include <charconv>
#include <pugixml.hpp>
#include <sstream>

#include "builder/model/BuilderText.h"

namespace zerda::builder {
namespace {

constexpr const char* kRoot = "ZERDA_TOKEN";
constexpr const char* kValue = "VALUE";

// Drops every code unit at or below the space character from both ends, control characters
// included. A text made only of blanks gives an empty string.
std::u16string trimmed(std::u16string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ') ++b;
    while (e > b && text[e - 1] <= u' ') --e;
    return std::u16string(text.substr(b, e - b));
}

// After trimming, the whole remainder must be decimal digits that fit in unsigned. For example, "
// 85 " gives 85, while "", "8a", "-1", "+5" and a value that overflows all give nullopt.
std::optional<unsigned> numberOf(const char* text) {
    std::string_view s(text);
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A CodeSection child's VALUE: missing element and missing attribute have their own defaults.
class CodeReader {
  public:
    explicit CodeReader(pugi::xml_node section) : section_(section) {}

    // A missing element yields `missing`, but an element present without VALUE yields an empty
    // string. For example, a missing CPWD gives kEmptyPin, while <CPWD/> gives "".
    std::u16string text(const char* name, std::u16string_view missing) const {
        const pugi::xml_node n = section_.child(name);
        if (!n) return std::u16string(missing);
        const pugi::xml_attribute a = n.attribute(kValue);
        return a ? fromUtf8(a.value()) : u"";
    }

    // The fallback is used in three cases: a missing element, a missing VALUE attribute, and text
    // that numberOf rejects.
    unsigned number(const char* name, unsigned fallback) const {
        const pugi::xml_node n = section_.child(name);
        if (!n) return fallback;
        const pugi::xml_attribute a = n.attribute(kValue);
        if (!a) return fallback;
        return numberOf(a.value()).value_or(fallback);
    }

  private:
    pugi::xml_node section_;
};

// Keeps only the low 8 bits, so 300 is stored as 44.
uint8_t byteOf(unsigned v) {
    return static_cast<uint8_t>(v & 0xFF);
}

void addValue(pugi::xml_node parent, const char* name, const std::string& value) {
    parent.append_child(name).append_attribute(kValue).set_value(value.c_str());
}

}  // namespace

uint8_t filePermissionByte(const PartitionRecord& r) {
    // Puts the reader in bits 7-6, the writer in bits 5-4 and the size code in bits 3-0. Each
    // field is masked first, so out-of-range values wrap. For example, reader 1, writer 1 and size
    // 5 give 64 + 16 + 5 = 85.
    return static_cast<uint8_t>(((r.reader & 3) << 6) | ((r.writer & 3) << 4) | (r.size & 0x0F));
}

PartitionRecord fromFilePermissionByte(unsigned value) {
    // Bits above the low byte are ignored, so 341 (0x155) decodes like 0x55: size 5, reader 1,
    // writer 1. The default 80 decodes to size 0, reader 1, writer 1.
    const unsigned b = value & 0xFF;
    return {static_cast<int16_t>(b & 0x0F), static_cast<int16_t>((b >> 6) & 3),
            static_cast<int16_t>((b >> 4) & 3)};
}

std::string serializeDocument(const TokenConfig& c, std::u16string_view mkey, bool indent) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRoot);
    root.append_attribute("Version").set_value(std::string(kDocumentVersion).c_str());
    pugi::xml_node code = root.append_child("CodeSection");
    addValue(code, "VID", toUtf8(c.VID));
    addValue(code, "CPWD", toUtf8(c.CPWD));
    addValue(code, "APWD", toUtf8(c.APWD));
    addValue(code, "DPWD", toUtf8(c.DPWD));
    addValue(code, "UPWD", toUtf8(c.UPWD));
    addValue(code, "UPWDmode", std::to_string(c.UPWDmode));
    // MKEY comes from the parameter, not from the config, and parseDocument returns it separately
    // in DocumentContent.
    addValue(code, "MKEY", toUtf8(mkey));
    addValue(code, "UKEYmode", std::to_string(c.UKEYmode));
    addValue(code, "EAT1", std::to_string(filePermissionByte(c.Partition[0])));
    addValue(code, "EAT2", std::to_string(filePermissionByte(c.Partition[1])));
    addValue(code, "RSAKeyLen", std::to_string(c.RSAKeyLen));
    // parseDocument treats only the number 1 as true, which matches the "1" written here.
    addValue(code, "RSAbyUser", c.RSAbyUser ? "1" : "0");
    pugi::xml_node data = root.append_child("DataSection");
    addValue(data, "DATA", toUtf8(c.DATA));

    std::ostringstream out;
    // The indented form keeps the XML declaration. The compact form drops both the declaration and
    // all whitespace.
    if (indent) {
        doc.save(out, "  ", pugi::format_indent);
    } else {
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    }
    return out.str();
}

std::optional<DocumentContent> parseDocument(std::string_view text, const TokenConfig& base) {
    if (text.size() > kMaxDocumentSize) return std::nullopt;
    pugi::xml_document doc;
    // parse_doctype keeps a DOCTYPE as a node so that it can be refused; pugixml itself never
    // reads external DTDs or expands entities other than the predefined ones.
    const unsigned options = (pugi::parse_default | pugi::parse_doctype) & ~pugi::parse_pi;
    if (!doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8)) {
        return std::nullopt;
    }
    // Only top-level nodes are scanned, which is where a DOCTYPE node appears.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) return std::nullopt;
    }
    const pugi::xml_node root = doc.child(kRoot);
    // A missing Version attribute reads as an empty value and fails this exact comparison.
    if (!root || std::string_view(root.attribute("Version").value()) != kDocumentVersion) {
        return std::nullopt;
    }
    const pugi::xml_node section = root.child("CodeSection");
    if (!section) return std::nullopt;

    const CodeReader code(section);
    DocumentContent out;
    TokenConfig& c = out.config;
    // Copying `base` first means any member not read below keeps its value from base, and DATA
    // does too when the DataSection has no DATA element.
    c = base;
    // The value is cut to the maximum length in UTF-16 code units. MKEY, on the next lines, is not
    // cut.
    c.VID = code.text("VID", u"").substr(0, kVidMaxLength);
    c.CPWD = code.text("CPWD", kEmptyPin).substr(0, kPasswordMaxLength);
    c.APWD = code.text("APWD", kEmptyPin).substr(0, kPasswordMaxLength);
    c.DPWD = code.text("DPWD", kEmptyPin).substr(0, kPasswordMaxLength);
    c.UPWD = code.text("UPWD", kEmptyPin).substr(0, kPasswordMaxLength);
    out.mkey = code.text("MKEY", kEmptyPin);
    c.UPWDmode = byteOf(code.number("UPWDmode", 0));
    c.UKEYmode = byteOf(code.number("UKEYmode", 0));
    c.Partition[0] = fromFilePermissionByte(code.number("EAT1", 85));
    c.Partition[1] = fromFilePermissionByte(code.number("EAT2", 80));
    c.RSAKeyLen = byteOf(code.number("RSAKeyLen", 0));
    // Only the exact number 1 gives true, so "2" or an unparsable value gives false.
    c.RSAbyUser = code.number("RSAbyUser", 0) == 1;

    const pugi::xml_node data = root.child("DataSection").child("DATA");
    // A DATA element without VALUE gives an empty attribute value, so DATA becomes empty rather
    // than keeping base's value.
    if (data) c.DATA = trimmed(fromUtf8(data.attribute(kValue).value()));
    return out;
}

}  // namespace zerda::builder

#pragma once

#include <QString>

#include <cstdint>
#include <memory>

// Small XML documents in which each record is an element and each of its values a child element
// holding text: the segment dictionary, message structures and web service answers. The parser
// stays behind these types, so no caller depends on it.
namespace support {

// A date of the system: whole days counted from 30 December 1899, the fraction the time of day;
// 0 stands for no date.
using DateTime = double;

// One node of an XmlDocument; valid while its document lives and loads nothing else. A default
// node is null: every query on it gives an empty or null answer.
class XmlNode {
public:
    XmlNode() = default;

    [[nodiscard]] bool isNull() const { return m_handle == nullptr; }
    explicit operator bool() const { return m_handle != nullptr; }

    // True for an element (false for text nodes and for null).
    [[nodiscard]] bool isElement() const;
    // True for an element with no element among its children: its content is text only.
    [[nodiscard]] bool isTextElement() const;
    // The name as written, prefix included; "#text" or "#cdata-section" for text; empty for null.
    [[nodiscard]] QString name() const;
    // The text content of a text element; empty for anything else.
    [[nodiscard]] QString text() const;

    // The first child, of any node type, in document order; null when there is none.
    [[nodiscard]] XmlNode firstChild() const;
    // The following sibling; null after the last one.
    [[nodiscard]] XmlNode nextSibling() const;
    // The first child whose name is exactly name; null when there is none.
    [[nodiscard]] XmlNode findChild(const QString& name) const;

    friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.m_handle == b.m_handle; }

private:
    friend class XmlDocument;
    explicit XmlNode(void* handle) : m_handle(handle) {}

    // The parser's own node, kept opaque so that its types stay out of this header.
    void* m_handle = nullptr;
};

// The outcome of loading an XML text.
struct XmlParseResult {
    enum class Status { Ok, Malformed };

    Status status = Status::Ok;
    int line = 0;         // line of the fault, from 1; 0 when ok
    qsizetype offset = 0; // character offset of the fault in the text; 0 when ok
    QString detail;       // what is wrong, in words; empty when ok

    explicit operator bool() const { return status == Status::Ok; }
};

// An XML document parsed from text. Whitespace-only text between elements is dropped, comments
// and processing instructions are skipped, and the root element may have any name, "xml" too.
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replaces the content with the parsed text; a malformed text leaves the document empty.
    [[nodiscard]] XmlParseResult loadText(const QString& text);
    // The root element; null when nothing is loaded.
    [[nodiscard]] XmlNode documentElement() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// text for an element's content: "&", "<" and ">" written as entities, so it loads back as it was.
[[nodiscard]] QString escapeXmlText(const QString& text);

// The message of a failed XmlParseResult as shown to a user.
[[nodiscard]] QString xmlErrorMessage(const XmlParseResult& result);

} // namespace support

// Trimmed text of the child name of node: the child named exactly, else the last child whose local
// name matches ignoring case. A missing child or one with element content gives an empty text.
[[nodiscard]] QString doy_texto_nodo(const support::XmlNode& node, const QString& name);

// The same child's text cleaned by limpio_texto_xml and read as an integer; 0 when absent.
[[nodiscard]] std::int32_t doy_entero_nodo(const support::XmlNode& node, const QString& name);

// The same child's text cleaned by limpio_texto_xml and read as a decimal with "." as point.
[[nodiscard]] double doy_real_nodo(const support::XmlNode& node, const QString& name);

// The child named exactly name read as a date written in format ("yyyy-MM-dd", "yyyy/MM/dd" or
// else "yyyyMMdd"); 0 when the child is missing or its text is not such a date.
[[nodiscard]] support::DateTime doy_fecha_nodo(const support::XmlNode& node, const QString& name,
                                               const QString& format);

// The last child of node whose local name equals name ignoring ASCII case; null for a null node
// or when none matches.
[[nodiscard]] support::XmlNode busco_nodo(const support::XmlNode& node, const QString& name);

// text with "&" written as "&amp;", "<", ">", CR and LF removed, acute vowels and n with tilde
// folded to ASCII (also when they arrive as UTF-8 read as Windows-1252), cut to maximumLength
// characters when above 0, then trimmed.
[[nodiscard]] QString limpio_texto_xml(const QString& text, int maximumLength);

// A text "yyyyMMdd" as a date, read from its own positions whatever the locale; 0 when it is not
// a valid date.
[[nodiscard]] support::DateTime fecha_aaaammdd(const QString& text);

// The part of a node name after its prefix: field 2 of the name split at ":" when it holds one,
// else the name itself.
[[nodiscard]] QString nombre_local(const QString& nodeName);

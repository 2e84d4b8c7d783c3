#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <utility>

namespace app {

// A text of the conversion as Windows-1252 bytes, the code page of both the interchange and the
// flat files: a field goes from one to the other without being decoded. A text either views bytes
// that outlive it (the interchange held by the segment store) or holds bytes of its own, shared
// between copies; changing a viewing text gives it its own copy first, so the input is never written.
class Text {
public:
    Text() = default;

    // Bytes of its own: text in Windows-1252, "?" for a character the code page cannot hold.
    explicit Text(QStringView text);
    explicit Text(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    // A view of size bytes at data, which must outlive the text and every copy of it.
    [[nodiscard]] static Text view(const char* data, qsizetype size)
    {
        Text text;
        text.m_bytes = QByteArray::fromRawData(data, size);
        return text;
    }

    Text& operator=(QStringView text) { return *this = Text(text); }

    [[nodiscard]] bool isEmpty() const { return m_bytes.isEmpty(); }
    // True for a text never given any bytes (a view of none counts as given).
    [[nodiscard]] bool isNull() const { return m_bytes.isNull(); }
    [[nodiscard]] qsizetype size() const { return m_bytes.size(); }
    [[nodiscard]] const char* data() const { return m_bytes.constData(); }
    [[nodiscard]] unsigned char at(qsizetype i) const { return static_cast<unsigned char>(m_bytes.at(i)); }
    [[nodiscard]] QByteArrayView bytes() const { return QByteArrayView(m_bytes); }
    [[nodiscard]] bool contains(char c) const { return m_bytes.contains(c); }

    // A view of part of this text's bytes; valid as long as those bytes are.
    [[nodiscard]] Text sliced(qsizetype from, qsizetype size) const { return view(data() + from, size); }

    // The text decoded, for the window and for tables keyed by text.
    [[nodiscard]] QString toString() const;

    // Appends other's bytes; appending nothing changes nothing, a null text stays null.
    Text& append(const Text& other);
    Text& append(char c);

    // Every before turned into after.
    Text& replace(char before, char after);

    void clear() { m_bytes.clear(); }

    friend bool operator==(const Text& a, const Text& b) { return a.m_bytes == b.m_bytes; }
    // Equal to the decoded characters of b, unit by unit.
    friend bool operator==(const Text& a, QStringView b);

private:
    QByteArray m_bytes;
};

// The texts of a list, such as a container's seals.
using TextList = QList<Text>;

// Lets test failures print a text.
void PrintTo(const Text& text, std::ostream* os);

} // namespace app

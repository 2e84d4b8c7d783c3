#include "support/registry.h"

#include "support/abandoned_lock.h"
#include "support/error.h"
#include "support/folder.h"
#include "support/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace support {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

// How long a writer waits for another one to finish with the file.
constexpr int kLockWaitMs = 10000;

// Appends text in double quotes, escaped as the file writes it.
void appendEscaped(QString& out, QStringView text) {
    out.append(u'"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool pairedHigh =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
        const bool pairedLow = QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode());
        if (c == u'\\') {
            out.append(QStringLiteral("\\\\"));
        } else if (c == u'"') {
            out.append(QStringLiteral("\\\""));
        } else if (c == u'\n') {
            out.append(QStringLiteral("\\n"));
        } else if (c == u'\r') {
            out.append(QStringLiteral("\\r"));
        } else if (c == u'\t') {
            out.append(QStringLiteral("\\t"));
        } else if (c < 0x20 || c == 0x7F || (QChar::isSurrogate(c) && !pairedHigh && !pairedLow)) {
            // UTF-8 cannot carry a lone surrogate, and a raw control character would break a line.
            out.append(QStringLiteral("\\u") + QString::number(int(c), 16).rightJustified(4, u'0'));
        } else {
            out.append(QChar(c));
        }
    }
    out.append(u'"');
}

// Bytes as regedit writes them: two hex digits each, separated by commas, lines continued with
// "\" before they pass 80 columns.
QString hexValue(const RegistryBytes& value, qsizetype column) {
    QString out = value.type == 3 ? QStringLiteral("hex:")
                                  : QStringLiteral("hex(") + QString::number(value.type, 16) + QStringLiteral("):");
    column += out.size();
    for (qsizetype i = 0; i < value.bytes.size(); ++i) {
        out += QString::number(static_cast<unsigned char>(value.bytes[i]), 16).rightJustified(2, u'0');
        column += 2;
        if (i + 1 == value.bytes.size())
            break;
        out += u',';
        ++column;
        if (column > 76) {
            out += QStringLiteral("\\\n  ");
            column = 2;
        }
    }
    return out;
}

// The store in memory, built to cost a small multiple of its file: every name and text lies in one
// pool, a key or value is a fixed record pointing into it, and the look-up tables hold only record
// numbers. A tree node holds only its own part of a key path, so a path of any depth costs memory in
// proportion to its length; a parent without a block of its own still exists, and new children
// reuse its case. Blocks keep the order they were first named in, values the order they were set in.
class Hive {
public:
    Hive() { m_nodes.push_back(Node{}); } // node 0 is the hive itself, whose name is empty

    [[nodiscard]] bool exists(QStringView path) const { return walk(path) >= 0; }

    [[nodiscard]] std::optional<RegistryValue> value(QStringView path, QStringView name) const {
        const qsizetype node = walk(path);
        if (node < 0 || !m_nodes[node].hasBlock)
            return std::nullopt;
        const qsizetype found = findValue(node, name);
        if (found < 0)
            return std::nullopt;
        const Value& v = m_values[found];
        switch (v.kind) {
        case Kind::Text:
            return RegistryValue(text(v.data, v.dataSize).toString());
        case Kind::Integer:
            return RegistryValue(static_cast<std::int32_t>(v.data));
        case Kind::Bytes:
            break;
        }
        return RegistryValue(m_bytes[v.data]);
    }

    // The node of path's block, created when missing; the parts of an existing parent keep their
    // case. created tells whether the block is new.
    qsizetype obtain(QStringView path, bool& created) {
        qsizetype node = 0;
        for (const QStringView part : path.tokenize(u'\\', Qt::SkipEmptyParts)) {
            const std::size_t hash = nameHash(node, part);
            qsizetype child = findChild(node, part, hash);
            if (child < 0) {
                child = qsizetype(m_nodes.size());
                m_nodes.push_back(
                    Node{.name = keep(part), .parent = node, .nameSize = static_cast<std::uint16_t>(part.size())});
                m_children.insert(hash, child, [this](qsizetype n) {
                    return nameHash(m_nodes[n].parent, text(m_nodes[n].name, m_nodes[n].nameSize));
                });
            }
            node = child;
        }
        created = !m_nodes[node].hasBlock;
        if (created) {
            m_nodes[node].hasBlock = true;
            m_blocks.push_back(node);
        }
        return node;
    }

    // Sets the named value of node's block; true when the block changed. A new name keeps the case
    // given here.
    bool assign(qsizetype node, QStringView name, const RegistryValue& data) {
        qsizetype found = findValue(node, name);
        if (found >= 0) {
            if (holds(m_values[found], data))
                return false;
        } else {
            found = qsizetype(m_values.size());
            m_values.push_back(Value{.owner = node,
                                     .name = keep(name),
                                     .nameSize = static_cast<std::uint16_t>(name.size())});
            Node& owner = m_nodes[node];
            if (owner.lastValue >= 0)
                m_values[owner.lastValue].next = found;
            else
                owner.firstValue = found;
            owner.lastValue = found;
            // A block grown past a few values is indexed from then on.
            if (++owner.valueCount == kScannedValues + 1) {
                for (qsizetype at = owner.firstValue; at >= 0; at = m_values[at].next)
                    indexValue(at);
            } else if (owner.valueCount > kScannedValues) {
                indexValue(found);
            }
        }
        store(m_values[found], data);
        return true;
    }

    // Texts replaced by longer ones leave their old room unused in the pool; a store rewritten many
    // times over in one process is better read afresh than kept with that room.
    [[nodiscard]] bool mostlyLive() const { return m_wasted <= m_text.size() / 2 + 65536; }

    // The file's bytes; sizeHint is the expected size, to spare the buffer's regrowth.
    [[nodiscard]] QByteArray render(qsizetype sizeHint) const {
        QByteArray out;
        out.reserve(sizeHint + sizeHint / 8 + 4096);
        QString chunk = kHeader + u'\n';
        std::vector<qsizetype> chain;
        for (const qsizetype node : m_blocks) {
            chunk += QStringLiteral("\n[") + kHive;
            chain.clear();
            for (qsizetype at = node; at > 0; at = m_nodes[at].parent)
                chain.push_back(at);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                chunk += u'\\';
                chunk += text(m_nodes[*it].name, m_nodes[*it].nameSize);
            }
            chunk += QStringLiteral("]\n");
            for (qsizetype at = m_nodes[node].firstValue; at >= 0; at = m_values[at].next) {
                const Value& v = m_values[at];
                const qsizetype nameStart = chunk.size();
                appendEscaped(chunk, text(v.name, v.nameSize));
                chunk += u'=';
                if (v.kind == Kind::Text)
                    appendEscaped(chunk, text(v.data, v.dataSize));
                else if (v.kind == Kind::Integer)
                    chunk += QStringLiteral("dword:") +
                             QString::number(static_cast<std::uint32_t>(v.data), 16).rightJustified(8, u'0');
                else
                    chunk += hexValue(m_bytes[v.data], chunk.size() - nameStart);
                chunk += u'\n';
                // The text goes out in pieces, a value at a time, so the whole file is never held
                // twice over, not even when one block holds most of it.
                if (chunk.size() > 65536) {
                    out += chunk.toUtf8();
                    chunk.clear();
                }
            }
        }
        out += chunk.toUtf8();
        return out;
    }

private:
    enum class Kind : std::uint8_t { Text, Integer, Bytes };

    struct Node {
        qsizetype name = 0;        // start of this part of the path in the pool, case as first created
        qsizetype parent = -1;     // the hive itself is node 0
        qsizetype firstValue = -1; // the block's values, chained through Value::next
        qsizetype lastValue = -1;
        std::uint32_t valueCount = 0;
        std::uint16_t nameSize = 0; // a part holds at most 255 characters
        bool hasBlock = false;      // false for a parent named only by its children
    };
    struct Value {
        qsizetype owner = 0;    // the node of its block
        qsizetype name = 0;     // start in the pool
        qsizetype data = 0;     // text: start in the pool; integer: the number; bytes: index in m_bytes
        qsizetype dataSize = 0; // text: its length
        qsizetype next = -1;    // the block's next value
        std::uint16_t nameSize = 0; // a value name holds at most 16,383 characters
        Kind kind = Kind::Integer;  // set with the value's data
    };

    // Record numbers found by (owner, name ignoring ASCII case): open addressing with linear probing,
    // slots holding a record number plus one (0 is a free slot).
    class NameTable {
    public:
        template <typename Matches> [[nodiscard]] qsizetype find(std::size_t hash, Matches matches) const {
            if (m_slots.empty())
                return -1;
            for (std::size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
                const std::uint32_t slot = m_slots[at];
                if (slot == 0)
                    return -1;
                if (matches(qsizetype(slot) - 1))
                    return qsizetype(slot) - 1;
            }
        }

        template <typename HashOf> void insert(std::size_t hash, qsizetype item, HashOf hashOf) {
            if (item >= qsizetype(std::numeric_limits<std::uint32_t>::max()) - 1)
                raiseError(QStringLiteral("El registro tiene demasiadas claves o valores"));
            if ((m_count + 1) * 2 > m_slots.size()) {
                std::vector<std::uint32_t> old(std::max<std::size_t>(16, m_slots.size() * 2), 0);
                old.swap(m_slots);
                for (const std::uint32_t slot : old) {
                    if (slot != 0)
                        place(hashOf(qsizetype(slot) - 1), slot);
                }
            }
            place(hash, std::uint32_t(item + 1));
            ++m_count;
        }

    private:
        void place(std::size_t hash, std::uint32_t slot) {
            std::size_t at = hash & (m_slots.size() - 1);
            while (m_slots[at] != 0)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }

        std::vector<std::uint32_t> m_slots; // a power of two in size, at most half full
        std::size_t m_count = 0;
    };

    static std::size_t nameHash(qsizetype owner, QStringView name) {
        std::uint64_t hash = 0xcbf29ce484222325ULL ^ (std::uint64_t(owner) * 0x9e3779b97f4a7c15ULL);
        for (const QChar c : name) {
            char16_t unit = c.unicode();
            if (unit >= u'a' && unit <= u'z')
                unit = char16_t(unit - (u'a' - u'A'));
            hash = (hash ^ unit) * 0x100000001b3ULL;
        }
        // Mixed so that every bit counts in the low ones the table uses: names that differ only in
        // their last characters, and blocks with consecutive numbers, are the rule here.
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdULL;
        hash ^= hash >> 33;
        hash *= 0xc4ceb9fe1a85ec53ULL;
        hash ^= hash >> 33;
        return std::size_t(hash);
    }

    [[nodiscard]] QStringView text(qsizetype at, qsizetype size) const { return QStringView(m_text).sliced(at, size); }

    qsizetype keep(QStringView piece) {
        const qsizetype at = m_text.size();
        m_text.append(piece);
        return at;
    }

    [[nodiscard]] qsizetype findChild(qsizetype parent, QStringView name, std::size_t hash) const {
        return m_children.find(hash, [&](qsizetype n) {
            return m_nodes[n].parent == parent && equalsIgnoringAsciiCase(text(m_nodes[n].name, m_nodes[n].nameSize), name);
        });
    }

    // Most blocks hold a few values, read faster in a row than through a table.
    static constexpr std::uint32_t kScannedValues = 8;

    [[nodiscard]] qsizetype findValue(qsizetype node, QStringView name) const {
        auto matches = [&](qsizetype v) {
            return equalsIgnoringAsciiCase(text(m_values[v].name, m_values[v].nameSize), name);
        };
        if (m_nodes[node].valueCount <= kScannedValues) {
            for (qsizetype at = m_nodes[node].firstValue; at >= 0; at = m_values[at].next) {
                if (matches(at))
                    return at;
            }
            return -1;
        }
        return m_valueIndex.find(nameHash(node, name), [&](qsizetype v) { return m_values[v].owner == node && matches(v); });
    }

    void indexValue(qsizetype v) {
        auto hashOf = [this](qsizetype at) {
            return nameHash(m_values[at].owner, text(m_values[at].name, m_values[at].nameSize));
        };
        m_valueIndex.insert(hashOf(v), v, hashOf);
    }

    // The node of path; -1 when no block names it or a child of it.
    [[nodiscard]] qsizetype walk(QStringView path) const {
        qsizetype node = 0;
        for (const QStringView part : path.tokenize(u'\\', Qt::SkipEmptyParts)) {
            node = findChild(node, part, nameHash(node, part));
            if (node < 0)
                return -1;
        }
        return node;
    }

    [[nodiscard]] bool holds(const Value& v, const RegistryValue& data) const {
        if (const auto* s = std::get_if<QString>(&data))
            return v.kind == Kind::Text && text(v.data, v.dataSize) == QStringView(*s);
        if (const auto* n = std::get_if<std::int32_t>(&data))
            return v.kind == Kind::Integer && v.data == *n;
        return v.kind == Kind::Bytes && m_bytes[v.data] == std::get<RegistryBytes>(data);
    }

    void store(Value& v, const RegistryValue& data) {
        if (v.kind == Kind::Text)
            m_wasted += v.dataSize;
        if (const auto* s = std::get_if<QString>(&data)) {
            // A text no longer than the one it replaces takes its room.
            if (v.kind == Kind::Text && s->size() <= v.dataSize) {
                std::copy(s->cbegin(), s->cend(), m_text.begin() + v.data);
                m_wasted -= s->size();
            } else {
                v.data = keep(*s);
            }
            v.kind = Kind::Text;
            v.dataSize = s->size();
        } else if (const auto* n = std::get_if<std::int32_t>(&data)) {
            v.kind = Kind::Integer;
            v.data = *n;
        } else if (v.kind == Kind::Bytes) {
            m_bytes[v.data] = std::get<RegistryBytes>(data);
        } else {
            v.kind = Kind::Bytes;
            v.data = qsizetype(m_bytes.size());
            m_bytes.push_back(std::get<RegistryBytes>(data));
        }
    }

    QString m_text; // the pool of names and texts
    std::vector<Node> m_nodes;
    std::vector<Value> m_values;
    std::vector<RegistryBytes> m_bytes;
    std::vector<qsizetype> m_blocks; // nodes with a block of their own, in the order first named
    NameTable m_children;            // nodes by (parent, name)
    NameTable m_valueIndex;          // values of blocks with many, by (block's node, name)
    qsizetype m_wasted = 0;          // pool room left by replaced texts
};

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// The length of the longest part of a key path.
qsizetype longestPart(const QString& path) {
    qsizetype longest = 0;
    for (const QStringView part : QStringView(path).tokenize(u'\\'))
        longest = std::max(longest, part.size());
    return longest;
}

// Refuses a key path or value name that the file could not hold or the registry would refuse.
void checkNames(const QString& key, const QString& path, const QString* name) {
    if (hasControlCharacter(path))
        raiseError(QStringLiteral("Nombre de clave del registro no válido: \"%1\"").arg(key));
    if (const qsizetype longest = longestPart(path); longest > kMaxKeyNameLength)
        raiseError(QStringLiteral("Nombre de clave del registro demasiado largo: una parte tiene %1 caracteres y el "
                                  "máximo es %2")
                       .arg(longest)
                       .arg(kMaxKeyNameLength));
    if (name && name->size() > kMaxValueNameLength)
        raiseError(QStringLiteral("Nombre de valor del registro demasiado largo: tiene %1 caracteres y el máximo es %2")
                       .arg(name->size())
                       .arg(kMaxValueNameLength));
}

// "A\\B\" and "\A\B" both name "A\B".
QString canonicalPath(const QString& key) {
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}


// Reads one .reg file; every fault names the file and the line.
class Parser {
public:
    explicit Parser(const QString& path) : m_path(path) {}

    Hive parse(const QByteArray& bytes) {
        m_bytes = bytes;
        Hive hive;
        bool headerSeen = false;
        qsizetype current = -1; // the node of the block the lines belong to
        QString line;
        while (nextLine(line)) {
            const QString trimmed = trimBlanks(line);
            if (trimmed.isEmpty() || trimmed.startsWith(u';'))
                continue;
            if (!headerSeen) {
                if (trimmed != kHeader)
                    fail(QStringLiteral("falta la cabecera \"%1\"").arg(kHeader));
                headerSeen = true;
            } else if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
                current = keyLine(hive, trimmed.mid(1, trimmed.size() - 2));
            } else if (trimmed.startsWith(u'"') || trimmed.startsWith(u'@')) {
                if (current < 0)
                    fail(QStringLiteral("valor fuera de una clave"));
                valueLine(hive, current, trimmed);
            } else {
                fail(QStringLiteral("línea no reconocida"));
            }
        }
        return hive;
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        raiseError(QStringLiteral("El archivo de registro \"%1\" no es válido en la línea %2: %3")
                       .arg(m_path, QString::number(m_line), why));
    }

    // The next line of the file, without its line end; false after the last one.
    bool nextLine(QString& line) {
        if (m_next > m_bytes.size())
            return false;
        ++m_line;
        qsizetype end = m_bytes.indexOf('\n', m_next);
        if (end < 0)
            end = m_bytes.size();
        QByteArrayView raw(m_bytes.constData() + m_next, end - m_next);
        m_next = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (m_line == 1 && raw.startsWith("\xEF\xBB\xBF"))
            raw = raw.sliced(3);
        QStringDecoder decoder(QStringDecoder::Utf8);
        line = decoder(raw);
        if (decoder.hasError())
            fail(QStringLiteral("texto UTF-8 inválido"));
        return true;
    }

    qsizetype keyLine(Hive& hive, const QString& name) {
        QString relative;
        if (equalsIgnoringAsciiCase(name, kHive))
            relative = QString();
        else if (name.size() > kHive.size() && name[kHive.size()] == u'\\' &&
                 equalsIgnoringAsciiCase(QStringView(name).left(kHive.size()), kHive))
            relative = name.mid(kHive.size() + 1);
        else
            fail(QStringLiteral("clave fuera de %1").arg(kHive));
        if (longestPart(relative) > kMaxKeyNameLength)
            fail(QStringLiteral("una parte del nombre de la clave tiene más de %1 caracteres").arg(kMaxKeyNameLength));
        bool created = false;
        return hive.obtain(relative, created);
    }

    void valueLine(Hive& hive, qsizetype block, const QString& line) {
        qsizetype pos = 0;
        QString name;
        if (line[0] == u'@')
            pos = 1; // the key's default value, whose name is empty
        else
            name = quoted(line, pos);
        if (name.size() > kMaxValueNameLength)
            fail(QStringLiteral("el nombre del valor tiene más de %1 caracteres").arg(kMaxValueNameLength));
        pos = skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=')
            fail(QStringLiteral("falta \"=\" tras el nombre del valor"));
        pos = skipBlanks(line, pos + 1);
        const QStringView rest = QStringView(line).sliced(pos);
        RegistryValue data;
        if (rest.startsWith(u'"')) {
            data = quoted(line, pos);
        } else if (rest.startsWith(u"dword:", Qt::CaseInsensitive)) {
            pos += 6;
            std::uint32_t number = 0;
            int digits = 0;
            for (; pos < line.size() && hexDigitValue(line[pos].unicode()) >= 0; ++pos, ++digits)
                number = (number << 4) | std::uint32_t(hexDigitValue(line[pos].unicode()));
            if (digits == 0 || digits > 8 || skipBlanks(line, pos) != line.size())
                fail(QStringLiteral("valor dword no válido"));
            data = static_cast<std::int32_t>(number);
        } else if (rest.startsWith(u"hex", Qt::CaseInsensitive)) {
            // A list of bytes may go on over the following lines; it ends the value.
            hive.assign(block, name, hexBytes(line, pos + 3));
            return;
        } else {
            fail(QStringLiteral("tipo de valor no reconocido"));
        }
        if (skipBlanks(line, pos) != line.size())
            fail(QStringLiteral("texto sobrante tras el valor"));
        hive.assign(block, name, data);
    }

    // The value after "hex": an optional "(type)", ":", then bytes of one or two hex digits
    // separated by commas; after a comma (or the colon) a "\" ending the line continues the list
    // on the next one.
    RegistryBytes hexBytes(const QString& first, qsizetype pos) {
        RegistryBytes value;
        QString text = first;
        if (pos < text.size() && text[pos] == u'(') {
            std::uint32_t type = 0;
            int digits = 0;
            for (++pos; pos < text.size() && hexDigitValue(text[pos].unicode()) >= 0; ++pos, ++digits)
                type = (type << 4) | std::uint32_t(hexDigitValue(text[pos].unicode()));
            if (digits == 0 || digits > 8 || pos >= text.size() || text[pos] != u')')
                fail(QStringLiteral("tipo de valor hex no válido"));
            value.type = type;
            ++pos;
        }
        if (pos >= text.size() || text[pos] != u':')
            fail(QStringLiteral("tipo de valor no reconocido"));
        ++pos;
        bool expectingByte = false; // after a comma, a byte must follow
        for (;;) {
            pos = skipBlanks(text, pos);
            if (pos < text.size() && text[pos] == u'\\' && skipBlanks(text, pos + 1) == text.size() &&
                (expectingByte || value.bytes.isEmpty())) {
                if (!nextLine(text))
                    fail(QStringLiteral("valor hex sin terminar al final del archivo"));
                pos = 0;
                expectingByte = true;
                continue;
            }
            if (pos == text.size()) {
                if (expectingByte && !value.bytes.isEmpty())
                    fail(QStringLiteral("falta un byte tras la coma"));
                return value;
            }
            const int high = hexDigitValue(text[pos].unicode());
            if (high < 0)
                fail(QStringLiteral("byte hex no válido"));
            int byte = high;
            if (++pos < text.size() && hexDigitValue(text[pos].unicode()) >= 0)
                byte = byte * 16 + hexDigitValue(text[pos++].unicode());
            value.bytes.append(char(byte));
            pos = skipBlanks(text, pos);
            if (pos == text.size())
                return value;
            if (text[pos] != u',')
                fail(QStringLiteral("byte hex no válido"));
            ++pos;
            expectingByte = true;
        }
    }

    static qsizetype skipBlanks(const QString& line, qsizetype pos) {
        while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t'))
            ++pos;
        return pos;
    }

    // The text between the double quote at pos and its closing one; pos ends after it.
    QString quoted(const QString& line, qsizetype& pos) {
        QString out;
        for (++pos; pos < line.size(); ++pos) {
            const QChar c = line[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (++pos >= line.size())
                break;
            switch (line[pos].unicode()) {
            case u'\\':
                out.append(u'\\');
                break;
            case u'"':
                out.append(u'"');
                break;
            case u'n':
                out.append(u'\n');
                break;
            case u'r':
                out.append(u'\r');
                break;
            case u't':
                out.append(u'\t');
                break;
            case u'u': {
                int code = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int d = pos + k < line.size() ? hexDigitValue(line[pos + k].unicode()) : -1;
                    if (d < 0)
                        fail(QStringLiteral("secuencia \\u no válida"));
                    code = code * 16 + d;
                }
                out.append(QChar(char16_t(code)));
                pos += 4;
                break;
            }
            default:
                fail(QStringLiteral("secuencia de escape no válida"));
            }
        }
        fail(QStringLiteral("falta la comilla de cierre"));
    }

    QString m_path;
    QByteArray m_bytes;
    qsizetype m_next = 0; // where the next line starts
    int m_line = 0;
};

// Tells one version of the store's file from another: which file it is (a rename-replace, as every
// save makes, gives a new one), its size and the time of its last change, to the nanosecond.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changeSeconds = 0;
    long changeNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const struct stat& info) {
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

// The stamp of the file path names now (through links); nullopt when there is none to stat.
std::optional<FileStamp> stampOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return stampOf(info);
}

std::atomic<std::uint64_t> g_fileParses{0};

struct Loaded {
    std::unique_ptr<Hive> hive;
    FileStamp stamp;
    // The stamp tells this version from every later one. A file changed within the clock's current
    // tick is not: a change later in the same tick could leave size and change time as they are.
    bool keepable = false;
};

Loaded load(const QString& path) {
    Loaded loaded;
    QFile file(path);
    if (!file.exists()) {
        loaded.hive = std::make_unique<Hive>();
        return loaded;
    }
    // A folder, a pipe (whose opening may wait for ever) or a device (whose reading may never end)
    // is no store.
    if (!QFileInfo(path).isFile())
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": no es un archivo").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": %2").arg(path, file.errorString()));
    // Stamped before the bytes are read: a change made while they are read gives the file a later
    // stamp than the one kept with them.
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    loaded.stamp = stampOf(info);
    // Files are stamped with the coarse clock (or a finer time, later than any coarse one before it).
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    loaded.keepable = info.st_ctim.tv_sec < now.tv_sec ||
                      (info.st_ctim.tv_sec == now.tv_sec && info.st_ctim.tv_nsec < now.tv_nsec);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": %2").arg(path, file.errorString()));
    ++g_fileParses;
    loaded.hive = std::make_unique<Hive>(Parser(path).parse(bytes));
    return loaded;
}

// What the store's file held when this process last read or wrote it, kept while the file is
// unchanged, so that a value costs a look-up and not a reading of the whole file. One store is
// kept: a process uses one. Every use is under keptMutex().
struct KeptStore {
    QString path;
    FileStamp stamp;
    std::unique_ptr<Hive> hive;
};

KeptStore& kept() {
    static KeptStore store;
    return store;
}

std::mutex& keptMutex() {
    static std::mutex mutex;
    return mutex;
}

// Takes the kept store of path out when its file is unchanged. Otherwise the kept one is dropped
// (before a new one is read, so two are never held) and the file read.
Loaded take(const QString& path) {
    KeptStore& store = kept();
    Loaded taken;
    if (store.hive && store.path == path && stampOf(path) == std::optional<FileStamp>(store.stamp)) {
        taken.hive = std::move(store.hive);
        taken.stamp = store.stamp;
        taken.keepable = true;
        return taken;
    }
    store.hive.reset();
    return load(path);
}

void keep(const QString& path, Loaded loaded) {
    if (loaded.keepable && loaded.hive->mostlyLive())
        kept() = KeptStore{path, loaded.stamp, std::move(loaded.hive)};
}

// Runs read on the store as path's file holds it now.
template <typename Read> auto withStore(const QString& path, Read read) {
    const std::lock_guard guard(keptMutex());
    Loaded loaded = take(path);
    auto result = read(static_cast<const Hive&>(*loaded.hive));
    keep(path, std::move(loaded));
    return result;
}

// Temporary files of a save are named after the store, with this between the name and six random
// letters: a pattern nobody names a file of their own by, so removing stale ones spares the user's.
const QString kTemporaryInfix = QStringLiteral(".saving-");
constexpr int kTemporaryLetters = 6;

bool isTemporaryOf(const QString& storeName, const QString& name) {
    const qsizetype prefix = storeName.size() + kTemporaryInfix.size();
    if (name.size() != prefix + kTemporaryLetters || !name.startsWith(storeName) ||
        QStringView(name).sliced(storeName.size(), kTemporaryInfix.size()) != kTemporaryInfix)
        return false;
    for (const QChar c : QStringView(name).sliced(prefix)) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// Removes what saves killed before their rename left. Called under the lock: every save writes
// under it, so a temporary file seen now belongs to no live save.
void removeStaleTemporaries(const QString& path) {
    const QFileInfo store(path);
    const QDir folder = store.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isTemporaryOf(store.fileName(), name))
            QFile::remove(folder.filePath(name));
    }
}

void save(const QString& path, const Hive& hive, qsizetype sizeHint) {
    auto failWith = [&path](const QString& why) {
        raiseError(QStringLiteral("No se puede escribir el archivo de registro \"%1\": %2").arg(path, why));
    };
    // The store may hold passwords: only its owner reads it, whatever the umask says; the mode is
    // set as the file is made, so no other user can open it in between.
    QFile file;
    for (int attempt = 0;; ++attempt) {
        QString letters;
        for (int i = 0; i < kTemporaryLetters; ++i) {
            const auto pick = QRandomGenerator::global()->bounded(52);
            letters += QChar(char16_t(pick < 26 ? u'a' + pick : u'A' + pick - 26));
        }
        file.setFileName(path + kTemporaryInfix + letters);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            break;
        if (!file.exists() || attempt == 100)
            failWith(file.errorString());
    }
    const QString temporary = file.fileName();
    auto discard = [&](const QString& why) {
        file.close();
        QFile::remove(temporary);
        failWith(why);
    };
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        discard(QStringLiteral("no se pueden fijar los permisos"));
    const QByteArray bytes = hive.render(sizeHint);
    if (file.write(bytes) != bytes.size() || !file.flush())
        discard(file.errorString());
    if (::fsync(file.handle()) != 0)
        discard(QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        discard(QString::fromLocal8Bit(std::strerror(errno)));
    // The rename itself lasts only once the folder is on disk; the new file is in place either way,
    // so a folder that will not sync is no failure of the save.
    static_cast<void>(syncFolder(QFileInfo(path).absolutePath()));
}

// Applies change to the store as the file holds it and writes the result back when change reports a
// difference; all under the lock, so a concurrent writer's changes are never lost. What was written
// is kept: under the lock no other writer can have replaced it in between.
template <typename Change> void update(const QString& path, Change change) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        raiseError(QStringLiteral("No se puede crear la carpeta del registro \"%1\"").arg(folder));
    // A store reached through a link is replaced where the link leads: renaming over the link itself
    // would turn it into a file of its own and leave the file it led to behind. The lock lies there
    // too, so a writer naming that file directly waits for this one and spares its temporary file.
    QFileInfo target(path);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QString file = target.filePath();
    const QString lockPath = file + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    // An empty lock file left by a kill frees itself once old enough, within the wait.
    const QDeadlineTimer deadline(kLockWaitMs);
    bool locked = false;
    do {
        removeAbandonedLock(lockPath);
        locked = lock.tryLock(int(std::min<qint64>(deadline.remainingTime(), 250)));
    } while (!locked && !deadline.hasExpired());
    if (!locked)
        raiseError(QStringLiteral("No se puede bloquear el archivo de registro \"%1\"").arg(path));
    const std::lock_guard guard(keptMutex());
    Loaded loaded = take(path);
    if (!change(*loaded.hive)) {
        keep(path, std::move(loaded));
        return;
    }
    removeStaleTemporaries(file);
    save(file, *loaded.hive, qsizetype(loaded.stamp.size));
    if (const std::optional<FileStamp> written = stampOf(path)) {
        loaded.stamp = *written;
        loaded.keepable = true;
        keep(path, std::move(loaded));
    }
}

QString defaultPath() {
    const QString configured = qEnvironmentVariable("CUSCAR_REGISTRY_FILE");
    if (!configured.isEmpty())
        return configured;
    return QDir::homePath() + QStringLiteral("/.config/veltrano/HKCU.reg");
}

} // namespace

Registry Registry::currentUser() {
    return Registry(defaultPath());
}

bool Registry::keyExists(const QString& key) const {
    return withStore(m_path, [&key](const Hive& hive) { return hive.exists(key); });
}

std::optional<RegistryValue> Registry::value(const QString& key, const QString& name) const {
    return withStore(m_path, [&](const Hive& hive) { return hive.value(key, name); });
}

std::uint64_t Registry::fileParses() {
    return g_fileParses;
}

void Registry::createKey(const QString& key) {
    const QString path = canonicalPath(key);
    checkNames(key, path, nullptr);
    update(m_path, [&path](Hive& hive) {
        bool created = false;
        hive.obtain(path, created);
        return created;
    });
}

void Registry::setValue(const QString& key, const QString& name, const RegistryValue& data) {
    const QString path = canonicalPath(key);
    checkNames(key, path, &name);
    update(m_path, [&](Hive& hive) {
        bool created = false;
        const qsizetype block = hive.obtain(path, created);
        return hive.assign(block, name, data) || created;
    });
}

} // namespace support

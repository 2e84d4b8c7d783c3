#include "support/registry.h"

#include "support/error.h"
#include "support/folder.h"
#include "support/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace support {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHive = QStringLiteral("HKEY_CURRENT_USER");

struct NamedValue {
    QString name;
    RegistryValue data;
};

struct KeyBlock {
    QString path; // canonical, case as first created
    std::vector<NamedValue> values;
    QHash<QString, std::size_t> byName; // upper-cased name to index in values
};

// The whole store in memory, blocks in file order, and a tree of every key path named by a block
// or by a parent of one. Each tree node holds only its own part of the name, so a path of any
// depth costs memory in proportion to its length; a parent without a block of its own still
// exists, and new children reuse its case.
class Hive {
public:
    [[nodiscard]] const KeyBlock* find(const QString& path) const {
        const qsizetype node = walk(path);
        return node < 0 || m_nodes[node].block < 0 ? nullptr : &m_keys[m_nodes[node].block];
    }

    [[nodiscard]] bool exists(const QString& path) const { return walk(path) >= 0; }

    // The block of path, created when missing; the parts of an existing parent keep their case.
    KeyBlock& obtain(const QString& path, bool& created) {
        qsizetype node = 0;
        for (const QStringView part : QStringView(path).tokenize(u'\\', Qt::SkipEmptyParts)) {
            ChildKey key{node, upperAscii(part)};
            if (const auto it = m_children.constFind(key); it != m_children.cend()) {
                node = *it;
                continue;
            }
            m_nodes.push_back(Node{part.toString(), node, -1});
            const qsizetype child = qsizetype(m_nodes.size()) - 1;
            m_children.insert(std::move(key), child);
            node = child;
        }
        created = m_nodes[node].block < 0;
        if (!created)
            return m_keys[m_nodes[node].block];
        std::vector<QStringView> parts;
        for (qsizetype at = node; at > 0; at = m_nodes[at].parent)
            parts.push_back(m_nodes[at].name);
        QString cased;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!cased.isEmpty())
                cased += u'\\';
            cased += *it;
        }
        m_keys.push_back(KeyBlock{cased, {}, {}});
        m_nodes[node].block = qsizetype(m_keys.size()) - 1;
        return m_keys.back();
    }

    [[nodiscard]] const std::vector<KeyBlock>& keys() const { return m_keys; }

private:
    struct Node {
        QString name;     // this part of the path, case as first created
        qsizetype parent; // index in m_nodes; the hive itself is node 0
        qsizetype block;  // index in m_keys, or -1 for a parent without a block
    };
    struct ChildKey {
        qsizetype parent;
        QString upperName;
        friend bool operator==(const ChildKey&, const ChildKey&) = default;
        friend size_t qHash(const ChildKey& key, size_t seed) { return qHashMulti(seed, key.parent, key.upperName); }
    };

    // The node of path; -1 when no block names it or a child of it.
    [[nodiscard]] qsizetype walk(const QString& path) const {
        qsizetype node = 0;
        for (const QStringView part : QStringView(path).tokenize(u'\\', Qt::SkipEmptyParts)) {
            const auto it = m_children.constFind(ChildKey{node, upperAscii(part)});
            if (it == m_children.cend())
                return -1;
            node = *it;
        }
        return node;
    }

    std::vector<Node> m_nodes{Node{QString(), -1, -1}};
    QHash<ChildKey, qsizetype> m_children;
    std::vector<KeyBlock> m_keys;
};

// Sets the named value; true when the block changed. A new name keeps the case given here.
bool assign(KeyBlock& block, const QString& name, const RegistryValue& data) {
    const QString upper = upperAscii(name);
    if (const auto it = block.byName.constFind(upper); it != block.byName.cend()) {
        NamedValue& existing = block.values[*it];
        if (existing.data == data)
            return false;
        existing.data = data;
        return true;
    }
    block.values.push_back(NamedValue{name, data});
    block.byName.insert(upper, block.values.size() - 1);
    return true;
}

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


QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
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
    return out;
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

QByteArray render(const Hive& hive) {
    QString text = kHeader + u'\n';
    for (const KeyBlock& block : hive.keys()) {
        text += QStringLiteral("\n[") + kHive;
        if (!block.path.isEmpty())
            text += u'\\' + block.path;
        text += QStringLiteral("]\n");
        for (const NamedValue& v : block.values) {
            const QString name = escaped(v.name) + u'=';
            text += name;
            if (const auto* s = std::get_if<QString>(&v.data))
                text += escaped(*s);
            else if (const auto* n = std::get_if<std::int32_t>(&v.data))
                text += QStringLiteral("dword:") +
                        QString::number(static_cast<std::uint32_t>(*n), 16).rightJustified(8, u'0');
            else
                text += hexValue(std::get<RegistryBytes>(v.data), name.size());
            text += u'\n';
        }
    }
    return text.toUtf8();
}

// Reads one .reg file; every fault names the file and the line.
class Parser {
public:
    explicit Parser(const QString& path) : m_path(path) {}

    Hive parse(const QByteArray& bytes) {
        m_bytes = bytes;
        Hive hive;
        bool headerSeen = false;
        KeyBlock* current = nullptr;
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
                current = &keyLine(hive, trimmed.mid(1, trimmed.size() - 2));
            } else if (trimmed.startsWith(u'"') || trimmed.startsWith(u'@')) {
                if (!current)
                    fail(QStringLiteral("valor fuera de una clave"));
                valueLine(*current, trimmed);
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

    KeyBlock& keyLine(Hive& hive, const QString& name) {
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
        return hive.obtain(canonicalPath(relative), created);
    }

    void valueLine(KeyBlock& block, const QString& line) {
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
            assign(block, name, hexBytes(line, pos + 3));
            return;
        } else {
            fail(QStringLiteral("tipo de valor no reconocido"));
        }
        if (skipBlanks(line, pos) != line.size())
            fail(QStringLiteral("texto sobrante tras el valor"));
        assign(block, name, data);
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

Hive load(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    // A folder, a pipe (whose opening may wait for ever) or a device (whose reading may never end)
    // is no store.
    if (!QFileInfo(path).isFile())
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": no es un archivo").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raiseError(QStringLiteral("No se puede leer el archivo de registro \"%1\": %2").arg(path, file.errorString()));
    return Parser(path).parse(bytes);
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

void save(const QString& path, const Hive& hive) {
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
    const QByteArray bytes = render(hive);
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

// Re-reads the file, applies change and writes the result back when change reports a
// difference; all under the lock, so a concurrent writer's changes are never lost.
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
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        raiseError(QStringLiteral("No se puede bloquear el archivo de registro \"%1\"").arg(path));
    Hive hive = load(path);
    if (change(hive)) {
        removeStaleTemporaries(file);
        save(file, hive);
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
    return load(m_path).exists(canonicalPath(key));
}

std::optional<RegistryValue> Registry::value(const QString& key, const QString& name) const {
    const Hive hive = load(m_path);
    const KeyBlock* block = hive.find(canonicalPath(key));
    if (!block)
        return std::nullopt;
    const auto it = block->byName.constFind(upperAscii(name));
    if (it == block->byName.cend())
        return std::nullopt;
    return block->values[*it].data;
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
        KeyBlock& block = hive.obtain(path, created);
        return assign(block, name, data) || created;
    });
}

} // namespace support

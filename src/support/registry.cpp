#include "support/registry.h"

#include "support/error.h"
#include "support/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <sys/stat.h>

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

// The whole store in memory, in file order. Looked up by upper-cased path; every prefix of a
// block's path is indexed too, so a parent without a block of its own still exists and new
// children reuse its case.
class Hive {
public:
    [[nodiscard]] const KeyBlock* find(const QString& path) const {
        const auto it = m_byPath.constFind(upperAscii(path));
        return it == m_byPath.cend() ? nullptr : &m_keys[*it];
    }

    [[nodiscard]] bool exists(const QString& path) const {
        return path.isEmpty() || m_prefixes.contains(upperAscii(path));
    }

    // The block of path, created when missing; the parts of an existing parent keep their case.
    KeyBlock& obtain(const QString& path, bool& created) {
        const QString upper = upperAscii(path);
        if (const auto it = m_byPath.constFind(upper); it != m_byPath.cend()) {
            created = false;
            return m_keys[*it];
        }
        created = true;
        QString cased = path;
        for (qsizetype cut = upper.size(); cut > 0; cut = upper.lastIndexOf(u'\\', cut - 1)) {
            if (const auto it = m_prefixes.constFind(upper.left(cut)); it != m_prefixes.cend()) {
                cased = *it + path.mid(cut);
                break;
            }
        }
        m_keys.push_back(KeyBlock{cased, {}, {}});
        m_byPath.insert(upper, m_keys.size() - 1);
        for (qsizetype cut = upper.size(); cut > 0; cut = upper.lastIndexOf(u'\\', cut - 1)) {
            if (m_prefixes.contains(upper.left(cut)))
                break;
            m_prefixes.insert(upper.left(cut), cased.left(cut));
        }
        return m_keys.back();
    }

    [[nodiscard]] const std::vector<KeyBlock>& keys() const { return m_keys; }

private:
    std::vector<KeyBlock> m_keys;
    QHash<QString, std::size_t> m_byPath;
    QHash<QString, QString> m_prefixes;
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

QByteArray render(const Hive& hive) {
    QString text = kHeader + u'\n';
    for (const KeyBlock& block : hive.keys()) {
        text += QStringLiteral("\n[") + kHive;
        if (!block.path.isEmpty())
            text += u'\\' + block.path;
        text += QStringLiteral("]\n");
        for (const NamedValue& v : block.values) {
            text += escaped(v.name) + u'=';
            if (const auto* s = std::get_if<QString>(&v.data))
                text += escaped(*s);
            else
                text += QStringLiteral("dword:") +
                        QString::number(static_cast<std::uint32_t>(std::get<std::int32_t>(v.data)), 16)
                            .rightJustified(8, u'0');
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
        Hive hive;
        bool headerSeen = false;
        KeyBlock* current = nullptr;
        qsizetype start = 0;
        for (m_line = 1; start <= bytes.size(); ++m_line) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                end = bytes.size();
            QByteArrayView raw(bytes.constData() + start, end - start);
            start = end + 1;
            if (raw.endsWith('\r'))
                raw.chop(1);
            if (m_line == 1 && raw.startsWith("\xEF\xBB\xBF"))
                raw = raw.sliced(3);
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString line = decoder(raw);
            if (decoder.hasError())
                fail(QStringLiteral("texto UTF-8 inválido"));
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

    KeyBlock& keyLine(Hive& hive, const QString& name) {
        QString relative;
        if (equalsIgnoringAsciiCase(name, kHive))
            relative = QString();
        else if (name.size() > kHive.size() && name[kHive.size()] == u'\\' &&
                 equalsIgnoringAsciiCase(QStringView(name).left(kHive.size()), kHive))
            relative = name.mid(kHive.size() + 1);
        else
            fail(QStringLiteral("clave fuera de %1").arg(kHive));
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
        pos = skipBlanks(line, pos);
        if (pos >= line.size() || line[pos] != u'=')
            fail(QStringLiteral("falta \"=\" tras el nombre del valor"));
        pos = skipBlanks(line, pos + 1);
        RegistryValue data;
        if (pos < line.size() && line[pos] == u'"') {
            data = quoted(line, pos);
        } else if (QStringView(line).mid(pos, 6).compare(u"dword:", Qt::CaseInsensitive) == 0) {
            pos += 6;
            std::uint32_t number = 0;
            int digits = 0;
            for (; pos < line.size() && hexDigitValue(line[pos].unicode()) >= 0; ++pos, ++digits)
                number = (number << 4) | std::uint32_t(hexDigitValue(line[pos].unicode()));
            if (digits == 0 || digits > 8 || skipBlanks(line, pos) != line.size())
                fail(QStringLiteral("valor dword no válido"));
            data = static_cast<std::int32_t>(number);
        } else {
            fail(QStringLiteral("tipo de valor no reconocido"));
        }
        if (skipBlanks(line, pos) != line.size())
            fail(QStringLiteral("texto sobrante tras el valor"));
        assign(block, name, data);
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

void save(const QString& path, const Hive& hive) {
    auto failWith = [&path](const QString& why) {
        raiseError(QStringLiteral("No se puede escribir el archivo de registro \"%1\": %2").arg(path, why));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failWith(file.errorString());
    // The store may hold passwords: only its owner reads it, whatever the umask says.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        failWith(QStringLiteral("no se pueden fijar los permisos"));
    }
    const QByteArray bytes = render(hive);
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        failWith(why);
    }
    if (!file.commit())
        failWith(file.errorString());
}

// Re-reads the file, applies change and writes the result back when change reports a
// difference; all under the lock, so a concurrent writer's changes are never lost.
template <typename Change> void update(const QString& path, Change change) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        raiseError(QStringLiteral("No se puede crear la carpeta del registro \"%1\"").arg(folder));
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(10000))
        raiseError(QStringLiteral("No se puede bloquear el archivo de registro \"%1\"").arg(path));
    Hive hive = load(path);
    if (change(hive))
        save(path, hive);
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
    if (hasControlCharacter(path))
        raiseError(QStringLiteral("Nombre de clave del registro no válido: \"%1\"").arg(key));
    update(m_path, [&path](Hive& hive) {
        bool created = false;
        hive.obtain(path, created);
        return created;
    });
}

void Registry::setValue(const QString& key, const QString& name, const RegistryValue& data) {
    const QString path = canonicalPath(key);
    if (hasControlCharacter(path))
        raiseError(QStringLiteral("Nombre de clave del registro no válido: \"%1\"").arg(key));
    update(m_path, [&](Hive& hive) {
        bool created = false;
        KeyBlock& block = hive.obtain(path, created);
        return assign(block, name, data) || created;
    });
}

} // namespace support

#include "app/flat_file_writer.h"

#include "app/model_releaser.h"

#include "support/code_page.h"
#include "support/folder.h"
#include "support/folder_transaction.h"
#include "support/message_boxes.h"
#include "support/program_info.h"
#include "support/registry.h"
#include "support/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

// Room for the longest number text: 309 integer digits, a carry, the sign, the point, three decimals.
constexpr int kNumberBufferSize = 330;

// Writes the number text of value into out (ASCII, no terminator) and gives its length.
int formatNumber(double value, char* out)
{
    if (!std::isfinite(value))
        value = 0;
    // Whole numbers, the usual quantities, are exact in 18 digits: nothing to round.
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        const auto whole = static_cast<long long>(value);
        char* end = std::to_chars(out, out + 20, whole).ptr;
        std::memcpy(end, ".000", 4);
        return int(end + 4 - out);
    }
    // Most quantities lie far from a rounding half: their three decimals follow from the value times
    // a thousand. Below 1e9 that product is off by less than 1e-4, and the 18 digits by less than
    // 1e-6, so away from a half neither can tip the rounding; near one the exact way below decides.
    if (std::abs(value) < 1e9) {
        const double scaled = std::abs(value) * 1000.0;
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (std::abs(fraction - 0.5) > 1e-3) {
            const auto units = static_cast<long long>(fraction > 0.5 ? whole + 1 : whole);
            int length = 0;
            if (value < 0 && units != 0)
                out[length++] = '-';
            length = int(std::to_chars(out + length, out + length + 20, units / 1000).ptr - out);
            const auto decimals = int(units % 1000);
            out[length++] = '.';
            out[length++] = char('0' + decimals / 100);
            out[length++] = char('0' + decimals / 10 % 10);
            out[length++] = char('0' + decimals % 10);
            return length;
        }
    }
    // 18 significant digits, correctly rounded and independent of the locale.
    char scientific[48];
    const auto converted =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific, 17);
    const std::string_view text(scientific, std::size_t(converted.ptr - scientific));
    const std::size_t exponentAt = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + exponentAt + (text[exponentAt + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    const bool negative = text.front() == '-';
    // Below 0.0001 the fourth decimal is 0 already: the value rounds to zero.
    if (exponent < -4) {
        std::memcpy(out, "0.000", 5);
        return 5;
    }

    // digits holds the decimal digits, the point standing after the first integerDigits of them.
    char digits[kNumberBufferSize];
    int count = 0;
    int integerDigits = 1;
    if (exponent < 0) {
        for (int i = 0; i < -exponent; ++i)
            digits[count++] = '0'; // the first is the "0" before the point
    } else {
        integerDigits = exponent + 1;
    }
    for (char c : text.substr(0, exponentAt)) {
        if (c >= '0' && c <= '9')
            digits[count++] = c;
    }
    const int kept = integerDigits + 3;
    while (count < kept + 1)
        digits[count++] = '0';
    const bool roundUp = digits[kept] >= '5'; // on the magnitude: halves go away from zero
    int first = 1;                            // digits[0] stays free for a carry out of the first digit
    std::memmove(digits + 1, digits, std::size_t(kept));
    const int end = kept + 1;
    if (roundUp) {
        int i = end;
        while (i - 1 >= first && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i - 1 < first) {
            digits[0] = '1';
            first = 0;
        } else {
            ++digits[i - 1];
        }
    }
    const int point = end - 3;
    while (first + 1 < point && digits[first] == '0')
        ++first;
    bool zero = true;
    for (int i = first; i < end; ++i)
        zero = zero && digits[i] == '0';

    int length = 0;
    if (negative && !zero)
        out[length++] = '-';
    std::memcpy(out + length, digits + first, std::size_t(point - first));
    length += point - first;
    out[length++] = '.';
    std::memcpy(out + length, digits + point, 3);
    return length + 3;
}

// What a streamed file buffers before it writes: large enough that the writes cost little, small
// enough that the six buffers add little to the model the save holds.
constexpr qsizetype kStreamBuffer = qsizetype(256) << 10;
// How much a streamed file writes between two pushes of its bytes towards the disk: each push sends
// what is waiting as requests of its own, so pushing after every small buffer makes the disk slower.
constexpr qsizetype kWriteBackStep = qsizetype(1) << 20;

// One file under construction, written in Windows-1252. Either held whole with where each
// line ends (to look at the lines), or streamed to a device: its buffer is written each time it fills.
class FileBuilder {
public:
    // A file held whole, with where each line ends.
    FileBuilder() = default;
    // A file streamed to device.
    explicit FileBuilder(QIODevice* device) : m_device(device) {}

    // A piece of a file rendered apart, its bytes only: see appendPiece.
    [[nodiscard]] static FileBuilder piece()
    {
        FileBuilder builder;
        builder.m_piece = true;
        return builder;
    }
    [[nodiscard]] bool isStreamed() const { return m_device != nullptr; }

    // Room for n more bytes at the cursor.
    char* room(qsizetype n)
    {
        if (m_used + n > m_bytes.size()) {
            if (m_device)
                flush();
            if (m_used + n > m_bytes.size()) {
                const qsizetype first = m_device ? kStreamBuffer : qsizetype(1) << 16;
                m_bytes.resize(std::max<qsizetype>(m_used + n, std::max(first, m_bytes.size() * 2)));
            }
        }
        return m_bytes.data() + m_used;
    }
    void advanceTo(char* end) { m_used = end - m_bytes.data(); }
    void endLine()
    {
        char* out = room(2);
        out[0] = '\r';
        out[1] = '\n';
        m_used += 2;
        if (!m_device && !m_piece)
            m_ends.push_back(m_used);
    }

    // Writes the bytes of piece, the streamed file's next piece rendered apart, and empties the piece
    // for another.
    void appendPiece(FileBuilder& piece)
    {
        flush();
        writeOut(piece.m_bytes.constData(), piece.m_used);
        piece.m_used = 0;
    }

    // The held file's lines.
    FlatFileLines finish()
    {
        m_bytes.truncate(m_used);
        m_bytes.squeeze();
        return FlatFileLines(std::move(m_bytes), std::move(m_ends));
    }

    // Writes what the streamed file still buffers and closes its device. False, with the reason in
    // error, when this or any earlier write failed.
    bool close(QString& error)
    {
        flush();
        bool ok = m_error.isEmpty();
        auto* file = qobject_cast<QFileDevice*>(m_device);
        if (ok && file && !file->flush())
            m_error = deviceError();
        else if (ok && file && file->handle() >= 0)
            support::FolderTransaction::startWriteBack(file->handle());
        m_device->close();
        if (m_error.isEmpty() && file && file->error() != QFileDevice::NoError)
            m_error = file->errorString();
        error = m_error;
        return m_error.isEmpty();
    }

private:
    // After the first failure nothing more is written: the save fails at the end all the same.
    // A file's bytes start going to the disk as each buffer is written: the disk works while the
    // rendering goes on, and the save's sync at the end waits less.
    void flush()
    {
        writeOut(m_bytes.constData(), m_used);
        m_used = 0;
    }
    void writeOut(const char* data, qsizetype size)
    {
        if (size > 0 && m_error.isEmpty()) {
            if (m_device->write(data, size) != size) {
                m_error = deviceError();
            } else if (m_unpushed += size; m_unpushed >= kWriteBackStep) {
                m_unpushed = 0;
                if (auto* file = qobject_cast<QFileDevice*>(m_device); file && file->flush() && file->handle() >= 0)
                    support::FolderTransaction::startWriteBack(file->handle());
            }
        }
    }
    QString deviceError() const
    {
        const QString reason = m_device->errorString();
        return reason.isEmpty() ? QStringLiteral("error de escritura") : reason;
    }

    QIODevice* m_device = nullptr;
    QByteArray m_bytes;
    qsizetype m_used = 0;
    qsizetype m_unpushed = 0; // written since the last push towards the disk
    std::vector<qsizetype> m_ends;
    QString m_error;
    bool m_piece = false;
};

// The six files of a save, in the order in which they are saved.
enum FileIndex { kManifest, kBL, kBLLine, kBLLinEqp, kEqpt, kAso, kFileCount };
using FileBuilders = std::array<FileBuilder, kFileCount>;

// The text without blanks or control characters at either end; a view of the same bytes.
Text trimmed(const Text& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1) <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

// Copies size bytes to out and gives the end. Most fields are a few bytes long, where a call to
// memcpy costs more than the copy: those go as two overlapping fixed-size copies.
inline char* copyBytes(char* out, const char* data, qsizetype size)
{
    if (size >= 8 && size <= 16) {
        std::memcpy(out, data, 8);
        std::memcpy(out + size - 8, data + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(out, data, 4);
        std::memcpy(out + size - 4, data + size - 4, 4);
    } else if (size < 4) {
        for (qsizetype i = 0; i < size; ++i)
            out[i] = data[i];
    } else {
        std::memcpy(out, data, std::size_t(size));
    }
    return out + size;
}

// A record under construction: fields joined by ",", text between double quotes with nothing
// escaped (the importing program reads them that way).
class Record {
public:
    // ciep is the first field, already in Windows-1252: it is the same in every record. The model's
    // texts are in encoding.
    Record(FileBuilder& file, QByteArrayView ciep, TextEncoding encoding) : m_file(file), m_encoding(encoding)
    {
        char* out = m_file.room(ciep.size() + 2);
        *out++ = '"';
        std::memcpy(out, ciep.data(), std::size_t(ciep.size()));
        out += ciep.size();
        *out++ = '"';
        m_file.advanceTo(out);
    }

    Record& quoted(QStringView text)
    {
        char* out = m_file.room(text.size() + 3);
        *out++ = ',';
        *out++ = '"';
        out = support::encodeWindows1252To(text, out);
        *out++ = '"';
        m_file.advanceTo(out);
        return *this;
    }
    // A text of the model: the bytes of a Windows-1252 model as they are, a CESU-8 one's characters
    // in Windows-1252 (never more bytes than it has).
    Record& quoted(const Text& text)
    {
        char* out = m_file.room(text.size() + 3);
        *out++ = ',';
        *out++ = '"';
        out = m_encoding == TextEncoding::Cesu8 ? support::cesu8ToWindows1252To(text.bytes(), out)
                                                : copyBytes(out, text.data(), text.size());
        *out++ = '"';
        m_file.advanceTo(out);
        return *this;
    }
    // Bytes already in Windows-1252, whatever the model's encoding.
    Record& quotedBytes(const Text& bytes)
    {
        char* out = m_file.room(bytes.size() + 3);
        *out++ = ',';
        *out++ = '"';
        out = copyBytes(out, bytes.data(), bytes.size());
        *out++ = '"';
        m_file.advanceTo(out);
        return *this;
    }
    Record& number(double value)
    {
        char* out = m_file.room(kNumberBufferSize + 3);
        *out++ = ',';
        *out++ = '"';
        out += formatNumber(value, out);
        *out++ = '"';
        m_file.advanceTo(out);
        return *this;
    }
    Record& integer(int value, bool bareField)
    {
        char* out = m_file.room(16);
        *out++ = ',';
        if (!bareField)
            *out++ = '"';
        out = std::to_chars(out, out + 12, value).ptr;
        if (!bareField)
            *out++ = '"';
        m_file.advanceTo(out);
        return *this;
    }
    Record& bare(int value) { return integer(value, true); }
    Record& empty(int count = 1)
    {
        char* out = m_file.room(3 * count);
        for (int i = 0; i < count; ++i) {
            *out++ = ',';
            *out++ = '"';
            *out++ = '"';
        }
        m_file.advanceTo(out);
        return *this;
    }
    // The seals joined by ";", the whole trimmed.
    Record& seals(const TextList& precintos)
    {
        if (precintos.size() == 1)
            return quoted(trimmed(precintos.at(0)));
        QByteArray joined;
        for (int i = 0; i < precintos.size(); ++i) {
            if (!joined.isEmpty())
                joined.append(';');
            joined.append(precintos.at(i).bytes());
        }
        return quoted(trimmed(Text::view(joined.constData(), joined.size())));
    }
    // Ends the record's line.
    void end() { m_file.endLine(); }

private:
    FileBuilder& m_file;
    TextEncoding m_encoding;
};

struct OutputFile {
    const char16_t* name;
};

// The order in which the files are saved, the order of FileIndex.
constexpr std::array<OutputFile, kFileCount> kFiles{{
    {u"Manifest.txt"},
    {u"BL.txt"},
    {u"BLLine.txt"},
    {u"BLLinEqp.txt"},
    {u"eqpt.txt"},
    {u"Aso.txt"},
}};

QString joinPath(const QString& folder, QStringView name)
{
    QString path = folder;
    if (!path.endsWith(u'/'))
        path.append(u'/');
    path.append(name);
    return path;
}

std::unique_ptr<QIODevice> createFile(const QString& path, QString& error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = file->errorString();
        return nullptr;
    }
    return file;
}

QString cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(path, reason);
}

QString cannotSaveIn(const QString& folder, const QString& reason)
{
    return QStringLiteral("No se puede grabar en el directorio de importacion \"%1\": %2").arg(folder, reason);
}

QStringList outputNames()
{
    QStringList names;
    for (const OutputFile& file : kFiles)
        names.append(QString::fromUtf16(file.name));
    return names;
}

// The folder as the filesystem knows it (links and ".." resolved); empty when it does not exist.
QString canonicalFolder(const QString& folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

// True when file lies directly in folder (canonical), by the path given or by where a link leads:
// emptying the folder would delete it or the way to it.
bool holds(const QString& folder, const QString& file)
{
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return false;
    return canonicalFolder(info.absolutePath()) == folder ||
           QFileInfo(info.canonicalFilePath()).absolutePath() == folder;
}

// Why the save must not empty the import folder, or an empty text. Emptying deletes every file of the
// folder: the user's home folder, or a folder holding what the program itself reads, is never meant.
QString refusalReason(const WriterInput& input)
{
    const QString folder = canonicalFolder(input.directorio);
    if (folder == canonicalFolder(QDir::homePath()))
        return QStringLiteral("es el directorio personal del usuario");
    if (holds(folder, input.archivoEdi))
        return QStringLiteral("contiene el archivo EDI \"%1\"").arg(input.archivoEdi);
    const QString settings = support::Registry::currentUser().path();
    if (holds(folder, settings))
        return QStringLiteral("contiene el registro de configuracion \"%1\"").arg(settings);
    const QString iniName = QStringLiteral("TALVEN.INI");
    for (const QString& ini : {QDir::current().absoluteFilePath(iniName), directorio_windows() + u'/' + iniName}) {
        if (holds(folder, ini))
            return QStringLiteral("contiene el archivo de configuracion \"%1\"").arg(ini);
    }
    for (const QString& table : input.referencias) {
        if (holds(folder, table))
            return QStringLiteral("contiene la tabla de referencia \"%1\"").arg(table);
    }
    return {};
}

// Why the import folder cannot take the files, or an empty text. The box shows the folder as it was
// set; the reason names it by its absolute path, so that a relative one can be found.
QString unusableFolderReason(const QString& folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no hay ninguno configurado");
    const QFileInfo info(folder);
    const QString absolute = info.absoluteFilePath();
    const QByteArray native = QFile::encodeName(absolute);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        const int error = errno;
        // A link whose target cannot be reached for another reason (a loop, a folder it may not
        // pass) says that reason.
        if (info.isSymLink() && error == ENOENT)
            return QStringLiteral("\"%1\" es un enlace a \"%2\", que no existe").arg(absolute, info.symLinkTarget());
        if (error == ENOENT)
            return QStringLiteral("el directorio \"%1\" no existe").arg(absolute);
        return QStringLiteral("\"%1\": %2").arg(absolute, qt_error_string(error));
    }
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("\"%1\" no es un directorio").arg(absolute);
    // access() asks what the kernel would allow this process, the superuser and immutable folders
    // included; the mode bits alone would not tell.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("no se puede escribir en \"%1\": %2").arg(absolute, qt_error_string(errno));
    return {};
}

void reportFailure(const support::FolderFailure& failure, const QString& folder)
{
    using Kind = support::FolderFailure::Kind;
    switch (failure.kind) {
    case Kind::Busy:
        mensaje_error(cannotSaveIn(folder, QStringLiteral("otra grabacion lo esta usando")));
        return;
    case Kind::Write:
        mensaje_error(QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(failure.path, failure.reason));
        return;
    case Kind::MoveAside:
        mensaje_error(QStringLiteral("No se puede borrar el archivo \"%1\": %2").arg(failure.path, failure.reason));
        return;
    case Kind::MoveIn:
        mensaje_error(cannotCreate(failure.path, failure.reason));
        return;
    case Kind::Restore:
        mensaje_error(QStringLiteral("No se puede restaurar el archivo \"%1\": %2").arg(failure.path, failure.reason));
        return;
    case Kind::None:
    case Kind::Folder:
        break;
    }
    mensaje_error(cannotSaveIn(folder, failure.reason));
}

} // namespace

QString numberText(double value)
{
    char digits[kNumberBufferSize];
    return QString::fromLatin1(digits, formatNumber(value, digits));
}

QString numeroCiep(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("000000") : text.left(6);
}

namespace {

// One file's walk over the model: renders its items [from, to) (bills, containers) into a file.
struct Walk {
    FileIndex file;
    int count;    // items to render
    int perPiece; // items rendered as one piece of a streamed file
    std::function<void(FileBuilder& into, int from, int to)> render;
};

// Renders the walks into files. A file held whole gets its walk in one go, here. Streamed files are
// cut into pieces of perPiece items, rendered side by side on a few threads, each into a buffer of
// its own, and written in order by whichever thread finishes the piece that is next: the largest
// file no longer decides how long the save takes. What a walk raised is raised here once all
// threads have ended; without threads, every piece is rendered here in turn.
void renderWalks(const std::vector<Walk>& walks, FileBuilders& files)
{
    if (!files[walks.front().file].isStreamed()) {
        for (const Walk& walk : walks)
            walk.render(files[walk.file], 0, walk.count);
        return;
    }
    struct Piece {
        std::size_t walk;
        int from;
        int to;
        int number; // within its walk
    };
    std::vector<Piece> pieces;
    for (std::size_t w = 0; w < walks.size(); ++w) {
        const Walk& walk = walks[w];
        int number = 0;
        for (int from = 0; from < walk.count; from += walk.perPiece)
            pieces.push_back(Piece{w, from, std::min(walk.count, from + walk.perPiece), number++});
        if (walk.count == 0)
            pieces.push_back(Piece{w, 0, 0, number++});
    }

    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    // A piece holds a buffer from the moment it is taken until it is written; taking pieces in
    // order, the earliest one not yet written is always being rendered, so waiting for a buffer
    // never blocks every thread.
    const std::size_t buffers = 2 * std::size_t(threadCount);
    struct WalkState {
        std::mutex mutex;                              // held while the file is written
        int next = 0;                                  // the piece to write next
        std::vector<std::pair<int, FileBuilder>> done; // rendered, waiting for an earlier one
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable freed;
        std::vector<FileBuilder> spare;
        std::size_t taken = 0;
        std::size_t inUse = 0;
        std::exception_ptr failure;
    } shared;
    std::vector<WalkState> states(walks.size());

    const auto work = [&] {
        std::vector<FileBuilder> written;
        for (;;) {
            FileBuilder buffer;
            Piece piece{};
            {
                std::unique_lock lock(shared.mutex);
                for (FileBuilder& done : written)
                    shared.spare.push_back(std::move(done));
                shared.inUse -= written.size();
                if (!written.empty())
                    shared.freed.notify_all();
                written.clear();
                shared.freed.wait(lock, [&] { return shared.inUse < buffers || shared.failure || shared.taken == pieces.size(); });
                if (shared.failure || shared.taken == pieces.size())
                    return;
                piece = pieces[shared.taken++];
                ++shared.inUse;
                if (shared.spare.empty()) {
                    buffer = FileBuilder::piece();
                } else {
                    buffer = std::move(shared.spare.back());
                    shared.spare.pop_back();
                }
            }
            const Walk& walk = walks[piece.walk];
            walk.render(buffer, piece.from, piece.to);
            // Written in order: this piece and those after it that are done already. Each file is
            // written by one thread at a time, the files side by side.
            WalkState& state = states[piece.walk];
            const std::lock_guard lock(state.mutex);
            state.done.emplace_back(piece.number, std::move(buffer));
            for (;;) {
                const auto next = std::find_if(state.done.begin(), state.done.end(),
                                               [&](const auto& done) { return done.first == state.next; });
                if (next == state.done.end())
                    break;
                files[walk.file].appendPiece(next->second);
                written.push_back(std::move(next->second));
                state.done.erase(next);
                ++state.next;
            }
        }
    };
    // Whatever a thread raises, rendering or writing (no memory, a device of the caller's), stops
    // them all and is raised once they have ended: nothing may leave a thread, nor skip the joining.
    const auto guardedWork = [&] {
        try {
            work();
        } catch (...) {
            const std::lock_guard lock(shared.mutex);
            if (!shared.failure)
                shared.failure = std::current_exception();
            shared.freed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < threadCount; ++i)
            threads.emplace_back(guardedWork);
    } catch (...) {
        // Fewer threads, or none (the system gives no more, or no memory to list them): this one
        // renders whatever the others do not.
    }
    guardedWork();
    for (std::thread& thread : threads)
        thread.join();
    if (shared.failure)
        std::rethrow_exception(shared.failure);
}

// As renderFlatFiles; with received (the bills' lines as read, moved out of the bills), each bill
// gets the line grouped from them, and the lines as read stay untouched for another try.
void render(const WriterInput& input, FileBuilders& files, const std::vector<TLineas>* received)
{
    const FormValues& form = input.form;
    Tmanifiesto& header = input.manifiesto;
    header.ultimo = form.ultimo;
    header.embarque = form.embarque;
    header.destino = form.descarga;
    header.nombre = form.nombre;
    if (form.tipo == 0)
        header.tipo = QStringLiteral("13");
    else if (form.tipo == 1)
        header.tipo = QStringLiteral("12");
    // The two texts of the form that every record repeats are encoded once.
    const QByteArray depotBytes = support::encodeWindows1252(form.dep_destino);
    const Text depot = Text::view(depotBytes.constData(), depotBytes.size());
    const QByteArray ciep = support::encodeWindows1252(numeroCiep(form.nro_ciep));
    const TextEncoding encoding = input.encoding;

    // Grouping rewrites bills and makes lines in the model's arena: it is done first, here, and the
    // model is only read from then on.
    if (form.agrupar) {
        for (int b = 0; b < input.conocimientos.count(); ++b) {
            TConocimiento& bill = input.conocimientos.get_item(b);
            if (received)
                bill.Lineas = agruparLineas((*received)[std::size_t(b)], bill.LineaAGR, input.encoding);
            else
                bill.agrupar_lineas(input.encoding);
        }
    }
    const TConocimientos& bills = input.conocimientos;

    // Each file is written by a walk over the model of its own. Bills go a few hundred to a piece of a
    // streamed file, containers a thousand: about a hundred kilobytes of text either way, so that the
    // pieces being rendered and waiting to be written hold about what six files' buffers would.
    constexpr int kBillsPerPiece = 256;
    constexpr int kContainersPerPiece = 1024;
    const auto goodsLines = [&](FileBuilder& into, int from, int to) {
        for (int b = from; b < to; ++b) {
            const TConocimiento& bill = bills.get_item(b);
            for (int l = 0; l < bill.Lineas.count(); ++l) {
                const TLinea& line = bill.Lineas.get_item(l);
                Record(into, ciep, encoding)
                    .quoted(bill.numero)
                    .integer(l + 1, false)
                    .number(line.bultos)
                    .quoted(line.tipo_bulto)
                    .quoted(line.medida_peso)
                    .number(line.peso)
                    .quoted(line.descripcion)
                    .quoted(line.imo)
                    .empty()
                    .quoted(line.marcas)
                    .empty(3)
                    .quotedBytes(depot)
                    .quoted(line.Ncm)
                    .number(line.Volumen)
                    .end();
            }
        }
    };
    const auto shares = [&](FileBuilder& into, int from, int to) {
        for (int b = from; b < to; ++b) {
            const TConocimiento& bill = bills.get_item(b);
            for (int l = 0; l < bill.Lineas.count(); ++l) {
                const TLinea& line = bill.Lineas.get_item(l);
                for (int s = 0; s < line.Contenedores.count(); ++s) {
                    const TLineaCont& share = line.Contenedores.get_item(s);
                    Record(into, ciep, encoding)
                        .quoted(bill.numero)
                        .integer(l + 1, false)
                        .quoted(share.contenedor)
                        .number(share.bultos)
                        .end();
                }
            }
        }
    };
    const auto documents = [&](FileBuilder& into, int from, int to) {
        for (int b = from; b < to; ++b) {
            const TConocimiento& bill = bills.get_item(b);
            for (int l = 0; l < bill.Lineas.count(); ++l) {
                const TLinea& line = bill.Lineas.get_item(l);
                for (int d = 0; d < line.Asociaciones.count(); ++d) {
                    Record(into, ciep, encoding)
                        .quoted(bill.numero)
                        .integer(l + 1, false)
                        .quoted(line.Asociaciones.get_item(d).numeroDua)
                        .end();
                }
            }
        }
    };
    const auto manifest = [&](FileBuilder& into, int, int) {
        Record(into, ciep, encoding)
            .quoted(header.tipo)
            .quoted(header.nombre)
            .quoted(header.matricula)
            .empty()
            .quoted(header.embarque)
            .quoted(header.destino)
            .quoted(header.ultimo)
            .integer(header.bandera, false)
            .quoted(header.fecha)
            .end();
    };
    const auto containers = [&](FileBuilder& into, int from, int to) {
        for (int c = from; c < to; ++c) {
            const TContenedor& container = input.contenedores.get_item(c);
            Record(into, ciep, encoding)
                .quoted(container.numero)
                .quoted(container.tipo)
                .quoted(container.cargado == u"4" ? u"4" : u"5")
                .quoted(u"HH")
                .quoted(container.unid_peso)
                .number(container.peso + container.tara)
                .seals(container.precintos)
                .empty(2)
                .end();
        }
    };
    const auto billsFile = [&](FileBuilder& into, int from, int to) {
        for (int b = from; b < to; ++b) {
            const TConocimiento& bill = bills.get_item(b);
            Record(into, ciep, encoding)
                .quoted(bill.numero)
                .quoted(u"1")
                .quoted(bill.embarcador)
                .quoted(bill.consignatario)
                .quoted(bill.embarque)
                .quoted(bill.destino)
                .empty(2)
                .quoted(bill.FormaPago == u"PP" ? u"PP" : u"CC")
                .empty(2)
                .quoted(bill.numero)
                .empty()
                .bare(bill.Tipo_doc_Consig)
                .quoted(bill.Nro_doc_Consig)
                .empty()
                .bare(bill.Tipo_doc_Shipper)
                .quoted(bill.Nro_doc_Shipper)
                .bare(bill.Tipo_doc_Notify)
                .quoted(bill.Nro_doc_Notify)
                .quoted(bill.notify)
                .quoted(bill.descarga)
                .end();
        }
    };
    // The largest files first, so that the small ones fill the threads' last moments.
    const std::vector<Walk> walks = {
        {kBLLine, bills.count(), kBillsPerPiece, goodsLines},
        {kBL, bills.count(), kBillsPerPiece, billsFile},
        {kBLLinEqp, bills.count(), kBillsPerPiece, shares},
        {kEqpt, input.contenedores.count(), kContainersPerPiece, containers},
        {kAso, bills.count(), 2 * kBillsPerPiece, documents},
        {kManifest, 1, 1, manifest},
    };
    renderWalks(walks, files);
}

} // namespace

void renderFlatFiles(const WriterInput& input, OutputLines& lines)
{
    FileBuilders files;
    render(input, files, nullptr);
    lines.lManifiesto = files[kManifest].finish();
    lines.lcontenedores = files[kEqpt].finish();
    lines.lasociaciones = files[kAso].finish();
    lines.lconocimientos = files[kBL].finish();
    lines.llineas = files[kBLLine].finish();
    lines.llineasCont = files[kBLLinEqp].finish();
}

bool grabarArchivos(const WriterInput& input, const FileCreator& create)
{
    const QString& folder = input.directorio;
    if (const QString reason = unusableFolderReason(folder); !reason.isEmpty()) {
        mensaje_error(cannotSaveIn(folder, reason));
        return false;
    }
    // The emptying shows why it refuses; nothing may then be written into such a folder.
    const QString folderToEmpty = folder + u'/';
    if (support::isRefusedFolder(folderToEmpty)) {
        limpio_directorio(folderToEmpty);
        return false;
    }
    if (const QString reason = refusalReason(input); !reason.isEmpty()) {
        mensaje_error(cannotSaveIn(folder, reason));
        return false;
    }

    // A finished save's backup, the files it replaced, is deleted on the releasing thread: the user
    // need not wait while the system takes their space back.
    auto owned = std::make_unique<support::FolderTransaction>(folder, outputNames());
    support::FolderTransaction& transaction = *owned;
    transaction.deleteBackupLater();
    if (!transaction.begin()) {
        reportFailure(transaction.failure(), folder);
        return false;
    }
    // A target the emptying would spare (a folder, a read-only file) could not be replaced; say so
    // before any work. What the mode bits cannot tell, the transaction's own moves find out.
    for (const OutputFile& file : kFiles) {
        const QString target = joinPath(folder, QStringView(file.name));
        const QFileInfo info(target);
        // The emptying spares a link to nothing too, and its name would stop the move at the end.
        if (info.isSymLink() && !info.exists()) {
            mensaje_error(cannotCreate(
                target, QStringLiteral("es un enlace a \"%1\", que no existe").arg(info.symLinkTarget())));
            return false;
        }
        if (info.exists() && support::isSparedByEmptying(info)) {
            mensaje_error(cannotCreate(target, info.isDir() ? QStringLiteral("es un directorio")
                                                            : QStringLiteral("es de solo lectura")));
            return false;
        }
    }

    // Grouping rewrites the bills' lines. After a failed save the header box stays up for another
    // try, perhaps without grouping: the bills must then still hold the lines as they were read. They
    // are moved aside, not copied, and each bill gets the one line grouped from them.
    std::vector<TLineas> received;
    if (input.form.agrupar) {
        received.reserve(std::size_t(input.conocimientos.count()));
        for (int b = 0; b < input.conocimientos.count(); ++b)
            received.push_back(std::move(input.conocimientos.get_item(b).Lineas));
    }
    bool saved = false;
    const auto keepReceivedLines = qScopeGuard([&] {
        if (saved)
            return;
        for (std::size_t b = 0; b < received.size(); ++b)
            input.conocimientos.get_item(int(b)).Lineas = std::move(received[b]);
    });

    // The six files are created in the transaction's work folder first, then rendered straight into
    // them: no file is ever held whole. The folder's own files are replaced only once all six are on disk.
    const FileCreator& creator = create ? create : FileCreator(createFile);
    std::vector<std::unique_ptr<QIODevice>> devices;
    FileBuilders files;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const QString target = joinPath(folder, QStringView(kFiles[i].name));
        QString error;
        devices.push_back(creator(transaction.workPath(QString::fromUtf16(kFiles[i].name)), error));
        if (!devices.back()) {
            mensaje_error(cannotCreate(target, error));
            return false;
        }
        files[i] = FileBuilder(devices.back().get());
    }
    render(input, files, input.form.agrupar ? &received : nullptr);
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        QString error;
        if (!files[i].close(error)) {
            const QString target = joinPath(folder, QStringView(kFiles[i].name));
            mensaje_error(QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(target, error));
            return false;
        }
    }
    if (!transaction.commit()) {
        reportFailure(transaction.failure(), folder);
        return false;
    }
    saved = true;
    ModelReleaser::release(std::move(owned));
    return true;
}

void recoverImportFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    support::FolderTransaction transaction(folder, outputNames());
    (void)transaction.recoverDeadSaves();
}

} // namespace app

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFile;
class QIODevice;

// Text files as this system exchanges them: Windows-1252 unless a byte-order mark says UTF-8 or
// UTF-16; lines end at CR LF, CR or LF.
namespace support {

struct TextFileResult {
    bool ok = false;
    QStringList lines;
    QString detail; // why the file could not be read, naming it; empty when ok

    explicit operator bool() const { return ok; }
};

// What a text file holds, as its byte-order mark says: Windows-1252 when it has none.
enum class FileTextEncoding { Windows1252, Utf8, Utf16LittleEndian, Utf16BigEndian };

// Decodes a whole file's bytes: a UTF-8 or UTF-16 (either order) byte-order mark selects that
// encoding and is dropped; anything else is Windows-1252. Invalid UTF-8 becomes U+FFFD, and a
// UTF-16 text with an odd byte count loses its last, incomplete byte.
[[nodiscard]] QString decodeText(QByteArrayView bytes);

// True when bytes start with one of the byte-order marks decodeText honours; otherwise decodeText
// reads them as Windows-1252.
[[nodiscard]] bool hasByteOrderMark(QByteArrayView bytes);

// Turns a whole file's bytes into the CESU-8 (code_page.h) of the characters decodeText gives for
// them, in place: the bytes are held once, and grow only by what the conversion needs beyond them.
// False, with bytes unchanged, when the result or the room to make it would pass maxSize bytes.
// pieceSize is how much is decoded at a time (for tests).
[[nodiscard]] bool convertToCesu8(QByteArray& bytes, qsizetype maxSize, qsizetype pieceSize = 1 << 16);

// Cuts text into lines at CR LF, CR or LF. A last line without an end is a line; a text that ends
// with a line end has no empty line after it; an empty text has no lines.
[[nodiscard]] QStringList splitLines(const QString& text);

// Reads a text file's lines one at a time, decoded as decodeText decodes the whole file and cut as
// splitLines cuts it, holding only the line being read and one block of the file: a file of any
// size is read in memory of its longest line.
class TextLineReader {
public:
    // Reads the file at path. One that is no regular file (a folder, pipe or device) or cannot be
    // opened fails at once: next() gives false and detail() says why.
    explicit TextLineReader(const QString& path);
    // Reads device, open for reading, blockSize bytes at a time; name is the file named in errors.
    TextLineReader(QIODevice& device, const QString& name, qsizetype blockSize = 1 << 16);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    // The next line, without its line end; false after the last line or when reading failed.
    [[nodiscard]] bool next(QString& line);
    // The next piece of a line, without its line end: the pieces of a line come in turn, each of
    // about a block at most, and lineEnds says that the piece is its line's last. A line of any
    // length is read without being held whole. The piece is valid until the next call; false after
    // the last line or when reading failed. Not to be mixed with next() within a line.
    [[nodiscard]] bool nextPiece(QStringView& piece, bool& lineEnds);
    // Why reading failed, naming the file; empty while it has not.
    [[nodiscard]] const QString& detail() const { return m_detail; }

private:
    // Where the line from m_start ends: the start of the next line, with lineEnd set to where this
    // one's line end stands; -1 while no whole line end is decoded yet, lineEnd then being where
    // the search stopped.
    qsizetype findLineEnd(qsizetype& lineEnd) const;
    // Decodes one more block onto the text; false at the end of the file or on a failure.
    bool fill();
    void fail(const QString& why);

    std::unique_ptr<QFile> m_file; // when the reader opened the file itself
    QIODevice* m_device = nullptr;
    QString m_name;
    qsizetype m_blockSize;
    std::optional<FileTextEncoding> m_encoding; // known once the first bytes are in
    bool m_started = false;                      // some text has been decoded
    QByteArray m_bytes; // read but not yet decoded: an incomplete character, or the first bytes
    QString m_text;          // decoded text; the lines handed out end before m_start
    qsizetype m_start = 0;   // where the next line starts in m_text
    qsizetype m_scanned = 0; // m_text holds no line end from m_start up to here
    bool m_atEnd = false;
    bool m_inLine = false;   // nextPiece has handed out part of a line that has not ended yet
    QString m_detail;
};

// Reads a text file as lines. Fails (ok false, detail set) only when the file cannot be opened or
// read, or is no regular file (a folder, pipe or device); any bytes at all decode to lines.
[[nodiscard]] TextFileResult readTextFile(const QString& path);

struct WriteResult {
    bool ok = false;
    QString detail; // why the write failed, naming the file; empty when ok

    explicit operator bool() const { return ok; }
};

// Writes each line in Windows-1252 ("?" for what it cannot hold) followed by CR LF, no byte-order
// mark. Fails when the device refuses a byte.
[[nodiscard]] bool writeTextLines(QIODevice& device, const QStringList& lines);

// Renders the lines as writeTextLines does.
[[nodiscard]] QByteArray renderTextLines(const QStringList& lines);

// Writes the file whole or not at all: a temporary file in the same folder, checked, then renamed
// over the target. On failure the target is unchanged and no temporary file is left.
[[nodiscard]] WriteResult writeTextFile(const QString& path, const QStringList& lines);

// The same for bytes already rendered.
[[nodiscard]] WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace support

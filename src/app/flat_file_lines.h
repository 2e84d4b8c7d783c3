#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace app {

// The lines of one flat file, held as the bytes the file gets: each line in Windows-1252 followed by
// CR LF. One buffer per file instead of one string per line keeps a large save small and fast.
class FlatFileLines {
public:
    FlatFileLines() = default;

    // Takes bytes already rendered: ends holds, line by line, the offset just after its CR LF.
    FlatFileLines(QByteArray bytes, std::vector<qsizetype> ends) : m_bytes(std::move(bytes)), m_ends(std::move(ends)) {}

    // Number of lines.
    [[nodiscard]] qsizetype size() const { return qsizetype(m_ends.size()); }

    // True without lines.
    [[nodiscard]] bool isEmpty() const { return m_ends.empty(); }

    // Line i (from 0) decoded from its bytes, without its line end; throws std::out_of_range outside
    // 0 to size() - 1.
    [[nodiscard]] QString at(qsizetype i) const;

    // Every line as at() gives it; empty without lines.
    [[nodiscard]] QStringList toStringList() const;

    // Appends a line: its text in Windows-1252 ("?" for what the code page cannot hold) and CR LF.
    void append(QStringView line);

    // The whole file: every line with its CR LF; empty without lines.
    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
};

// The lines of the six flat files, as renderFlatFiles gives them.
struct OutputLines {
    FlatFileLines lManifiesto;    // "Manifest.txt"
    FlatFileLines lcontenedores;  // "eqpt.txt"
    FlatFileLines lasociaciones;  // "Aso.txt"
    FlatFileLines lconocimientos; // "BL.txt"
    FlatFileLines llineas;        // "BLLine.txt"
    FlatFileLines llineasCont;    // "BLLinEqp.txt"
};

} // namespace app

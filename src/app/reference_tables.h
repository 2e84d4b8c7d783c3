#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

// The three optional code translation files of the working folder: package types, container
// size-and-type codes and port codes, each line "CODE=TRANSLATION".
namespace app {

class ReferenceTables {
public:
    // Sets the folder the three files are read from (the working folder at start-up).
    void setFolder(const QString& folder) { m_folder = folder; }

    // The folder the three files are read from.
    [[nodiscard]] const QString& folder() const { return m_folder; }

    // The paths of the three files in the folder, whether they exist or not.
    [[nodiscard]] QStringList paths() const;

    // Reloads "ref_bultos.txt", "ref_cont.txt" and "ref_puertos.txt" from the folder; a missing
    // file leaves its table as it was. Raises support::Error naming a file that cannot be read.
    void cargo_referencias();

    // The package type for cod: its translation, or cod itself when there is none.
    [[nodiscard]] QString doy_codigo_tipo_bulto(QStringView cod) const;

    // The container size-and-type code for cod: its translation, or cod itself.
    [[nodiscard]] QString doy_codigo_tipo_contenedor(QStringView cod) const;

    // The port code for cod in the form "CC PPP": its translation or cod, given the blank after
    // two characters (and cut to three more) when it holds no blank.
    [[nodiscard]] QString doy_codigo_puerto(QStringView cod) const;

private:
    // Only the entries are kept, upper-cased: a line without "=" can never match, and a later line
    // of a code already seen is never used. They are held as bytes, about as many as the file has:
    // each entry its code and its translation, their UTF-16 units one by one in the form UTF-8
    // gives a character of that value (any unit, a lone surrogate too, and one byte for the ASCII
    // that codes are made of), then their sizes; a table of where entries end, keyed by the code,
    // finds them.
    class Table {
    public:
        // Replaces the table by the file's entries; a missing file leaves it as it is. The old
        // entries go once the file has given its first bytes, before the new ones are read; a file
        // that fails after that leaves the table empty.
        void load(const QString& path);
        [[nodiscard]] bool isEmpty() const { return m_count == 0; }
        // The translation of cod compared without regard to ASCII case, or cod itself when it has
        // none or an empty one.
        [[nodiscard]] QString lookUp(QStringView cod) const;

    private:
        void clear();
        // The entry whose code has the bytes of code, as an offset into m_bytes, or -1.
        [[nodiscard]] std::int64_t find(const char* code, std::size_t size, std::size_t hash) const;
        void index(std::uint64_t entry, std::size_t hash);

        std::vector<char> m_bytes;
        std::vector<std::uint64_t> m_slots; // an entry's offset plus one, or 0 for a free slot
        std::size_t m_count = 0;
    };

    QString m_folder;
    Table m_bultos;
    Table m_contenedores;
    Table m_puertos;
};

} // namespace app

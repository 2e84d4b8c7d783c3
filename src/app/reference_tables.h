#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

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
    // Only the entries are kept, upper-cased: a line without "=" can never match, and a later
    // line of a code already seen is never used.
    struct Table {
        QHash<QString, QString> byCode; // the first line of each code wins

        void load(const QString& path);
        [[nodiscard]] QString lookUp(QStringView cod) const;
    };

    QString m_folder;
    Table m_bultos;
    Table m_contenedores;
    Table m_puertos;
};

} // namespace app

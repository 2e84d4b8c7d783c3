#pragma once

#include "app/flat_file_lines.h"
#include "app/form_values.h"
#include "app/manifest_model.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The six comma-separated files that the cargo program imports: "Manifest.txt", "BL.txt",
// "BLLine.txt", "BLLinEqp.txt", "eqpt.txt" and "Aso.txt".
namespace app {

// What one save reads and changes.
struct WriterInput {
    const FormValues& form;
    const QString& directorio;
    Tmanifiesto& manifiesto;
    const TContenedores& contenedores;
    TConocimientos& conocimientos;
    QString archivoEdi = {};    // the interchange converted: a folder holding it is refused
    QStringList referencias = {}; // the reference tables' paths: a folder holding one is refused
    // How the model's texts hold characters (the segment store's encoding); the files are
    // Windows-1252 either way, "?" for a character the code page lacks.
    TextEncoding encoding = TextEncoding::Windows1252;
};

// Creates a file for writing and gives it open, or nullptr (with the reason in error) when it cannot.
using FileCreator = std::function<std::unique_ptr<QIODevice>(const QString& path, QString& error)>;

// A number as the files carry it: fixed, three decimals, "." as point, taken first to 18 significant
// digits and then rounded half away from zero ("0.063" for 0.0625); "0.000" for anything that rounds
// to zero, and for an infinity or NaN.
[[nodiscard]] QString numberText(double value);

// The CIEP number of every record: the first six characters of text, "000000" when it is empty.
[[nodiscard]] QString numeroCiep(const QString& text);

// Copies the form's header values into the manifest and renders every record into the six lists,
// grouping each bill's lines first when the form asks for it; the save renders the same records
// straight into the files.
void renderFlatFiles(const WriterInput& input, OutputLines& lines);

// The whole save: checks the import folder, takes its lock, renders the six files straight into a
// hidden work folder (a buffer of a quarter of a megabyte per file, written as it fills: no file is held
// whole) and replaces the folder's files with them at once (support::FolderTransaction). A
// folder that is the user's home folder or that holds the interchange, the settings store,
// TALVEN.INI or a reference table is refused before anything changes. False after an error box
// naming the folder or file and the reason; the folder and the bills' lines are then as they were.
// create replaces the creation of the files (for tests and the benchmark).
bool grabarArchivos(const WriterInput& input, const FileCreator& create = {});

// Mends what a save that died in folder (killed, or the machine stopped) left, as the next save
// would before it starts: the six files it was replacing come back, or the set it had put in place
// stays, and its hidden folder goes. Nothing is touched while another save holds the folder, and
// nothing is said when it cannot be mended: the next save tries again and reports why.
void recoverImportFolder(const QString& folder);

} // namespace app

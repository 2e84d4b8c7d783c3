#pragma once

#include "app/flat_file_lines.h"
#include "app/form_values.h"
#include "app/manifest_model.h"
#include "app/reference_tables.h"
#include "app/segment_store.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The conversion without a window: everything the main window owns between its steps, and the
// steps themselves. The window copies its controls into form() before it calls a step and shows
// form() after it; every step reports its failures through mensaje_error and never throws.
namespace app {

// The header values a finished conversion shows in the group box.
struct HeaderValues {
    int tipo = -1; // 1 for "12", 0 for "13", -1 (leave the selection as it is) for any other type
    QString nombre;
    QString embarque;
    QString descarga;
};

class ConversionController {
public:
    // Opens a folder in the desktop's file manager; its failure is not reported.
    using FolderOpener = std::function<void(const QString& folder)>;

    // An empty controller: no model, nothing shown, a folder opener that does nothing.
    ConversionController();
    ~ConversionController();
    ConversionController(const ConversionController&) = delete;
    ConversionController& operator=(const ConversionController&) = delete;

    // Window creation: reads the dialog folder and "AGRUPAR", takes the working folder as the
    // reference tables' folder and loads them, and mends what a save that died left in the import
    // folder (recoverImportFolder). False (after an error box) when a table cannot be read.
    bool start();

    // The folder the open dialog starts in ("DIRECTORIO" as read at start); empty when never stored.
    [[nodiscard]] const QString& dialogFolder() const { return m_dialogFolder; }

    // The filter number the open dialog starts with ("FILTRO" of section "ABRIR"); 0 when unset.
    [[nodiscard]] int dialogFilter() const;

    // The user confirmed path in the open dialog with filter filterNumber (from 1): sets the input
    // path and stores the filter for the next dialog.
    void chooseInput(const QString& path, int filterNumber);

    // "Procesar": reads the input file into a new model and shows its header. False, with an error
    // box, when the import folder is not configured, the file is missing or unreadable; the previous
    // model, folder and form then stay as they were.
    bool process();

    // The header values the window shows for the current model; all empty before a conversion.
    [[nodiscard]] HeaderValues headerValues() const;

    // Copies the header values into the form (ports in upper case) and makes the group box visible.
    void showHeader();

    // "Grabar Archivo": writes the six flat files of the model, with the form's header values, into
    // the import folder, hides the group box and opens the folder. False, with an error box naming the
    // folder or file, when nothing could be saved; the folder is then as it was and the box stays.
    // False without a box before the first conversion, when there is nothing to save.
    bool write();

    // Window closing: stores the folder part of the input path and the grouping flag.
    void close();

    // Sets what opens the folder after a save; the default does nothing.
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

    // The values of the window's controls, read and written by the window.
    [[nodiscard]] FormValues& form() { return m_form; }
    [[nodiscard]] const FormValues& form() const { return m_form; }

    // The import folder of the last conversion that got past its checks; empty before.
    [[nodiscard]] const QString& directorio() const { return m_directorio; }

    // The segments of the last conversion.
    [[nodiscard]] const Tsegmentos& segmentos() const { return m_segmentos; }

    // The bills of lading of the last conversion.
    [[nodiscard]] const TConocimientos& conocimientos() const { return m_conocimientos; }

    // The containers of the last conversion.
    [[nodiscard]] const TContenedores& contenedores() const { return m_contenedores; }

    // The manifest header of the last conversion; nullptr before the first.
    [[nodiscard]] const Tmanifiesto* manifiesto() const { return m_manifiesto.get(); }

    // The code reference tables.
    [[nodiscard]] const ReferenceTables& referencias() const { return m_referencias; }

private:
    void construirMensajeCuscar();
    bool processOrThrow();
    bool writeOrThrow();

    FolderOpener m_openFolder;
    FormValues m_form;
    QString m_dialogFolder;
    QString m_directorio;
    QString m_archivoEdi; // the interchange of the current model
    std::unique_ptr<ModelArena> m_arena; // the model's memory, replaced together with it
    Tsegmentos m_segmentos; // replaced together with the model, whose texts view its bytes
    TContenedores m_contenedores;
    TConocimientos m_conocimientos;
    std::unique_ptr<Tmanifiesto> m_manifiesto;
    ReferenceTables m_referencias;
};

} // namespace app

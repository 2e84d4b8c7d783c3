#include "app/conversion_controller.h"

#include "app/cuscar_mapping.h"
#include "app/flat_file_writer.h"
#include "app/model_releaser.h"
#include "edifact/cuscar.h"
#include "support/error.h"
#include "support/ini_values.h"
#include "support/message_boxes.h"
#include "support/program_settings.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace app {

namespace {

// Runs step and gives the message of whatever it raised; nothing when it ran through.
template <typename Step>
std::optional<QString> failureOf(Step&& step)
{
    try {
        step();
        return std::nullopt;
    } catch (const support::Error& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Memoria insuficiente");
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Runs one step of the window, turning whatever it raises into an error box: nothing may escape
// into the event loop.
template <typename Step>
bool reported(Step&& step)
{
    bool result = false;
    if (const std::optional<QString> failure = failureOf([&] { result = step(); })) {
        mensaje_error(*failure);
        return false;
    }
    return result;
}

// The steps of an operation that stand on their own: each runs whatever the one before it did.
// Two steps that read the same broken settings file fail alike, and the user is told once.
class IndependentSteps {
public:
    // Runs step; a failure is shown unless this operation showed the same message already.
    // False after a failure.
    template <typename Step>
    bool run(Step&& step)
    {
        const std::optional<QString> failure = failureOf(std::forward<Step>(step));
        if (!failure)
            return true;
        if (!m_shown.contains(*failure)) {
            m_shown.append(*failure);
            mensaje_error(*failure);
        }
        return false;
    }

private:
    QStringList m_shown;
};

} // namespace

ConversionController::ConversionController() : m_openFolder([](const QString&) {}) {}

ConversionController::~ConversionController()
{
    ModelReleaser::release(std::move(m_segmentos), std::move(m_arena));
}

bool ConversionController::start()
{
    // Each step stands on its own: a failing one is shown and the rest still run, so an unreadable
    // reference table or settings value never loses the stored grouping choice (which closing
    // would then overwrite).
    IndependentSteps steps;
    bool ok = steps.run([this] { m_dialogFolder = leo_registro(QStringLiteral("DIRECTORIO")); });
    m_referencias.setFolder(QDir::currentPath());
    ok = steps.run([this] { m_referencias.cargo_referencias(); }) && ok;
    ok = steps.run([this] {
        std::int32_t agrupar = 0;
        leo_registro_entero(QStringLiteral("AGRUPAR"), agrupar);
        m_form.agrupar = agrupar == 1;
    }) && ok;
    // A save that died half-way may have left part of a set in the import folder: it is mended
    // before the agent works with the folder again. A failure says nothing here; a broken setting
    // is told at "Procesar", a folder that cannot be mended by the next save.
    (void)failureOf([] {
        recoverImportFolder(
            peekIni(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR")));
    });
    return ok;
}

int ConversionController::dialogFilter() const
{
    int filter = 0;
    reported([&filter] {
        filter = support::readInteger(leo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO")));
        return true;
    });
    return filter;
}

void ConversionController::chooseInput(const QString& path, int filterNumber)
{
    m_form.archivo = path;
    reported([filterNumber] {
        grabo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO"), QString::number(filterNumber));
        return true;
    });
}

bool ConversionController::process()
{
    return reported([this] { return processOrThrow(); });
}

void ConversionController::construirMensajeCuscar()
{
    // Building the CUSCAR message object reloads the process's segment dictionary and checks the
    // built-in structure; the conversion itself does not use the object. A failure ends "Procesar".
    edifact::constructCuscarMessage();
}

bool ConversionController::processOrThrow()
{
    construirMensajeCuscar();
    m_referencias.cargo_referencias();

    const QString directorio = leo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"));
    if (directorio.isEmpty()) {
        mensaje_error(QStringLiteral("No se ha definido Directorio de Importacion"));
        return false;
    }
    const QString path = m_form.archivo;
    const QFileInfo input(path);
    if (path.isEmpty() || !input.exists() || input.isDir()) {
        mensaje_error(QStringLiteral("Archivo EDI no existe"));
        return false;
    }

    // Everything is built aside and takes the place of the current model only once it is whole, so
    // a file that cannot be read leaves the last good conversion in place.
    Tsegmentos segmentos;
    TConocimientos conocimientos;
    TContenedores contenedores;
    auto manifiesto = std::make_unique<Tmanifiesto>();
    auto arena = std::make_unique<ModelArena>();
    bool holdsOne = false;
    {
        const ModelArena::Use use(*arena);
        holdsOne = readAndMapCuscar(segmentos, path, m_referencias, MappingTarget{conocimientos, contenedores, *manifiesto});
    }
    // Anything converts to six near-empty files, which the next save would put in place of a good
    // import: a file with nothing of a manifest in it stops here.
    if (!holdsOne) {
        mensaje_error(QStringLiteral("El archivo \"%1\" no contiene un manifiesto CUSCAR").arg(path));
        return false;
    }

    m_directorio = directorio;
    m_archivoEdi = path;
    m_contenedores = std::move(contenedores);
    m_conocimientos = std::move(conocimientos);
    m_manifiesto = std::move(manifiesto);
    // The last model's items go with its arena, a few blocks, instead of one by one; the window
    // does not wait while the system takes back its memory.
    ModelReleaser::release(std::exchange(m_segmentos, std::move(segmentos)), std::exchange(m_arena, std::move(arena)));
    showHeader();
    return true;
}

HeaderValues ConversionController::headerValues() const
{
    HeaderValues values;
    if (!m_manifiesto)
        return values;
    if (m_manifiesto->tipo == u"12")
        values.tipo = 1;
    else if (m_manifiesto->tipo == u"13")
        values.tipo = 0;
    values.nombre = m_manifiesto->nombre;
    values.embarque = support::upperEachCharacter(m_manifiesto->embarque);
    // The window's port of discharge shows the header's destination; the save writes it back there.
    values.descarga = support::upperEachCharacter(m_manifiesto->destino);
    return values;
}

void ConversionController::showHeader()
{
    const HeaderValues values = headerValues();
    if (values.tipo >= 0)
        m_form.tipo = values.tipo;
    m_form.nombre = values.nombre;
    m_form.embarque = values.embarque;
    m_form.descarga = values.descarga;
    m_form.manifVisible = true;
}

bool ConversionController::write()
{
    return reported([this] { return writeOrThrow(); });
}

bool ConversionController::writeOrThrow()
{
    if (!m_manifiesto)
        return false;
    const WriterInput input{m_form,          m_directorio, *m_manifiesto,         m_contenedores,
                            m_conocimientos, m_archivoEdi, m_referencias.paths(), m_segmentos.encoding()};
    // Grouping makes lines and texts: they belong with the model.
    const ModelArena::Use use(*m_arena);
    if (!grabarArchivos(input))
        return false;
    m_form.manifVisible = false;
    // A relative import folder ("importar") was saved into from the working folder; a file manager
    // knows nothing of that folder, so it gets the full path.
    m_openFolder(QDir(m_directorio).absolutePath());
    return true;
}

void ConversionController::close()
{
    // The two settings are stored apart, so one that cannot be written does not cost the other.
    IndependentSteps steps;
    steps.run([this] {
        const qsizetype slash = m_form.archivo.lastIndexOf(u'/');
        grabo_registro(QStringLiteral("DIRECTORIO"), slash < 0 ? QString() : m_form.archivo.left(slash + 1));
    });
    steps.run([this] { grabo_registro_entero(QStringLiteral("AGRUPAR"), m_form.agrupar ? 1 : 0); });
}

} // namespace app

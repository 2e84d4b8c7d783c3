#include "app/flat_file_writer.h"

#include "support/folder.h"
#include "support/message_boxes.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

namespace app {

namespace {

// A record under construction: fields joined by ",", text between double quotes with nothing
// escaped (the importing program reads them that way).
class Record {
public:
    explicit Record(const QString& ciep) { quoted(ciep); }

    Record& quoted(QStringView text)
    {
        separate();
        m_text.append(u'"');
        m_text.append(text);
        m_text.append(u'"');
        return *this;
    }
    Record& number(double value) { return quoted(numberText(value)); }
    Record& bare(int value)
    {
        separate();
        m_text.append(QString::number(value));
        return *this;
    }
    Record& empty(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            quoted(QStringView());
        return *this;
    }
    [[nodiscard]] QString take() { return std::move(m_text); }

private:
    void separate()
    {
        if (!m_text.isEmpty())
            m_text.append(u',');
    }

    QString m_text;
};

QString sealsText(const QStringList& precintos)
{
    QString seals;
    for (const QString& seal : precintos) {
        if (!seals.isEmpty())
            seals.append(u';');
        seals.append(seal);
    }
    return support::trimBlanks(seals);
}

struct OutputFile {
    const char16_t* name;
    QStringList OutputLines::*lines;
};

// The order in which the files are saved.
constexpr std::array<OutputFile, 6> kFiles{{
    {u"Manifest.txt", &OutputLines::lManifiesto},
    {u"BL.txt", &OutputLines::lconocimientos},
    {u"BLLine.txt", &OutputLines::llineas},
    {u"BLLinEqp.txt", &OutputLines::llineasCont},
    {u"eqpt.txt", &OutputLines::lcontenedores},
    {u"Aso.txt", &OutputLines::lasociaciones},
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

// Writes bytes and closes the device; false with the reason when any step fails.
bool writeAndClose(QIODevice& device, const QByteArray& bytes, QString& error)
{
    bool ok = device.write(bytes) == bytes.size();
    if (auto* file = qobject_cast<QFileDevice*>(&device)) {
        ok = file->flush() && ok;
        file->close();
        ok = ok && file->error() == QFileDevice::NoError;
        if (!ok)
            error = file->errorString();
    } else {
        device.close();
        if (!ok)
            error = device.errorString();
    }
    return ok;
}

QString cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(path, reason);
}

} // namespace

QString numberText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // 18 significant digits, correctly rounded and independent of the locale.
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const bool negative = text.front() == '-';
    const std::size_t exponentAt = text.find('e');
    std::string mantissa;
    for (char c : text.substr(0, exponentAt)) {
        if (c >= '0' && c <= '9')
            mantissa.push_back(c);
    }
    int exponent = 0;
    std::from_chars(text.data() + exponentAt + (text[exponentAt + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);

    // digits with the decimal point after the first integerDigits of them.
    std::string digits;
    std::size_t integerDigits = 0;
    if (exponent >= 0) {
        digits = mantissa;
        integerDigits = std::size_t(exponent) + 1;
    } else {
        digits = std::string(std::size_t(-exponent), '0') + mantissa; // starts with the "0" before the point
        integerDigits = 1;
    }
    const std::size_t kept = integerDigits + 3;
    if (digits.size() < kept + 1)
        digits.resize(kept + 1, '0');
    const bool roundUp = digits[kept] >= '5'; // on the magnitude: halves go away from zero
    digits.resize(kept);
    if (roundUp) {
        std::size_t i = kept;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++integerDigits;
        } else {
            ++digits[i - 1];
        }
    }
    std::size_t first = 0;
    while (first + 1 < integerDigits && digits[first] == '0')
        ++first;
    const bool zero = digits.find_first_not_of('0') == std::string::npos;

    QString number;
    number.reserve(qsizetype(digits.size()) + 2);
    if (negative && !zero)
        number.append(u'-');
    number.append(QLatin1StringView(digits.data() + first, qsizetype(integerDigits - first)));
    number.append(u'.');
    number.append(QLatin1StringView(digits.data() + integerDigits, 3));
    return number;
}

QString numeroCiep(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("000000") : text.left(6);
}

void renderFlatFiles(const WriterInput& input, OutputLines& lines)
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
    const QString& depot = form.dep_destino;
    const QString ciep = numeroCiep(form.nro_ciep);

    // A second save after a failed one must not carry the lines of the first.
    lines = OutputLines();

    lines.lManifiesto.append(Record(ciep)
                                 .quoted(header.tipo)
                                 .quoted(header.nombre)
                                 .quoted(header.matricula)
                                 .empty()
                                 .quoted(header.embarque)
                                 .quoted(header.destino)
                                 .quoted(header.ultimo)
                                 .quoted(QString::number(header.bandera))
                                 .quoted(header.fecha)
                                 .take());

    for (int c = 0; c < input.contenedores.count(); ++c) {
        const TContenedor& container = input.contenedores.get_item(c);
        lines.lcontenedores.append(Record(ciep)
                                       .quoted(container.numero)
                                       .quoted(container.tipo)
                                       .quoted(container.cargado == u"4" ? u"4" : u"5")
                                       .quoted(u"HH")
                                       .quoted(container.unid_peso)
                                       .number(container.peso + container.tara)
                                       .quoted(sealsText(container.precintos))
                                       .empty(2)
                                       .take());
    }

    for (int b = 0; b < input.conocimientos.count(); ++b) {
        TConocimiento& bill = input.conocimientos.get_item(b);
        if (form.agrupar)
            bill.agrupar_lineas();
        lines.lconocimientos.append(Record(ciep)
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
                                        .take());
        for (int l = 0; l < bill.Lineas.count(); ++l) {
            const TLinea& line = bill.Lineas.get_item(l);
            const QString position = QString::number(l + 1);
            lines.llineas.append(Record(ciep)
                                     .quoted(bill.numero)
                                     .quoted(position)
                                     .number(line.bultos)
                                     .quoted(line.tipo_bulto)
                                     .quoted(line.medida_peso)
                                     .number(line.peso)
                                     .quoted(line.descripcion)
                                     .quoted(line.imo)
                                     .empty()
                                     .quoted(line.marcas)
                                     .empty(3)
                                     .quoted(depot)
                                     .quoted(line.Ncm)
                                     .number(line.Volumen)
                                     .take());
            for (int s = 0; s < line.Contenedores.count(); ++s) {
                const TLineaCont& share = line.Contenedores.get_item(s);
                lines.llineasCont.append(
                    Record(ciep).quoted(bill.numero).quoted(position).quoted(share.contenedor).number(share.bultos).take());
            }
            for (int d = 0; d < line.Asociaciones.count(); ++d) {
                lines.lasociaciones.append(
                    Record(ciep).quoted(bill.numero).quoted(position).quoted(line.Asociaciones.get_item(d).numeroDua).take());
            }
        }
    }
}

bool grabarArchivos(const WriterInput& input, OutputLines& lines, const FileCreator& create)
{
    const QString& folder = input.directorio;
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !folderInfo.isDir() || !folderInfo.isWritable()) {
        mensaje_error(QStringLiteral("No se puede grabar en el directorio de importacion \"%1\"").arg(folder));
        return false;
    }
    // The emptying shows why it refuses; nothing may then be written into such a folder.
    const QString folderToEmpty = folder + u'/';
    if (support::isRefusedFolder(folderToEmpty)) {
        limpio_directorio(folderToEmpty);
        return false;
    }
    // A target the emptying would spare (a folder, a read-only file) could not be replaced; find out
    // before anything is deleted.
    for (const OutputFile& file : kFiles) {
        const QString target = joinPath(folder, QStringView(file.name));
        const QFileInfo info(target);
        if (info.isDir() || (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))) {
            mensaje_error(cannotCreate(target, info.isDir() ? QStringLiteral("es un directorio")
                                                            : QStringLiteral("es de solo lectura")));
            return false;
        }
    }

    renderFlatFiles(input, lines);

    // The six files are written whole under temporary names in a sub-folder, which the emptying
    // leaves alone, and moved into place only once all of them are on disk.
    QTemporaryDir staging(joinPath(folder, u".cuscar-XXXXXX"));
    if (!staging.isValid()) {
        mensaje_error(QStringLiteral("No se puede grabar en el directorio de importacion \"%1\": %2")
                          .arg(folder, staging.errorString()));
        return false;
    }
    const FileCreator& creator = create ? create : FileCreator(createFile);
    for (const OutputFile& file : kFiles) {
        const QString staged = joinPath(staging.path(), QStringView(file.name));
        const QString target = joinPath(folder, QStringView(file.name));
        QString error;
        std::unique_ptr<QIODevice> device = creator(staged, error);
        if (!device) {
            mensaje_error(cannotCreate(target, error));
            return false;
        }
        if (!writeAndClose(*device, support::renderTextLines(lines.*file.lines), error)) {
            mensaje_error(QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(target, error));
            return false;
        }
    }

    limpio_directorio(folderToEmpty);

    for (const OutputFile& file : kFiles) {
        const QString staged = joinPath(staging.path(), QStringView(file.name));
        const QString target = joinPath(folder, QStringView(file.name));
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(staged).toStdString(), QFile::encodeName(target).toStdString(),
                                error);
        if (error) {
            mensaje_error(cannotCreate(target, QString::fromLocal8Bit(error.message())));
            return false;
        }
    }
    return true;
}

} // namespace app

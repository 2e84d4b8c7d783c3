#include "app/flat_file_writer.h"

#include "support/code_page.h"
#include "support/folder.h"
#include "support/message_boxes.h"
#include "support/text.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace app {

namespace {

// Room for the longest number text: 309 integer digits, a carry, the sign, the point, three decimals.
constexpr int kNumberBufferSize = 330;

// Writes the number text of value into out (ASCII, no terminator) and gives its length.
int formatNumber(double value, char* out)
{
    if (!std::isfinite(value))
        value = 0;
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

// A record under construction: fields joined by ",", text between double quotes with nothing
// escaped (the importing program reads them that way).
class Record {
public:
    // capacity: room enough for a usual record of its file, so that building it rarely grows the
    // text and the line lists do not keep much unused room.
    Record(const QString& ciep, qsizetype capacity)
    {
        m_text.reserve(capacity);
        quoted(ciep);
    }

    Record& quoted(QStringView text)
    {
        separate();
        m_text.append(u'"');
        m_text.append(text);
        m_text.append(u'"');
        return *this;
    }
    Record& number(double value)
    {
        char digits[kNumberBufferSize];
        const int length = formatNumber(value, digits);
        separate();
        m_text.append(u'"');
        m_text.append(QLatin1StringView(digits, length));
        m_text.append(u'"');
        return *this;
    }
    Record& integer(int value, bool bareField)
    {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        separate();
        if (!bareField)
            m_text.append(u'"');
        m_text.append(QLatin1StringView(digits, result.ptr - digits));
        if (!bareField)
            m_text.append(u'"');
        return *this;
    }
    Record& bare(int value) { return integer(value, true); }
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

// The bytes of a file: every line in Windows-1252 followed by CR LF. Lines are encoded in batches,
// which keeps the calls few without a second copy of the whole file.
QByteArray renderFile(const QStringList& lines)
{
    constexpr qsizetype kBatch = 1 << 16;
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    QString batch;
    batch.reserve(kBatch + 256);
    for (const QString& line : lines) {
        batch.append(line);
        batch.append(u"\r\n");
        if (batch.size() >= kBatch) {
            bytes.append(support::encodeWindows1252(batch));
            batch.resize(0);
        }
    }
    bytes.append(support::encodeWindows1252(batch));
    return bytes;
}

QString cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(path, reason);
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
    lines = OutputLines();

    lines.lManifiesto.append(Record(ciep, 128)
                                 .quoted(header.tipo)
                                 .quoted(header.nombre)
                                 .quoted(header.matricula)
                                 .empty()
                                 .quoted(header.embarque)
                                 .quoted(header.destino)
                                 .quoted(header.ultimo)
                                 .integer(header.bandera, false)
                                 .quoted(header.fecha)
                                 .take());

    for (int c = 0; c < input.contenedores.count(); ++c) {
        const TContenedor& container = input.contenedores.get_item(c);
        lines.lcontenedores.append(Record(ciep, 112)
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
        lines.lconocimientos.append(Record(ciep, 256)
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
            const int position = l + 1;
            lines.llineas.append(Record(ciep, 224)
                                     .quoted(bill.numero)
                                     .integer(position, false)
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
                lines.llineasCont.append(Record(ciep, 80)
                                             .quoted(bill.numero)
                                             .integer(position, false)
                                             .quoted(share.contenedor)
                                             .number(share.bultos)
                                             .take());
            }
            for (int d = 0; d < line.Asociaciones.count(); ++d) {
                lines.lasociaciones.append(Record(ciep, 64)
                                               .quoted(bill.numero)
                                               .integer(position, false)
                                               .quoted(line.Asociaciones.get_item(d).numeroDua)
                                               .take());
            }
        }
    }
}

bool grabarArchivos(const WriterInput& input, OutputLines& lines, const FileCreator& create)
{
    // A second save after a failed one must not carry the lines of the first.
    lines = OutputLines();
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
        if (!writeAndClose(*device, renderFile(lines.*file.lines), error)) {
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

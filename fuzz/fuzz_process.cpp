// The whole conversion on any bytes: "Procesar" on the bytes written to a file, then, when that
// succeeded, "Grabar Archivo" into a scratch import folder. Either operation may refuse the input,
// but only with an error box; a success shows none.
//
// The save is skipped for models of many goods lines: a short "GID+99999" makes 99999 lines, and
// writing them for every such mutation would slow the search a hundredfold without reaching new code.

#include "fuzz_support.h"

#include "app/conversion_controller.h"
#include "app/manifest_model.h"
#include "support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

constexpr int kMaxLinesToSave = 2000;

class CountingBoxes : public support::MessageBoxes {
public:
    void showError(const QString&) override { ++shown; }
    void showSystemError(const QStringList&) override { ++shown; }

    int shown = 0;
};

CountingBoxes& boxes()
{
    static CountingBoxes instance;
    return instance;
}

void writeScratch(const char* name, const QByteArray& bytes)
{
    QFile file(fuzz_support::scratchDir() + u'/' + QString::fromLatin1(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::isolate();
    // The reference tables are read from the working folder: give them one with small tables, so
    // the translations run too. Paths on the command line must therefore be absolute (fuzz/run and
    // the replay main make them so).
    if (chdir(fuzz_support::scratchDir().toLocal8Bit().constData()) != 0)
        std::abort();
    writeScratch("ref_bultos.txt", "CT=CAJ\r\nPK=BUL\r\nct=dup\r\n");
    writeScratch("ref_cont.txt", "45G1=4510\r\n22G1=2210\r\n");
    writeScratch("ref_puertos.txt", "AR BUE=ARBUE\r\nARBUE=XX\r\nUY MVD=UYMVD\r\n");
    QDir(fuzz_support::scratchDir()).mkpath(QStringLiteral("importar"));
    // The import folder comes from the configuration, as for a user.
    writeScratch("TALVEN.INI", "[VAN]\r\nIMPORTAR=" + fuzz_support::scratchDir().toLocal8Bit() + "/importar\r\n");
    support::setMessageBoxes(&boxes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = fuzz_support::writeScratchFile(QStringLiteral("input.edi"), data, size);
    const QString import = fuzz_support::scratchDir() + QStringLiteral("/importar");

    app::ConversionController controller;
    if (!controller.start())
        std::abort(); // the reference tables above are readable
    controller.form().archivo = input;

    boxes().shown = 0;
    const bool processed = controller.process();
    if (processed != (boxes().shown == 0))
        std::abort();
    if (!processed)
        return 0;

    int lines = 0;
    for (int i = 0; i < controller.conocimientos().count(); ++i)
        lines += controller.conocimientos().get_item(i).Lineas.count();
    if (lines > kMaxLinesToSave)
        return 0;

    controller.form().tipo = 0;
    controller.form().nro_ciep = QStringLiteral("26001MANI000123X");
    const bool written = controller.write();
    if (written != (boxes().shown == 0))
        std::abort();
    // Every save writes the six files, even empty ones.
    if (written && QDir(import).entryList(QDir::Files).size() != 6)
        std::abort();
    return 0;
}

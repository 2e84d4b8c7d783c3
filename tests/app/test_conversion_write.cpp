/*
 * Checks the save: write and grabarArchivos render the model into six text files of quoted,
 * comma-separated records and put them in the import folder through a FolderTransaction, clearing
 * the folder's other plain files. Output is compared against golden sets, and each refused or
 * failing save must leave a snapshot of the folder unchanged, hidden entries of the transaction
 * included. Faults come from FileCreator callbacks that return failing devices, a child process
 * that exits during a transaction, a held lock file, and immutable attributes. Other tests put
 * oddly encoded or malformed interchanges through process and write and check the written bytes.
 */
#include "app/conversion_controller.h"
#include "app/cuscar_mapping.h"
#include "app/flat_file_writer.h"
#include "app/model_releaser.h"

#include "support/folder_transaction.h"
#include "support/ini_values.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QScopeGuard>

#include <cerrno>
#include <new>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace app;
using testing_support::fixturePath;

// The six files of a save, given to the transaction and compared with the golden set in this
// order.
const QStringList kOutputFiles{QStringLiteral("Manifest.txt"), QStringLiteral("BL.txt"),   QStringLiteral("BLLine.txt"),
                               QStringLiteral("BLLinEqp.txt"), QStringLiteral("eqpt.txt"), QStringLiteral("Aso.txt")};

// Every entry of a folder, hidden ones and sub-folders included, with file contents.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // QMap keeps its keys sorted by UTF-16 code unit, so upper case sorts first: BLLinEqp.txt
    // comes before BLLine.txt, and eqpt.txt after Manifest.txt.
    QMap<QString, QByteArray> entries;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        QFile file(info.filePath());
        // A sub-folder is recorded as <dir> without its contents; a file that cannot be opened
        // records as empty and so compares equal to an empty file.
        entries.insert(info.fileName(), info.isDir()
                                            ? QByteArray("<dir>")
                                            : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
    }
    return entries;
}

// A model of its own, mapped from text: the controller's is not for changing from outside.
struct TextModel {
    // Maps its own segments with default-constructed ReferenceTables, so the records it gives do
    // not depend on the tables copied for the controller.
    explicit TextModel(const QString& text)
    {
        segments.leo_texto(text);
        // The segments are filled first; the mapping then fills bills, containers and header
        // through MappingTarget.
        mapCuscar(segments, ReferenceTables(), MappingTarget{bills, containers, header});
    }
    // The bills, containers and header, to bind by name.
    std::tuple<TConocimientos&, TContenedores&, Tmanifiesto&> parts() { return {bills, containers, header}; }

    Tsegmentos segments;
    TConocimientos bills;
    TContenedores containers;
    Tmanifiesto header;
};

// Each test starts with the reference tables and an empty import folder in the temporary folder,
// and a started controller whose input is the sample interchange.
class WriteTest : public testing_support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Tables first, because start loads them from the working folder.
        for (const char* name : {"ref_bultos.txt", "ref_cont.txt", "ref_puertos.txt"})
            ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("app/") + QString::fromUtf8(name)),
                                    path(QString::fromUtf8(name))));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("import")));
        m_import = path(QStringLiteral("import"));
        setImportFolder(m_import);
        // Set before start; the controller asks this opener for the folder after a successful
        // save, and the test records the path in m_opened.
        m_controller.setFolderOpener([this](const QString& folder) { m_opened.append(folder); });
        ASSERT_TRUE(m_controller.start());
        // The form points at the sample, so processSample can call process at once.
        m_controller.form().archivo = fixturePath(QStringLiteral("app/manifest.edi"));
    }

    static void setImportFolder(const QString& folder)
    {
        grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), folder);
    }

    // Processes the sample and fills the header box as a user would.
    void processSample()
    {
        // The streamed boxes show why a failed process failed.
        ASSERT_TRUE(m_controller.process()) << m_boxes.errors.join(u'\n').toStdString();
        FormValues& form = m_controller.form();
        // Form values the golden files expect; tipo 0 reaches the header as type 13, as the first
        // write test checks.
        form.tipo = 0;
        form.nro_ciep = QStringLiteral("AB12345");
        form.ultimo = QStringLiteral("BR SSZ");
        form.dep_destino = QString::fromUtf8("DEPÓSITO 1");
    }

    void expectGolden(const QString& set)
    {
        for (const QString& name : kOutputFiles) {
            SCOPED_TRACE(name.toStdString());
            // The golden file for a set is app/golden/<set>/<name>; the comparison is byte for
            // byte, so line ends and quoting count.
            QFile golden(fixturePath(QStringLiteral("app/golden/") + set + u'/' + name));
            ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
            QFile written(m_import + u'/' + name);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), golden.readAll());
        }
    }

    // A save of the six files in a child process that dies, as a kill leaves it, at the
    // occurrence-th step of that kind; without a step, once it has written its first file.
    void dieWhileSaving(std::optional<support::FolderTransaction::Step> step, int occurrence = 1) const
    {
        // fork gives the child its own copy of the test; the parent only waits for it and reads
        // its exit status.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            support::FolderTransaction dying(m_import, kOutputFiles);
            int calls = 0;
            // When step is empty, at never equals it, so the injector never exits and the child
            // dies after its first file instead.
            dying.setFaultInjector([&](support::FolderTransaction::Step at, const QString&) {
                // _exit ends the child at once, without running destructors, so the transaction
                // does no cleanup, as after a kill; status 0 marks the planned death.
                if (at == step && ++calls == occurrence)
                    _exit(0);
                return 0;
            });
            if (dying.begin()) {
                for (const QString& name : kOutputFiles) {
                    QFile file(dying.workPath(name));
                    if (file.open(QIODevice::WriteOnly))
                        file.write(step ? "new" : "part of a set");
                    file.close();
                    if (!step)
                        _exit(0);
                }
                (void)dying.commit();
            }
            // Reaching this line means no planned death came; status 5 makes the parent's check
            // fail.
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not die where it should";
    }

    testing_support::RecordingBoxes m_boxes;
    ConversionController m_controller;
    QString m_import;
    QStringList m_opened;
};

TEST_F(WriteTest, WritesTheSampleAsTheGoldenFiles)
{
    struct Case {
        const char* name;
        bool agrupar;
        QString set;
    };
    const Case cases[] = {{"lines as received", false, QStringLiteral("plain")},
                          {"lines grouped per bill", true, QStringLiteral("grouped")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        processSample();
        m_controller.form().agrupar = c.agrupar;
        // write takes the form's agrupar, so the same model gives the plain or the grouped set.
        ASSERT_TRUE(m_controller.write()) << m_boxes.errors.join(u'\n').toStdString();
        app::ModelReleaser::drain(); // the replaced files go on the releasing thread
        EXPECT_TRUE(m_boxes.errors.isEmpty());
        expectGolden(c.set);
        // Exactly the six outputs: the transaction's lock file and work folder are gone after a
        // successful save.
        EXPECT_EQ(snapshot(m_import).keys(), QStringList({QStringLiteral("Aso.txt"), QStringLiteral("BL.txt"),
                                                          QStringLiteral("BLLinEqp.txt"), QStringLiteral("BLLine.txt"),
                                                          QStringLiteral("Manifest.txt"), QStringLiteral("eqpt.txt")}))
            << "no temporary file is left";
        // A successful save hides the header box and hands the import folder to the opener once.
        EXPECT_FALSE(m_controller.form().manifVisible);
        EXPECT_EQ(m_opened, QStringList{m_import});
        // The form's tipo 0, set by processSample, is written into the header as type 13.
        EXPECT_EQ(m_controller.manifiesto()->tipo, QStringLiteral("13")) << "the header keeps the window's values";
    }
}

TEST_F(WriteTest, EmptiesTheFolderButKeepsReadOnlyFilesAndSubFolders)
{
    processSample();
    writeFile(QStringLiteral("import/old.txt"), "old");
    writeFile(QStringLiteral("import/locked.txt"), "locked");
    // On POSIX, removing a file needs write access only to its folder, so this file is kept by the
    // save itself, not by the system.
    QFile::setPermissions(path(QStringLiteral("import/locked.txt")), QFileDevice::ReadOwner);
    ASSERT_TRUE(QDir(m_import).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(m_controller.write());
    app::ModelReleaser::drain(); // the replaced files go on the releasing thread
    const QMap<QString, QByteArray> after = snapshot(m_import);
    EXPECT_FALSE(after.contains(QStringLiteral("old.txt")));
    EXPECT_TRUE(after.contains(QStringLiteral("locked.txt")));
    EXPECT_TRUE(after.contains(QStringLiteral("sub")));
    // Eight: the six outputs, locked.txt and sub; old.txt is the only entry removed.
    EXPECT_EQ(after.size(), 8);
}

TEST_F(WriteTest, AFailedSaveLeavesTheFolderAsItWasAndTheBoxVisible)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString namedInMessage;
    };
    const Case cases[] = {
        {"the import folder no longer exists", [this] { ASSERT_TRUE(QDir(m_import).removeRecursively()); },
         QStringLiteral("import")},
        {"the import folder is a file",
         [this] {
             ASSERT_TRUE(QDir(m_import).removeRecursively());
             writeFile(QStringLiteral("import"), "a file");
         },
         QStringLiteral("import")},
        {"a folder takes the name of an output file",
         [this] { ASSERT_TRUE(QDir(m_import).mkdir(QStringLiteral("BLLine.txt"))); },
         QStringLiteral("import/BLLine.txt")},
        {"a read-only file takes the name of an output file",
         [this] {
             writeFile(QStringLiteral("import/BL.txt"), "protected");
             QFile::setPermissions(path(QStringLiteral("import/BL.txt")), QFileDevice::ReadOwner);
         },
         QStringLiteral("import/BL.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processSample();
        // Each case starts from a new import folder holding old.txt; QFile::remove covers a case
        // that left a plain file named import.
        QDir(m_import).removeRecursively();
        QFile::remove(m_import);
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("import")));
        writeFile(QStringLiteral("import/old.txt"), "old");
        c.arrange();
        const QMap<QString, QByteArray> before = snapshot(m_import);
        m_boxes.errors.clear();
        m_opened.clear();

        EXPECT_FALSE(m_controller.write());
        ASSERT_EQ(m_boxes.errors.size(), 1);
        // The box names the path that blocked the save, resolved under the working folder.
        EXPECT_TRUE(m_boxes.errors.first().contains(path(c.namedInMessage))) << m_boxes.errors.first().toStdString();
        EXPECT_EQ(snapshot(m_import), before);
        EXPECT_TRUE(m_controller.form().manifVisible);
        EXPECT_TRUE(m_opened.isEmpty());
        // Gives BL.txt back its owner write bit, whichever case made it, so a read-only file does
        // not carry into the next case.
        QFile::setPermissions(path(QStringLiteral("import/BL.txt")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(WriteTest, AFolderOrFileThatCannotTakeTheSaveIsNamedWithWhyAndWhereItIs)
{
    struct Case {
        const char* name;
        QString folder;                // as TALVEN.INI gives it
        std::function<void()> arrange; // in the working folder
        QString box;
    };
    const QString gone = path(QStringLiteral("gone"));
    // Boxes quote the folder as configured, then give the path resolved against the working
    // folder.
    const QString notSaved = QStringLiteral("No se puede grabar en el directorio de importacion \"imp\": ");
    const Case cases[] = {
        {"a relative folder that does not exist", QStringLiteral("imp"), [] {},
         notSaved + QStringLiteral("el directorio \"%1\" no existe").arg(path(QStringLiteral("imp")))},
        {"a relative folder that is a file", QStringLiteral("imp"),
         [this] { writeFile(QStringLiteral("imp"), "a file"); },
         notSaved + QStringLiteral("\"%1\" no es un directorio").arg(path(QStringLiteral("imp")))},
        {"a folder that is a link to nothing", QStringLiteral("imp"),
         [this, gone] { ASSERT_TRUE(QFile::link(gone, path(QStringLiteral("imp")))); },
         notSaved + QStringLiteral("\"%1\" es un enlace a \"%2\", que no existe").arg(path(QStringLiteral("imp")), gone)},
        {"a folder that is a link to itself", QStringLiteral("imp"),
         [this] { ASSERT_TRUE(QFile::link(path(QStringLiteral("imp")), path(QStringLiteral("imp")))); },
         notSaved + QStringLiteral("\"%1\": %2").arg(path(QStringLiteral("imp")), qt_error_string(ELOOP))},
        {"an output file that is a link to nothing", path(QStringLiteral("import")),
         [this, gone] { ASSERT_TRUE(QFile::link(gone, path(QStringLiteral("import/BL.txt")))); },
         QStringLiteral("No se puede crear el archivo \"%1\": es un enlace a \"%2\", que no existe")
             .arg(path(QStringLiteral("import/BL.txt")), gone)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // arrange runs before the folder is set and the sample processed, so the save meets what
        // it made.
        c.arrange();
        setImportFolder(c.folder);
        processSample();
        const QMap<QString, QByteArray> before = snapshot(m_dir.path());
        const QMap<QString, QByteArray> importBefore = snapshot(m_import);
        m_boxes.errors.clear();

        EXPECT_FALSE(m_controller.write());
        EXPECT_EQ(m_boxes.errors, QStringList{c.box});
        // The working folder is unchanged as well: the save creates no folder named imp, nor any
        // other entry.
        EXPECT_EQ(snapshot(m_dir.path()), before);
        EXPECT_EQ(snapshot(m_import), importBefore);
        EXPECT_TRUE(m_controller.form().manifVisible);
        // Removes whatever the case made, link or file, so the next case starts without it.
        QFile::remove(path(QStringLiteral("imp")));
        QFile::remove(path(QStringLiteral("import/BL.txt")));
    }

    // A folder nobody may write into, whatever the mode bits say to the superuser.
    setImportFolder(m_import);
    processSample();
    // Setting the attribute needs rights or a filesystem the test may not have.
    if (!testing_support::setImmutable(m_import, true))
        GTEST_SKIP() << "the filesystem or the user's rights refuse the immutable attribute";
    // The guard clears the attribute however the test ends, so the temporary folder can still be
    // removed.
    const auto release = qScopeGuard([this] { testing_support::setImmutable(m_import, false); });
    m_boxes.errors.clear();
    EXPECT_FALSE(m_controller.write());
    EXPECT_EQ(m_boxes.errors,
              QStringList{QStringLiteral("No se puede grabar en el directorio de importacion \"%1\": "
                                         "no se puede escribir en \"%1\": %2")
                              .arg(m_import, qt_error_string(EPERM))});
}

TEST_F(WriteTest, ARefusedFolderStopsTheSaveAfterItsBox)
{
    struct Case {
        const char* name;
        QString folder;
    };
    const Case cases[] = {{"the filesystem root", QStringLiteral("/")},
                          {"a two-character folder", QStringLiteral("ab")}};
    // ab is made under the working folder, so the relative name exists and the refusal is not
    // about a missing folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("ab")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setImportFolder(c.folder);
        // process succeeds: the folder is refused only when write would clear it.
        ASSERT_TRUE(m_controller.process());
        m_boxes.errors.clear();
        // For / this lists the root's entries; the check is that none of them changed.
        const QMap<QString, QByteArray> before = snapshot(c.folder);
        EXPECT_FALSE(m_controller.write());
        ASSERT_EQ(m_boxes.errors.size(), 1);
        EXPECT_TRUE(
            m_boxes.errors.first().startsWith(QStringLiteral("Se intento limpiar un directorio no configurado")));
        EXPECT_EQ(snapshot(c.folder), before);
        EXPECT_TRUE(m_controller.form().manifVisible);
    }
}

TEST_F(WriteTest, AFolderWhoseEmptyingWouldDeleteWhatTheProgramReadsIsRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* name;
        std::function<QString()> arrange; // gives the import folder
        QString reason;                   // after the folder's quoted path; empty: the save goes ahead
    };
    // The guard puts HOME back when the test ends, and each case does it again, so pointing HOME
    // at the import folder affects only that case.
    const QString home = qEnvironmentVariable("HOME");
    const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", QFile::encodeName(home)); });
    const Case cases[] = {
        {"the user's home folder",
         [this] {
             qputenv("HOME", QFile::encodeName(m_import));
             return m_import;
         },
         QStringLiteral("es el directorio personal del usuario")},
        {"the folder of the interchange",
         [this] {
             QFile::copy(fixturePath(QStringLiteral("app/manifest.edi")), path(QStringLiteral("import/m.edi")));
             m_controller.form().archivo = path(QStringLiteral("import/m.edi"));
             return m_import;
         },
         QStringLiteral("contiene el archivo EDI \"%1\"").arg(path(QStringLiteral("import/m.edi")))},
        {"a folder reaching the interchange through a link",
         [this] {
             QFile::link(fixturePath(QStringLiteral("app/manifest.edi")), path(QStringLiteral("import/m.edi")));
             m_controller.form().archivo = path(QStringLiteral("import/m.edi"));
             return m_import;
         },
         QStringLiteral("contiene el archivo EDI \"%1\"").arg(path(QStringLiteral("import/m.edi")))},
        {"the folder of the settings store", [this] { return path(QStringLiteral(".registry")); },
         QStringLiteral("contiene el registro de configuracion \"%1\"").arg(path(QStringLiteral(".registry/HKCU.reg")))},
        {"the system folder holding TALVEN.INI",
         [this] {
             writeFile(QStringLiteral(".system/TALVEN.INI"), "[VAN]\r\n");
             return path(QStringLiteral(".system"));
         },
         QStringLiteral("contiene el archivo de configuracion \"%1\"").arg(path(QStringLiteral(".system/TALVEN.INI")))},
        {"the working folder with the reference tables", [this] { return m_dir.path(); },
         QStringLiteral("contiene la tabla de referencia \"%1\"").arg(path(QStringLiteral("ref_bultos.txt")))},
        {"the same folder by another spelling", [this] { return path(QStringLiteral("import/..")); },
         QStringLiteral("contiene la tabla de referencia \"%1\"").arg(path(QStringLiteral("ref_bultos.txt")))},
        {"a folder whose sub-folder holds the interchange",
         [this] {
             QDir(m_import).mkdir(QStringLiteral("in"));
             QFile::copy(fixturePath(QStringLiteral("app/manifest.edi")), path(QStringLiteral("import/in/m.edi")));
             m_controller.form().archivo = path(QStringLiteral("import/in/m.edi"));
             return m_import;
         },
         QString()},
    };
    // The box quotes the folder as configured: with import/.. it shows that spelling, though the
    // table that refuses it is in the working folder. In the last case the interchange sits one
    // level down; the save does not clear sub-folders, so the save goes ahead and the file is
    // still there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the sample as input; the cases about the interchange then point
        // archivo into the folder.
        m_controller.form().archivo = fixturePath(QStringLiteral("app/manifest.edi"));
        // arrange runs before setImportFolder and processSample, so the copied or linked
        // interchange is the one converted.
        const QString folder = c.arrange();
        setImportFolder(folder);
        processSample();
        m_boxes.errors.clear();
        const QMap<QString, QByteArray> before = snapshot(folder);

        // write succeeds only where the case gives no reason.
        EXPECT_EQ(m_controller.write(), c.reason.isEmpty());
        app::ModelReleaser::drain(); // the replaced files go on the releasing thread
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(m_boxes.errors.isEmpty());
            EXPECT_TRUE(QFile::exists(m_controller.form().archivo));
        } else {
            EXPECT_EQ(m_boxes.errors,
                      QStringList{QStringLiteral("No se puede grabar en el directorio de importacion \"%1\": %2")
                                      .arg(folder, c.reason)});
            EXPECT_EQ(snapshot(folder), before);
            EXPECT_TRUE(m_controller.form().manifVisible);
        }
        qputenv("HOME", QFile::encodeName(home));
        // Removes the copy or link, so the next case starts without an interchange in the import
        // folder.
        QFile::remove(path(QStringLiteral("import/m.edi")));
    }
}

TEST_F(WriteTest, AnImmutableOldFileStopsTheSaveWithTheFolderAsItWas)
{
    processSample();
    // A first save creates the BL.txt that is then made immutable.
    ASSERT_TRUE(m_controller.write());
    app::ModelReleaser::drain(); // the replaced files go on the releasing thread
    writeFile(QStringLiteral("import/notes.txt"), "notes");
    const QString blocked = path(QStringLiteral("import/BL.txt"));
    if (!testing_support::setImmutable(blocked, true))
        GTEST_SKIP() << "the filesystem or the user's rights refuse the immutable attribute";
    const auto release = qScopeGuard([&blocked] { testing_support::setImmutable(blocked, false); });
    const QMap<QString, QByteArray> before = snapshot(m_import);

    processSample();
    // A different nro_ciep, so the new set would differ from the saved one.
    m_controller.form().nro_ciep = QStringLiteral("999999");
    m_boxes.errors.clear();
    EXPECT_FALSE(m_controller.write());
    // The save fails on removing the old file and reports the system's EPERM text; the old set and
    // notes.txt remain.
    EXPECT_EQ(m_boxes.errors, QStringList{QStringLiteral("No se puede borrar el archivo \"%1\": %2")
                                              .arg(blocked, qt_error_string(EPERM))});
    EXPECT_EQ(snapshot(m_import), before);
    EXPECT_TRUE(m_controller.form().manifVisible);
}

TEST_F(WriteTest, TheProgramsStartMendsASaveThatDiedInTheImportFolder)
{
    processSample();
    ASSERT_TRUE(m_controller.write());
    app::ModelReleaser::drain();
    // The six files the later start must give back.
    const QMap<QString, QByteArray> saved = snapshot(m_import);

    // A save killed half-way through moving its new files in: a mix of two sets is visible.
    dieWhileSaving(support::FolderTransaction::Step::MoveIn, 3);
    const QMap<QString, QByteArray> killed = snapshot(m_import);
    ASSERT_NE(killed, saved);

    {
        // While another save holds the folder, what it holds is that save's.
        QLockFile other(m_import + u'/' + support::FolderTransaction::lockFileName());
        // tryLock(0) does not wait; the lock file in the import folder is what each save and start
        // look for.
        ASSERT_TRUE(other.tryLock(0));
        const QMap<QString, QByteArray> locked = snapshot(m_import);
        // A start while another holder has the lock must not mend the folder.
        ConversionController starting;
        EXPECT_TRUE(starting.start());
        EXPECT_EQ(snapshot(m_import), locked);
    }
    // The lock was released when other left its scope, so this start may mend the folder.
    ConversionController starting;
    EXPECT_TRUE(starting.start());
    EXPECT_EQ(snapshot(m_import), saved) << "the six files the dead save was replacing, and nothing hidden";
    EXPECT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();
}

TEST_F(WriteTest, ASaveWaitsForAnotherInTheSameFolderThenGivesUpWithNothingChanged)
{
    processSample();
    writeFile(QStringLiteral("import/old.txt"), "old");
    // A lock held as another save would hold it.
    QLockFile other(m_import + u'/' + support::FolderTransaction::lockFileName());
    ASSERT_TRUE(other.tryLock(0));
    const QMap<QString, QByteArray> before = snapshot(m_import);

    // The box comes after write gives up on the held lock; nothing in the folder has moved.
    EXPECT_FALSE(m_controller.write());
    EXPECT_EQ(m_boxes.errors, QStringList{QStringLiteral("No se puede grabar en el directorio de importacion "
                                                         "\"%1\": otra grabacion lo esta usando")
                                              .arg(m_import)});
    EXPECT_EQ(snapshot(m_import), before);
    EXPECT_TRUE(m_controller.form().manifVisible);

    // Once the lock is free, the same model saves to the golden set.
    other.unlock();
    m_boxes.errors.clear();
    ASSERT_TRUE(m_controller.write());
    app::ModelReleaser::drain(); // the replaced files go on the releasing thread
    expectGolden(QStringLiteral("plain"));
}

TEST_F(WriteTest, ASaveClearsWhatADeadSaveLeftInTheFolder)
{
    processSample();
    // A save that died while writing: a work folder with part of a set.
    dieWhileSaving(std::nullopt);
    // The dead save left only these two entries; no output file was moved in.
    ASSERT_EQ(snapshot(m_import).size(), 2) << "its lock file and its hidden folder";
    // A new save clears the dead save's lock file and work folder before doing its own work.
    ASSERT_TRUE(m_controller.write());
    app::ModelReleaser::drain(); // the replaced files go on the releasing thread
    expectGolden(QStringLiteral("plain"));
    // Six: only the outputs remain.
    EXPECT_EQ(snapshot(m_import).size(), 6);
}

TEST_F(WriteTest, AWriteThatFailsMidwayLeavesNothingBehindAndASecondSaveWritesEachRecordOnce)
{
    processSample();
    writeFile(QStringLiteral("import/old.txt"), "old");
    const QMap<QString, QByteArray> before = snapshot(m_import);

    enum class Fault { Device, Create, FullDisk };
    struct Case {
        const char* name;
        QString failingFile;
        Fault fault;
        QString message; // the whole box after the file's path
    };
    const Case cases[] = {
        {"a device that fails while writing", QStringLiteral("BLLine.txt"), Fault::Device,
         QStringLiteral("No se puede escribir el archivo")},
        {"a file that cannot be created", QStringLiteral("Aso.txt"), Fault::Create,
         QStringLiteral("No se puede crear el archivo")},
        // The reason is the system's, read before the file is closed.
        {"a full disk", QStringLiteral("BL.txt"), Fault::FullDisk,
         QStringLiteral("No se puede escribir el archivo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        // Called for each output path; every file except the failing one is opened as a plain
        // QFile.
        const FileCreator failing = [&c](const QString& path, QString& error) -> std::unique_ptr<QIODevice> {
            if (!path.endsWith(u'/' + c.failingFile)) {
                auto file = std::make_unique<QFile>(path);
                EXPECT_TRUE(file->open(QIODevice::WriteOnly));
                return file;
            }
            switch (c.fault) {
            case Fault::Create:
                // A null device with an error text means the file could not be created; the text
                // is the reason shown in the box.
                error = QStringLiteral("denied");
                return nullptr;
            case Fault::Device:
                return std::make_unique<testing_support::FailingDevice>(10);
            case Fault::FullDisk: {
                // /dev/full opens for writing, but every write to it fails with ENOSPC.
                auto full = std::make_unique<QFile>(QStringLiteral("/dev/full"));
                // Unbuffered, as a large file is written: the write itself fails.
                EXPECT_TRUE(full->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                return full;
            }
            }
            return nullptr;
        };
        // A one-bill model apart from the controller's, so the controller's later write still
        // saves the full sample.
        TextModel model(QStringLiteral("RFF+BM:B1'\nGID+1+1:CT'\nRFF+EP:D1'"));
        auto [bills, containers, header] = model.parts();
        // Called directly so the creator can be passed; a failure gives one box and returns false.
        EXPECT_FALSE(grabarArchivos(WriterInput{m_controller.form(), m_import, header, containers, bills}, failing));
        ASSERT_EQ(m_boxes.errors.size(), 1);
        // The box begins with its message and the failing file's full path in quotes.
        EXPECT_TRUE(
            m_boxes.errors.first().startsWith(c.message + QStringLiteral(" \"") + m_import + u'/' + c.failingFile))
            << m_boxes.errors.first().toStdString();
        if (c.fault == Fault::FullDisk) {
            EXPECT_TRUE(m_boxes.errors.first().endsWith(QStringLiteral("\": ") + qt_error_string(ENOSPC)))
                << m_boxes.errors.first().toStdString();
        }
        // Nothing of the failed attempt is left, and old.txt is still there.
        EXPECT_EQ(snapshot(m_import), before);
    }

    m_boxes.errors.clear();
    ASSERT_TRUE(m_controller.write());
    app::ModelReleaser::drain(); // the replaced files go on the releasing thread
    // One CRLF per bill: no record is written twice after the failed attempts.
    EXPECT_EQ(readFile(QStringLiteral("import/BL.txt")).count("\r\n"), m_controller.conocimientos().count());
    expectGolden(QStringLiteral("plain"));
}

TEST_F(WriteTest, WhatWritingAPieceRaisesReachesTheCallerWithTheFolderAsItWas)
{
    writeFile(QStringLiteral("import/old.txt"), "old");
    const QMap<QString, QByteArray> before = snapshot(m_import);
    // A device of the caller's that raises, as a write short of memory would: the pieces of a file
    // are written on whichever rendering thread finishes them.
    class RaisingDevice : public QIODevice {
    public:
        // Opened in the constructor, so the writer gets an open device.
        RaisingDevice() { open(QIODevice::WriteOnly); }

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        // Every write throws, as a write short of memory would.
        qint64 writeData(const char*, qint64) override { throw std::bad_alloc(); }
    };
    const FileCreator raising = [](const QString& path, QString&) -> std::unique_ptr<QIODevice> {
        if (path.endsWith(u"/BLLine.txt"))
            return std::make_unique<RaisingDevice>();
        auto file = std::make_unique<QFile>(path);
        EXPECT_TRUE(file->open(QIODevice::WriteOnly));
        return file;
    };
    TextModel model(QStringLiteral("RFF+BM:B1'\nGID+1+1:CT'\nRFF+EP:D1'"));
    auto [bills, containers, header] = model.parts();
    // The exception leaves grabarArchivos as it was thrown, not as a box and a false return.
    EXPECT_THROW((void)grabarArchivos(WriterInput{m_controller.form(), m_import, header, containers, bills}, raising),
                 std::bad_alloc);
    // Even after the exception the folder, old.txt included, is as it was.
    EXPECT_EQ(snapshot(m_import), before);
}

TEST_F(WriteTest, AGroupedSaveThatFailsKeepsTheLinesAsReadForTheNextTry)
{
    struct Case {
        const char* name;
        QString failingFile; // empty: nothing fails
        int linesAfter;
    };
    const Case cases[] = {
        {"a file that cannot be created", QStringLiteral("Manifest.txt"), 2},
        {"a full disk while writing the lines", QStringLiteral("BLLine.txt"), 2},
        {"a save that succeeds keeps the grouping", QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        // B1 has goods items 1 and 2, with package types CT and BX and documents D1 and D2; a
        // grouped save merges them into one line.
        TextModel model(QStringLiteral("RFF+BM:B1'\nGID+1+2:CT'\nRFF+EP:D1'\nGID+2+3:BX'\nRFF+EP:D2'"));
        auto [bills, containers, header] = model.parts();
        FormValues form;
        form.agrupar = true;
        const FileCreator failing = [&c](const QString& path, QString& error) -> std::unique_ptr<QIODevice> {
            // For BLLine.txt the creator gives a device that fails while writing; for
            // Manifest.txt, a creation failure with the reason denied.
            if (!c.failingFile.isEmpty() && path.endsWith(u'/' + c.failingFile)) {
                if (c.failingFile == u"BLLine.txt")
                    return std::make_unique<testing_support::FailingDevice>(0);
                error = QStringLiteral("denied");
                return nullptr;
            }
            auto file = std::make_unique<QFile>(path);
            EXPECT_TRUE(file->open(QIODevice::WriteOnly));
            return file;
        };
        EXPECT_EQ(grabarArchivos(WriterInput{form, m_import, header, containers, bills}, failing),
                  c.failingFile.isEmpty());
        const TLineas& kept = bills.get_item(0).Lineas;
        // A failed grouped save leaves both lines as read; a successful one leaves one, so
        // grouping changes the model itself.
        ASSERT_EQ(kept.count(), c.linesAfter);
        if (c.failingFile.isEmpty())
            continue;
        // The second line is still its own: package type BX and document D2.
        EXPECT_EQ(kept.get_item(1).tipo_bulto, QStringLiteral("BX"));
        EXPECT_EQ(kept.get_item(1).Asociaciones.get_item(0).numeroDua, QStringLiteral("D2"));

        // The user tries again without grouping: every line and document as read.
        form.agrupar = false;
        ASSERT_TRUE(grabarArchivos(WriterInput{form, m_import, header, containers, bills}));
        app::ModelReleaser::drain(); // the replaced files go on the releasing thread
        // Two CRLFs, one per line as read, with each line's document in Aso.txt.
        EXPECT_EQ(readFile(QStringLiteral("import/BLLine.txt")).count("\r\n"), 2);
        EXPECT_EQ(readFile(QStringLiteral("import/Aso.txt")),
                  QByteArray("\"000000\",\"B1\",\"1\",\"D1\"\r\n\"000000\",\"B1\",\"2\",\"D2\"\r\n"));
    }
}

TEST_F(WriteTest, AManifestOfManyBillsIsSavedPieceByPieceAsItRendersWhole)
{
    // Enough bills and containers that every file is rendered in many pieces on several threads:
    // they must come out whole, in order, as the one-go rendering gives them.
    QString text;
    // 1,500 bills with two containers each give the 3,000 containers checked below; bill b has 1 +
    // b % 4 lines, so bill 5 has two.
    for (int b = 0; b < 1500; ++b) {
        text += QStringLiteral("CNI+%1+BL%1'\n").arg(b);
        for (int c = 0; c < 2; ++c)
            text += QStringLiteral("EQD+CN+ABCU%1%2+22G1'\nSEL+S%1-%2'\n").arg(b, 6, 10, QLatin1Char('0')).arg(c);
        for (int l = 1; l <= 1 + b % 4; ++l) {
            text += QStringLiteral("GID+%1+%2:BX'\nFTX+AAA+++GOODS %3 %1'\nRFF+EP:D%3-%1'\n").arg(l).arg(b + l).arg(b);
            // Line l's share names container l % 2 of its bill, so the lines alternate between the
            // two containers.
            text += QStringLiteral("SGP+ABCU%1%2+%3'\n").arg(b, 6, 10, QLatin1Char('0')).arg(l % 2).arg(l);
        }
    }
    TextModel model(text);
    auto [bills, containers, header] = model.parts();
    ASSERT_EQ(bills.count(), 1500);
    ASSERT_EQ(containers.count(), 3000);
    FormValues form;
    form.nro_ciep = QStringLiteral("AB1234");
    ASSERT_TRUE(grabarArchivos(WriterInput{form, m_import, header, containers, bills}));
    app::ModelReleaser::drain(); // the replaced files go on the releasing thread
    OutputLines whole;
    // The rendering of the whole model at once is the reference; each file written piece by piece
    // must match its bytes exactly.
    renderFlatFiles(WriterInput{form, m_import, header, containers, bills}, whole);
    const std::pair<const char*, const FlatFileLines*> files[] = {
        {"Manifest.txt", &whole.lManifiesto}, {"eqpt.txt", &whole.lcontenedores}, {"Aso.txt", &whole.lasociaciones},
        {"BL.txt", &whole.lconocimientos},    {"BLLine.txt", &whole.llineas},     {"BLLinEqp.txt", &whole.llineasCont},
    };
    for (const auto& [name, lines] : files) {
        SCOPED_TRACE(name);
        // Each file has content, so two empty renderings cannot pass as equal.
        EXPECT_GT(lines->size(), 0);
        EXPECT_EQ(readFile(QStringLiteral("import/") + QString::fromUtf8(name)), lines->bytes());
    }
}

TEST_F(WriteTest, OddInputGivesAModelAndFilesWithoutNonNumbers)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* eqpt;
    };
    const Case cases[] = {
        // A message header first: a file with nothing of a manifest is refused before it is mapped.
        {"binary bytes", "UNH+1'\n" + QByteArray("\x00\xff\x01'+:|\"\r\x81\x9d", 12), ""},
        {"unbalanced quotes", "RFF+BM:\"B1'\nGID+1+\"3'\n\"\"\"'''", ""},
        {"a run of terminators and separators",
         "UNH+1'\n" + QByteArray(5000, '\'') + QByteArray(5000, '+') + QByteArray(5000, '|'), ""},
        {"UTF-16 with an odd byte count", QByteArray("\xff\xfeR\0F\0F\0+\0B\0M\0:\0X\0'", 19), ""},
        {"weights too large to add", "EQD+CN+ABCU1234567'\nMEA+WT+G+KGM:1e308'\nMEA+WT+T+KGM:1e308'",
         "\"000000\",\"ABCU-123456-7\",\"\",\"5\",\"HH\",\"KGM\",\"0.000\",\"\",\"\",\"\"\r\n"},
        {"a weight beyond a double", "EQD+CN+ABCU1234567'\nMEA+WT+G+KGM:1e999'",
         "\"000000\",\"ABCU-123456-7\",\"\",\"5\",\"HH\",\"KGM\",\"0.000\",\"\",\"\",\"\"\r\n"},
        {"a goods item number below 32 bits", "RFF+BM:B'\nGID+-99999999999999999999+1'", ""},
    };
    // Each input must still convert and save without a box. eqpt.txt holds a record only where an
    // EQD gave a container, and in both weight cases the written weight is 0.000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        writeFile(QStringLiteral("odd.edi"), c.bytes);
        m_controller.form().archivo = path(QStringLiteral("odd.edi"));
        ASSERT_TRUE(m_controller.process());
        // Cleared for each case, so the records do not depend on what an earlier case left in the
        // form.
        m_controller.form().nro_ciep.clear();
        ASSERT_TRUE(m_controller.write()) << m_boxes.errors.join(u'\n').toStdString();
        app::ModelReleaser::drain(); // the replaced files go on the releasing thread
        EXPECT_TRUE(m_boxes.errors.isEmpty());
        EXPECT_EQ(readFile(QStringLiteral("import/eqpt.txt")), QByteArray(c.eqpt));
        for (const QString& name : kOutputFiles) {
            const QByteArray written = readFile(QStringLiteral("import/") + name);
            // Looks for the texts a printed infinity or not-a-number would leave, in each of the
            // six files.
            EXPECT_FALSE(written.contains("inf") || written.contains("nan")) << name.toStdString();
        }
    }
}

// The bytes of a file holding text after a byte-order mark of the encoding named.
enum class Mark { Utf8, Utf16LittleEndian, Utf16BigEndian };
// For UTF-16 each code unit is split into a high and a low byte, low first for little-endian: R
// (0x0052) gives 0x52 then 0x00, and big-endian gives 0x00 then 0x52.
QByteArray markedFile(Mark mark, QStringView text)
{
    if (mark == Mark::Utf8)
        return "\xEF\xBB\xBF" + text.toUtf8();
    QByteArray bytes = mark == Mark::Utf16LittleEndian ? "\xFF\xFE" : "\xFE\xFF";
    // Units are copied one by one with no check, so a lone surrogate in the text reaches the file
    // as it is.
    for (const QChar unit : text) {
        const char high = char(unit.unicode() >> 8);
        const char low = char(unit.unicode() & 0xFF);
        bytes.append(mark == Mark::Utf16LittleEndian ? low : high).append(mark == Mark::Utf16LittleEndian ? high : low);
    }
    return bytes;
}

TEST_F(WriteTest, AMarkedFileKeepsEveryCharacterUntilTheFilesAreWritten)
{
    // Keys that differ only in a character Windows-1252 lacks stay apart, and cuts count UTF-16
    // units (a character beyond the Basic Multilingual Plane is two); only the files have "?".
    struct Case {
        const char* name;
        Mark mark;
        const char16_t* text;
        bool agrupar;
        const char* file;
        QByteArray written;
    };
    // The tail shared by the BLLine.txt records of the cases below.
    const char* const line = "\"0.000\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"0.000\"\r\n";
    const Case cases[] = {
        {"two bills", Mark::Utf8, u"RFF+BM:\u0416'\nGID+1+5'\nRFF+BM:\u0428'\nGID+1+7'", false, "BLLine.txt",
         QByteArray("\"000000\",\"?\",\"1\",\"5.000\",\"\",\"\",") + line +
             "\"000000\",\"?\",\"1\",\"7.000\",\"\",\"\"," + line},
        {"a tare on the container its share names", Mark::Utf8,
         u"EQD+CN+\u0416BCU1234567'\nEQD+CN+\u0428BCU1234567'\nSGP+\u0416BCU1234567+1'\nMEA+WT+T+KGM:9'", false,
         "eqpt.txt",
         "\"000000\",\"?BCU-123456-7\",\"\",\"5\",\"HH\",\"\",\"9.000\",\"\",\"\",\"\"\r\n"
         "\"000000\",\"?BCU-123456-7\",\"\",\"5\",\"HH\",\"\",\"0.000\",\"\",\"\",\"\"\r\n"},
        {"a container number cut by units", Mark::Utf8, u"EQD+CN+\U0001F600BCDEFGHIJK'", false, "eqpt.txt",
         "\"000000\",\"?BC-DEFGHI-J\",\"\",\"5\",\"HH\",\"\",\"0.000\",\"\",\"\",\"\"\r\n"},
        {"a cut between the halves of a pair", Mark::Utf8, u"EQD+CN+ABC\U0001F600DEFGHIJ'", false, "eqpt.txt",
         "\"000000\",\"ABC?-?DEFGH-I\",\"\",\"5\",\"HH\",\"\",\"0.000\",\"\",\"\",\"\"\r\n"},
        {"a port cut by units", Mark::Utf8, u"RFF+BM:B1'\nLOC+9+\U0001F600ABCD'", false, "BL.txt",
         "\"000000\",\"B1\",\"1\",\"\",\"\",\"? ABC\",\"\",\"\",\"\",\"CC\","
         "\"\",\"\",\"B1\",\"\",0,\"\",\"\",0,\"\",0,\"\",\"\",\"\"\r\n"},
        {"two documents of a line", Mark::Utf8, u"RFF+BM:B1'\nGID+1+5'\nRFF+EP:\u0416'\nRFF+EP:\u0428'", false,
         "Aso.txt", "\"000000\",\"B1\",\"1\",\"?\"\r\n\"000000\",\"B1\",\"1\",\"?\"\r\n"},
        {"two package types", Mark::Utf8, u"RFF+BM:B1'\nGID+1+5:\u015F'\nGID+2+5:\u011F'", true, "BLLine.txt",
         QByteArray("\"000000\",\"B1\",\"1\",\"10.000\",\"PKG\",\"\",") + line},
        {"one package type in either case", Mark::Utf8, u"RFF+BM:B1'\nGID+1+5:\u015F'\nGID+2+5:\u015E'", true,
         "BLLine.txt", QByteArray("\"000000\",\"B1\",\"1\",\"10.000\",\"?\",\"\",") + line},
        {"UTF-16: a container number cut by units", Mark::Utf16LittleEndian, u"EQD+CN+\U0001F600BCDEFGHIJK'", false,
         "eqpt.txt", "\"000000\",\"?BC-DEFGHI-J\",\"\",\"5\",\"HH\",\"\",\"0.000\",\"\",\"\",\"\"\r\n"},
        {"UTF-16: bills numbered by lone surrogates", Mark::Utf16BigEndian,
         u"RFF+BM:\xD800X'\nGID+1+5'\nRFF+BM:\xDC00X'\nGID+1+7'", false, "BLLine.txt",
         QByteArray("\"000000\",\"?X\",\"1\",\"5.000\",\"\",\"\",") + line +
             "\"000000\",\"?X\",\"1\",\"7.000\",\"\",\"\"," + line},
    };
    // In the container cases the number is cut by UTF-16 units: the character outside the Basic
    // Multilingual Plane is two, and when the cut falls between them each half prints as its own
    // ?. Grouped lines with different package types are written as PKG; types that differ only in
    // case count as one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("marked.edi"), markedFile(c.mark, QStringView(c.text)));
        m_controller.form().archivo = path(QStringLiteral("marked.edi"));
        ASSERT_TRUE(m_controller.process()) << m_boxes.errors.join(u'\n').toStdString();
        m_controller.form().nro_ciep.clear();
        // Grouping per case, so only the package-type cases merge lines.
        m_controller.form().agrupar = c.agrupar;
        ASSERT_TRUE(m_controller.write()) << m_boxes.errors.join(u'\n').toStdString();
        app::ModelReleaser::drain(); // the replaced files go on the releasing thread
        EXPECT_EQ(readFile(QStringLiteral("import/") + QString::fromUtf8(c.file)), c.written);
    }
}

TEST_F(WriteTest, TheHeaderOfAMarkedFileShowsItsCharacters)
{
    writeFile(QStringLiteral("marked.edi"),
              markedFile(Mark::Utf8, u"TDT+20+V1+1+++++C1:X:\u0416EMCHUG \U0001F600'\nLOC+9+\U0001F600ABCD'"));
    m_controller.form().archivo = path(QStringLiteral("marked.edi"));
    ASSERT_TRUE(m_controller.process()) << m_boxes.errors.join(u'\n').toStdString();
    // The form keeps every character; only Manifest.txt replaces them with ?.
    EXPECT_EQ(m_controller.form().nombre, QString::fromUtf16(u"\u0416EMCHUG \U0001F600"));
    // The port is cut by units as well: LOC+9+ with a two-unit character and ABCD gives those two
    // units, a space, then ABC, as ARBUE gives AR BUE.
    EXPECT_EQ(m_controller.form().embarque, QString::fromUtf16(u"\U0001F600 ABC"));
    m_controller.form().nro_ciep.clear();
    ASSERT_TRUE(m_controller.write()) << m_boxes.errors.join(u'\n').toStdString();
    app::ModelReleaser::drain();
    EXPECT_EQ(readFile(QStringLiteral("import/Manifest.txt")),
              QByteArray("\"000000\",\"20\",\"?EMCHUG ?\",\"C1\",\"\",\"? ABC\",\"\",\"\",\"0\",\"\"\r\n"));
}

} // namespace

TEST_F(WriteTest, TheSavedFilesAndTheModelStayWhateverTheNextConversionDoes)
{
    struct Case {
        const char* name;
        QString input;
        bool converts;
    };
    // Reading the memory file of a process at offset 0 fails, even for root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path(QStringLiteral("bad.edi"))));
    const Case cases[] = {
        {"a missing input file", path(QStringLiteral("missing.edi")), false},
        {"an unreadable file", path(QStringLiteral("bad.edi")), false},
        {"a new conversion", fixturePath(QStringLiteral("app/manifest.edi")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first saves the sample, giving the folder and the bill count to compare
        // against.
        m_controller.form().archivo = fixturePath(QStringLiteral("app/manifest.edi"));
        processSample();
        ASSERT_TRUE(m_controller.write());
        app::ModelReleaser::drain(); // the replaced files go on the releasing thread
        const int bills = m_controller.conocimientos().count();
        const QMap<QString, QByteArray> saved = snapshot(m_import);
        ASSERT_EQ(saved.value(QStringLiteral("BL.txt")).count("\r\n"), bills);

        // A second process with the case's input; only the third converts, and it reads the same
        // sample, so the bill count matches in every case.
        m_controller.form().archivo = c.input;
        EXPECT_EQ(m_controller.process(), c.converts);
        EXPECT_EQ(snapshot(m_import), saved) << "only a save changes the import folder";
        EXPECT_EQ(m_controller.conocimientos().count(), bills);
    }
}

// Times one conversion the way the window runs it: the controller's process operation ("Procesar")
// and its write operation ("Grabar Archivo") on one interchange, into an import folder of the
// caller's choosing, whose files the write replaces as always.
//
//   bench_convert --input FILE --import FOLDER --once [--grouping off|on] [--label TEXT]
//   bench_convert --input FILE --import FOLDER [--grouping off|on] [--repeat N] [--label TEXT]
//   bench_convert --input FILE --import FOLDER --memory      resident memory after each phase
//   ... --tables FOLDER       the reference tables (ref_*.txt) of FOLDER are the working folder's
//   ... --registry STORE      a copy of STORE is the private settings store (a large
//                             store of a user's settings costs what its reads and writes cost)
//
// --once: exactly one conversion and nothing else in the process (start, "Procesar", the header
// completed, "Grabar Archivo", the model freed at exit), so that the process's whole time, taken by
// the caller, and its peak memory are one conversion's. Prints
//   once ... process_s save_s free_s release_s total_s peak_rss_mb base_rss_mb
// (free_s: what releasing the model, as the exit or the next "Procesar" does it, keeps the caller
// waiting; release_s: until its memory is back with the system, freed on the releasing thread;
// *_cpu_s: the processor time of an operation, the rest of its time is waiting, mostly for the disk).
// Without --once: the same conversion repeated, then its phases timed apart with the public steps
// the controller runs, in its order; prints one line of key=value pairs (bench/run reads them):
//   read_s     the file's bytes into the segment store
//   map_s      segment store to manifest model
//   save_s     the six files rendered straight into the save's work folder, and put in place
//   process_s, save_s, total_s   the controller's operations as the window calls them, best of the repeats
// The import folder reaches the controller as a user's configuration would: "IMPORTAR" of section
// "VAN" of a "TALVEN.INI", here in a private settings folder (with its own settings store), so
// neither the user's settings nor the working folder's ini change what is measured.
// peak_rss_mb is the process's peak resident memory; base_rss_mb the resident memory before the
// first conversion.

#include "command_line.h"

#include "app/conversion_controller.h"
#include "app/cuscar_mapping.h"
#include "app/flat_file_writer.h"
#include "app/manifest_model.h"
#include "app/model_releaser.h"
#include "app/segment_store.h"
#include "support/message_boxes.h"
#include "support/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of the process so far (user and system), in seconds: what a step cost beside what
// it waited for (the disk, above all, when the save syncs its files).
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Peak resident memory of the process so far, in MB.
double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Resident memory now, in MB (0 when /proc cannot tell).
double currentRssMb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// A conversion that fails measures nothing: its box is printed, and the operation's failure, once it
// has reached the caller as it reaches the window, ends the benchmark (failed). Ending the process in
// the box itself would skip what the operation does after it, such as a save's rollback.
class PrintingBoxes : public support::MessageBoxes {
public:
    PrintingBoxes() { support::setMessageBoxes(this); }
    ~PrintingBoxes() override { support::setMessageBoxes(nullptr); }
    PrintingBoxes(const PrintingBoxes&) = delete;
    PrintingBoxes& operator=(const PrintingBoxes&) = delete;

    void showError(const QString& message) override
    {
        std::fprintf(stderr, "bench_convert: error box: %s\n", qPrintable(message));
    }
    void showSystemError(const QStringList& lines) override { showError(lines.join(u'\n')); }
};

[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "bench_convert: %s\n", what);
    std::exit(1);
}

struct Options {
    QString input;
    QString import;
    QString tables;
    bool grouping = false;
    bool memory = false;
    bool once = false;
    int repeat = 3;
    std::string label;
    QString registry;
};

const bench::Usage kUsage{"bench_convert",
                          "--input FILE --import FOLDER [--grouping off|on] [--repeat N] [--label TEXT] [--memory]"
                          " [--once] [--tables FOLDER] [--registry STORE]"};

[[noreturn]] void usage(const char* why) { kUsage.fail(why); }

Options parseOptions(int argc, char** argv)
{
    Options options;
    bench::parseCommandLine(
        argc, argv,
        {{"--input", true, [&](const char* v) { options.input = QString::fromLocal8Bit(v); }},
         {"--import", true, [&](const char* v) { options.import = QString::fromLocal8Bit(v); }},
         {"--grouping", true, [&](const char* v) { options.grouping = std::string_view(v) == "on"; }},
         {"--repeat", true, [&](const char* v) { options.repeat = std::max(1, std::atoi(v)); }},
         {"--label", true, [&](const char* v) { options.label = v; }},
         {"--tables", true, [&](const char* v) { options.tables = QString::fromLocal8Bit(v); }},
         {"--memory", false, [&](const char*) { options.memory = true; }},
         {"--once", false, [&](const char*) { options.once = true; }},
         {"--registry", true, [&](const char* v) { options.registry = QString::fromLocal8Bit(v); }}},
        kUsage);
    if (options.input.isEmpty() || options.import.isEmpty())
        usage("--input and --import are required");
    if (!QFileInfo(options.input).isFile())
        usage("the input file does not exist");
    if (!options.registry.isEmpty() && !QFileInfo(options.registry).isFile())
        usage("the settings store does not exist");
    if (!QDir().mkpath(options.import))
        usage("the import folder cannot be made");
    // The controller works with the absolute paths the window would hand it.
    options.input = QFileInfo(options.input).absoluteFilePath();
    options.import = QFileInfo(options.import).absoluteFilePath();
    if (!options.tables.isEmpty() && !QFileInfo(options.tables).isDir())
        usage("the tables folder does not exist");
    return options;
}

// The header values a user completes before saving.
void completeHeader(app::FormValues& form)
{
    form.tipo = 0;
    form.nro_ciep = QStringLiteral("26001MANI000123X");
    form.ultimo = QStringLiteral("AR BUE");
    form.dep_destino = QStringLiteral("001");
}

struct Conversion {
    double process = 0;
    double save = 0;
    double free = 0;
    double release = 0;
    double processCpu = 0;
    double saveCpu = 0;
    int segments = 0;
    int bills = 0;
    int lines = 0;
    int containers = 0;
};

// One conversion through the controller, as the window does it: choose, process, complete the
// header, save.
Conversion convertOnce(const Options& options)
{
    auto owned = std::make_unique<app::ConversionController>();
    app::ConversionController& controller = *owned;
    if (!controller.start())
        failed("the start failed");
    controller.form().archivo = options.input;
    controller.form().agrupar = options.grouping;

    Conversion result;
    auto start = Clock::now();
    double cpu = cpuSeconds();
    if (!controller.process())
        failed("the process operation failed");
    result.process = secondsSince(start);
    result.processCpu = cpuSeconds() - cpu;

    completeHeader(controller.form());
    start = Clock::now();
    cpu = cpuSeconds();
    if (!controller.write())
        failed("the write operation failed");
    result.save = secondsSince(start);
    result.saveCpu = cpuSeconds() - cpu;

    result.segments = controller.segmentos().count();
    result.bills = controller.conocimientos().count();
    for (int i = 0; i < result.bills; ++i)
        result.lines += controller.conocimientos().get_item(i).Lineas.count();
    result.containers = controller.contenedores().count();
    start = Clock::now();
    owned.reset();
    result.free = secondsSince(start);
    app::ModelReleaser::drain();
    result.release = secondsSince(start);
    return result;
}

struct Phases {
    double read = 0;
    double map = 0;
    double save = 0;
    // Resident memory after each phase, in MB, with everything the phases built still held.
    double rssRead = 0;
    double rssMap = 0;
    double rssSave = 0;
};

// The conversion split in phases, with the same public steps the controller runs, in its order:
// the file read into the segment store, the mapping, the save (the files are rendered straight into
// the save's work folder, so rendering and writing are one phase).
// It saves into folder, not the import folder: its header lacks what "Procesar" shows, and the files
// left in the import folder are those of a whole conversion, for anyone to compare.
Phases convertInPhases(const Options& options, const QString& folder)
{
    Phases phases;
    auto start = Clock::now();
    app::Tsegmentos segmentos;
    try {
        segmentos.leo_archivo(options.input);
    } catch (const support::Error& error) {
        std::fprintf(stderr, "bench_convert: %s\n", error.what());
        std::exit(1);
    }
    phases.read = secondsSince(start);
    phases.rssRead = currentRssMb();

    app::ReferenceTables tablas;
    app::TConocimientos conocimientos;
    app::TContenedores contenedores;
    app::Tmanifiesto manifiesto;
    start = Clock::now();
    app::mapCuscar(segmentos, tablas, app::MappingTarget{conocimientos, contenedores, manifiesto});
    phases.map = secondsSince(start);
    phases.rssMap = currentRssMb();

    app::FormValues form;
    form.agrupar = options.grouping;
    completeHeader(form);
    start = Clock::now();
    app::WriterInput input{form, folder, manifiesto, contenedores, conocimientos};
    input.encoding = segmentos.encoding();
    if (!app::grabarArchivos(input))
        failed("the save failed");
    phases.save = secondsSince(start);
    phases.rssSave = currentRssMb();
    return phases;
}

} // namespace

// Points the settings store and system folder into folder, with a TALVEN.INI naming the import
// folder, and makes folder the working folder, with links to the reference tables of tables (when
// given): the start and every "Procesar" load them from there. A store given is copied there, so it
// stays as it was.
void configureImportFolder(const QTemporaryDir& folder, const QString& import, const QString& tables,
                           const QString& registry)
{
    if (!folder.isValid())
        usage("no private settings folder can be made");
    QFile ini(folder.filePath(QStringLiteral("TALVEN.INI")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[VAN]\r\nIMPORTAR=" + import.toLocal8Bit() + "\r\n") < 0)
        usage("the private TALVEN.INI cannot be written");
    ini.close();
    for (const char* name : {"ref_bultos.txt", "ref_cont.txt", "ref_puertos.txt"}) {
        const QString table = tables.isEmpty() ? QString() : QDir(tables).absoluteFilePath(QString::fromLatin1(name));
        if (!table.isEmpty() && QFileInfo::exists(table) && !QFile::link(table, folder.filePath(QString::fromLatin1(name))))
            usage("a reference table cannot be linked into the private settings folder");
    }
    qputenv("CUSCAR_SYSTEM_DIR", folder.path().toLocal8Bit());
    const QString store = folder.filePath(QStringLiteral("HKCU.reg"));
    if (!registry.isEmpty()) {
        if (!QFile::copy(registry, store))
            usage("the settings store cannot be copied");
        // A user's store was written long before the program starts; one changed within the clock's
        // last tick is read afresh at every use, as another change in the same tick could hide.
        QThread::msleep(50);
    }
    qputenv("CUSCAR_REGISTRY_FILE", store.toLocal8Bit());
    if (!QDir::setCurrent(folder.path()))
        usage("the private settings folder cannot be entered");
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Options options = parseOptions(argc, argv);
    const QTemporaryDir settings;
    configureImportFolder(settings, options.import, options.tables, options.registry);
    const QString phaseFolder = settings.filePath(QStringLiteral("phases"));
    if (!QDir().mkpath(phaseFolder))
        usage("the phase run's folder cannot be made");
    PrintingBoxes boxes;

    if (options.memory) {
        // Where the memory goes: the phases alone in a fresh process, each one's result kept.
        const double base = currentRssMb();
        const Phases phases = convertInPhases(options, phaseFolder);
        std::printf("memory input_mb=%.2f base_rss_mb=%.1f after_read_mb=%.1f after_map_mb=%.1f "
                    "after_save_mb=%.1f peak_rss_mb=%.1f\n",
                    double(QFileInfo(options.input).size()) / (1024.0 * 1024.0), base, phases.rssRead,
                    phases.rssMap, phases.rssSave, peakRssMb());
        return 0;
    }

    const double inputMb = double(QFileInfo(options.input).size()) / (1024.0 * 1024.0);
    const char* label = options.label.empty() ? "-" : options.label.c_str();
    const double baseRss = currentRssMb();
    if (options.once) {
        const Conversion once = convertOnce(options);
        std::printf("once label=%s input_mb=%.2f grouping=%s segments=%d bills=%d lines=%d containers=%d "
                    "process_s=%.3f save_s=%.3f free_s=%.3f release_s=%.3f total_s=%.3f process_cpu_s=%.3f "
                    "save_cpu_s=%.3f peak_rss_mb=%.1f base_rss_mb=%.1f\n",
                    label, inputMb, options.grouping ? "on" : "off", once.segments, once.bills, once.lines,
                    once.containers, once.process, once.save, once.free, once.release,
                    once.process + once.save + once.free, once.processCpu, once.saveCpu, peakRssMb(), baseRss);
        return 0;
    }

    // The first conversion alone decides the memory figures: nothing of the benchmark's own is
    // allocated yet, and the allocator has nothing cached from an earlier run.
    Conversion best = convertOnce(options);
    const double peakRss = peakRssMb();
    for (int i = 1; i < options.repeat; ++i) {
        malloc_trim(0);
        const Conversion again = convertOnce(options);
        best.process = std::min(best.process, again.process);
        best.save = std::min(best.save, again.save);
        best.free = std::min(best.free, again.free);
    }
    Phases phases = convertInPhases(options, phaseFolder);
    for (int i = 1; i < options.repeat; ++i) {
        const Phases again = convertInPhases(options, phaseFolder);
        phases.read = std::min(phases.read, again.read);
        phases.map = std::min(phases.map, again.map);
        phases.save = std::min(phases.save, again.save);
    }

    const double total = best.process + best.save;
    std::printf("result label=%s input_mb=%.2f grouping=%s segments=%d bills=%d lines=%d containers=%d "
                "read_s=%.3f map_s=%.3f phase_save_s=%.3f process_s=%.3f save_s=%.3f free_s=%.3f total_s=%.3f "
                "mb_per_s=%.0f peak_rss_mb=%.1f base_rss_mb=%.1f\n",
                label, inputMb, options.grouping ? "on" : "off", best.segments, best.bills, best.lines,
                best.containers, phases.read, phases.map, phases.save, best.process, best.save, best.free, total,
                inputMb / total, peakRss, baseRss);
    return 0;
}

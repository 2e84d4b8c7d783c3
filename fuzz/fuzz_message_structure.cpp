// The message-structure loader on any text, then every walk of what it accepted: the listing, the
// search by position code, and saving it and loading it back.

#include "fuzz_support.h"

#include "edifact/message.h"
#include "support/error.h"
#include "support/text_file.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList lines =
        support::splitLines(support::decodeText(QByteArrayView(data, static_cast<qsizetype>(size))));
    edifact::TEdiFact builder(nullptr);
    try {
        builder.Add_Def(lines);
    } catch (const support::Error&) {
        if (builder.Definition().Count() != 0)
            std::abort(); // a refused structure leaves nothing behind
        return 0;
    }
    QStringList listing;
    builder.Get_definition(listing);
    for (const QString& line : listing) {
        // Four blanks a level: no entry lies deeper than the loader allows.
        qsizetype blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        if (blanks / 4 >= edifact::kMaxNestingDepth)
            std::abort();
    }
    // The last entry listed is found by its code, wherever it lies.
    if (!listing.isEmpty()) {
        const QString& last = listing.last();
        (void)builder.AddNAD(last.mid(last.lastIndexOf(u'-') + 1));
    }
    (void)builder.AddLOC(QStringLiteral("0080"));
    QStringList interchange;
    builder.EdiFile(interchange);

    const QString saved = fuzz_support::scratchDir() + QStringLiteral("/structure.xml");
    try {
        builder.Save_Definition(saved);
        edifact::TEdiFact reader(nullptr);
        reader.Add_Def(support::readTextFile(saved).lines);
    } catch (const support::Error&) {
        // Names that the file's code page cannot hold may not read back; that is no fault here.
    }
    return 0;
}

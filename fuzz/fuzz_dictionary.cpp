// The segment dictionary loader on any text, then a data segment made from every definition it
// accepted: copied, filled from an interchange segment, rendered and written back.

#include "edifact/dictionary.h"
#include "edifact/segment.h"
#include "support/error.h"
#include "support/text_file.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = support::decodeText(QByteArrayView(data, static_cast<qsizetype>(size)));
    std::unique_ptr<edifact::TSegments> dictionary;
    try {
        dictionary = edifact::loadSegmentDictionary(text);
    } catch (const support::Error&) {
        return 0;
    }
    const QStringList written = edifact::segmentDictionaryLines(*dictionary);
    // One data segment per tag: a tag given many times is copied from its last definition, and
    // copying it once per repetition would cost the square of the input.
    QSet<QString> tags;
    for (const edifact::TSegment& segment : *dictionary)
        tags.insert(segment.SegmentID);
    edifact::replaceSegmentsDef(std::move(dictionary));
    edifact::TSegments segments;
    for (const QString& tag : tags) {
        edifact::TSegment& segment = segments.AddSegment(tag);
        segment.Proceso(tag + QStringLiteral("+a:b:c+d+e:f"));
        segment.Set_Value(QStringLiteral("x?y"), QStringLiteral("010"), QString());
        (void)segment.EdiData();
        QStringList lines;
        segment.XMLDef(lines);
    }
    edifact::resetSegmentsDef();
    try {
        (void)edifact::loadSegmentDictionary(written.join(u'\n'));
    } catch (const support::Error&) {
        // A text node under the root loads as a segment named "#text", which is no tag to write.
    }
    return 0;
}

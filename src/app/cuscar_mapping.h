#pragma once

#include "app/manifest_model.h"
#include "app/reference_tables.h"
#include "app/segment_store.h"

#include <QString>
#include <QStringView>

// How the segments of a CUSCAR interchange fill the manifest model.
namespace app {

// The model one mapping pass fills.
struct MappingTarget {
    TConocimientos& conocimientos;
    TContenedores& contenedores;
    Tmanifiesto& manifiesto;
};

// Applies the segment rules to every segment in order, starting with no current bill, goods line or
// container; segments without a rule, or whose target is missing, are passed over. Goods item numbers
// may open empty lines in gaps of the numbering up to 99,999 plus one per segment over the whole
// input; a number beyond that, or one above 99,999 within a bill, raises support::Error naming it
// and its bill, the target then half filled.
// The bills' and containers' texts view the store's bytes: segmentos must stay alive and
// unchanged while they are used (the header's texts are copies of their own).
void mapCuscar(const Tsegmentos& segmentos, const ReferenceTables& tablas, const MappingTarget& target);

// Reads the interchange at path into segmentos, emptied first, and maps it into target, which must
// be empty, as mapCuscar does, mapping the segments while the file is still being read. False when
// the file holds no segment of a CUSCAR message (holdsManifest), the target then empty or holding
// nothing of use. Raises support::Error as Tsegmentos::leo_archivo and mapCuscar do.
[[nodiscard]] bool readAndMapCuscar(Tsegmentos& segmentos, const QString& path, const ReferenceTables& tablas,
                                    const MappingTarget& target);

// Whether segmentos holds a segment of a CUSCAR message: a message header (UNH, BGM) or a segment
// that one of the rules reads. A file without any is no manifest, however well it reads.
[[nodiscard]] bool holdsManifest(const Tsegmentos& segmentos);

// The container number form "XXXX-NNNNNN-C" of the first eleven characters of x ("MSCU1234567" gives
// "MSCU-123456-7"); missing characters give shorter parts.
[[nodiscard]] QString numeroContenedor(QStringView x);

} // namespace app

/*
 * Builds the CUSCAR message object from the segment dictionary its base loads, followed by the
 * built-in CUSCAR structure text.
 */
#include "edifact/cuscar.h"

#include "support/text_file.h"

namespace edifact {

TEdiCuscar::TEdiCuscar(data::DBConn* Db) : TEdiFact(Db)
{
    Cuscar_Def();
}

void TEdiCuscar::Cuscar_Def()
{
    Add_Def(support::splitLines(QString::fromLatin1(builtInCuscarStructureText())));
}

void constructCuscarMessage()
{
    const TEdiCuscar message(nullptr);
}

} // namespace edifact

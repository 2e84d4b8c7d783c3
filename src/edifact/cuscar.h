#pragma once

#include "edifact/message.h"

// The message builder of the CUSCAR message (customs cargo report).
namespace edifact {

// The built-in CUSCAR message structure, every line ended by LF.
[[nodiscard]] const char* builtInCuscarStructureText();

// A message builder holding the built-in CUSCAR structure.
class TEdiCuscar : public TEdiFact {
public:
    // Loads the segment dictionary as TEdiFact does, then the CUSCAR structure; Db may be null.
    // Raises support::Error when either does not load.
    explicit TEdiCuscar(data::DBConn* Db);

private:
    void Cuscar_Def();
};

// The first step of every conversion: constructs the CUSCAR message object without a database and
// releases it at once, which reloads the segment dictionary of the process. Raises support::Error
// with the loader's message when the dictionary or the structure does not load.
void constructCuscarMessage();

} // namespace edifact

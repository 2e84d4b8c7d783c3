#pragma once

#include "net/mail_client.h"

class QComboBox;

namespace gui {

// Fills combo with the client's registered mail programs, selects the chosen one (none for -1)
// and makes the user's pick in it choose the program, replacing any earlier binding of its
// activated signal. Only a user's pick counts: filling or clearing the combo chooses nothing.
// The client must outlive the combo.
void Cargo_Combo_Programas(net::TMailClient& client, QComboBox& combo);

} // namespace gui

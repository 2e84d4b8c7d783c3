#include "app/gui/mail_combo.h"

#include "support/message_boxes.h"

#include <QComboBox>

#include <exception>

namespace gui {

void Cargo_Combo_Programas(net::TMailClient& client, QComboBox& combo)
{
    // currentIndexChanged would also fire while the list is cleared and filled, and store a
    // choice the user never made; activated comes from the user alone.
    QObject::disconnect(&combo, &QComboBox::activated, nullptr, nullptr);
    combo.clear();
    combo.addItems(client.MailClients());
    combo.setCurrentIndex(client.ClientIndex());
    QObject::connect(&combo, &QComboBox::activated, &combo, [&client, &combo](int) {
        // Nothing may cross the event loop: a settings store that cannot be written is shown.
        try {
            client.cambio_cliente(combo.currentIndex());
        } catch (const std::exception& error) {
            mensaje_error(QString::fromUtf8(error.what()));
        }
    });
}

} // namespace gui

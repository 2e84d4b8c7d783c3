#include "support/program_settings.h"

#include "support/program_info.h"
#include "support/registry.h"
#include "support/text.h"

namespace {

// Two sibling programs keep their settings under another program's key; each routine applies
// only some rows of this table, in this order.
enum SiblingRows { kNoRows = 0, kGornisRow = 1, kMirtolandeRow = 2, kBothRows = kGornisRow | kMirtolandeRow };

QString programKey(int rows) {
    QString program = support::programStem();
    if ((rows & kGornisRow) && support::upperAscii(program) == QStringLiteral("GORNIS"))
        program = QStringLiteral("TALVEN");
    if ((rows & kMirtolandeRow) && support::upperAscii(program) == QStringLiteral("MIRTOLANDE"))
        program = QStringLiteral("YOT");
    // Without a name the key would be Software\Veltrano itself, shared by every program.
    if (program.isEmpty())
        return {};
    return QStringLiteral("Software\\Veltrano\\") + program;
}

} // namespace

void grabo_registro(const QString& name, const QString& value) {
    const QString key = programKey(kGornisRow);
    if (!key.isEmpty())
        support::Registry::currentUser().setValue(key, name, value);
}

void grabo_registro_entero(const QString& name, std::int32_t value) {
    const QString key = programKey(kNoRows);
    if (!key.isEmpty())
        support::Registry::currentUser().setValue(key, name, value);
}

void leo_registro_entero(const QString& name, std::int32_t& value) {
    value = 0;
    const QString key = programKey(kBothRows);
    if (key.isEmpty())
        return;
    support::Registry registry = support::Registry::currentUser();
    if (!registry.keyExists(key))
        return;
    const std::optional<support::RegistryValue> stored = registry.value(key, name);
    if (stored && std::holds_alternative<std::int32_t>(*stored)) {
        value = std::get<std::int32_t>(*stored);
        return;
    }
    // A setting that cannot be read as a number is reset, so the next run finds a sound one.
    registry.setValue(key, name, std::int32_t(0));
}

QString leo_registro(const QString& name) {
    const QString key = programKey(kBothRows);
    if (key.isEmpty())
        return {};
    const support::Registry registry = support::Registry::currentUser();
    if (!registry.keyExists(key))
        return {};
    const std::optional<support::RegistryValue> stored = registry.value(key, name);
    if (stored) {
        if (const auto* text = std::get_if<QString>(&*stored))
            return *text;
    }
    return {};
}

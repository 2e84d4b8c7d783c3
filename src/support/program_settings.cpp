// Placeholder until the registry store lands.
#include "support/program_settings.h"

void grabo_registro(const QString&, const QString&) {}
void grabo_registro_entero(const QString&, std::int32_t) {}
void leo_registro_entero(const QString&, std::int32_t& value)
{
    value = 0;
}
QString leo_registro(const QString&)
{
    return {};
}

// Placeholder until the registry store lands.
#include "support/ini_values.h"

QString leo_ini(const QString&, const QString&, const QString&)
{
    return {};
}

void grabo_ini(const QString&, const QString&, const QString&, const QString&) {}

// Placeholder until the registry store lands.
#include "support/registry.h"
#include "support/error.h"

namespace support {

Registry Registry::currentUser()
{
    return Registry(qEnvironmentVariable("CUSCAR_REGISTRY_FILE"));
}

bool Registry::keyExists(const QString&) const
{
    return false;
}

std::optional<RegistryValue> Registry::value(const QString&, const QString&) const
{
    return std::nullopt;
}

void Registry::createKey(const QString&) {}

void Registry::setValue(const QString&, const QString&, const RegistryValue&) {}

} // namespace support

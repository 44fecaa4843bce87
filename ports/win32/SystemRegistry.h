#pragma once

#include "ports/RegistryPortDetails.h"

namespace korv {

// The system's registry below HKEY_LOCAL_MACHINE, read only.
class SystemRegistry final : public RegistryView {
public:
    std::vector<std::string> subkeys(const std::string& path) const override;
    std::optional<RegistryValue> value(const std::string& path, const std::string& name) const override;
};

}  // namespace korv

/*
 * Holds the identification's user-facing texts as Cp1251Literal constants, the device line with
 * its "%1" and "%2" markers.
 */
#pragma once

#include "text/Cp1251Literal.h"

namespace korv::texts {

inline constexpr Cp1251Literal kDeviceLineFormat("Устройство: %1   Текущая версия ПО: %2");
inline constexpr Cp1251Literal kNoDevice("На этом порту устройств не найдено.");

}  // namespace korv::texts

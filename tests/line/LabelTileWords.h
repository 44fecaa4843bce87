#pragma once

// A tile whose label was updated before, the longest a label's words get,
// in both languages: what the fitting tests of every face lay out.

#include "line/TileLines.h"

namespace korv::test {

inline line::TileLines repeatedInEnglish()
{
    line::TileLines words;
    words.name = "Jig 12";
    words.port = "/dev/ttyUSB12";
    words.state = "Scan the label";
    words.detail = "KV-12 8.6";
    words.label = "Label: KV-2026-000123 · This label was already updated 01.12.2026 at 09:03: Line 2, Jig 15";
    words.advice = "Scan it again to update this device anyway";
    words.counts = "today 112 updated, 3 failed; since the start 40 and 1";
    return words;
}

inline line::TileLines repeatedInRussian()
{
    line::TileLines words;
    words.name = "Стенд 12";
    words.port = "COM12";
    words.state = "Отсканируйте этикетку";
    words.detail = "KV-12 8.6";
    words.label = "Этикетка: KV-2026-000123 · Эта этикетка уже прошита 01.12.2026 в 09:03: Линия 2, Стенд 15";
    words.advice = "Отсканируйте её ещё раз, чтобы всё же прошить это устройство";
    words.counts = "сегодня 112 обновлено, 3 не удалось; с запуска 40 и 1";
    return words;
}

}  // namespace korv::test

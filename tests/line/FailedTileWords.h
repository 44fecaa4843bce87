#pragma once

// A failed tile's words, long enough to need breaking, in both languages:
// what the fitting tests of every face lay out.

#include "line/TileLines.h"

namespace korv::test {

inline line::TileLines failedInEnglish()
{
    line::TileLines words;
    words.name = "Jig 12";
    words.port = "/dev/ttyUSB12 · KV-12 8.6";
    words.state = "Failed";
    words.detail = "The device reported a wrong check value · 14:05";
    words.advice = "The device has no working firmware: plug it in again to write it anew";
    words.counts = "today 112 updated, 3 failed; since the start 40 and 1";
    return words;
}

inline line::TileLines failedInRussian()
{
    line::TileLines words;
    words.name = "Стенд 12";
    words.port = "COM12 · KV-12 8.6";
    words.state = "Не удалось";
    words.detail = "Устройство сообщило неверную контрольную сумму · 14:05";
    words.advice = "В устройстве нет рабочей прошивки: подключите его снова, чтобы записать её заново";
    words.counts = "сегодня 112 обновлено, 3 не удалось; с запуска 40 и 1";
    return words;
}

}  // namespace korv::test

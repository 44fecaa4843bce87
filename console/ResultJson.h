#pragma once

#include <string>
#include <string_view>

#include "jobs/Summary.h"

namespace korv::console {

// {"port":"COM7","path":"/dev/ttyUSB0","device":"KV-12","version":"8.6",
//  "reply":"KORVANTEMIS KV-12 8.6","bytes":130048,"blocks":508,"seconds":34.2,
//  "result":"updated","reason":null}, then "image_sha256" and "time" when
// known: valid UTF-8, without a line end.
std::string jsonLine(const jobs::Summary& summary);

// A JSON string literal, quotes included, of any bytes: UTF-8 sequences are
// kept, and each byte that is not part of one is written as the text \xNN,
// so that the literal is always valid UTF-8.
std::string jsonString(std::string_view bytes);

}  // namespace korv::console

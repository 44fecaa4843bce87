#pragma once

#include <string>
#include <string_view>

#include "jobs/Summary.h"
#include "text/JsonString.h"

namespace korv::console {

// {"port":"COM7","path":"/dev/ttyUSB0","device":"KV-12","version":"8.6",
//  "reply":"KORVANTEMIS KV-12 8.6","bytes":130048,"blocks":508,"seconds":34.2,
//  "result":"updated","reason":null}, then "image_sha256" and "time" when
// known: valid UTF-8, without a line end.
std::string jsonLine(const jobs::Summary& summary);

using korv::jsonString;

}  // namespace korv::console

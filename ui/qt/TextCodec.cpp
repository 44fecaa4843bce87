/*
 * Converts Windows-1251 bytes to a QString by way of a UTF-8 string.
 */
#include "ui/qt/TextCodec.h"

#include "text/Encodings.h"

namespace korv {

QString fromCp1251(std::string_view bytes)
{
    const std::string utf8 = cp1251ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace korv

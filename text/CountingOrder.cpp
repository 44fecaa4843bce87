#include "text/CountingOrder.h"

#include <algorithm>
#include <cctype>

namespace korv {

bool countingLess(std::string_view a, std::string_view b)
{
    const auto digits = [](std::string_view s, std::size_t from) {
        std::size_t end = from;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
            ++end;
        return end;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::size_t aEnd = digits(a, i);
        const std::size_t bEnd = digits(b, j);
        if (aEnd > i && bEnd > j) {
            std::string_view x = a.substr(i, aEnd - i);
            std::string_view y = b.substr(j, bEnd - j);
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = aEnd;
            j = bEnd;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

}  // namespace korv

#include "lang/Translate.h"

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "lang/Catalog.h"

namespace korv::lang {
namespace {

// Set once at start, before any other thread runs, and only read after.
struct InUse {
    std::string language;
    std::optional<Catalog> catalog;
};

InUse& inUse()
{
    static InUse state;
    return state;
}

}  // namespace

void useLanguage(std::string_view language)
{
    InUse& state = inUse();
    state.catalog = Catalog::parse(builtInCatalog(language));
    state.language = state.catalog ? std::string(language) : std::string();
}

std::string_view languageInUse()
{
    return inUse().language;
}

const char* tr(const char* text)
{
    const InUse& state = inUse();
    if (!state.catalog)
        return text;
    // Every translation ends in the zero character msgfmt writes after it.
    const std::optional<std::string_view> translation = state.catalog->find(text);
    return translation ? translation->data() : text;
}

const char* trIn(std::string_view language, const char* text)
{
    // Every built-in catalog, read once, by whichever thread asks first.
    static const std::map<std::string_view, Catalog> kCatalogs = [] {
        std::map<std::string_view, Catalog> catalogs;
        for (const std::string_view l : builtInLanguages()) {
            if (auto catalog = Catalog::parse(builtInCatalog(l)))
                catalogs.emplace(l, *catalog);
        }
        return catalogs;
    }();
    const auto found = kCatalogs.find(language);
    if (found == kCatalogs.end())
        return text;
    const std::optional<std::string_view> translation = found->second.find(text);
    return translation ? translation->data() : text;
}

const char* trc(const char* context, const char* text)
{
    const InUse& state = inUse();
    if (!state.catalog)
        return text;
    const std::optional<std::string_view> translation = state.catalog->find(std::string(context) + '\4' + text);
    return translation ? translation->data() : text;
}

std::string trn(const char* singular, const char* plural, unsigned long n)
{
    const InUse& state = inUse();
    const std::optional<std::string_view> forms = state.catalog ? state.catalog->find(singular) : std::nullopt;
    if (!forms)
        return n == 1 ? singular : plural;
    std::string_view rest = *forms;
    for (unsigned form = state.catalog->pluralForm(n); form > 0; --form) {
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos)
            return n == 1 ? singular : plural;
        rest.remove_prefix(end + 1);
    }
    return std::string(rest.substr(0, rest.find('\0')));
}

std::string systemErrorText(int code)
{
    // The English texts are the C library's own, so that English reads as before.
    switch (code) {
    case ENOENT:
        return tr("No such file or directory");
    case EACCES:
        return tr("Permission denied");
    case EPERM:
        return tr("Operation not permitted");
    case EISDIR:
        return tr("Is a directory");
    case ENOTDIR:
        return tr("Not a directory");
    case ENOSPC:
        return tr("No space left on device");
    case EROFS:
        return tr("Read-only file system");
    case EBUSY:
        return tr("Device or resource busy");
    case EIO:
        return tr("Input/output error");
    case ENXIO:
        return tr("No such device or address");
    case ENODEV:
        return tr("No such device");
    case EMFILE:
        return tr("Too many open files");
    case ENAMETOOLONG:
        return tr("File name too long");
    case EFBIG:
        return tr("File too large");
    case EEXIST:
        return tr("File exists");
    case EPIPE:
        return tr("Broken pipe");
    case EBADF:
        return tr("Bad file descriptor");
    case ENOTTY:
        return tr("Inappropriate ioctl for device");
    case EINVAL:
        return tr("Invalid argument");
    case EAGAIN:
        return tr("Resource temporarily unavailable");
#ifdef ELOOP
    case ELOOP:
        return tr("Too many levels of symbolic links");
#endif
#ifdef EDQUOT
    case EDQUOT:
        return tr("Disk quota exceeded");
#endif
    default:
        return std::generic_category().message(code);
    }
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9'
                   && static_cast<std::size_t>(next - '1') < args.size()) {
            text += *(args.begin() + (next - '1'));
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace korv::lang

# Writes OUTPUT, a C++ source that carries compiled catalogs: CATALOGS is a
# list of language=file.mo pairs.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ByteArray.cmake)

set(body "")
set(cases "")
set(names "")
foreach(pair IN LISTS CATALOGS)
  string(REPLACE "=" ";" fields "${pair}")
  list(GET fields 0 language)
  list(GET fields 1 file)
  korv_file_as_byte_array("${file}" bytes)
  string(APPEND body "const std::uint8_t k_${language}[] = {\n${bytes}};\n")
  string(APPEND cases "    if (language == \"${language}\")\n        return k_${language};\n")
  string(APPEND names "\"${language}\", ")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by lang/EmbedCatalogs.cmake from po/*.po; not to be edited.
#include \"lang/Catalog.h\"

namespace korv::lang {
namespace {
${body}
}  // namespace

std::span<const std::uint8_t> builtInCatalog(std::string_view language)
{
${cases}    return {};
}

std::span<const std::string_view> builtInLanguages()
{
    static constexpr std::string_view kLanguages[] = {${names}};
    return kLanguages;
}

}  // namespace korv::lang
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

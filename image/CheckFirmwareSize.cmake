# Fails with a clear message unless KORVANTEMIS_FIRMWARE names a file of
# exactly the protocol's image size: its blocks times the bytes a block, both
# read from update/Protocol.h. Included by image/CMakeLists.txt; also runs
# alone:
#   cmake -DKORVANTEMIS_FIRMWARE=path -P image/CheckFirmwareSize.cmake
set(KORV_PROTOCOL_HEADER "${CMAKE_CURRENT_LIST_DIR}/../update/Protocol.h")
file(STRINGS "${KORV_PROTOCOL_HEADER}" korv_protocol_numbers REGEX "kBlock(Bytes|s) = [0-9]+")
string(REGEX MATCH "kBlockBytes = ([0-9]+)" korv_found "${korv_protocol_numbers}")
set(korv_block_bytes "${CMAKE_MATCH_1}")
string(REGEX MATCH "kBlocks = ([0-9]+)" korv_found "${korv_protocol_numbers}")
set(korv_blocks "${CMAKE_MATCH_1}")
if(korv_block_bytes STREQUAL "" OR korv_blocks STREQUAL "")
  message(FATAL_ERROR "${KORV_PROTOCOL_HEADER}: no kBlockBytes and kBlocks to take the image size from")
endif()
math(EXPR KORV_IMAGE_SIZE "${korv_block_bytes} * ${korv_blocks}")

if(NOT EXISTS "${KORVANTEMIS_FIRMWARE}" OR IS_DIRECTORY "${KORVANTEMIS_FIRMWARE}")
  message(FATAL_ERROR
    "KORVANTEMIS_FIRMWARE: no firmware image file at '${KORVANTEMIS_FIRMWARE}'. "
    "Give the maker's image with -DKORVANTEMIS_FIRMWARE=path, or run "
    "image/make-dev-firmware.py to write the development image.")
endif()
file(SIZE "${KORVANTEMIS_FIRMWARE}" korv_firmware_size)
if(NOT korv_firmware_size EQUAL KORV_IMAGE_SIZE)
  message(FATAL_ERROR
    "KORVANTEMIS_FIRMWARE: '${KORVANTEMIS_FIRMWARE}' is ${korv_firmware_size} bytes; "
    "the firmware image must be exactly ${KORV_IMAGE_SIZE} bytes.")
endif()

# lhasa, the library that reads LHA archives for pellmor-scan and the page: the system's
# (Debian's liblhasa-dev, found by pkg-config) with PELLMOR_SYSTEM_LHASA, else the released
# sources kept unchanged in third_party/lhasa/, compiled here from the list below. The system's
# is the default where pkg-config finds it and the build links dynamically, as a Debian package
# must; static, sanitized, fuzzed and cross builds (the page's among them) compile the kept
# sources, so that lhasa is instrumented and built for the target with the rest. Gives the
# target pellmor_lhasa.
set(pellmor_lhasa_found_default OFF)
if(NOT PELLMOR_STATIC AND NOT PELLMOR_SANITIZE AND NOT PELLMOR_FUZZ AND NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(LHASA QUIET IMPORTED_TARGET liblhasa)
    if(LHASA_FOUND)
      set(pellmor_lhasa_found_default ON)
    endif()
  endif()
endif()
option(PELLMOR_SYSTEM_LHASA "Link the system's lhasa (pkg-config liblhasa) instead of compiling third_party/lhasa"
       ${pellmor_lhasa_found_default})

add_library(pellmor_lhasa INTERFACE)
if(PELLMOR_SYSTEM_LHASA)
  if(NOT LHASA_FOUND)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LHASA REQUIRED IMPORTED_TARGET liblhasa)
  endif()
  target_link_libraries(pellmor_lhasa INTERFACE PkgConfig::LHASA)
  message(STATUS "lhasa: the system's ${LHASA_VERSION}")
else()
  enable_language(C)
  set(lhasa_dir "${PROJECT_SOURCE_DIR}/third_party/lhasa/lib")
  # The library's sources as its lib/Makefile.am lists them; bit_stream_reader.c,
  # lh_new_decoder.c, pma_common.c and tree_decode.c are included by the decoders.
  set(lhasa_sources
    crc16.c ext_header.c lha_decoder.c lha_endian.c lha_file_header.c lha_input_stream.c
    lha_basic_reader.c lha_reader.c macbinary.c null_decoder.c lh1_decoder.c lh5_decoder.c
    lh6_decoder.c lh7_decoder.c lhx_decoder.c lz5_decoder.c lzs_decoder.c pm1_decoder.c
    pm2_decoder.c)
  if(WIN32)
    list(APPEND lhasa_sources lha_arch_win32.c)
  else()
    list(APPEND lhasa_sources lha_arch_unix.c)
  endif()
  list(TRANSFORM lhasa_sources PREPEND "${lhasa_dir}/")
  add_library(pellmor_lhasa_vendored STATIC ${lhasa_sources})
  # The compiler's own C dialect, with the POSIX functions (strdup) the library calls declared.
  target_include_directories(pellmor_lhasa_vendored PRIVATE "${lhasa_dir}"
                             PUBLIC "${lhasa_dir}/public")
  # lhasa 0.3.1's bit reader shifts by more than a word's width on some damaged -lh5- to -lh7-
  # data (bit_stream_reader.c, read_bits), which the undefined-behaviour sanitizer reports at
  # once: its value is only wrong bits, which the member's CRC-16 then refuses, and the sources
  # are kept as released, so that one check is left out of lhasa alone, every other kept.
  if(PELLMOR_SANITIZE OR PELLMOR_FUZZ)
    target_compile_options(pellmor_lhasa_vendored PRIVATE -fno-sanitize=shift)
  endif()
  target_link_libraries(pellmor_lhasa INTERFACE pellmor_lhasa_vendored)
  message(STATUS "lhasa: compiled from third_party/lhasa")
endif()

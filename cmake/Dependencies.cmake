# Libraries found through pkg-config, each with the Debian package that brings it.
function(plexmont_require_module target module package purpose)
    pkg_check_modules(${target} QUIET IMPORTED_TARGET ${module})
    if(NOT ${target}_FOUND)
        message(FATAL_ERROR "Missing ${module} (${purpose}). Install the Debian package "
                            "'${package}', or run scripts/install-deps.sh.")
    endif()
    add_feature_info(${module} ON "${purpose} (${package})")
endfunction()

plexmont_require_module(JPEG libjpeg libjpeg62-turbo-dev "JPEG output")
plexmont_require_module(TIFF libtiff-4 libtiff-dev "TIFF output")
plexmont_require_module(IMAGEQUANT imagequant libimagequant-dev "GIF colour reduction")
plexmont_require_module(CGIF cgif libcgif-dev "GIF output")
plexmont_require_module(CURL libcurl libcurl4-openssl-dev "requests to the maker's web service")
plexmont_require_module(SYSTEMD libsystemd libsystemd-dev "the installation identifier")
plexmont_require_module(PCRE2 libpcre2-8 libpcre2-dev "e-mail address check")

# cmake --install gives the program folder <prefix>/lib/plexmont/ (both programs, imagemagick/ and
# license.txt, the same shape as the build folder), links to the programs in <prefix>/bin/, and
# under <prefix>/share/ the desktop entry, icon, AppStream metadata, manual pages, the completion
# of plexmont-combine for bash and zsh, and the licence and changelog in the package's form.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Changelog.cmake)

set(PLEXMONT_APP_ID "example.tarnwick.Plexmont" CACHE STRING
    "Reverse-DNS id of the desktop entry, icon and AppStream component")
# Software centres fetch the screenshots (docs/) from the maker's site, over https.
string(REGEX REPLACE "^http:" "https:" screenshotSite "${HomePageUrl}")
set(PLEXMONT_SCREENSHOT_URL "${screenshotSite}plexmont/screenshots/" CACHE STRING
    "https address that serves the screenshots of docs/, for the AppStream metadata")
set(PLEXMONT_PROGRAM_DIR "lib/plexmont")
# Relative links: the programs find imagemagick/ beside their real file, wherever the prefix is.
file(RELATIVE_PATH PLEXMONT_BIN_TO_PROGRAMS "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${PLEXMONT_PROGRAM_DIR}")

# The screenshots' sizes, from their PNG headers.
foreach(shot main-window preview)
    file(READ ${PROJECT_SOURCE_DIR}/docs/${shot}.png header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR PLEXMONT_SCREENSHOT_WIDTH_${shot} "0x${width}")
    math(EXPR PLEXMONT_SCREENSHOT_HEIGHT_${shot} "0x${height}")
endforeach()
string(REPLACE "Copyright (C) " "" PLEXMONT_COPYRIGHT "${PLEXMONT_VERSIONINFO_LegalCopyright}")

# The media types come from the format table, which the build knows only once the picture library
# is built: the desktop entry and the metadata are configured here with their place kept, and
# filled in by the build.
set(PLEXMONT_MIME_TYPES "@PLEXMONT_MIME_TYPES@")
set(data ${CMAKE_BINARY_DIR}/data)
configure_file(data/plexmont.desktop.in ${data}/plexmont.desktop.in @ONLY)
configure_file(data/plexmont.metainfo.xml.in ${data}/plexmont.metainfo.xml.in @ONLY)
# plexmont-combine's synopsis and options come from its option schema: the build fills them in.
set(PLEXMONT_COMBINE_SYNOPSIS "@PLEXMONT_COMBINE_SYNOPSIS@")
set(PLEXMONT_COMBINE_OPTIONS "@PLEXMONT_COMBINE_OPTIONS@")
configure_file(data/plexmont-combine.1.in ${data}/plexmont-combine.1.in @ONLY)
configure_file(data/plexmont.1.in ${data}/plexmont.1 @ONLY)
configure_file(data/copyright.in ${data}/copyright @ONLY)

add_executable(plexmont_listmediatypes ${PROJECT_SOURCE_DIR}/tools/desktopdata/listmediatypes.cpp)
target_link_libraries(plexmont_listmediatypes PRIVATE plexmont_picture)
set_target_properties(plexmont_listmediatypes PROPERTIES
    OUTPUT_NAME listmediatypes
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(writeMediaTypes ${CMAKE_CURRENT_LIST_DIR}/WriteMediaTypes.cmake)
add_custom_command(
    OUTPUT ${data}/${PLEXMONT_APP_ID}.desktop ${data}/${PLEXMONT_APP_ID}.metainfo.xml
    COMMAND ${CMAKE_COMMAND} -DLIST=$<TARGET_FILE:plexmont_listmediatypes> -DFORM=desktop
            -DIN=${data}/plexmont.desktop.in -DOUT=${data}/${PLEXMONT_APP_ID}.desktop
            -P ${writeMediaTypes}
    COMMAND ${CMAKE_COMMAND} -DLIST=$<TARGET_FILE:plexmont_listmediatypes> -DFORM=appstream
            -DIN=${data}/plexmont.metainfo.xml.in -DOUT=${data}/${PLEXMONT_APP_ID}.metainfo.xml
            -P ${writeMediaTypes}
    DEPENDS plexmont_listmediatypes ${writeMediaTypes} ${data}/plexmont.desktop.in
            ${data}/plexmont.metainfo.xml.in
    COMMENT "Writing the desktop entry and the AppStream metadata with the formats' media types"
    VERBATIM)

add_executable(plexmont_writemanpage ${PROJECT_SOURCE_DIR}/tools/manpage/writemanpage.cpp)
target_link_libraries(plexmont_writemanpage PRIVATE plexmont_cli)
set_target_properties(plexmont_writemanpage PROPERTIES
    OUTPUT_NAME writemanpage
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(
    OUTPUT ${data}/plexmont-combine.1
    COMMAND plexmont_writemanpage ${data}/plexmont-combine.1.in ${data}/plexmont-combine.1
    DEPENDS plexmont_writemanpage ${data}/plexmont-combine.1.in
    COMMENT "Writing the manual page of plexmont-combine with the options of its schema"
    VERBATIM)

set(writeCompletions ${CMAKE_CURRENT_LIST_DIR}/WriteCompletions.cmake)
add_custom_command(
    OUTPUT ${data}/completions/plexmont-combine ${data}/completions/_plexmont-combine
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:plexmont-combine>
            -DBASH=${data}/completions/plexmont-combine
            -DZSH=${data}/completions/_plexmont-combine -P ${writeCompletions}
    DEPENDS plexmont-combine ${writeCompletions}
    COMMENT "Writing the completion of plexmont-combine from its --help"
    VERBATIM)

# Manual pages and the changelog are installed compressed, as Debian keeps them, without a time
# stamp in them so that two builds make the same package.
set(compressed "")
foreach(pair "${PLEXMONT_CHANGELOG}|changelog.Debian.gz" "${data}/plexmont.1|plexmont.1.gz"
             "${data}/plexmont-combine.1|plexmont-combine.1.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(
        OUTPUT ${data}/${target}
        COMMAND gzip -9 -n -c ${source} > ${data}/${target}
        DEPENDS ${source}
        COMMENT "Compressing ${target}")
    list(APPEND compressed ${data}/${target})
endforeach()

add_custom_target(plexmont_desktopdata ALL DEPENDS
    ${data}/${PLEXMONT_APP_ID}.desktop ${data}/${PLEXMONT_APP_ID}.metainfo.xml
    ${data}/completions/plexmont-combine ${data}/completions/_plexmont-combine
    ${compressed})

install(TARGETS plexmont plexmont-combine RUNTIME DESTINATION ${PLEXMONT_PROGRAM_DIR})
install(PROGRAMS imagemagick/magick DESTINATION ${PLEXMONT_PROGRAM_DIR}/imagemagick)
install(FILES imagemagick/policy.xml DESTINATION ${PLEXMONT_PROGRAM_DIR}/imagemagick)
install(FILES LICENSE DESTINATION ${PLEXMONT_PROGRAM_DIR} RENAME license.txt)
foreach(program plexmont plexmont-combine)
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        message(STATUS \"Installing: \${bin}/${program} -> ${PLEXMONT_BIN_TO_PROGRAMS}/${program}\")
        file(CREATE_LINK \"${PLEXMONT_BIN_TO_PROGRAMS}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
    ")
endforeach()

install(FILES ${data}/${PLEXMONT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES src/app/icons/plexmont.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${PLEXMONT_APP_ID}.svg)
install(FILES ${data}/${PLEXMONT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${data}/plexmont.1.gz ${data}/plexmont-combine.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data}/completions/plexmont-combine
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${data}/completions/_plexmont-combine
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${data}/copyright ${data}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plexmont)

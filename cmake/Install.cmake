# cmake --install gives the program folder <prefix>/lib/plexmont/ (both programs, imagemagick/ and
# license.txt, the same shape as the build folder), links to the programs in <prefix>/bin/, and
# the desktop entry, icon, AppStream metadata and manual page under <prefix>/share/.
include(GNUInstallDirs)

set(PLEXMONT_APP_ID "example.tarnwick.Plexmont" CACHE STRING
    "Reverse-DNS id of the desktop entry, icon and AppStream component")
set(PLEXMONT_PROGRAM_DIR "lib/plexmont")
# Relative links: the programs find imagemagick/ beside their real file, wherever the prefix is.
file(RELATIVE_PATH PLEXMONT_BIN_TO_PROGRAMS "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${PLEXMONT_PROGRAM_DIR}")

configure_file(data/plexmont.desktop.in ${CMAKE_BINARY_DIR}/data/${PLEXMONT_APP_ID}.desktop @ONLY)
configure_file(data/plexmont.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/data/${PLEXMONT_APP_ID}.metainfo.xml @ONLY)
configure_file(data/plexmont-combine.1.in ${CMAKE_BINARY_DIR}/data/plexmont-combine.1 @ONLY)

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

install(FILES ${CMAKE_BINARY_DIR}/data/${PLEXMONT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES src/app/icons/plexmont.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${PLEXMONT_APP_ID}.svg)
install(FILES ${CMAKE_BINARY_DIR}/data/${PLEXMONT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/data/plexmont-combine.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

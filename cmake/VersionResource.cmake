# The program's version information, kept here in one place. The build writes it as a
# VS_VERSIONINFO structure and links that into the ELF section ".plexmont.version" of a program,
# which reads it back at start-up to learn its company, product and version.
#
#   plexmont_add_version_resource(<target>)
#
# Call it in the folder that defines <target>.

set(PLEXMONT_VERSIONINFO_LANGUAGE 0409) # US English
set(PLEXMONT_VERSIONINFO_CODEPAGE 04B0) # Unicode (UTF-16)

set(PLEXMONT_VERSIONINFO_CompanyName "TARNWICK")
set(PLEXMONT_VERSIONINFO_FileDescription "Plexmont - joins pictures into one")
set(PLEXMONT_VERSIONINFO_FileVersion "${PROJECT_VERSION}")
set(PLEXMONT_VERSIONINFO_InternalName "plexmont")
set(PLEXMONT_VERSIONINFO_LegalCopyright "Copyright (C) 2026 TARNWICK")
set(PLEXMONT_VERSIONINFO_LegalTrademarks "")
set(PLEXMONT_VERSIONINFO_OriginalFileName "plexmont")
set(PLEXMONT_VERSIONINFO_ProductName "Plexmont")
set(PLEXMONT_VERSIONINFO_ProductVersion "${PROJECT_VERSION}")
set(PLEXMONT_VERSIONINFO_Comments "Joins a list of pictures into one picture")
set(PLEXMONT_VERSIONINFO_PrivateBuild "")
set(PLEXMONT_VERSIONINFO_SpecialBuild "")

if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    message(FATAL_ERROR "The version information is linked into an ELF section; "
                        "this platform's programs are ${CMAKE_EXECUTABLE_FORMAT}.")
endif()

# The description the generator reads; rewritten only when it changes, so that a new
# configure run does not relink the programs.
set(PLEXMONT_VERSIONINFO_DESCRIPTION ${CMAKE_BINARY_DIR}/versioninfo/plexmont-versioninfo.txt)
block(SCOPE_FOR VARIABLES)
    set(content "# The program's version information, from cmake/VersionResource.cmake\n")
    string(APPEND content "[Fixed]\nFileVersion=${PROJECT_VERSION}\n"
                          "ProductVersion=${PROJECT_VERSION}\n")
    string(APPEND content "[Translation]\nLanguage=${PLEXMONT_VERSIONINFO_LANGUAGE}\n"
                          "CodePage=${PLEXMONT_VERSIONINFO_CODEPAGE}\n")
    string(APPEND content "[Strings]\n")
    # Entries left empty are not written at all, as a release has no private or special build.
    foreach(entry CompanyName FileDescription FileVersion InternalName LegalCopyright
                  LegalTrademarks OriginalFileName ProductName ProductVersion Comments
                  PrivateBuild SpecialBuild)
        if(NOT PLEXMONT_VERSIONINFO_${entry} STREQUAL "")
            string(APPEND content "${entry}=${PLEXMONT_VERSIONINFO_${entry}}\n")
        endif()
    endforeach()
    file(WRITE ${PLEXMONT_VERSIONINFO_DESCRIPTION}.new "${content}")
    configure_file(${PLEXMONT_VERSIONINFO_DESCRIPTION}.new ${PLEXMONT_VERSIONINFO_DESCRIPTION}
                   COPYONLY)
endblock()

# The generator runs on the build machine while the programs are built.
add_executable(plexmont_makeversioninfo
               ${CMAKE_CURRENT_LIST_DIR}/../tools/versionresource/makeversioninfo.cpp)
set_target_properties(plexmont_makeversioninfo PROPERTIES
    OUTPUT_NAME makeversioninfo
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools
    AUTOMOC OFF)

function(plexmont_add_version_resource target)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}.versioninfo)
    set(blob ${folder}/versioninfo.bin)
    set(source ${folder}/versioninfo.cpp)
    add_custom_command(OUTPUT ${blob}
        COMMAND plexmont_makeversioninfo ${PLEXMONT_VERSIONINFO_DESCRIPTION} ${blob}
        DEPENDS plexmont_makeversioninfo ${PLEXMONT_VERSIONINFO_DESCRIPTION}
        COMMENT "Writing the version information of ${target}"
        VERBATIM)

    # The bytes go in through the assembler, which leaves them exactly as written whatever the
    # compiler and sanitizers do to data. "R" keeps the section even when the linker drops
    # unreferenced ones: nothing in the program refers to it by name.
    string(REPLACE "\\" "\\\\" incbin "${blob}")
    string(REPLACE "\"" "\\\"" incbin "${incbin}")
    file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [=[
// Written by cmake/VersionResource.cmake: the version information in its own ELF section.
asm(R"plexmont(
    .pushsection .plexmont.version, "aR"
    .incbin "@incbin@"
    .popsection
)plexmont");
]=])
    target_sources(${target} PRIVATE ${source})
    # The compiler does not report the included file as a dependency; name it here.
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS ${blob}
        SKIP_AUTOGEN ON)
endfunction()

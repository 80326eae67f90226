# The package's changelog, data/changelog in Debian's format, is the one list of releases: the
# package's revision and maintainer come from its newest entry, and the AppStream metadata gets a
# release for each entry. The version itself is the project's; the newest entry must name it.
set(PLEXMONT_CHANGELOG ${PROJECT_SOURCE_DIR}/data/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLEXMONT_CHANGELOG})
file(READ ${PLEXMONT_CHANGELOG} changelog)
# Semicolons would split CMake's lists; none is needed in what is read here.
string(REPLACE ";" "," changelog "${changelog}")

string(REGEX MATCHALL "(^|\n)plexmont \\([^)]+\\)[^\n]*\n(\n|  [^\n]*\n)*  ?-- [^\n]+" entries
       "${changelog}")
if(NOT entries)
    message(FATAL_ERROR "${PLEXMONT_CHANGELOG} holds no entry of the form of a Debian changelog")
endif()

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(PLEXMONT_APPSTREAM_RELEASES "")
set(newest TRUE)
foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "plexmont \\(([^)-]+)-([^)]+)\\)")
        message(FATAL_ERROR "${PLEXMONT_CHANGELOG}: an entry without a Debian revision: ${entry}")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(revision ${CMAKE_MATCH_2})
    set(trailer "\n -- ([^\n]+>)  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9]+) ")
    if(NOT entry MATCHES "${trailer}")
        message(FATAL_ERROR "${PLEXMONT_CHANGELOG}: the trailer of ${version} is not "
                            "\" -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ\"")
    endif()
    set(maintainer "${CMAKE_MATCH_1}")
    list(FIND months ${CMAKE_MATCH_3} month)
    math(EXPR month "${month} + 1")
    math(EXPR day "${CMAKE_MATCH_2}")
    set(date "${CMAKE_MATCH_4}-00${month}-00${day}")
    string(REGEX REPLACE "-0*([0-9][0-9])-0*([0-9][0-9])$" "-\\1-\\2" date "${date}")

    if(newest)
        if(NOT version STREQUAL PROJECT_VERSION)
            message(FATAL_ERROR "The newest entry of ${PLEXMONT_CHANGELOG} is version ${version}, "
                                "the project is ${PROJECT_VERSION}: add an entry for it")
        endif()
        set(PLEXMONT_PACKAGE_REVISION ${revision})
        set(PLEXMONT_PACKAGE_MAINTAINER "${maintainer}")
        set(newest FALSE)
    endif()

    # A package revision of a version already listed is no release of the program.
    if(NOT " ${PLEXMONT_APPSTREAM_RELEASES}" MATCHES "version=\"${version}\"")
        string(REGEX MATCHALL "\n  \\* [^\n]*(\n    [^\n]*)*" items "${entry}")
        set(description "")
        foreach(item IN LISTS items)
            string(REGEX REPLACE "^\n  \\* " "" item "${item}")
            string(REGEX REPLACE "\n +" " " item "${item}")
            string(REPLACE "&" "&amp;" item "${item}")
            string(REPLACE "<" "&lt;" item "${item}")
            string(REPLACE ">" "&gt;" item "${item}")
            string(APPEND description "          <li>${item}</li>\n")
        endforeach()
        string(APPEND PLEXMONT_APPSTREAM_RELEASES
               "    <release version=\"${version}\" date=\"${date}\">\n"
               "      <description>\n        <ul>\n${description}        </ul>\n"
               "      </description>\n    </release>\n")
    endif()
endforeach()
string(REGEX REPLACE "\n$" "" PLEXMONT_APPSTREAM_RELEASES "${PLEXMONT_APPSTREAM_RELEASES}")

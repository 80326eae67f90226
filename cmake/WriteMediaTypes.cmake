# Fills the media types of the format table into the desktop entry or the AppStream metadata:
#   cmake -DLIST=<listmediatypes> -DFORM=desktop|appstream -DIN=<file> -DOUT=<file>
#         -P WriteMediaTypes.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${LIST} OUTPUT_VARIABLE types RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR types STREQUAL "")
    message(FATAL_ERROR "${LIST} listed no media types (${status})")
endif()
string(STRIP "${types}" types)
string(REPLACE "\n" ";" types "${types}")
list(REMOVE_DUPLICATES types)
if(FORM STREQUAL "desktop")
    # A desktop entry's lists end with their separator.
    list(JOIN types ";" PLEXMONT_MIME_TYPES)
    set(PLEXMONT_MIME_TYPES "${PLEXMONT_MIME_TYPES};")
else()
    list(JOIN types "</mediatype>\n    <mediatype>" PLEXMONT_MIME_TYPES)
    set(PLEXMONT_MIME_TYPES "    <mediatype>${PLEXMONT_MIME_TYPES}</mediatype>")
endif()
file(READ ${IN} text)
string(REPLACE "@PLEXMONT_MIME_TYPES@" "${PLEXMONT_MIME_TYPES}" text "${text}")
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})

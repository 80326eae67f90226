# Writes the bash and zsh completion of plexmont-combine from the program's own --help, so that
# they offer exactly the options it takes:
#   cmake -DPROGRAM=<plexmont-combine> -DBASH=<file> -DZSH=<file> -P WriteCompletions.cmake
#
# An option is "  --name" at the start of a line of the option list. Its value is what follows
# its first mention in the text: N (a number, nothing to offer), FILE (a file name) or choices
# a|b|c (the words among them are offered; #RRGGBB and N are left to the user).

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# Semicolons would split CMake's lists.
string(REPLACE ";" "," help "${help}")
string(REGEX MATCHALL "\n  --[a-z][a-z-]*[^\n]*" lines "${help}")
set(options "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "--[a-z][a-z-]*" name "${line}")
    list(APPEND options ${name})
    # The option's own line, its name and value left out, is its description.
    string(REGEX REPLACE "^\n  --[a-z-]+( [A-Z]+)?[ ]*" "" description "${line}")
    if(description STREQUAL "")
        # A long name puts the description on the next line.
        string(FIND "${help}" "${line}\n" at)
        string(LENGTH "${line}\n" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${help}" ${at} -1 rest)
        string(REGEX MATCH "^ +([^\n]*)" ignored "${rest}")
        set(description "${CMAKE_MATCH_1}")
    endif()
    string(REGEX REPLACE "[][\\'`:]" "" description "${description}")
    string(REGEX REPLACE "( or|,)+$" "" description "${description}")
    set(description_${name} "${description}")

    string(FIND "${help}" "${name} " at)
    set(kind flag)
    if(at GREATER -1)
        string(LENGTH "${name} " length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${help}" ${at} -1 rest)
        string(REGEX MATCH "^[^] \n]+" value "${rest}")
        if(value STREQUAL "N")
            set(kind number)
        elseif(value STREQUAL "FILE")
            set(kind file)
        elseif(value MATCHES "\\|")
            set(kind choice)
            string(REPLACE "|" ";" words "${value}")
            list(FILTER words INCLUDE REGEX "^[a-z]+$")
            set(choices_${name} "${words}")
        endif()
    endif()
    set(kind_${name} ${kind})
endforeach()
if(NOT "--output" IN_LIST options)
    message(FATAL_ERROR "No options found in the --help of ${PROGRAM}")
endif()

list(JOIN options " " allOptions)
set(valueCases "")
set(zshSpecs "")
foreach(name IN LISTS options)
    set(kind ${kind_${name}})
    set(spec "'${name}[${description_${name}}]")
    if(kind STREQUAL "choice")
        list(JOIN choices_${name} " " words)
        string(APPEND valueCases
               "        ${name}) COMPREPLY=($(compgen -W '${words}' -- \"$cur\")) ;;\n")
        string(REGEX REPLACE "^--" "" word "${name}")
        string(APPEND spec ":${word}:(${words})")
    elseif(kind STREQUAL "file")
        string(APPEND valueCases "        ${name}) compopt -o default; COMPREPLY=() ;;\n")
        string(APPEND spec ":file:_files")
    elseif(kind STREQUAL "number")
        string(APPEND valueCases "        ${name}) COMPREPLY=() ;;\n")
        string(APPEND spec ":number: ")
    endif()
    string(APPEND zshSpecs "    ${spec}' \\\n")
endforeach()

file(WRITE ${BASH} "# bash completion for plexmont-combine, written from its --help by the build
_plexmont_combine() {
    local cur=\${COMP_WORDS[COMP_CWORD]}
    local prev=
    if [ \"$COMP_CWORD\" -gt 0 ]; then
        prev=\${COMP_WORDS[COMP_CWORD - 1]}
    fi
    case $prev in
${valueCases}    *)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '${allOptions}' -- \"$cur\"))
        else
            compopt -o default
            COMPREPLY=()
        fi
        ;;
    esac
}
complete -F _plexmont_combine plexmont-combine
")

file(WRITE ${ZSH} "#compdef plexmont-combine
# zsh completion for plexmont-combine, written from its --help by the build
_arguments -s \\
${zshSpecs}    '*:picture:_files'
")

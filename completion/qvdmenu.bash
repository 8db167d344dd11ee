# bash completion for qvdmenu: its options, the printer destinations of
# --printer (with the print service's queues), and disk or collection folders
# and files.

# The destinations --printer takes for the word $1: pdf: with folders and PDF
# files, cups: and cups-raw: with the queues `lpstat -e` lists, else the
# destination kinds and paths (devices, files).
_qvdmenu_printer()
{
    local word=$1 path entry
    case $word in
        cups:* | cups-raw:*)
            local queues
            queues=$(lpstat -e 2>/dev/null)
            COMPREPLY=($(compgen -P "${word%%:*}:" -W "$queues" -- "${word#*:}"))
            ;;
        pdf:*)
            path=${word#pdf:}
            while IFS= read -r entry; do
                if [[ -d $entry ]]; then
                    COMPREPLY+=("pdf:$entry/")
                elif [[ $entry == *.[pP][dD][fF] ]]; then
                    COMPREPLY+=("pdf:$entry")
                fi
            done < <(compgen -f -- "$path")
            compopt -o nospace
            ;;
        /* | .* | ~*)
            _filedir
            ;;
        *)
            # The kinds end in ':', which filename quoting would escape: so
            # beside a kind, paths are listed as they are, folders with '/'.
            COMPREPLY=($(compgen -W 'pdf: cups cups: cups-raw:' -- "$word"))
            if ((${#COMPREPLY[@]} == 0)); then
                _filedir
            else
                while IFS= read -r entry; do
                    [[ -d $entry ]] && entry+=/
                    COMPREPLY+=("$entry")
                done < <(compgen -f -- "$word")
                compopt -o nospace
            fi
            ;;
    esac
    __ltrim_colon_completions "$word"
}

_qvdmenu()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    case $prev in
        -h | --help | -V | --version)
            return
            ;;
        -p | --printer)
            _qvdmenu_printer "$cur"
            return
            ;;
        -C)
            # What DISK takes: a folder, an archive or a disk image.
            _filedir
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'text json' -- "$cur"))
            return
            ;;
        --palette)
            COMPREPLY=($(compgen -W 'vga terminal' -- "$cur"))
            return
            ;;
        --level)
            COMPREPLY=($(compgen -W 'error warning note' -- "$cur"))
            return
            ;;
        --jobs)
            COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 4)")" -- "$cur"))
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help -V --version -p --printer -C --check
            --format --list --jobs --level --dos --unconfined-dos --palette' -- "$cur"))
        return
    fi
    # The disk or collection: a folder, a ZIP or ISO file or a disk image.
    _filedir
} &&
    complete -F _qvdmenu qvdmenu

# ex: filetype=sh

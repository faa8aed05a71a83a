# SPDX-License-Identifier: MIT
# bash completion for morvent-scan
_morvent_scan()
{
    local cur prev prefix="" valued=""
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    # --format=json: bash splits the word at "=" (COMP_WORDBREAKS), so the value is a word of
    # its own after "=", or nothing yet when the word is "=" itself.
    if [[ "$cur" == "=" ]]; then
        cur=""
        valued=1
    elif [[ "$prev" == "=" && $COMP_CWORD -ge 2 ]]; then
        prev="${COMP_WORDS[COMP_CWORD-2]}"
        valued=1
    elif [[ "$cur" == --*=* ]]; then
        valued=1
        # "=" is not a word break here: the reply keeps the option in front of the value.
        prev="${cur%%=*}"
        prefix="$prev="
        cur="${cur#*=}"
    fi
    # --check takes its depth only after "=": --check=full.
    if [[ "$prev" == "--check" && -n "$valued" ]]; then
        COMPREPLY=($(compgen -P "$prefix" -W "quick full" -- "$cur"))
        return
    fi
    case "$prev" in
        --format) COMPREPLY=($(compgen -P "$prefix" -W "names ranges frames json count table" -- "$cur")); return ;;
        --strategy) COMPREPLY=($(compgen -P "$prefix" -W "stat snapshot auto" -- "$cur")); return ;;
        --settings|--since|--plan|-o|--output|--history|--newer-than|--from-list) COMPREPLY=($(compgen -P "$prefix" -f -- "$cur")); return ;;
        --hash-width) COMPREPLY=($(compgen -P "$prefix" -W "1 4" -- "$cur")); return ;;
        --timeout) COMPREPLY=($(compgen -P "$prefix" -W "90s 20m 2h" -- "$cur")); return ;;
        --front|--rear|--pattern|--start|--end|--frames|--tiles|--views|--figure|--min-size|--threads) return ;;
        --settle|--interval|--shard|--shards|--small-ratio) return ;;
        --shard-from) COMPREPLY=($(compgen -P "$prefix" -W "SLURM_ARRAY_TASK_ID JOB_COMPLETION_INDEX" -- "$cur")); return ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--front --start --end --frames --figure --rear --pattern --hash-width --tiles --views --settings
            --format -o --output -0 --null --full-path --min-size --check --small-ratio --newer-than
            --strategy --from-list -r --recursive --singles
            --threads --since --plan --shard --shard-from --watch --existing --timeout --settle --interval
            --poll --verbose --help --version --shards --history" -- "$cur"))
    elif [[ $COMP_CWORD -eq 1 ]]; then
        # The steps of a tree split over a job array, or a folder.
        COMPREPLY=($(compgen -W "plan merge" -- "$cur") $(compgen -d -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}
complete -F _morvent_scan morvent-scan
